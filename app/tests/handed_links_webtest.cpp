// A link handed over by `quillmar --save-link` while the running Quillmar
// starts, quits or is killed: real launches of the quillmar program (the
// running one and the later launch, each a process of its own, with a home of
// their own), a termination signal or a kill sent at a random moment around
// the launch, then the next start. The launch never ends with the link
// dropped, and the library folder holds the page after the next start.
#include "app/launch_flags.h"
#include "app/running_instance.h"
#include "app/views/quit_after_saves.h"
#include "platform/testing/ci.h"
#include "platform/testing/local_http_server.h"
#include "store/library.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <memory>
#include <optional>
#include <random>
#include <vector>

using namespace quillmar;
using quillmar::testing::LocalHttpServer;
using quillmar::testing::testDeadlineMs;

namespace {

const QString kHandedProgram = QStringLiteral(QUILLMAR_PROGRAM);

const QByteArray kHandedLinkPage = "<html><head><title>Handed over at the wrong moment</title></head><body><article>"
                                   "<p>A page that a later launch handed over while the running Quillmar started, "
                                   "quit or was killed; it must be in the library after the next start.</p>"
                                   "</article></body></html>";

// A home of its own for the programs of one run: the settings, the data
// folder the links are written down in, the runtime folder of the one
// instance, and the library.
struct Home {
    QTemporaryDir dir;
    QString library() const { return dir.filePath(QStringLiteral("Library")); }
    QString journal() const
    {
        return dir.filePath(QStringLiteral("data/Quillmar/Quillmar/links-to-save"));
    }
    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), dir.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral("cache")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("runtime")));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
        return environment;
    }
    bool make() const
    {
        QDir().mkpath(dir.filePath(QStringLiteral("runtime")));
        return QFile::setPermissions(dir.filePath(QStringLiteral("runtime")),
                                     QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
};

bool ended(QProcess& process, int ms)
{
    return process.state() == QProcess::NotRunning ||
           QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, ms);
}

void startQuillmar(QProcess& process, const Home& home, const QStringList& arguments = {})
{
    process.setProcessEnvironment(home.environment());
    process.start(kHandedProgram, QStringList{QStringLiteral("-libraryPath"), home.library()} + arguments);
}

// A launch of the program in `home`, run to its end: its exit code (-1 for
// a crash), what it said and what it complained of.
struct Launched {
    int code = -1;
    QByteArray said, complained;
};
Launched launchToEnd(const Home& home, const QStringList& arguments)
{
    QProcess launch;
    launch.setProcessEnvironment(home.environment());
    launch.start(kHandedProgram, arguments);
    // The pages it asks for are served by this process meanwhile.
    ended(launch, testDeadlineMs(120000));
    return {launch.exitStatus() == QProcess::NormalExit ? launch.exitCode() : -1, launch.readAllStandardOutput(),
            launch.readAllStandardError()};
}

// Waits until the Quillmar started in `home` answers with its library up.
bool answersWithItsLibrary(const Home& home, QProcess& running)
{
    return QTest::qWaitFor(
        [&] {
            return running.state() == QProcess::NotRunning ||
                   launchToEnd(home, {QStringLiteral("--unread-count")}).code == kExitDone;
        },
        testDeadlineMs(60000)) &&
           running.state() != QProcess::NotRunning;
}

// The process that holds the lock of the one Quillmar of `home`, as it
// wrote its id there (0 for none).
qint64 lockHolder(const Home& home)
{
    QFile file(home.dir.filePath(QStringLiteral("runtime/quillmar.lock")));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readAll().trimmed().toLongLong();
}

// The article files of the library folder that name `address`, read as
// another program reads the folder.
int filesNaming(const Home& home, const QUrl& address)
{
    int count = 0;
    const QDir folder(home.library());
    for (const QString& name : folder.entryList({QStringLiteral("*.md")}, QDir::Files)) {
        QFile file(folder.filePath(name));
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(address.toString().toUtf8()))
            ++count;
    }
    return count;
}

QString quillmarLink(const QUrl& address)
{
    return QStringLiteral("quillmar://save?u=") + QString::fromLatin1(QUrl::toPercentEncoding(address.toString()));
}


void endAndWait(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!ended(process, testDeadlineMs(60000))) {
        process.kill();
        process.waitForFinished();
    }
}

QStringList journalLines(const Home& home)
{
    QFile file(home.journal());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

enum class End { sigterm, sigkill };

// SIGTERM to `process` while it runs: never to an id of 0, which would be
// this test's own process group. Whether it was sent.
bool terminateIfRunning(QProcess& process)
{
    const qint64 pid = process.processId();
    if (process.state() != QProcess::Running || pid <= 0)
        return false;
    return ::kill(pid_t(pid), SIGTERM) == 0;
}

} // namespace

