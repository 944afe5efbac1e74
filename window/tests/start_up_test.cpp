#include "platform/defaults.h"
#include "saving/page_source.h"
#include "store/library.h"
#include "window/start_up.h"
#include "window/window_settings.h"
#include "window/window_state.h"

#include <QCoreApplication>
#include <QDir>
#include <QTest>
#include <QTemporaryDir>

#include <algorithm>

#include <gtest/gtest.h>

using namespace quillmar;

namespace {

Article article(const QString& id, bool archived = false)
{
    Article a;
    a.id = id;
    a.title = id;
    a.lang = QStringLiteral("en");
    if (archived)
        a.archivedAt = QDateTime::currentDateTime();
    return a;
}

// Every step records its name; the library's articles and answers are set
// by each test.
struct FakeStart {
    QStringList steps;
    QMap<QString, Article> articles;
    bool firstRun = false;
    // The starter links an earlier start left unsaved.
    QList<QUrl> startersLeft;
    QList<std::function<void()>> later;
    std::function<void(const QStringList&)> inboxCompletion;
    QList<QUrl> saved;
    // The library's changes held as one: noted as "hold" and "release".
    bool noteHolds = false;

    StartUpSteps make(WindowState& state)
    {
        StartUpSteps s;
        auto note = [this](const QString& name) { return [this, name] { steps << name; }; };
        if (noteHolds) {
            s.holdChanges = [this]() -> std::shared_ptr<void> {
                steps << "hold";
                return std::shared_ptr<void>(nullptr, [this](void*) { steps << "release"; });
            };
        }
        s.startLibrary = [this]() -> QCoro::Task<> {
            steps << "start";
            co_return;
        };
        s.markFollowArrivals = note("markFollowArrivals");
        s.rememberListSeen = note("rememberListSeen");
        s.purgeOldArchived = [this](int days) { steps << QStringLiteral("purge %1").arg(days); };
        s.archiveOldFollowArrivals = [this](int days) { steps << QStringLiteral("archiveArrivals %1").arg(days); };
        s.setSpeakerFolder = note("speakerFolder");
        s.resumeImport = note("resumeImport");
        s.importFile = [this](const QUrl& file) { steps << "importFile " + file.toLocalFile(); };
        s.writeTagReport = note("tagReport");
        s.connectSpeaker = [this, &state] {
            steps << "speaker " + state.fields().selection.value_or(QStringLiteral("none"));
        };
        s.refreshDaily = note("daily");
        s.checkFollows = note("follows");
        s.openReadOnOpen = [this, &state] {
            steps << "readOnOpen";
            // The read-latest request of the app intent selects its article.
            const QString id = Defaults::shared().string(QStringLiteral("readOnOpen"));
            if (!id.isEmpty())
                state.update([&](WindowFields& f) { f.selection = id; });
        };
        s.makeAudio = [this](const QString& id) { steps << "makeAudio " + id; };
        s.after = [this](int ms, std::function<void()> run) {
            steps << QStringLiteral("after %1").arg(ms);
            later << run;
        };
        s.toggleSpeaker = [this](const std::optional<QString>& lang) { steps << "toggle " + lang.value_or("-"); };
        s.drainInbox = note("drain");
        s.watchInbox = [this](std::function<void(const QStringList&)> completion) {
            steps << "watch";
            inboxCompletion = std::move(completion);
        };
        s.shouldSaveStarters = [this] { return firstRun; };
        s.startersLeft = [this] {
            return firstRun ? QList<QUrl>{QUrl("https://one.example/a"), QUrl("https://two.example/b")} : startersLeft;
        };
        s.saveStarters = [this](const QList<QUrl>& links) { steps << QStringLiteral("starters %1").arg(links.size()); };
        s.addBookFile = [this](const QUrl& file) { steps << "book " + file.toLocalFile(); };
        s.saveLink = [this](QUrl address) -> QCoro::Task<std::optional<Article>> {
            steps << "save " + address.toString();
            saved << address;
            if (address.host().startsWith(QLatin1String("fails")))
                co_return std::nullopt;
            co_return article(address.host());
        };
        s.article = [this](const QString& id) -> std::optional<Article> {
            const auto it = articles.constFind(id);
            return it == articles.constEnd() ? std::nullopt : std::optional<Article>(*it);
        };
        return s;
    }
};

class StartUpTest : public ::testing::Test {
protected:
    void SetUp() override { Defaults::shared().resetForTesting(); }
    void TearDown() override { Defaults::shared().setArguments({}); }

