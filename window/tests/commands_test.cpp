/*
 * Drives ContentView's commands, article actions and menus against a real Library in a temporary
 * folder. What would leave the window is recorded instead: service callbacks write into one list,
 * calls, so a test sees both what was asked and in which order, while opened addresses gather in
 * the desktop fake. File panels answer from fields the test fills in beforehand. Commands go
 * through perform(), which wraps them in the QVariant that the view takes.
 */
#include "listening/state/listen_queue.h"
#include "platform/defaults.h"
#include "platform/notification_center.h"
#include "store/library.h"
#include "window/content_view.h"
#include "window/window_settings.h"
#include "window/window_state.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace quillmar;

namespace {

// Drops delayed work, so the tests see only what a command does at once.
class NoTimers final : public Timers {
public:
    void after(int, std::function<void()>) override {}
};

// Keeps the addresses that got as far as the desktop, in order.
class CommandsDesktop final : public Desktop {
public:
    QList<QUrl> opened;
    void open(const QUrl& address) override { opened.append(address); }
};

// Answers each panel immediately from a field. The initial values, an empty list or no value, mean
// that the user cancelled.
class FakePanels final : public Panels {
public:
    std::optional<QString> savePath;
    QList<QUrl> books;
    std::optional<QUrl> importFile;
    std::optional<QUrl> readingList;
    // Filled by the save and book panels only; the import file and reading list panels leave no
    // entry.
    QStringList asked;
    std::optional<QString> saveHighlights(const QString& name) override
    {
        asked.append("save " + name);
        return savePath;
    }
    QList<QUrl> chooseBooks(bool epub) override
    {
        asked.append(epub ? "epub" : "pdf");
        return books;
    }
    std::optional<QUrl> chooseImportFile() override { return importFile; }
    std::optional<QUrl> chooseReadingList() override { return readingList; }
};

// Times count back from a fixed UTC moment, so the order does not depend on the clock: 1 minute
// ago is 08:59 and 3 is 08:57, which makes the smaller number the newer article. Without a url the
// address is built from the id. No language is set, which is why listening is logged with "-".
Article commandArticle(const QString& id, int minutesAgo, const QString& url = {})
{
    Article a;
    a.id = id;
    a.title = QStringLiteral("Title of ") + id;
    a.url = QUrl(url.isEmpty() ? QStringLiteral("https://example.com/") + id : url);
    a.wordCount = 500;
    a.savedAt = QDateTime(QDate(2026, 3, 10), QTime(9, 0), Qt::UTC).addSecs(-60 * minutesAgo);
    return a;
}

// Builds a fresh library, state and view for each test. The callbacks read the fixture's fields
// when they are called, so a test can change an answer halfway through.
class CommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The defaults are shared by the whole process, so a setting changed by one test would
        // otherwise reach the next.
        Defaults::shared().resetForTesting();
        library = std::make_unique<Library>(dir.path());
        state = std::make_unique<WindowState>(library.get());
        ContentView::Services services;
        services.timers = &timers;
        services.desktop = &desktop;
        services.addBookFile = [this](const QUrl& file) { calls.append("book " + file.fileName()); };
        services.importFile = [this](const QUrl& file) { calls.append("import " + file.fileName()); };
        view = std::make_unique<ContentView>(*state, library.get(), std::move(services));

        CommandServices commands;
        commands.panels = &panels;
        commands.toggleSpeaker = [this](const std::optional<QString>& lang) {
            calls.append("listen " + lang.value_or("-"));
        };
        commands.stopSpeaker = [this] { calls.append("stop"); };
        commands.copyText = [this](const QString& text) { calls.append("copy " + text); };
        // Logs the file by name only, since the folder differs from run to run; "-" means no
        // attachment.
        commands.mailProblemReport = [this](const Article& a, const std::optional<QString>& file) {
            calls.append("mail " + a.id + " " + (file ? QFileInfo(*file).fileName() : QStringLiteral("-")));
        };
        commands.shareArticle = [this](const Article& a) { calls.append("share " + a.id); };
        commands.refetch = [this](const QString& id) { calls.append("refetch " + id); };
        commands.makeAudio = [this](const QString& id) { calls.append("make audio " + id); };
        commands.isSignedIn = [this](const QUrl& url) { return url.host() == signedInHost; };
        commands.forgetDailyLink = [this](const QUrl& url) { calls.append("forget " + url.toString()); };
        // Finishes without suspending, so its entry is already in the list when signInDone()
        // returns.
        commands.afterSignIn = [this](std::optional<QString> id, std::optional<QString> host) -> QCoro::Task<> {
            calls.append("after sign-in " + id.value_or("-") + " " + host.value_or("-"));
            co_return;
        };
        commands.importReadingList = [this](const QUrl& file) {
            calls.append("reading list " + file.fileName());
            return readingListTakes;
        };
        commands.alert = [this](const QString& text) { calls.append("alert " + text); };
        view->setCommandServices(std::move(commands));