TEST(HandedLinks, ALinkHandedOverAroundAStartQuitOrKillIsInTheLibraryAfterTheNextStart)
{
    for (const unsigned seed : quillmar::testing::testSeeds({1, 2, 3, 4, 5, 6})) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        std::mt19937 random(seed);
        const auto between = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };

        Home home;
        ASSERT_TRUE(home.make());
        LocalHttpServer server;
        LocalHttpServer::Response late = LocalHttpServer::Response::html(kHandedLinkPage);
        late.delayMs = between(0, 4000);
        server.route(QStringLiteral("/handed"), late);
        const QUrl address = server.url(QStringLiteral("/handed"));
        // The launch comes before the start (no Quillmar runs), or up to 3 s
        // after it; the end comes up to 3 s after the launch.
        const bool launchFirst = between(0, 4) == 0;
        const int launchAt = launchFirst ? 0 : between(0, 3000);
        const int endAt = launchAt + between(0, 3000);
        const End end = between(0, 1) == 0 ? End::sigterm : End::sigkill;
        SCOPED_TRACE(::testing::Message() << (launchFirst ? "launched first" : "launched after")
                                          << " at " << launchAt << " ms, ended by "
                                          << (end == End::sigterm ? "SIGTERM" : "SIGKILL") << " at " << endAt
                                          << " ms, page after " << late.delayMs << " ms");

        QProcess running;
        QProcess launch;
        launch.setProcessEnvironment(home.environment());
        const QStringList saveLink{QStringLiteral("--save-link"), address.toString()};
        if (launchFirst) {
            launch.start(kHandedProgram, saveLink);
            ASSERT_TRUE(ended(launch, testDeadlineMs(30000)));
            startQuillmar(running, home);
        } else {
            startQuillmar(running, home);
            QTest::qWait(launchAt);
            launch.start(kHandedProgram, saveLink);
        }
        QTest::qWait(endAt - launchAt);
        // A launch at the very moment of the start may take the one lock
        // first; the start then hands over to nobody and ends by itself.
        if (running.state() != QProcess::NotRunning && running.processId() > 0) {
            ASSERT_EQ(::kill(pid_t(running.processId()), end == End::sigterm ? SIGTERM : SIGKILL), 0);
        }

        ASSERT_TRUE(ended(launch, testDeadlineMs(120000)));
        ASSERT_TRUE(ended(running, testDeadlineMs(120000)));
        const QByteArray said = launch.readAllStandardOutput();
        const QByteArray complained = launch.readAllStandardError();
        const int code = launch.exitStatus() == QProcess::NormalExit ? launch.exitCode() : -1;
        if (code == kExitDone) {
            EXPECT_EQ(said, "Saved: Handed over at the wrong moment.\n");
            EXPECT_TRUE(Library(home.library()).articleForURL(address)) << "saved before the end";
        } else {
            EXPECT_EQ(code, kExitSaveKept) << said.toStdString() << complained.toStdString();
            EXPECT_TRUE(said == kSaveKeptDialog.toUtf8() + '\n' || said == kNotRunningKeptDialog.toUtf8() + '\n')
                << said.toStdString();
        }

        // The next start, with the page answering at once.
        server.route(QStringLiteral("/handed"), LocalHttpServer::Response::html(kHandedLinkPage));
        QProcess next;
        startQuillmar(next, home);
        // Read as another program reads the folder while Quillmar runs.
        const auto inFolder = [&] {
            const QDir folder(home.library());
            for (const QString& name : folder.entryList({QStringLiteral("*.md")}, QDir::Files)) {
                QFile file(folder.filePath(name));
                if (file.open(QIODevice::ReadOnly) && file.readAll().contains(address.toString().toUtf8()))
                    return true;
            }
            return false;
        };
        const bool saved = QTest::qWaitFor(
            [&] { return (inFolder() && journalLines(home).isEmpty()) || next.state() == QProcess::NotRunning; },
            testDeadlineMs(60000));
        endAndWait(next);
        EXPECT_TRUE(saved) << next.readAllStandardError().toStdString();
        const std::optional<Article> article = Library(home.library()).articleForURL(address);
        ASSERT_TRUE(article);
        EXPECT_EQ(article->title, QStringLiteral("Handed over at the wrong moment"));
        EXPECT_EQ(journalLines(home), QStringList()) << "struck out once saved";
    }
}

namespace {

const QByteArray kMovedPage = "<html><head><title>A page that moved</title></head><body><article><p>The address "
                              "handed over answers with a redirect to this page, which is saved under the address "
                              "it moved to; the link handed over is struck out all the same.</p></article></body>"
                              "</html>";

// Each way a link is handed over to Quillmar.
enum class Handed { firstLaunchLink, laterLaunchLink, saveLinkToRunning, saveLinkWithNoneRunning, saveLinkThenKill };

} // namespace

