/*
 * Exercises ContentView's actions on the list: the add-link and search rows, selection, list keys,
 * failed saves, drops, scrolling and animation signals. Each test acts on the view and then reads
 * the WindowState, the Library or what the fakes recorded. Clock, clipboard, desktop and save
 * service are replaced by fixture members, so delayed work runs only in advance() and a save
 * answers with whatever saveAnswer holds. A separate group of cases checks which addresses may be
 * opened outside the app, using the same recording desktop.
 */
#include "platform/defaults.h"
#include "store/library.h"
#include "window/content_view.h"
#include "window/window_settings.h"
#include "window/window_state.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace quillmar;

namespace {

// Runs queued work only when the test moves its clock on.
class VirtualTimers final : public Timers {
public:
    // Nothing runs here, not even with a delay of 0. The due time counts from the virtual clock,
    // and the sequence number keeps work with equal due times in the order it was queued.
    void after(int milliseconds, std::function<void()> run) override
    {
        m_runs.push_back({m_now + milliseconds, m_sequence++, std::move(run)});
    }
    // Runs everything due up to `now + milliseconds`, in time order.
    void advance(qint64 milliseconds)
    {
        // Fixed before the loop, because m_now moves while work runs.
        const qint64 end = m_now + milliseconds;
        for (;;) {
            // Searched anew on each pass, since the work just run may have queued more that is
            // also due before the end.
            auto next = std::min_element(m_runs.begin(), m_runs.end(), [](const Run& a, const Run& b) {
                return a.due != b.due ? a.due < b.due : a.sequence < b.sequence;
            });
            // Work due exactly at the end still runs, which lets tests step to one millisecond
            // before a deadline and then over it.
            if (next == m_runs.end() || next->due > end)
                break;
            // The clock stands at the due time while the work runs. With work due at 100 that
            // queues more after 50, an advance of 200 runs the second at 150, not at 250.
            m_now = next->due;
            // Moved out and erased before it is called: the work may call after(), which can
            // reallocate m_runs and leave next dangling.
            std::function<void()> run = std::move(next->run);
            m_runs.erase(next);
            run();
        }
        // Reached even when nothing was due, so later delays count from the full time passed.
        m_now = end;
    }
    // Zero means that no repeating check has queued itself again.
    size_t queued() const { return m_runs.size(); }

private:
    struct Run {
        qint64 due;
        int sequence;
        std::function<void()> run;
    };
    std::vector<Run> m_runs;
    qint64 m_now = 0;
    int m_sequence = 0;
};

class FakeClipboard final : public Clipboard {
public:
    // Unset stands for a clipboard without text, which differs from an empty string.
    std::optional<QString> copied;
    std::optional<QString> text() const override { return copied; }
};

class ContentDesktop final : public Desktop {
public:
    // Addresses are only recorded, in order, so nothing is launched during a test.
    QList<QUrl> opened;
    void open(const QUrl& address) override { opened.append(address); }
};

// Without an address the article gets an ordinary web one built from its id; the key tests pass
// other schemes to see how opening treats them. Titles follow the id too, which the search tests
// rely on.
Article contentArticle(const QString& id, int minutesAgo, const QString& url = {})
{
    Article a;
    a.id = id;
    a.title = QStringLiteral("Title of ") + id;
    a.url = QUrl(url.isEmpty() ? QStringLiteral("https://example.com/") + id : url);
    a.wordCount = 500;
    a.savedAt = QDateTime(QDate(2026, 3, 10), QTime(9, 0), Qt::UTC).addSecs(-60 * minutesAgo);
    return a;
}

class ContentViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes first so that the state and view below are built on empty defaults.
        Defaults::shared().resetForTesting();
        library = std::make_unique<Library>(dir.path());
        state = std::make_unique<WindowState>(library.get());
        ContentView::Services services;
        services.clipboard = &clipboard;
        services.timers = &timers;
        services.desktop = &desktop;
        // Never suspends, and a QCoro task starts at once, so the save is answered before the call
        // returns. Tests can therefore check the selection right after submitLink() without
        // running an event loop.
        services.saveLink = [this](QUrl address) -> QCoro::Task<std::optional<Article>> {
            saved.append(address);
            co_return saveAnswer;
        };
        // These callbacks write to one shared log, so a test can compare both which were called
        // and in what order.
        services.dismissPending = [this](const QString& id) { calls.append("dismiss " + id); };
        services.turnPage = [this](int delta) { calls.append(QStringLiteral("turn %1").arg(delta)); };
        services.addBookFile = [this](const QUrl& file) { calls.append("book " + file.fileName()); };
        services.importFile = [this](const QUrl& file) { calls.append("import " + file.fileName()); };
        view = std::make_unique<ContentView>(*state, library.get(), std::move(services));
    }

    // Three articles, "a" the newest: the list order is a, b, c.
    void addThree()
    {
        library->add(contentArticle("a", 1));
        library->add(contentArticle("b", 2));
        library->add(contentArticle("c", 3));
    }
    const WindowFields& f() const { return state->fields(); }
    // Writes the field directly, without the scrolling or focus changes that come with the view's
    // own actions; nullopt clears the selection.
    void select(const std::optional<QString>& id)
    {
        state->update([&](WindowFields& fields) { fields.selection = id; });
    }

    // The view is declared last and so destroyed first, before the timers, clipboard, desktop and
    // state that it holds by pointer or reference.
    QTemporaryDir dir;
    std::unique_ptr<Library> library;
    std::unique_ptr<WindowState> state;
    VirtualTimers timers;
    FakeClipboard clipboard;
    ContentDesktop desktop;
    QList<QUrl> saved;
    std::optional<Article> saveAnswer;
    QStringList calls;
    std::unique_ptr<ContentView> view;
};

} // namespace

