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

#include <csignal>
#include <random>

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

void startQuillmar(QProcess& process, const Home& home)
{
    process.setProcessEnvironment(home.environment());
    process.start(kHandedProgram, {QStringLiteral("-libraryPath"), home.library()});
}

bool ended(QProcess& process, int ms)
{
    return process.state() == QProcess::NotRunning ||
           QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, ms);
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