// A handed-over link whose page answers with a redirect is saved once,
// under the address it moved to, and struck out: the next start neither
// fetches it again nor keeps it.
TEST(HandedLinks, ALinkWhosePageMovesIsSavedOnceAndNotFetchedAgainAtTheNextStart)
{
    struct Way {
        const char* name;
        Handed handed;
    };
    const Way ways[] = {
        {"quillmar: link to a first launch", Handed::firstLaunchLink},
        {"quillmar: link to the running Quillmar", Handed::laterLaunchLink},
        {"--save-link to the running Quillmar", Handed::saveLinkToRunning},
        {"--save-link with no Quillmar running", Handed::saveLinkWithNoneRunning},
        {"--save-link, then a kill while it is saved", Handed::saveLinkThenKill},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        Home home;
        ASSERT_TRUE(home.make());
        LocalHttpServer server;
        const QUrl moved = server.url(QStringLiteral("/moved-to"));
        server.route(QStringLiteral("/moving"), LocalHttpServer::Response::redirect(moved.toString()));
        LocalHttpServer::Response page = LocalHttpServer::Response::html(kMovedPage);
        // Killed while the page is on its way.
        if (way.handed == Handed::saveLinkThenKill)
            page.delayMs = 60000;
        server.route(QStringLiteral("/moved-to"), page);
        const QUrl asked = server.url(QStringLiteral("/moving"));

        QProcess running;
        if (way.handed == Handed::firstLaunchLink) {
            startQuillmar(running, home, {quillmarLink(asked)});
        } else if (way.handed == Handed::saveLinkWithNoneRunning) {
            const Launched launched = launchToEnd(home, {QStringLiteral("--save-link"), asked.toString()});
            EXPECT_EQ(launched.code, kExitSaveKept) << launched.complained.toStdString();
            startQuillmar(running, home);
        } else {
            startQuillmar(running, home);
            ASSERT_TRUE(answersWithItsLibrary(home, running)) << running.readAllStandardError().toStdString();
            if (way.handed == Handed::laterLaunchLink) {
                EXPECT_EQ(launchToEnd(home, {quillmarLink(asked)}).code, kExitDone);
            } else if (way.handed == Handed::saveLinkToRunning) {
                const Launched launched = launchToEnd(home, {QStringLiteral("--save-link"), asked.toString()});
                EXPECT_EQ(launched.code, kExitDone) << launched.complained.toStdString();
                EXPECT_EQ(launched.said, "Saved: A page that moved.\n");
            } else {
                QProcess launch;
                launch.setProcessEnvironment(home.environment());
                launch.start(kHandedProgram, {QStringLiteral("--save-link"), asked.toString()});
                ASSERT_TRUE(QTest::qWaitFor([&] { return server.hits(QStringLiteral("/moved-to")) > 0; },
                                            testDeadlineMs(60000)));
                running.kill();
                ASSERT_TRUE(ended(running, testDeadlineMs(30000)));
                ASSERT_TRUE(ended(launch, testDeadlineMs(30000)));
                EXPECT_EQ(launch.exitCode(), kExitSaveKept) << launch.readAllStandardError().toStdString();
                server.route(QStringLiteral("/moved-to"), LocalHttpServer::Response::html(kMovedPage));
                startQuillmar(running, home);
            }
        }
        const bool saved = QTest::qWaitFor(
            [&] { return filesNaming(home, moved) > 0 || running.state() == QProcess::NotRunning; },
            testDeadlineMs(60000));
        EXPECT_TRUE(saved) << running.readAllStandardError().toStdString();
        // The handed link goes once its save has ended; the process ends after.
        (void)QTest::qWaitFor([&] { return journalLines(home).isEmpty(); }, testDeadlineMs(10000));
        endAndWait(running);
        EXPECT_EQ(journalLines(home), QStringList()) << "kept after its page was saved";
        const int fetched = server.hits(QStringLiteral("/moving"));

        // The next start, and a page handed over to it that is saved after
        // what a start saves first.
        server.route(QStringLiteral("/later"), LocalHttpServer::Response::html(kHandedLinkPage));
        QProcess next;
        startQuillmar(next, home);
        ASSERT_TRUE(answersWithItsLibrary(home, next)) << next.readAllStandardError().toStdString();
        const Launched later =
            launchToEnd(home, {QStringLiteral("--save-link"), server.url(QStringLiteral("/later")).toString()});
        EXPECT_EQ(later.code, kExitDone) << later.complained.toStdString();
        endAndWait(next);
        EXPECT_EQ(server.hits(QStringLiteral("/moving")), fetched) << "fetched again at the next start";
        EXPECT_EQ(filesNaming(home, moved), 1);
        EXPECT_EQ(journalLines(home), QStringList());
        const std::optional<Article> article = Library(home.library()).articleForURL(moved);
        ASSERT_TRUE(article);
        EXPECT_EQ(article->title, QStringLiteral("A page that moved"));
    }
}