        // Tag editing is asked for through the notification center and not through a command
        // service; listening here puts it in the same list, in order with the other calls.
        NotificationCenter::shared().observe(QStringLiteral("quillmar.editTags"), &observer,
                                             [this](const QVariant& object, const QVariantMap&) {
                                                 calls.append("tags " + object.toString());
                                             });
    }

    // Three articles, "a" the newest: the list order is a, b, c.
    void addThree()
    {
        library->add(commandArticle("a", 1));
        library->add(commandArticle("b", 2));
        library->add(commandArticle("c", 3));
    }
    const WindowFields& f() const { return state->fields(); }
    void select(const std::optional<QString>& id)
    {
        state->update([&](WindowFields& fields) { fields.selection = id; });
    }
    void perform(ReaderCommand command) { view->perform(QVariant::fromValue(command)); }

    // Declared before the library, so the folder is removed only after the library has been
    // destroyed.
    QTemporaryDir dir;
    std::unique_ptr<Library> library;
    std::unique_ptr<WindowState> state;
    NoTimers timers;
    CommandsDesktop desktop;
    FakePanels panels;
    QString signedInHost;
    bool readingListTakes = false;
    QStringList calls;
    QObject observer;
    // Declared last and so destroyed first, while the state, library and fakes it was given still
    // exist.
    std::unique_ptr<ContentView> view;
};

} // namespace

TEST_F(CommandsTest, TextSizeStepsFromTheNearestStepAndStopsAtBothEnds)
{
    // The size 18 lies nearest to the step 17, and the command moves one step from there: up to
    // 19.5 or down to 14.5. At 30 and 12 there is no further step and the size stays. Resetting
    // gives 17.
    const struct {
        double from;
        ReaderCommand command;
        double to;
    } cases[] = {
        {18, ReaderCommand::larger, 19.5},   {18, ReaderCommand::smaller, 14.5}, {30, ReaderCommand::larger, 30},
        {12, ReaderCommand::smaller, 12},    {17, ReaderCommand::larger, 19.5},  {26, ReaderCommand::resetSize, 17},
        {28, ReaderCommand::smaller, 22},
    };
    for (const auto& c : cases) {
        setting::readerSize.set(c.from);
        perform(c.command);
        EXPECT_EQ(setting::readerSize.get(), c.to) << c.from << " " << readerCommandName(c.command).toStdString();
    }
}

TEST_F(CommandsTest, CommandsOnTheSelectionDoNothingWithoutOne)
{
    addThree();
    // Each of these needs a selected article or its contents, and addThree() selects nothing.
    const QList<ReaderCommand> needy{
        ReaderCommand::archive, ReaderCommand::toggleRead,    ReaderCommand::openOriginal, ReaderCommand::listen,
        ReaderCommand::star,    ReaderCommand::refetch,       ReaderCommand::makeAudio,    ReaderCommand::rename,
        ReaderCommand::queueToggle, ReaderCommand::reportProblem, ReaderCommand::shareArticle, ReaderCommand::editTags,
        ReaderCommand::contents, ReaderCommand::copyLink,
    };
    const QList<Article> before = library->articles();
    // f() returns a reference to the live fields, so a copy is needed; a reference would be
    // compared with itself and the check would always pass.
    const WindowFields fields = f();
    for (ReaderCommand command : needy)
        perform(command);
    EXPECT_EQ(f(), fields);
    // A Daily preview is no saved article (and this one is gone, so there is
    // nothing shown either).
    select("preview-x");
    for (ReaderCommand command : {ReaderCommand::listen, ReaderCommand::openOriginal, ReaderCommand::rename,
                                  ReaderCommand::queueToggle, ReaderCommand::reportProblem,
                                  ReaderCommand::shareArticle, ReaderCommand::copyLink})
        perform(command);
    // The selection was changed by the test itself, so the fields can no longer be compared as a
    // whole and the rename field is checked alone.
    EXPECT_FALSE(f().renamingID);
    EXPECT_EQ(library->articles(), before);
    for (const Article& a : library->articles())
        EXPECT_FALSE(a.starred || a.readAt || a.isArchived()) << a.id.toStdString();
    EXPECT_TRUE(calls.isEmpty()) << calls.join(", ").toStdString();
    EXPECT_TRUE(desktop.opened.isEmpty());
    EXPECT_TRUE(library->queue().ids().isEmpty());
}