// ---- Add-link row ----

TEST_F(ContentViewTest, ReturnInTheAddLinkRowShowsBothErrorsAndKeepsTheText)
{
    view->beginAddingLink();
    ASSERT_TRUE(f().adding);
    // Spaces alone count as no text, so the message asks for a link instead of calling it a wrong
    // one.
    view->setLinkText("   ");
    view->submitLink();
    EXPECT_EQ(f().linkError, "Paste a link first.");
    view->setLinkText("  f");
    EXPECT_FALSE(f().linkError) << "typing removes the message";

    // Refused in turn for another scheme, a space, a scheme in capitals, and a bare host without a
    // dot.
    for (const char* text : {"ftp://example.com/a", "two words", "HTTP://X.COM", "intranet/page"}) {
        view->setLinkText(QString::fromUtf8(text));
        view->submitLink();
        EXPECT_EQ(f().linkError, "That doesn't look like a web link.") << text;
        EXPECT_EQ(f().linkText, QString::fromUtf8(text)) << "kept as typed";
        EXPECT_TRUE(f().adding);
    }
    EXPECT_TRUE(saved.isEmpty());
}

TEST_F(ContentViewTest, ReturnOnAWebLinkClosesTheRowSavesAndSelects)
{
    addThree();
    // Starts on the Archive tab, because a newly saved link would not be listed there.
    state->update([](WindowFields& fields) { fields.showArchive = true; });
    view->beginAddingLink();
    EXPECT_FALSE(f().showArchive) << "opening the row leaves the Archive tab";
    // Focus is asked for only after this delay, so the clock has to move before the field has the
    // keys.
    timers.advance(ContentView::kFocusDelay);
    EXPECT_TRUE(f().linkFocused);

    // The answer is an article already in the list and not the newest, so selecting it shows that
    // the id comes from the save's answer.
    saveAnswer = contentArticle("b", 2);
    view->setLinkText("  example.com/new \n");
    view->submitLink();
    ASSERT_EQ(saved, QList<QUrl>{QUrl("https://example.com/new")});
    EXPECT_FALSE(f().adding);
    EXPECT_TRUE(f().linkText.isEmpty());
    EXPECT_TRUE(f().listFocused);
    EXPECT_FALSE(f().linkFocused);
    EXPECT_EQ(f().selection, "b") << "the saved (or already saved) article";

    // A save that fails leaves the selection alone.
    saveAnswer.reset();
    view->saveLink(QUrl("https://example.com/broken"));
    EXPECT_EQ(f().selection, "b");
}

TEST_F(ContentViewTest, EscapeAndOpeningTheOtherRowCloseRows)
{
    view->beginAddingLink();
    view->setLinkText("https://example.com/half");
    view->cancelAddLink();
    EXPECT_FALSE(f().adding);
    EXPECT_TRUE(f().linkText.isEmpty());
    EXPECT_TRUE(f().listFocused);

    // At most one row is open: each opening act closes the other row, here tried in both
    // directions.
    view->startSearch();
    view->setQuery("words");
    view->beginAddingLink();
    EXPECT_FALSE(f().finding) << "the search closes";
    EXPECT_TRUE(f().query.isEmpty()) << "and its text goes";
    EXPECT_TRUE(f().adding);

    view->startSearch();
    EXPECT_FALSE(f().adding) << "the search closes the add-link row";
    EXPECT_TRUE(f().finding);
}