// A termination signal to a running Quillmar, then a launch while it quits
// (a second click on its icon, or a link handed over): the launch waits for
// it to end and starts in its place, and carries out its request.
TEST(HandedLinks, ALaunchWhileQuillmarQuitsStartsQuillmarOnceItHasEnded)
{
    for (const unsigned seed : quillmar::testing::testSeeds({1, 2, 3, 4})) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        std::mt19937 random(seed);
        const auto between = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
        const bool withLink = between(0, 1) == 1;
        const int quitAfter = between(0, 2000);
        const int launchAfter = between(0, 700);
        SCOPED_TRACE(::testing::Message() << (withLink ? "a link" : "no link") << ", SIGTERM " << quitAfter
                                          << " ms after the library is up, the launch " << launchAfter
                                          << " ms after the quit went on");
        Home home;
        ASSERT_TRUE(home.make());
        LocalHttpServer server;
        server.route(QStringLiteral("/handed"), LocalHttpServer::Response::html(kHandedLinkPage));
        const QUrl address = server.url(QStringLiteral("/handed"));

        QProcess running;
        startQuillmar(running, home);
        ASSERT_TRUE(answersWithItsLibrary(home, running)) << running.readAllStandardError().toStdString();
        QTest::qWait(quitAfter);
        ASSERT_EQ(::kill(pid_t(running.processId()), SIGTERM), 0);
        // The launch comes once the quit has gone on (or the process ended).
        QByteArray log;
        (void)QTest::qWaitFor(
            [&] {
                log += running.readAllStandardError();
                return log.contains("Quitting on signal") || running.state() == QProcess::NotRunning;
            },
            testDeadlineMs(10000));
        QTest::qWait(launchAfter);
        QProcess launch;
        launch.setProcessEnvironment(home.environment());
        // With the library of this run, should it start in the old one's place.
        const QStringList library{QStringLiteral("-libraryPath"), home.library()};
        launch.start(kHandedProgram, withLink ? library + QStringList{quillmarLink(address)} : library);
        ASSERT_TRUE(ended(running, testDeadlineMs(60000)));

        // The launch is the Quillmar that runs now.
        const bool took = QTest::qWaitFor(
            [&] { return launch.state() == QProcess::NotRunning || lockHolder(home) == launch.processId(); },
            testDeadlineMs(60000));
        EXPECT_TRUE(took && launch.state() == QProcess::Running)
            << "exit " << launch.exitCode() << ": " << launch.readAllStandardOutput().toStdString()
            << launch.readAllStandardError().toStdString();
        if (launch.state() != QProcess::Running)
            continue;
        EXPECT_TRUE(answersWithItsLibrary(home, launch)) << launch.readAllStandardError().toStdString();
        if (withLink) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return filesNaming(home, address) > 0 && journalLines(home).isEmpty(); },
                                        testDeadlineMs(60000)))
                << launch.readAllStandardError().toStdString();
        }
        endAndWait(launch);
    }
}

namespace {

enum class Page { slow, failing, silent, redirecting };

} // namespace