    void run(const QStringList& arguments = {})
    {
        Defaults::shared().setArguments(QStringList{"quillmar"} + arguments);
        bool done = false;
        [](WindowState& state, StartUpSteps steps, LaunchOptions options, bool& done) -> QCoro::Task<> {
            co_await startUpTask(state, std::move(steps), std::move(options));
            done = true;
        }(state, fake.make(state), LaunchOptions::read(Defaults::shared()), done);
        ASSERT_TRUE(done); // every fake answers at once
    }

    WindowState state;
    FakeStart fake;
};

TEST_F(StartUpTest, StepsRunInOrderWithEveryLaunchOption)
{
    Defaults::shared().setValue(QStringLiteral("archiveKeepDays"), 7);
    setting::lastOpen.set(QStringLiteral("kept"));
    fake.articles.insert("kept", article("kept"));
    fake.firstRun = true;
    run({"-importFile", "~/links.csv", "-makeAudioOnOpen", "true", "-listenOnOpen", "true", "-addPDF",
         "/tmp/book.pdf", "-add", "example.com/one  https://example.org/two"});

    const QString home = QDir::homePath();
    const QStringList expected = {
        "start", "markFollowArrivals", "rememberListSeen", "purge 7", "archiveArrivals 14", "speakerFolder",
        "resumeImport", "importFile " + home + "/links.csv", "tagReport", "speaker none", "daily", "follows",
        "readOnOpen", "makeAudio kept", "after 4000", "drain", "watch", "starters 2", "book /tmp/book.pdf",
        "save https://example.com/one", "save https://example.org/two"};
    EXPECT_EQ(fake.steps, expected);
    // The last link saved is selected; the last open article is not put back.
    EXPECT_EQ(state.fields().selection, QStringLiteral("example.org"));
    EXPECT_TRUE(state.fields().listFocused);
    // Launch options are read, never written.
    Defaults::shared().setArguments({});
    EXPECT_FALSE(Defaults::shared().contains(QStringLiteral("add")));
    EXPECT_FALSE(Defaults::shared().contains(QStringLiteral("listenOnOpen")));

    // Four seconds later the last open article is read aloud in its language.
    fake.steps.clear();
    fake.later.first()();
    EXPECT_EQ(fake.steps, QStringList{"toggle en"});
}

TEST_F(StartUpTest, TheStartsChangesToTheLibraryAreHeldAsOne)
{
    Defaults::shared().setValue(QStringLiteral("archiveKeepDays"), 7);
    fake.noteHolds = true;
    run();
    const qsizetype hold = fake.steps.indexOf("hold");
    ASSERT_GE(hold, 0) << fake.steps.join(u',').toStdString();
    EXPECT_EQ(fake.steps.mid(hold, 6), (QStringList{"hold", "markFollowArrivals", "rememberListSeen", "purge 7",
                                                    "archiveArrivals 14", "release"}));
    EXPECT_EQ(fake.steps.count("hold"), 1);
}

TEST_F(StartUpTest, TheLastOpenArticleComesBackUnlessArchived)
{
    struct Case {
        const char* name;
        bool archived;
        std::optional<QString> selected;
    };
    for (const Case& c : {Case{"open", false, QStringLiteral("last")}, Case{"archived", true, std::nullopt}}) {
        SCOPED_TRACE(c.name);
        Defaults::shared().resetForTesting();
        state.update([](WindowFields& f) { f.selection.reset(); });
        fake = FakeStart();
        setting::lastOpen.set(QStringLiteral("last"));
        fake.articles.insert("last", article("last", c.archived));
        run();
        EXPECT_EQ(state.fields().selection, c.selected);
    }
}

// A cold start with a read-latest request: the requested article stays
// selected, so reading it aloud 1.5 s later reads the right one.
TEST_F(StartUpTest, AReadLatestRequestKeepsItsArticleOverTheLastOpenOne)
{
    setting::lastOpen.set(QStringLiteral("yesterday"));
    fake.articles.insert("yesterday", article("yesterday"));
    fake.articles.insert("latest", article("latest"));
    Defaults::shared().setValue(QStringLiteral("readOnOpen"), QStringLiteral("latest"));
    run();
    EXPECT_EQ(state.fields().selection, QStringLiteral("latest"));
}

TEST_F(StartUpTest, LinksOfAddThatAreNoWebLinksOrFailAreSkipped)
{
    run({"-add", "intranet:8080 fails.example/a\tmailto:x@y.z  good.example/b"});
    EXPECT_EQ(fake.saved, (QList<QUrl>{QUrl("https://fails.example/a"), QUrl("https://good.example/b")}));
    EXPECT_EQ(state.fields().selection, QStringLiteral("good.example"));
}

TEST_F(StartUpTest, ListenOnOpenWithoutALastOpenArticleReadsNothing)
{
    run({"-listenOnOpen", "true"});
    ASSERT_EQ(fake.later.size(), 1);
    fake.steps.clear();
    fake.later.first()();
    EXPECT_TRUE(fake.steps.isEmpty());
}

TEST_F(StartUpTest, AFirstRunSelectsTheWelcomeArticleAndArrivalsSelectOnlyIntoNothing)
{
    fake.firstRun = true;
    run({"-add", "x"}); // a link option keeps the last open article away
    EXPECT_EQ(state.fields().selection, QStringLiteral("welcome"));
    fake.inboxCompletion({"one", "two"});
    EXPECT_EQ(state.fields().selection, QStringLiteral("welcome"));
    state.update([](WindowFields& f) { f.selection.reset(); });
    fake.inboxCompletion({});
    EXPECT_EQ(state.fields().selection, std::nullopt);
    fake.inboxCompletion({"one", "two"});
    EXPECT_EQ(state.fields().selection, QStringLiteral("two"));
}

// Starters an earlier start could not save: tried again at a later start,
// without selecting the welcome article again.
TEST_F(StartUpTest, StartersLeftByAnEarlierStartAreSavedAgainWithoutTheWelcome)
{
    fake.startersLeft = {QUrl("https://one.example/a")};
    run({"-add", "x"});
    EXPECT_TRUE(fake.steps.contains("starters 1"));
    EXPECT_NE(state.fields().selection, QStringLiteral("welcome"));
    fake = FakeStart();
    run({"-add", "x"});
    EXPECT_FALSE(fake.steps.join(u',').contains("starters"));
}

// Pages from a table; any other address fails as offline.
struct TablePages final : PageSource {
    bool busy() const override { return m_busy; }
    void setBusy(bool busy) override { m_busy = busy; }
    QCoro::Task<ExtractResult> extract(QUrl address) override
    {
        asked << address;
        if (const auto page = pages.constFind(address); page != pages.cend())
            co_return *page;
        co_return ExtractError{QStringLiteral("You seem to be offline.")};
    }
    void answer(const QUrl& address, const QString& title)
    {
        Extracted page;
        page.title = title;
        QStringList words;
        for (int i = 0; i < 300; ++i)
            words << QStringLiteral("word");
        page.markdown = words.join(u' ');
        pages.insert(address, page);
    }