TEST_F(ContentViewTest, TheRowIsPrefilledFromACopiedHttpAddressOnly)
{
    const struct {
        std::optional<QString> copied;
        QString field;
    } cases[] = {
        {QString(" \nhttps://example.com/a b\n"), {}},
        {QString(" \nhttps://example.com/a\n "), "https://example.com/a"},
        {QString("http://intranet/x"), "http://intranet/x"},
        {QString("HTTP://EXAMPLE.COM/a"), {}},
        {QString("ftp://example.com/a"), {}},
        {QString("plain words"), {}},
        {std::nullopt, {}},
    };
    for (const auto& c : cases) {
        clipboard.copied = c.copied;
        view->beginAddingLink();
        EXPECT_EQ(f().linkText, c.field) << c.copied.value_or("(no text)").toStdString();
        // Closing empties the field. Otherwise the text of one case would stay for the next, since
        // opening never replaces text.
        view->cancelAddLink();
    }

    clipboard.copied = "https://example.com/copied";
    view->beginAddingLink();
    view->setLinkText("typed");
    // Opened again with an address still on the clipboard, so only the text already in the field
    // can hold the prefill back.
    view->beginAddingLink();
    EXPECT_EQ(f().linkText, "typed") << "a field with text keeps it";
}

TEST_F(ContentViewTest, AnEmptyRowClosesAtItsTwelveSecondCheckEvenWithFocus)
{
    view->beginAddingLink();
    timers.advance(ContentView::kFocusDelay);
    ASSERT_TRUE(f().linkFocused);
    // Together with the focus delay this comes to one millisecond before the check, which counts
    // from the opening and not from the focus.
    timers.advance(ContentView::kAddLinkIdleCheck - ContentView::kFocusDelay - 1);
    EXPECT_TRUE(f().adding);
    timers.advance(1);
    EXPECT_FALSE(f().adding);
    EXPECT_TRUE(f().listFocused) << "the field had the keys: the list takes them";
    EXPECT_EQ(timers.queued(), 0u) << "the chain ends";
}

TEST_F(ContentViewTest, ARowWithTextStaysAndIsLookedAtEveryTwelveSeconds)
{
    view->beginAddingLink();
    view->setLinkText("https://example.com/a");
    // Three checks pass, and each finds text and queues the next one.
    timers.advance(3 * ContentView::kAddLinkIdleCheck);
    EXPECT_TRUE(f().adding);
    view->setLinkText("");
    // Emptying the field starts no new wait. The third check was at 36 s, so the row closes at 48
    // s, the time of the fourth.
    timers.advance(ContentView::kAddLinkIdleCheck - 1);
    EXPECT_TRUE(f().adding) << "emptied, it waits for its next turn";
    timers.advance(1);
    EXPECT_FALSE(f().adding);
}

TEST_F(ContentViewTest, OnlyTheChecksOfTheLatestOpeningAct)
{
    view->beginAddingLink();
    // The first opening's check is due at 12 s. The second opening comes at 5 s, so its own check
    // is due at 17 s.
    timers.advance(5000);
    view->cancelAddLink();
    view->beginAddingLink();
    // Each opening raises this number, and a check acts only if the number is still the one it was
    // queued with.
    EXPECT_EQ(f().addGeneration, 2);
    // Brings the clock to 12 s, when the outdated check runs and must leave the new row open.
    timers.advance(ContentView::kAddLinkIdleCheck - 5000);
    EXPECT_TRUE(f().adding) << "the first opening's check does nothing";
    timers.advance(5000);
    EXPECT_FALSE(f().adding) << "12 s after the second opening";

    // A check of a row closed by hand does nothing either.
    view->beginAddingLink();
    view->cancelAddLink();
    // Cleared by hand, because a check that wrongly closed the row again would show itself by
    // giving the list the focus.
    state->update([](WindowFields& fields) { fields.listFocused = false; });
    timers.advance(ContentView::kAddLinkIdleCheck);
    EXPECT_FALSE(f().listFocused);
}

TEST_F(ContentViewTest, LeavingTheFieldClosesAnEmptyRowOnly)
{
    view->beginAddingLink();
    timers.advance(ContentView::kFocusDelay);
    view->setLinkText("example.com");
    // Losing focus closes the row at once when the field is empty, without waiting for the idle
    // check.
    view->setLinkFocused(false);
    EXPECT_TRUE(f().adding) << "text in the field: nothing happens";
    view->setLinkFocused(true);
    view->setLinkText("");
    view->setLinkFocused(false);
    EXPECT_FALSE(f().adding);
}

