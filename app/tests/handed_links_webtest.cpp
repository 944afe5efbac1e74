// A link handed over by `quillmar --save-link` while the running Quillmar
// starts, quits or is killed: real launches of the quillmar program (the
// running one and the later launch, each a process of its own, with a home of
// their own), a termination signal or a kill sent at a random moment around
// the launch, then the next start. The launch never ends with the link
// dropped, and the library folder holds the page after the next start.
#include "app/launch_flags.h"
#include "app/views/quit_after_saves.h"
#include "platform/testing/ci.h"
#include "platform/testing/local_http_server.h"
#include "store/library.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <memory>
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
    for (const unsigned seed : quillmar::testing::testSeeds({1, 2, 3, 4, 5, 6, 7, 8})) {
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
        SCOPED_TRACE(::testing::Message()
                     << "page " << int(page) << " (slow, failing, silent, moving) after " << pageDelay << " ms; "
                     << (firstLaunch ? "a first launch's link" : "a later launch's link") << " at " << handedAt
                     << " ms; " << (twice ? (againBySaveLink ? "--save-link" : "a link") : "nothing") << " again at "
                     << againAt << " ms; SIGTERM at " << termAt << " ms");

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
        QProcess running;
        std::vector<std::unique_ptr<QProcess>> launches;
        const auto launch = [&](const QStringList& arguments) {
            launches.push_back(std::make_unique<QProcess>());
            launches.back()->setProcessEnvironment(home.environment());
            // With the library of this run, should it start in the old one's place.
            launches.back()->start(kHandedProgram,
                                   QStringList{QStringLiteral("-libraryPath"), home.library()} + arguments);
        };
        startQuillmar(running, home, firstLaunch ? QStringList{quillmarLink(asked)} : QStringList{});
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
        if (running.state() == QProcess::Running)
            ::kill(pid_t(running.processId()), SIGTERM);
        if (page == Page::silent) {
            at(termAgainAt);
            if (running.state() == QProcess::Running)
                ::kill(pid_t(running.processId()), SIGTERM);
        }
        ASSERT_TRUE(ended(running, testDeadlineMs(90000)));
        // A launch that met the quit starts in its place: it is ended the same way.
        bool told = false;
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
                ::kill(pid_t(process->processId()), SIGTERM);
                if (page == Page::silent) {
                    QTest::qWait(between(1000, 3000));
                    if (process->state() == QProcess::Running)
                        ::kill(pid_t(process->processId()), SIGTERM);
                }
            }
            ASSERT_TRUE(ended(*process, testDeadlineMs(90000)));
            told = told || (process->exitStatus() == QProcess::NormalExit && process->exitCode() == kExitNotSaved);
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
