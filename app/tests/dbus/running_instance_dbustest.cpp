// Runs on a private session bus (dbus-run-session): two processes of the
// instance tool, the second handing its link to the first; the quillmar
// program itself beside a running, a stopped and no instance; and quitting on
// a signal with changes not yet written.
#include "app/intents.h"
#include "app/launch_flags.h"
#include "app/running_instance.h"
#include "platform/testing/ci.h"
#include "store/article.h"
#include "store/article_file.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <thread>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace quillmar {
namespace {

const QString kTool = QStringLiteral(QUILLMAR_INSTANCE_TOOL);
const QString kProgram = QStringLiteral(QUILLMAR_PROGRAM);
const QString kLink = QStringLiteral("quillmar://save?u=https%3A%2F%2Fexample.com%2Fa");

// A socket file that no process listens on, as a crash leaves it.
void leaveStaleSocket(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = QFile::encodeName(path);
    std::memcpy(address.sun_path, bytes.constData(), bytes.size());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    ASSERT_TRUE(QFile::exists(path));
}

struct Case {
    const char* name;
    bool bus;
    bool stale;
};

class RunningInstanceTest : public ::testing::TestWithParam<Case> {};

TEST_P(RunningInstanceTest, SecondLaunchHandsItsLinkToTheFirstAndEnds)
{
    const Case c = GetParam();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (c.bus)
        ASSERT_FALSE(environment.value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")).isEmpty())
            << "run under dbus-run-session";
    else
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
    environment.insert(QStringLiteral("DESKTOP_STARTUP_ID"), QStringLiteral("launch-7"));
    QFile::remove(RunningInstance::socketPath());
    if (c.stale)
        leaveStaleSocket(RunningInstance::socketPath());

    QProcess first;
    first.setProcessEnvironment(environment);
    first.start(kTool, {QStringLiteral("serve")});
    ASSERT_TRUE(first.waitForReadyRead(20000)) << first.readAllStandardError().toStdString();
    ASSERT_EQ(first.readLine().trimmed(), "serving");

    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(kTool, {kLink});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardOutput().toStdString();
    EXPECT_TRUE(second.readAllStandardOutput().isEmpty());

    ASSERT_TRUE(first.waitForFinished(20000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_EQ(first.readAllStandardOutput().trimmed(), (QStringLiteral("open ") + kLink + " launch-7").toUtf8());
}

// The environment of the processes of one case: the private bus, or none.
QProcessEnvironment environmentFor(const Case& c)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!c.bus)
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
    return environment;
}

// Starts the tool serving and waits until it says so.
void startServing(QProcess& process, const QProcessEnvironment& environment)
{
    process.setProcessEnvironment(environment);
    process.start(kTool, {QStringLiteral("serve")});
    ASSERT_TRUE(process.waitForReadyRead(20000)) << process.readAllStandardError().toStdString();
    ASSERT_EQ(process.readLine().trimmed(), "serving");
}

struct Ran {
    int code = -1;
    QByteArray out, err;
    qint64 ms = 0;
};

Ran runProgram(const QStringList& arguments, const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    QElapsedTimer clock;
    clock.start();
    process.start(kProgram, arguments);
    Ran ran;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "quillmar " << arguments.join(' ').toStdString() << " did not end";
        return ran;
    }
    ran.ms = clock.elapsed();
    ran.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    ran.out = process.readAllStandardOutput();
    ran.err = process.readAllStandardError();
    return ran;
}

TEST_P(RunningInstanceTest, ALaunchBesideAStoppedInstanceSaysSoWithinSecondsAndEnds)
{
    const QProcessEnvironment environment = environmentFor(GetParam());
    QFile::remove(RunningInstance::socketPath());
    QProcess first;
    startServing(first, environment);
    ASSERT_EQ(::kill(pid_t(first.processId()), SIGSTOP), 0);

    // Also a plain launch, as a menu or a launcher makes it: no notification
    // service runs here, so standard error is where it says so.
    for (const QStringList& arguments :
         {QStringList{kLink}, QStringList{QStringLiteral("--save-link"), QStringLiteral("https://example.com/b")},
          QStringList{}}) {
        const Ran ran = runProgram(arguments, environment);
        const std::string name = arguments.join(' ').toStdString();
        EXPECT_EQ(ran.code, kExitNotAnswering) << name << ran.err.toStdString();
        EXPECT_TRUE(ran.err.contains(kNotAnsweringText.toUtf8())) << name << ran.err.toStdString();
        EXPECT_LT(ran.ms, 15000) << name;
    }

    ::kill(pid_t(first.processId()), SIGCONT);
    first.kill();
    first.waitForFinished();
}

// A first instance whose main thread is busy for longer than a stopped one
// is given (a large library loading) still takes a later launch's link,
// late, and the launch ends well; on the bus and on the socket.
TEST(RunningInstanceSlowStart, ALaunchDuringASlowStartIsTakenLate)
{
    for (const Case& c : {Case{"bus", true, false}, Case{"noBus", false, false}}) {
        SCOPED_TRACE(c.name);
        const QProcessEnvironment environment = environmentFor(c);
        QFile::remove(RunningInstance::socketPath());
        QProcess first;
        first.setProcessEnvironment(environment);
        first.start(kTool, {QStringLiteral("serve"), QString::number(kAnswerMs + 1000)});
        ASSERT_TRUE(first.waitForReadyRead(20000)) << first.readAllStandardError().toStdString();
        ASSERT_EQ(first.readLine().trimmed(), "serving");

        const Ran ran = runProgram({kLink}, environment);
        EXPECT_EQ(ran.code, kExitDone) << ran.err.toStdString();
        EXPECT_FALSE(ran.err.contains(kNotAnsweringText.toUtf8())) << ran.err.toStdString();
        EXPECT_FALSE(ran.err.contains(kStillWaitingText.toUtf8())) << "a short wait is not worth a word";

        ASSERT_TRUE(first.waitForFinished(30000));
        const QByteArray said = first.readAllStandardOutput();
        EXPECT_TRUE(said.startsWith("started\nopen " + kLink.toUtf8())) << said.toStdString();
    }
}

// An instance that lives but keeps a launch waiting longer than a slow start
// does (its main thread stuck until the test lets it go): while it waits,
// the launch says so on standard error, once; it ends well when the link is
// taken.
TEST(RunningInstanceSlowStart, ALaunchKeptWaitingSaysSoWhileItWaits)
{
    for (const Case& c : {Case{"bus", true, false}, Case{"noBus", false, false}}) {
        SCOPED_TRACE(c.name);
        const QProcessEnvironment environment = environmentFor(c);
        QFile::remove(RunningInstance::socketPath());
        QProcess first;
        first.setProcessEnvironment(environment);
        first.start(kTool, {QStringLiteral("serve"), QStringLiteral("hold")});
        ASSERT_TRUE(first.waitForReadyRead(20000)) << first.readAllStandardError().toStdString();
        ASSERT_EQ(first.readLine().trimmed(), "serving");

        QProcess launch;
        launch.setProcessEnvironment(environment);
        launch.start(kProgram, {kLink});
        QByteArray said;
        const bool told = QTest::qWaitFor(
            [&] {
                said += launch.readAllStandardError();
                return said.contains(kStillWaitingText.toUtf8()) || launch.state() == QProcess::NotRunning;
            },
            quillmar::testing::testDeadlineMs(kStillWaitingMs + kAnswerMs + 20000));
        EXPECT_TRUE(told && said.contains(kStillWaitingText.toUtf8())) << said.toStdString();
        EXPECT_EQ(launch.state(), QProcess::Running) << "said while it waits, not at its end";
        first.write("go\n");
        ASSERT_TRUE(first.waitForBytesWritten(20000));
        ASSERT_TRUE(launch.waitForFinished(quillmar::testing::testDeadlineMs(60000)));
        said += launch.readAllStandardError();
        EXPECT_EQ(launch.exitCode(), kExitDone) << said.toStdString();
        EXPECT_EQ(said.count(kStillWaitingText.toUtf8()), 1) << said.toStdString();

        ASSERT_TRUE(first.waitForFinished(30000));
        EXPECT_TRUE(first.readAllStandardOutput().startsWith("started\nopen " + kLink.toUtf8()));
    }
}

// A running Quillmar that took the link at once and saves it slowly (a
// large page) never has the launch say it has not taken the request; the
// launch says what it waits for, once, and then how the save went.
TEST(RunningInstanceSlowStart, ALaunchWhoseSaveIsTakenIsNotToldOtherwise)
{
    for (const Case& c : {Case{"bus", true, false}, Case{"noBus", false, false}}) {
        SCOPED_TRACE(c.name);
        const QProcessEnvironment environment = environmentFor(c);
        QFile::remove(RunningInstance::socketPath());
        QProcess first;
        first.setProcessEnvironment(environment);
        first.start(kTool, {QStringLiteral("serve"), QStringLiteral("0"), QStringLiteral("slow-save"),
                            QString::number(kStillWaitingMs + 3000)});
        ASSERT_TRUE(first.waitForReadyRead(20000)) << first.readAllStandardError().toStdString();
        ASSERT_EQ(first.readLine().trimmed(), "serving");

        const Ran ran = runProgram({QStringLiteral("--save-link"), QStringLiteral("https://example.com/slow")}, environment);
        EXPECT_EQ(ran.code, kExitNotSaved) << ran.err.toStdString();
        EXPECT_EQ(ran.out, "That page could not be saved.\n");
        EXPECT_FALSE(ran.err.contains(kStillWaitingText.toUtf8())) << ran.err.toStdString();
        EXPECT_EQ(ran.err.count(kStillWorkingText.toUtf8()), 1) << ran.err.toStdString();
        ASSERT_TRUE(first.waitForFinished(30000));
    }
}

// Whether the signal `number` waits to be delivered to process `pid`.
bool signalPending(qint64 pid, int number)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("ShdPnd:") || line.startsWith("SigPnd:"))
            if ((line.mid(7).trimmed().toULongLong(nullptr, 16) >> (number - 1)) & 1U)
                return true;
    return false;
}