TEST_F(CommandsTest, ObjectsThatAreNoCommandAreIgnored)
{
    addThree();
    select("a");
    // The text "archive" and the number 3 are the telling cases: they look like a command's name
    // or value but do not hold the ReaderCommand type.
    for (const QVariant& object : {QVariant(), QVariant(QStringLiteral("archive")), QVariant(3), QVariant(true)})
        view->perform(object);
    EXPECT_FALSE(library->article(QStringLiteral("a"))->isArchived());
    EXPECT_EQ(f().selection, "a");
}

TEST_F(CommandsTest, ArchiveMovesOnFirstExceptOnTheArchiveTabWhereItPutsBack)
{
    addThree();
    // The middle article has a neighbour on both sides, so the check below shows which of them is
    // taken.
    select("b");
    perform(ReaderCommand::archive);
    EXPECT_TRUE(library->article(QStringLiteral("b"))->isArchived());
    EXPECT_EQ(f().selection, "c") << "the next in list order";

    perform(ReaderCommand::showArchive);
    ASSERT_TRUE(f().showArchive);
    // The selection had moved on to "c", which is not archived, so the archived article is chosen
    // again.
    select("b");
    perform(ReaderCommand::archive);
    EXPECT_FALSE(library->article(QStringLiteral("b"))->isArchived());
    EXPECT_EQ(f().selection, "b") << "put back and kept selected";
}

TEST_F(CommandsTest, SelectionCommandsActOnTheSelectedArticle)
{
    addThree();
    library->add(commandArticle("pdf", 9, QStringLiteral("quillmar-file:pdf.pdf")));
    select("a");
    perform(ReaderCommand::star);
    perform(ReaderCommand::toggleRead);
    perform(ReaderCommand::editTags);
    perform(ReaderCommand::refetch);
    perform(ReaderCommand::listen);
    perform(ReaderCommand::stopListening);
    perform(ReaderCommand::copyLink);
    perform(ReaderCommand::shareArticle);
    perform(ReaderCommand::openOriginal);
    EXPECT_TRUE(library->article(QStringLiteral("a"))->starred);
    EXPECT_TRUE(library->article(QStringLiteral("a"))->readAt);
    // Star, read and open leave no entry here: the first two change the article, and the last goes
    // to the desktop fake.
    EXPECT_EQ(calls, (QStringList{"tags a", "refetch a", "listen -", "stop", "copy https://example.com/a", "share a"}));
    EXPECT_EQ(desktop.opened, QList<QUrl>{QUrl("https://example.com/a")});

    // A library file: no link to copy; it opens from the library folder only.
    calls.clear();
    select("pdf");
    perform(ReaderCommand::copyLink);
    EXPECT_TRUE(calls.isEmpty());
    // Added only now, so that the steps above work on ordinary addresses.
    library->add(commandArticle("bad", 10, QStringLiteral("javascript:alert(1)")));
    select("bad");
    perform(ReaderCommand::openOriginal);
    // The one entry is still the address opened for "a"; clearing the calls does not clear the
    // desktop's list.
    EXPECT_EQ(desktop.opened.size(), 1) << "the guarded opener refuses a script address";
}