// The same link handed over once or twice (to a first launch, a later
// launch's link or --save-link) while its page answers slowly, fails, never
// answers or moves, and SIGTERM (twice for a page that never answers) at a
// random moment: when every Quillmar has ended, the page is in the library
// once, or its link is kept for the next start, or a launch was told it
// failed; the next start saves a kept link once and strikes it out.
TEST(HandedLinks, ALinkHandedOverOnceOrTwiceIsSavedOrKeptWhateverItsPageDoesAtASignal)
{
    for (const unsigned seed : quillmar::testing::testSeeds({1, 2, 3, 4, 5, 6, 7, 8, 2085292727})) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        std::mt19937 random(seed);
        const auto between = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
        const Page page = Page(between(0, 3));
        const bool firstLaunch = between(0, 1) == 1;
        const bool twice = between(0, 1) == 1;
        const bool againBySaveLink = between(0, 1) == 1;
        const int handedAt = firstLaunch ? 0 : between(0, 1500);
        const int againAt = handedAt + between(0, 1500);
        const int termAt = (twice ? againAt : handedAt) + between(0, 3000);
        const int termAgainAt = termAt + between(1000, 3000);
        const int pageDelay = between(0, 4000);
        // A click on the icon after the signal, while the quit may wait for
        // the page.
        const bool launchedMeanwhile = between(0, 1) == 1;
        const int launchedAt = termAt + between(0, 1500);
        SCOPED_TRACE(::testing::Message()
                     << "page " << int(page) << " (slow, failing, silent, moving) after " << pageDelay << " ms; "
                     << (firstLaunch ? "a first launch's link" : "a later launch's link") << " at " << handedAt
                     << " ms; " << (twice ? (againBySaveLink ? "--save-link" : "a link") : "nothing") << " again at "
                     << againAt << " ms; SIGTERM at " << termAt << " ms; "
                     << (launchedMeanwhile ? "a launch" : "no launch") << " at " << launchedAt << " ms");

        Home home;
        ASSERT_TRUE(home.make());
        LocalHttpServer server;
        QElapsedTimer clock;
        const QUrl asked = server.url(QStringLiteral("/kept"));
        const QUrl saved = page == Page::redirecting ? server.url(QStringLiteral("/kept-to")) : asked;
        const auto answer = [&, page](const LocalHttpServer::Request&) {
            LocalHttpServer::Response response =
                page == Page::failing ? LocalHttpServer::Response::html("<html><body>Busy</body></html>", 503)
                                      : LocalHttpServer::Response::html(kHandedLinkPage);
            response.delayMs = pageDelay;
            // A page that fails does so while the quit waits for it.
            if (page == Page::failing)
                response.delayMs = int(std::max<qint64>(0, termAt - clock.elapsed())) + pageDelay / 4;
            response.neverAnswer = page == Page::silent;
            return response;
        };
        if (page == Page::redirecting) {
            server.route(QStringLiteral("/kept"), LocalHttpServer::Response::redirect(saved.toString()));
            server.route(QStringLiteral("/kept-to"), answer);
        } else {
            server.route(QStringLiteral("/kept"), answer);
        }

        clock.start();
        auto start = std::make_unique<QProcess>();
        std::vector<std::unique_ptr<QProcess>> launches;
        const auto launch = [&](const QStringList& arguments) {
            launches.push_back(std::make_unique<QProcess>());
            launches.back()->setProcessEnvironment(home.environment());
            // With the library of this run, should it start in the old one's place.
            launches.back()->start(kHandedProgram,
                                   QStringList{QStringLiteral("-libraryPath"), home.library()} + arguments);
        };
        startQuillmar(*start, home, firstLaunch ? QStringList{quillmarLink(asked)} : QStringList{});
        // A first launch killed before it took its link never had it: the
        // signal comes once the link is written down.
        if (firstLaunch) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return journalLines(home).contains(asked.toString()); },
                                        testDeadlineMs(30000)));
        }
        const auto at = [&](int ms) { QTest::qWait(int(std::max<qint64>(0, ms - clock.elapsed()))); };
        if (!firstLaunch) {
            at(handedAt);
            launch({quillmarLink(asked)});
        }
        if (twice) {
            at(againAt);
            launch(againBySaveLink ? QStringList{QStringLiteral("--save-link"), asked.toString()}
                                   : QStringList{quillmarLink(asked)});
        }
        at(termAt);
        // The Quillmar the signal is for holds the one lock: the start, or on
        // a busy machine a later launch that took the lock before the start
        // did (the start then hands over to it, as a launch does).
        const auto holding = [&](const QProcess& process) {
            return process.state() == QProcess::Running && lockHolder(home) == process.processId();
        };
        (void)QTest::qWaitFor(
            [&] {
                return holding(*start) || std::any_of(launches.cbegin(), launches.cend(),
                                                      [&](const auto& process) { return holding(*process); });
            },
            testDeadlineMs(60000));
        for (auto& process : launches)
            if (!holding(*start) && holding(*process))
                std::swap(start, process);
        QProcess& running = *start;
        terminateIfRunning(running);
        // Its window shows a page that fails while it runs on.
        bool told = false;
        // Whether a quit turned back was ended again already.
        bool endedAgain = false;
        if (launchedMeanwhile) {
            at(launchedAt);
            launch({});
            QProcess& meanwhile = *launches.back();
            (void)QTest::qWaitFor(
                [&] {
                    return meanwhile.state() == QProcess::NotRunning || lockHolder(home) == meanwhile.processId();
                },
                testDeadlineMs(60000));
            // A Quillmar runs: the one whose quit it turned back, or the
            // launch in place of one that had gone on to quit.
            const qint64 holder = lockHolder(home);
            const bool turnedBack = running.state() == QProcess::Running && holder == running.processId();
            EXPECT_TRUE(turnedBack || (meanwhile.state() == QProcess::Running && holder == meanwhile.processId()))
                << "a launch while Quillmar quit left none running: the lock held by " << holder << ", Quillmar "
                << (running.state() == QProcess::Running ? "runs as " + std::to_string(running.processId())
                                                         : std::string("ended"))
                << ", the launch "
                << (meanwhile.state() == QProcess::Running ? "runs as " + std::to_string(meanwhile.processId())
                                                           : "ended with " + std::to_string(meanwhile.exitCode()));
            if (meanwhile.state() == QProcess::NotRunning) {
                EXPECT_EQ(meanwhile.exitCode(), kExitDone) << meanwhile.readAllStandardError().toStdString();
            }
            if (turnedBack) {
                endedAgain = true;
                told = page == Page::failing;
                QTest::qWait(between(0, 2000));
                terminateIfRunning(running);
            }
        }
        if (page == Page::silent) {
            at(std::max<int>(termAgainAt, int(clock.elapsed()) + between(1000, 3000)));
            terminateIfRunning(running);
        }
        // A launch handed over before the signal that a busy machine started
        // late may come while the quit waits, and turn it back: Quillmar
        // then runs on (its window shows a page that fails), and is ended
        // again the same way.
        QByteArray runningLog = running.readAllStandardError();
        const QByteArray turnedBackLine = "launched while it waited to quit";
        for (int again = 0; again < 3; ++again) {
            const qsizetype seen = again == 0 && !endedAgain ? 0 : runningLog.size();
            (void)QTest::qWaitFor(
                [&] {
                    runningLog += running.readAllStandardError();
                    return running.state() == QProcess::NotRunning || runningLog.indexOf(turnedBackLine, seen) >= 0;
                },
                testDeadlineMs(90000));
            if (running.state() == QProcess::NotRunning || runningLog.indexOf(turnedBackLine, seen) < 0)
                break;
            told = told || page == Page::failing;
            terminateIfRunning(running);
            if (page == Page::silent) {
                QTest::qWait(between(1000, 3000));
                terminateIfRunning(running);
            }
        }
        ASSERT_TRUE(ended(running, testDeadlineMs(90000)));
        // A launch that met the quit starts in its place: it is ended the same way.
        for (const auto& process : launches) {
            (void)QTest::qWaitFor(
                [&] {
                    return process->state() == QProcess::NotRunning || lockHolder(home) == process->processId();
                },
                testDeadlineMs(60000));
            if (process->state() == QProcess::Running) {
                // Its own window shows a page that fails before this signal.
                told = told || page == Page::failing;
                QTest::qWait(between(0, 2000));
                terminateIfRunning(*process);
                if (page == Page::silent) {
                    QTest::qWait(between(1000, 3000));
                    terminateIfRunning(*process);
                }
            }
            ASSERT_TRUE(ended(*process, testDeadlineMs(90000)));
            // Told that it could not be saved: only where the page fails, or
            // never answers, never where the page should have been saved.
            const bool notSaved =
                process->exitStatus() == QProcess::NormalExit && process->exitCode() == kExitNotSaved;
            EXPECT_FALSE(notSaved && page != Page::failing && page != Page::silent)
                << "told the page could not be saved: " << process->readAllStandardOutput().toStdString();
            told = told || notSaved;
        }

        const int files = filesNaming(home, saved);
        const bool kept = journalLines(home).contains(asked.toString());
        EXPECT_TRUE(files > 0 || kept || told) << "lost: neither saved nor kept, and no launch told it failed";
        EXPECT_FALSE(files > 0 && kept) << "saved, yet kept to be saved again";
        EXPECT_LE(files, 1);
        if (!kept)
            continue;

        // The next start, with the page answering at once (still moving).
        const auto atOnce = [](const LocalHttpServer::Request&) {
            return LocalHttpServer::Response::html(kHandedLinkPage);
        };
        server.route(page == Page::redirecting ? QStringLiteral("/kept-to") : QStringLiteral("/kept"), atOnce);
        QProcess next;
        startQuillmar(next, home);
        const bool savedNext = QTest::qWaitFor(
            [&] {
                return (filesNaming(home, saved) > 0 && journalLines(home).isEmpty()) ||
                       next.state() == QProcess::NotRunning;
            },
            testDeadlineMs(60000));
        endAndWait(next);
        EXPECT_TRUE(savedNext) << next.readAllStandardError().toStdString();
        EXPECT_EQ(filesNaming(home, saved), 1);
        EXPECT_EQ(journalLines(home), QStringList());
    }
}