// ---- Search row ----

TEST_F(ContentViewTest, TheSearchRowOpensFocusesSelectsAndCancels)
{
    // The row lives in the list column, so a search started with the column hidden has to show it
    // first.
    setting::showSidebar.set(false);
    QSignalSpy motions(view.get(), &ContentView::motion);
    view->startSearch();
    EXPECT_TRUE(setting::showSidebar.get()) << "the list column is shown";
    ASSERT_GE(motions.count(), 1);
    EXPECT_EQ(motions.first().first().value<ListMotion>(), motion::sidebar);
    EXPECT_TRUE(f().finding);
    EXPECT_FALSE(f().findFocused);
    timers.advance(ContentView::kFocusDelay);
    EXPECT_TRUE(f().findFocused);

    // The library is still empty, so there is no first result, and Return must leave the focus in
    // the field.
    view->submitSearch();
    EXPECT_FALSE(f().selection) << "nothing in the list: nothing happens";
    EXPECT_TRUE(f().findFocused);

    addThree();
    // Matches only "Title of b", so the first result is not the newest article.
    view->setQuery("of b");
    view->submitSearch();
    EXPECT_EQ(f().selection, "b");
    EXPECT_TRUE(f().listFocused);

    view->cancelSearch();
    EXPECT_FALSE(f().finding);
    EXPECT_TRUE(f().query.isEmpty());
    EXPECT_TRUE(f().listFocused);
}

// ↓ and ↑ in the search field choose a result, which Return opens for its
// passage; a result chosen for another text, or for a search closed since,
// leaves Return to the first result.
TEST_F(ContentViewTest, ReturnOpensTheResultChosenWithTheArrows)
{
    addThree();
    view->startSearch();
    // All three titles contain this word, so the results are a, b, c.
    view->setQuery("of");
    // The four steps go to a, b, back to a and to b again. Return must then keep b and not fall
    // back to the first result.
    view->stepSearchResult(1);
    view->stepSearchResult(1);
    view->stepSearchResult(-1);
    view->stepSearchResult(1);
    EXPECT_EQ(f().selection, "b");
    EXPECT_FALSE(f().listFocused) << "the field keeps the keys";
    // The counter is compared before and after because the passage has to be asked for again even
    // if the selection stays the same.
    const int asked = f().jumpAgain;
    view->submitSearch();
    EXPECT_EQ(f().selection, "b");
    EXPECT_TRUE(f().listFocused);
    EXPECT_EQ(f().jumpAgain, asked + 1) << "the passage is asked for";

    view->startSearch();
    view->stepSearchResult(1);
    EXPECT_EQ(f().selection, "c");
    // The new text still matches all three articles, so c remains a result. Return goes to a only
    // because c was chosen for the old text.
    view->setQuery("title");
    view->submitSearch();
    EXPECT_EQ(f().selection, "a") << "chosen for another text";

    // Moves from a to b, then closes the search. The same text is typed again below, so the text
    // alone can't tell that the choice is outdated; the closing must end it.
    view->stepSearchResult(1);
    view->cancelSearch();
    view->startSearch();
    view->setQuery("title");
    view->submitSearch();
    EXPECT_EQ(f().selection, "a") << "chosen in a search closed since";
}

// ---- Selection ----

TEST_F(ContentViewTest, MovingTheSelectionStepsThroughTheListClamped)
{
    view->moveSelection(1);
    EXPECT_FALSE(f().selection) << "an empty list";
    addThree();
    QSignalSpy scrolls(view.get(), &ContentView::scrollRequested);

    // With nothing selected, a step forward starts at the first article and a step back at the
    // last. Large steps stop at the ends: from a, 5 steps lead to c.
    const struct {
        std::optional<QString> from;
        int step;
        std::optional<QString> to;
    } cases[] = {
        {std::nullopt, 1, "a"},  {std::nullopt, -1, "c"}, {QString("a"), 1, "b"}, {QString("b"), -1, "a"},
        {QString("c"), 1, "c"},  {QString("a"), -1, "a"}, {QString("a"), 5, "c"},
        {QString("gone"), -1, "c"}, // not in the list: as if nothing were selected
    };
    for (const auto& c : cases) {
        select(c.from);
        // Clears the target of the case before, so that a value found afterwards was set by this
        // move.
        state->update([](WindowFields& fields) { fields.scrollTarget.reset(); });
        view->moveSelection(c.step);
        EXPECT_EQ(f().selection, c.to) << c.from.value_or("none").toStdString() << ' ' << c.step;
        // At an end of the list the selection stays, and then no scroll may be asked for.
        const bool moved = c.from != c.to;
        EXPECT_EQ(f().scrollTarget, moved ? c.to : std::nullopt) << "no scroll when the selection stays";
    }
    EXPECT_GE(scrolls.count(), 1);
    EXPECT_EQ(scrolls.last().first().toString(), "c");
}