// SIGTERM to a running instance whose main thread is busy (its event loop
// has not read the signal yet), then a launch with a link: the launch's
// request, taken after the signal came, is taken after the quit too. It is
// answered that the instance quits, and the launch starts in its place once
// it has ended (with no display here, it keeps the link for the next start
// and says so), instead of being told the link was taken by an instance
// that then quits.
TEST(RunningInstanceSlowStart, ALaunchAfterAQuitSignalTheBusyInstanceHasNotReadStartsInItsPlace)
{
    const QString journal = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                            QStringLiteral("/Quillmar/Quillmar/links-to-save");
    for (const Case& c : {Case{"bus", true, false}, Case{"noBus", false, false}}) {
        SCOPED_TRACE(c.name);
        QProcessEnvironment environment = environmentFor(c);
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(name));
        QFile::remove(RunningInstance::socketPath());
        QFile::remove(journal);
        QProcess first;
        first.setProcessEnvironment(environment);
        first.start(kTool, {QStringLiteral("serve"), QStringLiteral("hold")});
        ASSERT_TRUE(first.waitForReadyRead(20000)) << first.readAllStandardError().toStdString();
        ASSERT_EQ(first.readLine().trimmed(), "serving");
        ASSERT_EQ(::kill(pid_t(first.processId()), SIGTERM), 0);
        QElapsedTimer delivered;
        delivered.start();
        while (signalPending(first.processId(), SIGTERM) && delivered.elapsed() < 20000) {
        }
        ASSERT_FALSE(signalPending(first.processId(), SIGTERM));

        // The launch's request waits for the busy main thread: it says so.
        QProcess launch;
        launch.setProcessEnvironment(environment);
        launch.start(kProgram, {kLink});
        QByteArray said;
        (void)QTest::qWaitFor(
            [&] {
                said += launch.readAllStandardError();
                return said.contains(kStillWaitingText.toUtf8()) || launch.state() == QProcess::NotRunning;
            },
            quillmar::testing::testDeadlineMs(kStillWaitingMs + kAnswerMs + 20000));
        ASSERT_TRUE(said.contains(kStillWaitingText.toUtf8())) << said.toStdString();
        first.write("go\n");
        ASSERT_TRUE(first.waitForBytesWritten(20000));

        ASSERT_TRUE(first.waitForFinished(30000));
        EXPECT_EQ(first.exitCode(), 0);
        EXPECT_EQ(first.readAllStandardOutput().trimmed(), "started") << "the launch's link was taken";
        ASSERT_TRUE(launch.waitForFinished(quillmar::testing::testDeadlineMs(60000)));
        said += launch.readAllStandardError();
        EXPECT_EQ(launch.exitCode(), kExitSaveKept) << said.toStdString();
        EXPECT_EQ(launch.readAllStandardOutput(), kNotRunningKeptDialog.toUtf8() + '\n');
        QFile kept(journal);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), "https://example.com/a\n");
        kept.close();
        QFile::remove(journal);
    }
}