namespace {

// The signal mask `field` ("SigBlk", "SigCgt") of process `pid` as the
// kernel shows it; none once the process has ended.
std::optional<quint64> signalMask(qint64 pid, const char* field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray name = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("State:") && line.contains("zombie"))
            return std::nullopt;
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().toULongLong(nullptr, 16);
    }
    return std::nullopt;
}

bool hasSignal(quint64 mask, int number) { return (mask >> (number - 1)) & 1U; }

// Whether the process `pid` has, right now, the quit signal `number` held
// back; false once its handler is in or it ended.
enum class Hold { held, handled, ended, notYet };
Hold holdOf(qint64 pid, int number)
{
    // Until the program runs (the child of the fork before it) it has the
    // signals of this process, and may have blocked them all for a moment.
    if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath() !=
        QFileInfo(kHandedProgram).canonicalFilePath())
        return signalMask(pid, "SigBlk") ? Hold::notYet : Hold::ended;
    const std::optional<quint64> blocked = signalMask(pid, "SigBlk");
    const std::optional<quint64> caught = signalMask(pid, "SigCgt");
    if (!blocked || !caught)
        return Hold::ended;
    if (hasSignal(*blocked, number))
        return Hold::held;
    return hasSignal(*caught, number) ? Hold::handled : Hold::notYet;
}

} // namespace

// A quit signal (a logout, Ctrl+C in the terminal, the terminal closed) in
// the first moments of a first launch that was handed a quillmar: link: the
// signal comes while the launch writes the link down, and waits until it is
// written and the signal quits as the Quit command does. Once the launch has
// ended, the page is in the library or its link is written down for the next
// start (which saves what is written down, as the tests above show).
TEST(HandedLinks, AQuitSignalInAFirstLaunchsFirstMomentsLeavesItsLinkWrittenDown)
{
    struct Case {
        const char* name;
        int number;
    };
    for (const Case& c : {Case{"SIGTERM", SIGTERM}, Case{"SIGINT", SIGINT}, Case{"SIGHUP", SIGHUP}}) {
        SCOPED_TRACE(c.name);
        LocalHttpServer server;
        server.route(QStringLiteral("/first"), LocalHttpServer::Response::html(kHandedLinkPage));
        const QUrl address = server.url(QStringLiteral("/first"));
        // The moment is tens of milliseconds long: a busy machine may let it
        // pass between two looks, and the launch is made again afresh.
        bool sent = false;
        for (int attempt = 0; attempt < 5 && !sent; ++attempt) {
            Home home;
            ASSERT_TRUE(home.make());
            QProcess first;
            // With no signal blocked, as the desktop starts it (this test
            // process may block some, and a child takes them over).
            first.setChildProcessModifier([] {
                sigset_t none;
                sigemptyset(&none);
                ::sigprocmask(SIG_SETMASK, &none, nullptr);
            });
            startQuillmar(first, home, {quillmarLink(address)});
            ASSERT_TRUE(first.waitForStarted(testDeadlineMs(30000)));
            const qint64 pid = first.processId();
            ASSERT_GT(pid, 0);
            Hold hold = Hold::notYet;
            QElapsedTimer looked;
            looked.start();
            while ((hold = holdOf(pid, c.number)) == Hold::notYet && looked.elapsed() < testDeadlineMs(60000)) {
            }
            EXPECT_NE(hold, Hold::notYet) << "looked for a minute";
            if (hold != Hold::held) {
                endAndWait(first);
                continue;
            }
            ASSERT_EQ(::kill(pid_t(pid), c.number), 0);
            sent = true;
            ASSERT_TRUE(ended(first, testDeadlineMs(90000)));
            // Ended by the signal as the Quit command ends it, not killed by it.
            EXPECT_EQ(first.exitStatus(), QProcess::NormalExit) << first.readAllStandardError().toStdString();
            // Written down before the signal acted: saved then, or kept.
            const bool saved = filesNaming(home, address) > 0;
            const bool kept = journalLines(home).contains(address.toString());
            EXPECT_TRUE(saved || kept) << "the link was lost at the signal";
            EXPECT_FALSE(saved && kept) << "saved, yet kept to be saved again";
        }
        // Each launch looked at let the moment pass with the signal free.
        EXPECT_TRUE(sent) << "the quit signals are not held while the link is written down";
    }
}