TEST_F(ContentViewTest, MovingTheSelectionOnTheHighlightsTabStepsThroughHighlights)
{
    Article a = contentArticle("a", 1);
    // Two passages in one article and one in the next give three positions; the third article has
    // no highlights and is stepped over.
    a.highlights = {{"first passage", 0, {}}, {"second passage", 1, {}}};
    Article b = contentArticle("b", 2);
    b.highlights = {{"other passage", 0, {}}};
    library->add(a);
    library->add(b);
    library->add(contentArticle("c", 3));
    state->update([](WindowFields& fields) { fields.showHighlights = true; });

    // The position comes from the selection and jumpTo together. That is why the second step can
    // stay in the same article, and why the fourth stops at the third position.
    view->moveSelection(1);
    EXPECT_EQ(f().selection, "a");
    EXPECT_EQ(f().jumpTo, "first passage");
    view->moveSelection(1);
    EXPECT_EQ(f().selection, "a") << "the next highlight of the same article";
    EXPECT_EQ(f().jumpTo, "second passage");
    view->moveSelection(1);
    view->moveSelection(1);
    EXPECT_EQ(f().selection, "b");
    EXPECT_EQ(f().jumpTo, "other passage") << "clamped at the last";

    // The article stays selected but its passage is forgotten, which counts as no position. A step
    // back from b's passage would have given "second passage".
    state->update([](WindowFields& fields) { fields.jumpTo.reset(); });
    view->moveSelection(-1);
    EXPECT_EQ(f().jumpTo, "other passage") << "no position: the last for a step back";

    // Leaves a single passage of article a, so the step must skip that article's first passage.
    view->setQuery("second");
    state->update([](WindowFields& fields) { fields.jumpTo.reset(); });
    view->moveSelection(1);
    EXPECT_EQ(f().jumpTo, "second passage") << "only the highlights the search lets through";
}

TEST_F(ContentViewTest, TheNextSelectionBeforeAnArticleLeaves)
{
    addThree();
    const struct {
        std::optional<QString> selection;
        QString removing;
        std::optional<QString> after;
    } cases[] = {
        {QString("a"), "a", "b"},
        {QString("c"), "c", "b"},             // the last: the one before
        {QString("b"), "a", "b"},             // not the selected one: nothing
        {QString("gone"), "gone", "gone"},    // not in the list: stays
        {std::nullopt, "a", std::nullopt},
    };
    for (const auto& c : cases) {
        select(c.selection);
        // Changes only the selection, not the library, so all cases see the same three articles.
        // It has to run before the article leaves, because the neighbour is found from the
        // article's place in the list.
        view->selectNextAfterRemoving(c.removing);
        EXPECT_EQ(f().selection, c.after) << c.removing.toStdString();
    }

    // Archived articles leave the Reading list, so a has no neighbour on either side.
    library->archive("b");
    library->archive("c");
    select(QString("a"));
    view->selectNextAfterRemoving("a");
    EXPECT_FALSE(f().selection) << "the only one";
}

TEST_F(ContentViewTest, LeftAndRightTurnThePageOnlyWithASavedArticleOpen)
{
    addThree();
    select(QString("a"));
    view->turnPageOrMove(1);
    EXPECT_EQ(calls, QStringList{"turn 1"});
    EXPECT_EQ(f().selection, "a");

    calls.clear();
    // This id is in neither the library nor the list, so a step forward starts at the first
    // article.
    select(QString("preview-xyz"));
    view->turnPageOrMove(1);
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(f().selection, "a") << "a Daily preview: the selection moves";
}

// ---- List keys ----