TEST_F(CommandsTest, TabCommandsClearTheOtherFiltersAsTheyShould)
{
    // All three filters are set together, so the one command has to clear each of them.
    state->update([](WindowFields& fields) {
        fields.showStarred = true;
        fields.showHighlights = true;
        fields.tagged = "t";
    });
    perform(ReaderCommand::showArchive);
    EXPECT_TRUE(f().showArchive);
    EXPECT_FALSE(f().showStarred || f().showHighlights || f().tagged);

    // Set again because the Archive command has just cleared it.
    state->update([](WindowFields& fields) { fields.tagged = "t"; });
    perform(ReaderCommand::showHighlights);
    EXPECT_TRUE(f().showHighlights);
    EXPECT_TRUE(f().showArchive) << "the Highlights command leaves the Archive tab as it is";
    EXPECT_FALSE(f().tagged);

    // The toggles start from the defaults restored in SetUp, compact off and sidebar shown, so a
    // single toggle flips each.
    perform(ReaderCommand::toggleCompact);
    EXPECT_TRUE(setting::compactList.get());
    perform(ReaderCommand::toggleSidebar);
    EXPECT_FALSE(setting::showSidebar.get());
    // The sidebar is hidden at this point, so finding has something to bring back.
    perform(ReaderCommand::find);
    EXPECT_TRUE(f().finding);
    EXPECT_TRUE(setting::showSidebar.get()) << "searching shows the list";
}

TEST_F(CommandsTest, SignInCarriesOnlyAWebArticleAndItsCloseFetchesAgain)
{
    addThree();
    library->add(commandArticle("pdf", 9, QStringLiteral("quillmar-file:pdf.pdf")));
    // No selection and a selected library file must give the same request, with neither an article
    // nor a start address.
    for (const std::optional<QString>& selection : {std::optional<QString>(), std::optional<QString>("pdf")}) {
        select(selection);
        perform(ReaderCommand::signIn);
        // Stops the test if no request was made, because the next lines look inside it.
        ASSERT_TRUE(f().signingIn);
        EXPECT_FALSE(f().signingIn->articleID);
        EXPECT_FALSE(f().signingIn->start);
    }
    // Copied from the request the loop left open, before signInDone() clears it.
    const QUuid earlier = f().signingIn->id;
    view->signInDone();
    EXPECT_FALSE(f().signingIn);
    EXPECT_EQ(calls, QStringList{"after sign-in - -"});

    calls.clear();
    select("a");
    perform(ReaderCommand::signIn);
    EXPECT_NE(f().signingIn->id, earlier) << "a fresh request each time";
    EXPECT_EQ(f().signingIn->articleID, "a");
    EXPECT_EQ(f().signingIn->start, QUrl("https://example.com/a"));
    view->signInDone();
    // The id and host come from the article that was selected when signing in began.
    EXPECT_EQ(calls, QStringList{"after sign-in a example.com"});
}

// The same command runs twice on the same article, first without audio and then with it.
TEST_F(CommandsTest, MakeAudioEitherDeletesTheAudioOrAsksForItNeverBoth)
{
    addThree();
    select("a");
    perform(ReaderCommand::makeAudio);
    EXPECT_EQ(calls, QStringList{"make audio a"});

    calls.clear();
    QDir(dir.path()).mkpath("Audio");
    // Empty files named after the id are enough for the article to count as having audio, but the
    // library notices them only after refreshAudio().
    for (const char* name : {"Audio/a.m4a", "Audio/a.json"}) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    library->refreshAudio();
    // Queued as well, so the test can show that deleting the audio also takes the article out of
    // the queue.
    library->queue().add("a", library->audio(), {});
    ASSERT_TRUE(library->audio().contains("a"));
    perform(ReaderCommand::makeAudio);
    // Nothing was asked for, so the command deleted and did not start new audio.
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_FALSE(QFile::exists(dir.filePath("Audio/a.m4a")));
    EXPECT_FALSE(QFile::exists(dir.filePath("Audio/a.json")));
    EXPECT_FALSE(library->audio().contains("a"));
    EXPECT_TRUE(library->queue().ids().isEmpty());
}