namespace {

const QByteArray kWhileWaitingPage = "<html><head><title>Asked for while Quillmar waited</title></head><body><article>"
                                     "<p>A page a launch asked for while the running Quillmar waited to quit for "
                                     "another page being saved.</p></article></body></html>";

} // namespace

// SIGTERM while the running Quillmar saves a page that takes seconds (the
// quit waits for it), then a launch during that wait: a click on the icon,
// a quillmar: link, or --save-link. The launch is never lost: afterwards a
// Quillmar runs and answers (for a launch that wants Quillmar), the link it
// was handed is in the library, and a page handed over by --save-link is
// saved and its launch told so.
TEST(HandedLinks, ALaunchWhileQuillmarWaitsToQuitForAPageIsNeverLost)
{
    enum class Asks { icon, link, saveLink };
    struct Case {
        const char* name;
        Asks asks;
    };
    for (const Case& c : {Case{"quillmar", Asks::icon}, Case{"quillmar quillmar://save?u=URL", Asks::link},
                          Case{"quillmar --save-link URL", Asks::saveLink}}) {
        SCOPED_TRACE(c.name);
        Home home;
        ASSERT_TRUE(home.make());
        LocalHttpServer server;
        LocalHttpServer::Response slow = LocalHttpServer::Response::html(kHandedLinkPage);
        slow.delayMs = 6000;
        server.route(QStringLiteral("/slow"), slow);
        server.route(QStringLiteral("/meanwhile"), LocalHttpServer::Response::html(kWhileWaitingPage));
        const QUrl slowAddress = server.url(QStringLiteral("/slow"));
        const QUrl meanwhile = server.url(QStringLiteral("/meanwhile"));

        QProcess running;
        startQuillmar(running, home);
        ASSERT_TRUE(answersWithItsLibrary(home, running)) << running.readAllStandardError().toStdString();
        QProcess first;
        first.setProcessEnvironment(home.environment());
        first.start(kHandedProgram, {QStringLiteral("--save-link"), slowAddress.toString()});
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.hits(QStringLiteral("/slow")) > 0; }, testDeadlineMs(60000)));
        ASSERT_EQ(running.state(), QProcess::Running);
        ASSERT_GT(running.processId(), 0);
        ASSERT_EQ(::kill(pid_t(running.processId()), SIGTERM), 0);
        QByteArray log;
        (void)QTest::qWaitFor(
            [&] {
                log += running.readAllStandardError();
                return log.contains("Quitting once the page being saved is in") ||
                       running.state() == QProcess::NotRunning;
            },
            testDeadlineMs(30000));
        ASSERT_TRUE(log.contains("Quitting once the page being saved is in")) << log.toStdString();

        QProcess launch;
        launch.setProcessEnvironment(home.environment());
        const QStringList library{QStringLiteral("-libraryPath"), home.library()};
        launch.start(kHandedProgram, c.asks == Asks::icon   ? library
                                     : c.asks == Asks::link ? library + QStringList{quillmarLink(meanwhile)}
                                                            : QStringList{QStringLiteral("--save-link"),
                                                                          meanwhile.toString()});
        // The page the quit waited for comes in, and its launch is told so.
        ASSERT_TRUE(ended(first, testDeadlineMs(60000)));
        EXPECT_EQ(first.readAllStandardOutput(), "Saved: Handed over at the wrong moment.\n");
        EXPECT_EQ(first.exitCode(), kExitDone);

        // The launch ended, or runs as the Quillmar in the old one's place.
        (void)QTest::qWaitFor(
            [&] { return launch.state() == QProcess::NotRunning || lockHolder(home) == launch.processId(); },
            testDeadlineMs(60000));
        if (c.asks == Asks::saveLink) {
            ASSERT_TRUE(ended(launch, testDeadlineMs(60000)));
            EXPECT_EQ(launch.readAllStandardOutput(), "Saved: Asked for while Quillmar waited.\n");
            EXPECT_EQ(launch.exitCode(), kExitDone) << launch.readAllStandardError().toStdString();
            EXPECT_EQ(filesNaming(home, meanwhile), 1);
        } else {
            if (launch.state() == QProcess::NotRunning) {
                EXPECT_EQ(launch.exitCode(), kExitDone) << launch.readAllStandardError().toStdString();
            }
            // A Quillmar runs and answers, also well after the page is in
            // (when the quit would have gone on).
            for (int ask = 0; ask < 2; ++ask) {
                const Launched asked = launchToEnd(home, {QStringLiteral("--unread-count")});
                EXPECT_EQ(asked.code, kExitDone) << "no Quillmar runs: " << asked.said.toStdString();
            }
            const qint64 holder = lockHolder(home);
            EXPECT_TRUE((running.state() == QProcess::Running && holder == running.processId()) ||
                        (launch.state() == QProcess::Running && holder == launch.processId()))
                << "no Quillmar runs";
            if (c.asks == Asks::link) {
                EXPECT_TRUE(QTest::qWaitFor(
                    [&] { return filesNaming(home, meanwhile) > 0 && journalLines(home).isEmpty(); },
                    testDeadlineMs(60000)))
                    << "the link handed over meanwhile is not in the library";
            }
        }
        endAndWait(running);
        endAndWait(launch);
        EXPECT_EQ(filesNaming(home, slowAddress), 1);
        EXPECT_LE(filesNaming(home, meanwhile), 1);
    }
}