TEST_F(ContentViewTest, ListKeysStandAsideWhileARowIsOpenOrAModifierIsHeld)
{
    addThree();
    select(QString("b"));
    // Tried once with each row open. False passes the key on, so that letters typed into the field
    // aren't taken as commands.
    for (const bool adding : {true, false}) {
        state->update([&](WindowFields& fields) {
            fields.adding = adding;
            fields.finding = !adding;
        });
        for (const char* key : {"j", "k", "a", "s", "o"})
            EXPECT_FALSE(view->handleListKey(QString::fromLatin1(key), Qt::NoModifier)) << key;
        EXPECT_FALSE(view->handleReturnKey());
        EXPECT_FALSE(view->handleDeleteCommand());
        EXPECT_FALSE(view->handleMoveCommand(ContentView::MoveDirection::down));
    }
    state->update([](WindowFields& fields) { fields.adding = fields.finding = false; });
    for (const Qt::KeyboardModifiers held : {Qt::KeyboardModifiers(Qt::ControlModifier),
                                             Qt::KeyboardModifiers(Qt::MetaModifier),
                                             Qt::KeyboardModifiers(Qt::AltModifier),
                                             Qt::KeyboardModifiers(Qt::ShiftModifier)})
        EXPECT_FALSE(view->handleListKey("s", held));
    // The refused keys must also have had no effect: no move, no star, nothing opened.
    EXPECT_EQ(f().selection, "b");
    EXPECT_FALSE(library->article(QString("b"))->starred);
    EXPECT_TRUE(desktop.opened.isEmpty());

    // The keypad flag is set by Qt for keys on the number pad, so it must not count as a held
    // modifier.
    EXPECT_TRUE(view->handleListKey("j", Qt::KeypadModifier)) << "where the key is, not a modifier";
    EXPECT_EQ(f().selection, "c");
    EXPECT_FALSE(view->handleListKey("x", Qt::NoModifier));
    EXPECT_FALSE(view->handleMoveCommand(ContentView::MoveDirection::other));

    // A search submitted with Return gives the list the keys back.
    view->startSearch();
    view->setQuery("of");
    view->submitSearch();
    EXPECT_TRUE(view->handleListKey("k", Qt::NoModifier));
    EXPECT_EQ(f().query, "of");
}

TEST_F(ContentViewTest, ArchivingKeysMoveOnOrPutBack)
{
    addThree();
    select(QString("a"));
    EXPECT_TRUE(view->handleListKey("a", Qt::NoModifier));
    // The neighbour has to be chosen first: once a is archived, its place in the list is gone.
    EXPECT_TRUE(library->article(QString("a"))->isArchived());
    EXPECT_EQ(f().selection, "b") << "the next article, chosen before archiving";

    EXPECT_TRUE(view->handleDeleteCommand());
    EXPECT_TRUE(library->article(QString("b"))->isArchived());
    EXPECT_EQ(f().selection, "c");

    // On the Archive tab the same key does the reverse, and the selection doesn't move on.
    state->update([](WindowFields& fields) {
        fields.showArchive = true;
        fields.selection = QStringLiteral("a");
    });
    EXPECT_TRUE(view->handleListKey("a", Qt::NoModifier));
    EXPECT_FALSE(library->article(QString("a"))->isArchived()) << "the Archive tab puts it back";
    EXPECT_EQ(f().selection, "a") << "and keeps it selected";
    EXPECT_TRUE(view->handleDeleteCommand());
    EXPECT_FALSE(library->article(QString("b"))->isArchived() && f().selection == "b");

    // The two keys differ here: the letter is taken without effect, while Delete does archive.
    state->update([](WindowFields& fields) {
        fields.showArchive = false;
        fields.showHighlights = true;
        fields.selection = QStringLiteral("c");
    });
    EXPECT_TRUE(view->handleListKey("a", Qt::NoModifier)) << "consumed on the Highlights tab";
    EXPECT_FALSE(library->article(QString("c"))->isArchived()) << "but nothing archived";
    EXPECT_TRUE(view->handleDeleteCommand());
    EXPECT_TRUE(library->article(QString("c"))->isArchived()) << "Delete archives the highlight's article";

    select(std::nullopt);
    EXPECT_TRUE(view->handleListKey("a", Qt::NoModifier)) << "nothing selected: still consumed";
}