// Over ssh or on a text console there is no display: with Quillmar running,
// every request reaches it and a mistake is told as one; a first launch,
// which needs a window, says why it cannot start.
TEST(LaunchOptions, RequestsNeedNoDisplay)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    QFile::remove(RunningInstance::socketPath());
    {
        SCOPED_TRACE("no Quillmar runs");
        const Ran ran = runProgram({}, environment);
        EXPECT_EQ(ran.code, kExitUsage) << ran.err.toStdString();
        EXPECT_TRUE(ran.err.contains(kNoDisplayText.toUtf8())) << ran.err.toStdString();
    }
    {
        SCOPED_TRACE("no Quillmar runs, a quillmar: link");
        // Written down all the same, and said so: the next start saves it.
        const QString journal = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                                QStringLiteral("/Quillmar/Quillmar/links-to-save");
        QFile::remove(journal);
        const Ran ran = runProgram({kLink}, environment);
        EXPECT_EQ(ran.code, kExitSaveKept) << ran.err.toStdString();
        EXPECT_EQ(ran.out, kNotRunningKeptDialog.toUtf8() + '\n');
        EXPECT_TRUE(ran.err.contains(kNoDisplayText.toUtf8())) << ran.err.toStdString();
        QFile kept(journal);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), "https://example.com/a\n");
        kept.close();
        QFile::remove(journal);
    }
    struct Ask {
        QStringList arguments;
        int code;
        QByteArray out;
        QByteArray err;
        const char* served; // what the running one was asked; none for a mistake
    };
    const Ask asks[] = {
        {{QStringLiteral("--save-link"), QStringLiteral("https://example.com/e")}, kExitNotSaved,
         "That page could not be saved.\n", "", "SaveLink"},
        {{QStringLiteral("--unread-count")}, kExitDone, "2 articles to read, about 9 minutes.\n", "", "UnreadCount"},
        {{kLink}, kExitDone, "", "", "open"},
        {{QStringLiteral("--bogus")}, kExitUsage, "", "--bogus is not an option", nullptr},
    };
    for (const Ask& ask : asks) {
        SCOPED_TRACE(ask.arguments.join(' ').toStdString());
        QFile::remove(RunningInstance::socketPath());
        QProcess first;
        startServing(first, QProcessEnvironment::systemEnvironment());
        const Ran ran = runProgram(ask.arguments, environment);
        EXPECT_EQ(ran.code, ask.code) << ran.err.toStdString();
        EXPECT_EQ(ran.out, ask.out);
        EXPECT_TRUE(ran.err.contains(ask.err)) << ran.err.toStdString();
        if (ask.served) {
            ASSERT_TRUE(first.waitForFinished(20000));
            EXPECT_TRUE(first.readAllStandardOutput().contains(ask.served));
        } else {
            first.kill();
            first.waitForFinished();
        }
    }
}