// A --save-link launch while another launch has just become Quillmar and is
// still starting, slowly (stopped for longer than a launch waits for a
// Quillmar that stopped answering, as a busy machine holds it): the launch
// waits for the new Quillmar to serve, hands its page over and is told it
// was saved, instead of "does not answer".
TEST(HandedLinks, ASaveLinkWhileAnotherLaunchBecomesQuillmarWaitsForIt)
{
    Home home;
    ASSERT_TRUE(home.make());
    LocalHttpServer server;
    server.route(QStringLiteral("/handed"), LocalHttpServer::Response::html(kHandedLinkPage));
    const QUrl address = server.url(QStringLiteral("/handed"));
    const QString socket = home.dir.filePath(QStringLiteral("runtime/quillmar-instance"));

    // Stopped once it holds the one lock, before it serves: looked at until
    // then, and started again when it served already.
    QProcess starting;
    bool stopped = false;
    for (int attempt = 0; attempt < 5 && !stopped; ++attempt) {
        startQuillmar(starting, home);
        ASSERT_TRUE(starting.waitForStarted(testDeadlineMs(30000)));
        const qint64 pid = starting.processId();
        ASSERT_GT(pid, 0);
        QElapsedTimer looked;
        looked.start();
        while (lockHolder(home) != pid && looked.elapsed() < testDeadlineMs(60000)) {
        }
        ASSERT_EQ(lockHolder(home), pid);
        ASSERT_EQ(::kill(pid_t(pid), SIGSTOP), 0);
        stopped = !QFileInfo::exists(socket);
        if (!stopped) {
            ::kill(pid_t(pid), SIGCONT);
            endAndWait(starting);
        }
    }
    ASSERT_TRUE(stopped) << "each start served before it could be stopped";

    QProcess launch;
    launch.setProcessEnvironment(home.environment());
    launch.start(kHandedProgram, {QStringLiteral("--save-link"), address.toString()});
    // Held up for longer than a Quillmar that does not answer is waited for
    // (and than the launch then waits for it to end), counted from the
    // launch's start, which a busy machine may slow.
    (void)QTest::qWaitFor([&] { return launch.state() == QProcess::NotRunning; }, 2 * kAnswerMs + 2000);
    ASSERT_GT(starting.processId(), 0);
    ASSERT_EQ(::kill(pid_t(starting.processId()), SIGCONT), 0);

    ASSERT_TRUE(ended(launch, testDeadlineMs(90000)));
    EXPECT_EQ(launch.exitCode(), kExitDone) << launch.readAllStandardError().toStdString();
    EXPECT_EQ(launch.readAllStandardOutput(), "Saved: Handed over at the wrong moment.\n");
    EXPECT_EQ(filesNaming(home, address), 1);
    endAndWait(starting);
}

// --save-link given a quillmar: save link (as copied from a page or a
// bookmark) saves the web address it carries, with a Quillmar running and
// with none.
TEST(HandedLinks, SaveLinkTakesTheWebAddressAQuillmarLinkCarries)
{
    Home home;
    ASSERT_TRUE(home.make());
    LocalHttpServer server;
    server.route(QStringLiteral("/carried"), LocalHttpServer::Response::html(kHandedLinkPage));
    const QUrl address = server.url(QStringLiteral("/carried"));

    const Launched none = launchToEnd(home, {QStringLiteral("--save-link"), quillmarLink(address)});
    EXPECT_EQ(none.code, kExitSaveKept) << none.said.toStdString() << none.complained.toStdString();
    EXPECT_EQ(none.said, kNotRunningKeptDialog.toUtf8() + '\n');
    EXPECT_EQ(journalLines(home), QStringList{address.toString()});

    // The next start saves the one written down; then one handed over.
    QProcess running;
    startQuillmar(running, home);
    ASSERT_TRUE(answersWithItsLibrary(home, running)) << running.readAllStandardError().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return filesNaming(home, address) > 0 && journalLines(home).isEmpty(); },
                                testDeadlineMs(60000)));
    server.route(QStringLiteral("/carried-too"), LocalHttpServer::Response::html(kWhileWaitingPage));
    const QUrl another = server.url(QStringLiteral("/carried-too"));
    const Launched handed = launchToEnd(home, {QStringLiteral("--save-link"), quillmarLink(another)});
    EXPECT_EQ(handed.code, kExitDone) << handed.said.toStdString() << handed.complained.toStdString();
    EXPECT_EQ(handed.said, "Saved: Asked for while Quillmar waited.\n");
    endAndWait(running);
    EXPECT_EQ(filesNaming(home, another), 1);
    EXPECT_EQ(journalLines(home), QStringList());
}