    QHash<QUrl, Extracted> pages;
    QList<QUrl> asked;
    bool m_busy = false;
};

// The start of the window over a real library whose pages come from a fake
// extractor; each start a new Library on the same folder, as a new run of
// the application makes. `asks` is how many pages the start is to ask for.
struct RealStarts {
    QTemporaryDir folder;
    TablePages source;
    std::unique_ptr<Library> library;
    std::optional<QString> selected;
    std::vector<std::unique_ptr<WindowState>> states;
    FakeStart fake;
    bool done = false;

    void start(qsizetype asks)
    {
        library.reset();
        library = std::make_unique<Library>(folder.path());
        library->hooks().keepPictures = [](const QList<Article>&, const QString&, const Library::KeptBody&) {};
        // Kept past a failed wait: the task may still run.
        states.push_back(std::make_unique<WindowState>());
        WindowState& state = *states.back();
        StartUpSteps steps = fake.make(state);
        Library* open = library.get();
        steps.startLibrary = [open]() -> QCoro::Task<> { co_await open->start(); };
        setStarterSteps(steps, open, source);
        const qsizetype asked = source.asked.size() + asks;
        done = false;
        [](WindowState& state, StartUpSteps steps, bool& done) -> QCoro::Task<> {
            co_await startUpTask(state, std::move(steps), LaunchOptions{});
            done = true;
        }(state, std::move(steps), done);
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
        // The starters are saved by a task of their own.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return source.asked.size() == asked && library->pending().isEmpty() && !source.busy();
        }, 10000));
        QCoreApplication::processEvents();
        EXPECT_EQ(source.asked.size(), asked);
        selected = state.fields().selection;
    }
    // The library's articles saved from this address.
    int saved(const QUrl& link) const
    {
        return int(std::count_if(library->articles().cbegin(), library->articles().cend(),
                                 [&](const Article& a) { return a.url == link; }));
    }
};