TEST_P(RunningInstanceTest, TheLockOfAKilledInstanceIsTakenOverAtOnce)
{
    const QProcessEnvironment environment = environmentFor(GetParam());
    QFile::remove(RunningInstance::socketPath());
    QProcess first;
    startServing(first, environment);
    first.kill();
    ASSERT_TRUE(first.waitForFinished(20000));

    QElapsedTimer clock;
    clock.start();
    QProcess second;
    startServing(second, environment);
    EXPECT_LT(clock.elapsed(), 5000);
    second.kill();
    second.waitForFinished();
}

TEST_P(RunningInstanceTest, TheProgramsExitStatusTellsWhatBecameOfTheRequest)
{
    const QProcessEnvironment environment = environmentFor(GetParam());
    QFile::remove(RunningInstance::socketPath());
    const QString link = QStringLiteral("https://example.com/c");
    {
        SCOPED_TRACE("no Quillmar runs");
        Ran ran = runProgram({QStringLiteral("--unread-count")}, environment);
        EXPECT_EQ(ran.code, kExitNotRunning);
        EXPECT_EQ(ran.out, "Quillmar is not running.\n");
        // The link is written down for the next start, which saves it.
        const QString journal = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                                QStringLiteral("/Quillmar/Quillmar/links-to-save");
        QFile::remove(journal);
        ran = runProgram({QStringLiteral("--save-link"), link}, environment);
        EXPECT_EQ(ran.code, kExitSaveKept);
        EXPECT_EQ(ran.out, kNotRunningKeptDialog.toUtf8() + '\n');
        QFile kept(journal);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), link.toUtf8() + '\n');
        QFile::remove(journal);
    }
    {
        SCOPED_TRACE("the page could not be saved");
        QProcess first;
        startServing(first, environment);
        const Ran ran = runProgram({QStringLiteral("--save-link"), link}, environment);
        EXPECT_EQ(ran.code, kExitNotSaved);
        EXPECT_EQ(ran.out, "That page could not be saved.\n");
        ASSERT_TRUE(first.waitForFinished(20000));
    }
    {
        SCOPED_TRACE("counted");
        QProcess first;
        startServing(first, environment);
        const Ran ran = runProgram({QStringLiteral("--unread-count")}, environment);
        EXPECT_EQ(ran.code, kExitDone);
        EXPECT_EQ(ran.out, "2 articles to read, about 9 minutes.\n");
        ASSERT_TRUE(first.waitForFinished(20000));
    }
}