TEST_F(CommandsTest, QueueToggleAddsOrRemovesUnlessListeningIsOff)
{
    addThree();
    select("a");
    // This value means listening is off, and the command must then leave the queue alone.
    setting::voiceEngine.set(QStringLiteral("none"));
    perform(ReaderCommand::queueToggle);
    EXPECT_TRUE(library->queue().ids().isEmpty());

    setting::voiceEngine.set(QStringLiteral("system"));
    perform(ReaderCommand::queueToggle);
    select("b");
    perform(ReaderCommand::queueToggle);
    EXPECT_EQ(library->queue().ids(), (QStringList{"a", "b"}));
    EXPECT_EQ(calls, (QStringList{"make audio a", "make audio b"})) << "queued without audio: made ahead";
    // The second toggle on "a" removes it and leaves "b" in the queue.
    select("a");
    perform(ReaderCommand::queueToggle);
    EXPECT_EQ(library->queue().ids(), QStringList{"b"});
}

TEST_F(CommandsTest, AProblemReportAttachesTheFileOnlyWhileItIsOnDisk)
{
    addThree();
    select("a");
    perform(ReaderCommand::reportProblem);
    // Deleted behind the library's back: the article is still known and can be selected, but its
    // file is gone, so the report goes out without one.
    ASSERT_TRUE(QFile::remove(dir.filePath("b.md")));
    select("b");
    perform(ReaderCommand::reportProblem);
    EXPECT_EQ(calls, (QStringList{"mail a a.md", "mail b -"}));
}

TEST_F(CommandsTest, ContentsOpensOnlyWithHeadings)
{
    perform(ReaderCommand::contents);
    EXPECT_FALSE(f().showingContents);
    // Nothing is selected in this test, so the headings alone decide whether the list opens.
    state->update([](WindowFields& fields) { fields.headings = {Heading{0, "One", 1}}; });
    perform(ReaderCommand::contents);
    EXPECT_TRUE(f().showingContents);
    // The same command closes what it opened.
    perform(ReaderCommand::contents);
    EXPECT_FALSE(f().showingContents);
}

TEST_F(CommandsTest, RenameOpensWithTheTitleAndAnEmptyTitleChangesNothing)
{
    addThree();
    select("a");
    perform(ReaderCommand::rename);
    EXPECT_EQ(f().renamingID, "a");
    EXPECT_EQ(f().renameText, "Title of a");
    // Only spaces are left, which trims to an empty title: the rename closes and the old title
    // stays.
    view->setRenameText("   ");
    view->finishRenaming(true);
    EXPECT_FALSE(f().renamingID);
    EXPECT_EQ(library->article(QStringLiteral("a"))->title, "Title of a");

    // Each finishRenaming() ends the rename, so it is started afresh before the next text is set.
    perform(ReaderCommand::rename);
    view->setRenameText("  New  ");
    view->finishRenaming(false);
    EXPECT_EQ(library->article(QStringLiteral("a"))->title, "Title of a") << "Cancel";
    perform(ReaderCommand::rename);
    view->setRenameText("  New  ");
    view->finishRenaming(true);
    // The spaces around the text are trimmed before it is stored.
    EXPECT_EQ(library->article(QStringLiteral("a"))->title, "New");
}

TEST_F(CommandsTest, PanelsHandTheirFilesOnAndCancelsChangeNothing)
{
    // The panels still hold their initial values here, so all three answer as cancelled.
    perform(ReaderCommand::importFile);
    perform(ReaderCommand::importSafari);
    perform(ReaderCommand::addPDF);
    EXPECT_TRUE(calls.isEmpty()) << "all cancelled";
    EXPECT_FALSE(f().importNote);

    // The view hands on whatever the panel returns, in that order; the fake does not filter by the
    // kind that was asked for.
    panels.books = {QUrl::fromLocalFile("/b/one.pdf"), QUrl::fromLocalFile("/b/two.pdf"), QUrl::fromLocalFile("/b/BOOK.EPUB")};
    panels.importFile = QUrl::fromLocalFile("/b/links.csv");
    panels.readingList = QUrl::fromLocalFile("/b/Other.plist");
    perform(ReaderCommand::addEPUB);
    perform(ReaderCommand::importFile);
    perform(ReaderCommand::importSafari);
    EXPECT_EQ(calls, (QStringList{"book one.pdf", "book two.pdf", "book BOOK.EPUB", "import links.csv",
                                  "reading list Other.plist"}));
    // The reading list was passed on but refused, as readingListTakes is still false, and the
    // refusal shows as a note.
    EXPECT_EQ(f().importNote, QString::fromUtf8(readingListFailureText));
    EXPECT_EQ(panels.asked, (QStringList{"pdf", "epub"}));

    // The earlier note is removed first, otherwise the last check could not tell a successful
    // import from a failed one.
    state->update([](WindowFields& fields) { fields.importNote.reset(); });
    readingListTakes = true;
    perform(ReaderCommand::importSafari);
    EXPECT_FALSE(f().importNote);
}