TEST(StarterLinks, ThoseAnOfflineFirstStartCouldNotSaveAreSavedQuietlyAtALaterStartOnce)
{
    Defaults::shared().resetForTesting();
    RealStarts starts;
    const QList<QUrl> links = Library::starterLinks();
    ASSERT_EQ(links.size(), 5);

    // Offline: every starter fails, and no failed row shows.
    starts.start(5);
    EXPECT_EQ(starts.selected, QStringLiteral("welcome"));
    ASSERT_EQ(starts.library->articles().size(), 1);
    EXPECT_EQ(starts.library->articles().first().id, QStringLiteral("welcome"));
    EXPECT_TRUE(starts.library->pending().isEmpty());

    // The next start, online but for one page: four are saved, once each,
    // quietly, and the welcome article is not chosen again.
    for (qsizetype i = 1; i < links.size(); ++i)
        starts.source.answer(links[i], QStringLiteral("Starter %1").arg(i));
    starts.start(5);
    EXPECT_NE(starts.selected, QStringLiteral("welcome"));
    EXPECT_TRUE(starts.library->pending().isEmpty());
    EXPECT_EQ(starts.library->articles().size(), 5);
    for (qsizetype i = 1; i < links.size(); ++i)
        EXPECT_EQ(starts.saved(links[i]), 1) << i;

    // One saved starter deleted; the page that failed is there now. The
    // next start asks for that page alone and brings the deleted one not back.
    const QString deleted = starts.library->articleForURL(links[1])->id;
    starts.library->deleteArticle(deleted);
    starts.source.answer(links[0], QStringLiteral("Starter 0"));
    starts.start(1);
    EXPECT_EQ(starts.source.asked.last(), links[0]);
    EXPECT_EQ(starts.saved(links[0]), 1);
    EXPECT_EQ(starts.saved(links[1]), 0);
    EXPECT_EQ(starts.library->articles().size(), 5);

    // Every starter saved or deleted: no start asks for any again.
    starts.start(0);
    EXPECT_EQ(starts.library->articles().size(), 5);
}

} // namespace

namespace quillmar {
namespace {

TEST(LaunchFileURL, ExpandsTheHomeOfTheUserOrOfTheNamedUserAsAShellDoes)
{
    const struct {
        QString path;
        QString file;
    } cases[] = {
        {"~", QDir::homePath()},
        {"~/Notes/a.md", QDir::homePath() + "/Notes/a.md"},
        {"~root/a.md", "/root/a.md"},
        {"~no-such-user-here/a.md", "~no-such-user-here/a.md"},
        {"/tmp/~x.md", "/tmp/~x.md"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(launchFileURL(c.path).toLocalFile(), c.file) << c.path.toStdString();
}

} // namespace
} // namespace quillmar
