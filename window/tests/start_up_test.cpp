#include "platform/defaults.h"
#include "window/start_up.h"
#include "window/window_settings.h"
#include "window/window_state.h"

#include <QCoreApplication>
#include <QDir>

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
    QList<std::function<void()>> later;
    std::function<void(const QStringList&)> inboxCompletion;
    QList<QUrl> saved;

    StartUpSteps make(WindowState& state)
    {
        StartUpSteps s;
        auto note = [this](const QString& name) { return [this, name] { steps << name; }; };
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
        s.saveStarters = note("starters");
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
        "readOnOpen", "makeAudio kept", "after 4000", "drain", "watch", "starters", "book /tmp/book.pdf",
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