TEST_F(CommandsTest, HighlightsExportWritesEvenWithoutHighlightsAndSaysWhenItCannot)
{
    addThree();
    QTemporaryDir out;
    panels.savePath = out.filePath("Quillmar Highlights.md");
    perform(ReaderCommand::exportHighlights);
    // None of the three articles has highlights, and the file is written all the same.
    EXPECT_TRUE(QFile::exists(*panels.savePath));
    EXPECT_TRUE(calls.isEmpty());

    // A folder that cannot take the file (the tests may run as root, who
    // writes into read-only folders: a file stands where the folder should be).
    QFile blocker(out.filePath("locked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The parent of this path is a plain file, so opening the target fails for any user.
    panels.savePath = out.filePath("locked/Quillmar Highlights.md");
    perform(ReaderCommand::exportHighlights);
    EXPECT_EQ(calls, QStringList{"alert The highlights could not be saved."});
    // The panel is offered this name, but the file goes to the path the panel returns.
    EXPECT_EQ(panels.asked.first(), "save Quillmar Highlights.md");
}

// ---- Article actions ----

TEST_F(CommandsTest, DeletingMovesTheSelectionAndTellsTheShelfTheLibrarysLink)
{
    addThree();
    select("c");
    // A copy, because it is passed in again after the library has dropped the article.
    Article captured = *library->article(QStringLiteral("c"));
    view->deleteArticle(captured);
    EXPECT_EQ(f().selection, "b") << "the last: the one before";
    EXPECT_FALSE(library->article(QStringLiteral("c")));
    // The link comes from the library's article, looked up before it is deleted.
    EXPECT_EQ(calls, QStringList{"forget https://example.com/c"});

    calls.clear();
    view->deleteArticle(captured); // gone already: no shelf step, still asked to delete
    EXPECT_TRUE(calls.isEmpty());
    view->deleteArticle(*library->article(QStringLiteral("a"))); // not selected
    EXPECT_EQ(f().selection, "b");
}

TEST_F(CommandsTest, ArticleActionsUseTheCapturedArticle)
{
    addThree();
    Article a = *library->article(QStringLiteral("a"));
    // The highlight exists only in this copy and is never stored in the library, so finding its
    // text in the copied words shows that the action used the article it was given.
    a.highlights = {Highlight{"Quoted words", 1, std::nullopt}};
    select("a");
    view->archiveArticle(a);
    EXPECT_EQ(f().selection, "b");
    view->putBackArticle(a);
    EXPECT_EQ(f().selection, "b") << "putting back never moves the selection";
    view->toggleArticleStar(a);
    view->copyArticleHighlights(a);
    view->queueArticle(a);
    // Queued a second time on purpose: one entry must remain.
    view->queueArticle(a);
    EXPECT_EQ(library->queue().ids(), QStringList{"a"});
    view->unqueueArticle(a);
    EXPECT_TRUE(library->queue().ids().isEmpty());
    EXPECT_TRUE(library->article(QStringLiteral("a"))->starred);
    ASSERT_FALSE(calls.isEmpty());
    // Only the first entry is checked, as queueing an article without audio may add requests after
    // it.
    EXPECT_TRUE(calls.first().startsWith("copy ")) << calls.first().toStdString();
    EXPECT_TRUE(calls.first().contains("Quoted words"));
}

// ---- Menus ----

TEST_F(CommandsTest, ArticleMenuFollowsTheArticleAndTheSettings)
{
    addThree();
    Article web = *library->article(QStringLiteral("a"));
    Article file = commandArticle("pdf", 9, QStringLiteral("quillmar-file:pdf.pdf"));
    // Shares the id "a" with the library's article, but its changes stay in this copy; the menu
    // has to follow the article passed in.
    Article archived = web;
    archived.archivedAt = QDateTime::currentDateTimeUtc();
    archived.starred = true;
    archived.tags = {"x"};
    archived.highlights = {Highlight{"h", 1, std::nullopt}};

    const QStringList webMenu{"Archive", "Add Star", "Add to Queue", "-", "Open Original", "Copy Link", "Share…",
                              "-", "Add Tags…", "Rename…", "-", "[section]", "Sign In to Publication…",
                              "Fetch Again", "-", "Delete Article", "-", "[options]"};
    EXPECT_EQ(menuTitles(view->articleMenu(web)), webMenu);
    EXPECT_EQ(menuTitles(view->articleMenu(file)),
              (QStringList{"Archive", "Add Star", "Add to Queue", "-", "Open Original", "-", "Add Tags…", "Rename…",
                           "-", "Delete Article", "-", "[options]"}));

    // Archived, starred, tagged, with highlights, queued, signed in, on the Highlights tab.
    library->queue().add("a", {"a"}, {});
    // The host of "a", so the sign-in row disappears from its menu.
    signedInHost = "example.com";
    // On this tab the closing "[options]" entry and the separator before it are left out.
    state->update([](WindowFields& fields) { fields.showHighlights = true; });
    EXPECT_EQ(menuTitles(view->articleMenu(archived)),
              (QStringList{"Put Back", "Remove Star", "Remove from Queue", "-", "Open Original", "Copy Link", "Share…",
                           "Copy Highlights", "-", "Tags…", "Rename…", "-", "[section]", "Fetch Again", "-",
                           "Delete Article"}));

    // The queue row goes with listening off, and for an arriving article; an
    // absent setting counts as the built-in voice.
    setting::voiceEngine.set(QStringLiteral("none"));
    EXPECT_FALSE(menuTitles(view->articleMenu(web)).contains("Add to Queue"));
    // Removes the setting altogether and leaves the queue as it is, so the row for "a" is back and
    // reads as a removal.
    Defaults::shared().resetForTesting();
    EXPECT_TRUE(menuTitles(view->articleMenu(web)).contains("Remove from Queue"));
    Article arriving = web;
    arriving.arriving = true;
    EXPECT_FALSE(menuTitles(view->articleMenu(arriving)).contains("Remove from Queue"));

    const Menu menu = view->articleMenu(web);
    // The Highlights flag is still set, so "Delete Article" is the last entry.
    EXPECT_TRUE(menu.last().kind == MenuEntry::Kind::action && menu.last().destructive);
    select("a");
    // Running the entry archives the article and moves the selection on, like the Archive command.
    menu.first().run(); // "Archive"
    EXPECT_TRUE(library->article(QStringLiteral("a"))->isArchived());
    EXPECT_EQ(f().selection, "b");
}

TEST_F(CommandsTest, MoreMenuOffersPutBackAndDeleteOnlyForAnArchivedArticle)
{
    // These articles are never added to the library; the menu is built from the article alone.
    Article web = commandArticle("a", 1);
    Article file = commandArticle("pdf", 9, QStringLiteral("quillmar-file:pdf.pdf"));
    Article archived = web;
    archived.archivedAt = QDateTime::currentDateTimeUtc();
    archived.tags = {"x"};
    EXPECT_EQ(menuTitles(view->moreMenu(web)), (QStringList{"Open Original", "Copy Link", "Share…", "-", "Add Tags…",
                                                            "Rename…", "-", "Fetch Again", "Report a Problem…"}));
    EXPECT_EQ(menuTitles(view->moreMenu(file)),
              (QStringList{"Open Original", "-", "Add Tags…", "Rename…", "-", "Report a Problem…"}));
    const Menu menu = view->moreMenu(archived);
    EXPECT_EQ(menuTitles(menu), (QStringList{"Open Original", "Copy Link", "Share…", "-", "Tags…", "Rename…", "-",
                                             "Put Back", "Delete Article", "-", "Fetch Again", "Report a Problem…"}));
    // Counting separators from 0, entry 8 is "Delete Article", right after "Put Back".
    EXPECT_TRUE(menu[8].destructive);
}