INSTANTIATE_TEST_SUITE_P(Transports, RunningInstanceTest,
                         ::testing::Values(Case{"bus", true, false}, Case{"noBus", false, false},
                                           Case{"noBusStaleSocket", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A Quillmar started from a shell with the session bus and a launch from one
// without it (ssh, a text console), and the other way round: the request
// reaches the running one either way.
TEST(RunningInstanceBus, ALaunchReachesTheInstanceWithOrWithoutTheSessionBus)
{
    const QProcessEnvironment withBus = QProcessEnvironment::systemEnvironment();
    ASSERT_FALSE(withBus.value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")).isEmpty()) << "run under dbus-run-session";
    const QProcessEnvironment withoutBus = environmentFor(Case{"noBus", false, false});
    struct Way {
        const char* name;
        QProcessEnvironment instance;
        QProcessEnvironment launch;
    };
    for (const Way& way : {Way{"the instance on the bus, the launch without", withBus, withoutBus},
                           Way{"the instance without the bus, the launch on it", withoutBus, withBus}}) {
        SCOPED_TRACE(way.name);
        for (const QStringList& arguments : {QStringList{kLink}, QStringList{QStringLiteral("--unread-count")}}) {
            SCOPED_TRACE(arguments.join(' ').toStdString());
            QFile::remove(RunningInstance::socketPath());
            QProcess first;
            startServing(first, way.instance);
            const Ran ran = runProgram(arguments, way.launch);
            EXPECT_EQ(ran.code, kExitDone) << ran.err.toStdString();
            EXPECT_FALSE(ran.err.contains(kNotAnsweringText.toUtf8())) << ran.err.toStdString();
            ASSERT_TRUE(first.waitForFinished(20000));
            EXPECT_TRUE(first.readAllStandardOutput().contains(arguments == QStringList{kLink} ? "open " : "UnreadCount"));
        }
    }
}

TEST(RunningInstanceBus, OnlyTheApplicationAndIntentInterfacesAreServed)
{
    RunningInstance instance;
    ASSERT_TRUE(instance.claim());
    QProcess introspect;
    introspect.start(QStringLiteral("gdbus"),
                     {QStringLiteral("introspect"), QStringLiteral("--session"), QStringLiteral("--dest"),
                      kInstanceService, QStringLiteral("--object-path"), kInstancePath});
    // The bus call is answered while this loop turns.
    ASSERT_TRUE(QTest::qWaitFor([&] { return introspect.state() == QProcess::NotRunning; }, 20000));
    if (introspect.error() == QProcess::FailedToStart)
        GTEST_SKIP() << "gdbus is not installed";
    QStringList ours;
    for (const QByteArray& line : introspect.readAllStandardOutput().split('\n'))
        if (line.trimmed().startsWith("interface ") && !line.contains("org.freedesktop.DBus."))
            ours << QString::fromUtf8(line.trimmed());
    ours.sort();
    EXPECT_EQ(ours, QStringList({QStringLiteral("interface com.brackenshore.Quillmar.Intents {"),
                                 QStringLiteral("interface org.freedesktop.Application {")}));
}

TEST(LaunchOptions, HelpPrintsTheOptionsAndExitCodesAndEnds)
{
    const Ran help = runProgram({QStringLiteral("--help")}, QProcessEnvironment::systemEnvironment());
    EXPECT_EQ(help.code, kExitDone);
    EXPECT_TRUE(help.out.contains("--save-link URL")) << help.out.toStdString();
    EXPECT_TRUE(help.out.contains("4  Quillmar is running but does not answer")) << help.out.toStdString();
    const Ran wrong = runProgram({QStringLiteral("--action"), QStringLiteral("dance")},
                                 QProcessEnvironment::systemEnvironment());
    EXPECT_EQ(wrong.code, kExitUsage);
    EXPECT_TRUE(wrong.err.contains("--action wants")) << wrong.err.toStdString();

    // No Quillmar runs here: an option understood ends in 3, one not understood in 2.
    QFile::remove(RunningInstance::socketPath());
    struct Case {
        QStringList arguments;
        int code;
        const char* says;
    };
    const Case cases[] = {
        {{"--sav-link", "http://x"}, kExitUsage, "--sav-link is not an option"},
        {{"--save-link"}, kExitUsage, "--save-link wants the address"},
        {{"--save-link", "--unread-count"}, kExitUsage, "--save-link wants a value, not the option --unread-count"},
        {{"--unread-count", "-appearance"}, kExitUsage, "-appearance wants a value"},
        {{"-style", "Fusion", "-appearance", "dark", "--unread-count"}, kExitNotRunning, ""},
    };
    for (const Case& c : cases) {
        const Ran ran = runProgram(c.arguments, QProcessEnvironment::systemEnvironment());
        EXPECT_EQ(ran.code, c.code) << c.arguments.join(' ').toStdString() << ran.err.toStdString();
        EXPECT_TRUE(ran.err.contains(c.says)) << ran.err.toStdString();
    }
}

// As a person types them from habit: -h and --version end at once with what
// they ask; one dash and an equals sign reach the running Quillmar as the
// option (the tool here answers that the page could not be saved).
TEST(LaunchOptions, HabitualSpellingsDoWhatTheySay)
{
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const Ran help = runProgram({QStringLiteral("-h")}, environment);
    EXPECT_EQ(help.code, kExitDone) << help.err.toStdString();
    EXPECT_TRUE(help.out.contains("--save-link URL")) << help.out.toStdString();
    const Ran version = runProgram({QStringLiteral("--version")}, environment);
    EXPECT_EQ(version.code, kExitDone) << version.err.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Quillmar \\d+\\.\\d+")).match(QString::fromUtf8(version.out)).hasMatch())
        << version.out.toStdString();

    const QString link = QStringLiteral("https://example.com/d");
    for (const QStringList& arguments : {QStringList{QStringLiteral("-save-link"), link},
                                         QStringList{QStringLiteral("--save-link=") + link}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        QFile::remove(RunningInstance::socketPath());
        QProcess first;
        startServing(first, environment);
        const Ran ran = runProgram(arguments, environment);
        EXPECT_EQ(ran.code, kExitNotSaved) << ran.err.toStdString();
        EXPECT_EQ(ran.out, "That page could not be saved.\n");
        ASSERT_TRUE(first.waitForFinished(20000));
        EXPECT_TRUE(first.readAllStandardOutput().contains("SaveLink"));
    }
}

// Starts the tool with the setting and the reading place of the article "a"
// in a library under `home` not yet written; `busy` makes its shutdown take
// that long before it writes them.
void startPending(const QTemporaryDir& home, QProcess& process, int busy = 0)
{
    const QString folder = home.filePath(QStringLiteral("Library"));
    ASSERT_TRUE(QDir().mkpath(folder));
    Article article;
    article.id = QStringLiteral("a");
    article.title = QStringLiteral("A title");
    article.url = QUrl(QStringLiteral("https://example.org/a"));
    article.savedAt = QDateTime(QDate(2025, 5, 1), QTime(9, 0), Qt::UTC);
    article.body = QStringLiteral("Some words.");
    article.progress = 0.2;
    QFile file(folder + QStringLiteral("/a.md"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(writeArticleFile(article).toUtf8());
    file.close();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    process.setProcessEnvironment(environment);
    QStringList arguments{QStringLiteral("pending"), folder};
    if (busy > 0)
        arguments << QString::number(busy);
    process.start(kTool, arguments);
    ASSERT_TRUE(process.waitForReadyRead(20000)) << process.readAllStandardError().toStdString();
    ASSERT_EQ(process.readLine().trimmed(), "pending");
}

// Whether the setting and the reading place reached the disk.
void expectWritten(const QTemporaryDir& home)
{
    const QSettings settings(home.filePath(QStringLiteral("config/Quillmar/Quillmar.ini")), QSettings::IniFormat);
    EXPECT_EQ(settings.value(QStringLiteral("groupByPublication")).toString(), QStringLiteral("true"));
    QFile file(home.filePath(QStringLiteral("Library/a.md")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::optional<Article> onDisk = readArticleFile(QString::fromUtf8(file.readAll()), QStringLiteral("a"));
    ASSERT_TRUE(onDisk);
    EXPECT_DOUBLE_EQ(onDisk->progress, 0.6);
    EXPECT_EQ(onDisk->place, QStringLiteral("3:0"));
}

// A Quillmar that has let the one lock go is ending, and on a busy machine
// its socket still answers a while: the launch that took the lock, and
// starts in its place, waits for that socket to go and then serves, rather
// than running where no later launch reaches it. The ending one closes its
// socket and then takes the file away, as Qt's server does.
TEST(RunningInstanceSocket, ALaunchInTheLockOfAnEndingQuillmarServesOnceItsSocketHasGone)
{
    const QString path = RunningInstance::socketPath();
    ASSERT_FALSE(path.isEmpty());
    QFile::remove(path);
    const int ending = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(ending, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = QFile::encodeName(path);
    std::memcpy(address.sun_path, bytes.constData(), bytes.size());
    ASSERT_EQ(::bind(ending, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(ending, 8), 0);
    std::thread ends([ending, bytes] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        ::close(ending);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ::unlink(bytes.constData());
    });
    {
        RunningInstance instance(RunningInstance::Transport::Socket);
        const bool claimed = instance.claim();
        ends.join();
        ASSERT_TRUE(claimed) << "the launch runs alone";
        EXPECT_TRUE(QFile::exists(path)) << "its socket was taken away by the one that ended";
        RunningInstance later(RunningInstance::Transport::Socket);
        EXPECT_TRUE(later.answers(testing::testDeadlineMs(5000))) << "a later launch cannot reach it";
    }
    QFile::remove(path);
}

// A session that ends sends SIGTERM; a terminal sends SIGINT and SIGHUP. The
// setting changed and the reading place moved just before must be on disk.
TEST(QuitOnSignal, ChangesNotYetWrittenReachTheDisk)
{
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(number);
        QTemporaryDir home;
        QProcess process;
        ASSERT_NO_FATAL_FAILURE(startPending(home, process));
        ASSERT_EQ(::kill(pid_t(process.processId()), number), 0);
        ASSERT_TRUE(process.waitForFinished(20000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
        expectWritten(home);
    }
}

// A session's end may send its signal again while the shutdown still
// writes: the shutdown goes on to its end. One that hangs ends on that
// signal once it has had its seconds.
TEST(QuitOnSignal, ASecondSignalDuringTheShutdownEndsOnlyOneThatHangs)
{
    struct Case {
        int first;
        int again;
        int busy;
        bool hangs;
    };
    for (const Case c : {Case{SIGTERM, SIGTERM, 1500, false}, Case{SIGHUP, SIGINT, 4000, false},
                         Case{SIGTERM, SIGTERM, 600000, true}}) {
        SCOPED_TRACE(c.busy);
        QTemporaryDir home;
        QProcess process;
        ASSERT_NO_FATAL_FAILURE(startPending(home, process, c.busy));
        ASSERT_EQ(::kill(pid_t(process.processId()), c.first), 0);
        while (!process.canReadLine())
            ASSERT_TRUE(process.waitForReadyRead(20000)) << process.readAllStandardError().toStdString();
        ASSERT_EQ(process.readLine().trimmed(), "shutting down");
        ASSERT_EQ(::kill(pid_t(process.processId()), c.again), 0);
        ASSERT_TRUE(process.waitForFinished(60000));
        if (c.hangs) {
            EXPECT_EQ(process.exitStatus(), QProcess::CrashExit);
            continue;
        }
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
        expectWritten(home);
    }
}

} // namespace
} // namespace quillmar