TEST_F(ContentViewTest, StarOpenAndReturnKeys)
{
    library->add(contentArticle("a", 1));
    // This scheme names a file by its path inside the library folder.
    library->add(contentArticle("doc", 2, "quillmar-file:Doc.pdf"));
    library->add(contentArticle("script", 3, "javascript:alert(1)"));

    // The letter keys are taken even with nothing to act on, while Return is passed on in that
    // case.
    EXPECT_TRUE(view->handleListKey("s", Qt::NoModifier)) << "nothing selected: consumed";
    EXPECT_TRUE(view->handleListKey("o", Qt::NoModifier)) << "nothing selected: consumed";
    EXPECT_FALSE(view->handleReturnKey()) << "nothing selected: passed on";

    select(QString("a"));
    EXPECT_TRUE(view->handleListKey("s", Qt::NoModifier));
    EXPECT_TRUE(library->article(QString("a"))->starred);
    EXPECT_TRUE(view->handleListKey("o", Qt::NoModifier));
    select(QString("doc"));
    EXPECT_TRUE(view->handleReturnKey());
    select(QString("script"));
    EXPECT_TRUE(view->handleReturnKey()) << "taken, though the address is refused";
    // Stops here on a wrong count, because the next lines index the list. Three articles were
    // opened but only two addresses arrive; the script one is dropped.
    ASSERT_EQ(desktop.opened.size(), 2);
    EXPECT_EQ(desktop.opened[0], QUrl("https://example.com/a"));
    EXPECT_EQ(desktop.opened[1], QUrl::fromLocalFile(QDir(dir.path()).filePath("Doc.pdf")))
        << "a library file opens inside the library folder";
}

// ---- Failed saves, paste and drop ----

TEST_F(ContentViewTest, TryAgainDismissesTheRowThenSavesAnewOffTheArchiveTab)
{
    state->update([](WindowFields& fields) { fields.showArchive = true; });
    const PendingSave failed{"p1", QUrl("https://example.com/failed"), QString("The page could not be saved.")};
    // Dismissing alone neither saves nor changes the tab, which sets it apart from the retry
    // below.
    view->dismissPending(failed);
    EXPECT_EQ(calls, QStringList{"dismiss p1"});
    EXPECT_TRUE(saved.isEmpty()) << "dismissing saves nothing";
    EXPECT_TRUE(f().showArchive);

    calls.clear();
    view->retryPending(failed);
    EXPECT_EQ(calls, QStringList{"dismiss p1"});
    // The retry saves the failed row's own address and leaves the Archive tab.
    EXPECT_EQ(saved, QList<QUrl>{failed.url});
    EXPECT_FALSE(f().showArchive);
}

TEST_F(ContentViewTest, ADropTakesEachItemInTurn)
{
    // An empty drop is refused, so the caller can tell that nothing was taken.
    EXPECT_FALSE(view->acceptItems({}));
    // No files are created in the folder; items are sorted by their names and only the callbacks'
    // log is checked.
    const QString folder = QUrl::fromLocalFile(dir.path()).toString() + u'/';
    QSignalSpy taken(view.get(), &ContentView::tookIn);
    EXPECT_TRUE(view->acceptItems({DroppedItem::url(folder + "Book.epub"), DroppedItem::url(folder + "Notes.md"),
                                   DroppedItem::url(folder + "picture.png"), DroppedItem::text("example.com/x"),
                                   DroppedItem::url("mailto:someone@example.com")}));
    // Items are handled after acceptItems() returns. The signal comes once for each item, also for
    // the picture and the mail address that lead to nothing, so five mark the end. The count is
    // tested before waiting because some may already have arrived.
    while (taken.count() < 5)
        ASSERT_TRUE(taken.wait(10000));
    EXPECT_EQ(calls, (QStringList{"book Book.epub", "import Notes.md"}));
    EXPECT_EQ(saved, QList<QUrl>{QUrl("https://example.com/x")});
}

TEST(OutsideOpener, OpensWebAddressesAndLibraryDocumentsOnly)
{
    const QString folder = QStringLiteral("/home/u/Library");
    // Turns a library address into a file path below the folder and passes every other address
    // through unchanged.
    const LinkResolver resolve = [&](const QUrl& url) {
        if (url.scheme() != QLatin1String("quillmar-file"))
            return url;
        return QUrl::fromLocalFile(folder + u'/' + url.path());
    };
    // The decision can't rest on the resolved address alone: library documents become file:
    // addresses, yet a file: address given directly is refused. A path with ".." is refused
    // because it resolves to a place outside the folder.
    const struct {
        const char* address;
        const char* target; // nullptr: refused
    } cases[] = {
        {"https://example.com/a", "https://example.com/a"},
        {"http://example.com/a", "http://example.com/a"},
        {"quillmar-file:Originals/Paper.pdf", "file:///home/u/Library/Originals/Paper.pdf"},
        {"quillmar-file:Pictures/a.png", "file:///home/u/Library/Pictures/a.png"},
        {"quillmar-file:../secret.pdf", nullptr},     // leaves the library
        {"quillmar-file:tool.sh", nullptr},           // neither a document nor a picture
        {"file:///etc/passwd", nullptr},
        {"javascript:alert(1)", nullptr},
        {"mailto:someone@example.com", nullptr},
        {"", nullptr},
    };
    ContentDesktop desktop;
    const OutsideOpener opener(&desktop, resolve);
    for (const auto& c : cases) {
        const QUrl address(QString::fromUtf8(c.address));
        // The same case goes through the plain function and through the opener, which must agree
        // on what is refused.
        const std::optional<QUrl> target = outsideTarget(address, resolve);
        EXPECT_EQ(target.has_value(), c.target != nullptr) << c.address;
        // Compares only when a target is both expected and present; a mismatch was already
        // reported above, and reading an empty optional would be undefined.
        if (c.target && target) {
            EXPECT_EQ(target->toString().toStdString(), c.target);
        }
        // Emptied for each case, so the count below is 0 or 1 for this address alone.
        desktop.opened.clear();
        EXPECT_EQ(opener.open(address), c.target != nullptr) << c.address;
        EXPECT_EQ(desktop.opened.size(), c.target ? 1 : 0) << c.address;
    }
}

TEST_F(ContentViewTest, AScrollTargetScrollsOnlyWhenItChangesToAnId)
{
    QSignalSpy scrolls(view.get(), &ContentView::scrollRequested);
    QSignalSpy motions(view.get(), &ContentView::motion);
    state->update([](WindowFields& fields) { fields.scrollTarget = QStringLiteral("a"); });
    ASSERT_EQ(scrolls.count(), 1);
    EXPECT_EQ(scrolls.first().first().toString(), "a");
    EXPECT_EQ(motions.last().first().value<ListMotion>(), motion::scroll);
    // A change to another field must not repeat the scroll, although the target is still set.
    state->update([](WindowFields& fields) { fields.query = "x"; });
    state->update([](WindowFields& fields) { fields.scrollTarget.reset(); });
    EXPECT_EQ(scrolls.count(), 1) << "an unchanged target, or none, scrolls nowhere";

    // Folding a run of articles stores its key in the settings and announces the fold animation.
    view->toggleRun("saved");
    EXPECT_EQ(motions.last().first().value<ListMotion>(), motion::fold);
    EXPECT_EQ(setting::foldedRuns.get(), "saved");
}

TEST_F(ContentViewTest, TheRowsAfterTheArticleCountChangedComeWithItsMotion)
{
    // Lets the view note the starting count of zero before the spy listens.
    view->listRows();
    QSignalSpy motions(view.get(), &ContentView::motion);
    view->listRows();
    // Adding announces nothing by itself. The next listRows() compares counts and sends the
    // motion, so the animation goes with the rows that changed; the call after it finds the same
    // count and stays silent.
    library->add(contentArticle("d", 4));
    EXPECT_EQ(motions.count(), 0) << "announced by the rows that show it";
    view->listRows();
    ASSERT_EQ(motions.count(), 1);
    EXPECT_EQ(motions.first().first().value<ListMotion>(), motion::articleCount);
    view->listRows();
    EXPECT_EQ(motions.count(), 1);
}

TEST_F(ContentViewTest, ARowClosedBeforeItsFieldIsFocusedLeavesTheKeysWithTheList)
{
    view->beginAddingLink();
    view->cancelAddLink();
    // The focus request queued at opening still comes due. It has to notice that the row is
    // closed, or it would take the keys from the list.
    timers.advance(ContentView::kFocusDelay);
    EXPECT_FALSE(f().linkFocused);
    EXPECT_TRUE(f().listFocused);

    view->startSearch();
    view->cancelSearch();
    timers.advance(ContentView::kFocusDelay);
    EXPECT_FALSE(f().findFocused);
    EXPECT_TRUE(f().listFocused);
}

TEST_F(ContentViewTest, ATapSelectsAnArticleUnlessItIsArriving)
{
    Article arriving = contentArticle("arriving", 1);
    // An article still arriving can't be selected and has no menu, and a tap on it leaves the
    // focus where it was.
    arriving.arriving = true;
    view->tapArticle(arriving);
    EXPECT_FALSE(f().selection);
    EXPECT_FALSE(f().listFocused);
    EXPECT_FALSE(ContentView::hasArticleMenu(arriving));

    // Never added to the library: the tap takes the id from the article it is given.
    const Article plain = contentArticle("plain", 2);
    view->tapArticle(plain);
    EXPECT_EQ(f().selection, "plain");
    EXPECT_TRUE(f().listFocused);
    EXPECT_TRUE(ContentView::hasArticleMenu(plain));
}
