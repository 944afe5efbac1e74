// Runs on a private session bus (dbus-run-session): two processes of the
// instance tool, the second handing its link to the first.
#include "app/running_instance.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace quillmar {
namespace {

const QString kTool = QStringLiteral(QUILLMAR_INSTANCE_TOOL);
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

INSTANTIATE_TEST_SUITE_P(Transports, RunningInstanceTest,
                         ::testing::Values(Case{"bus", true, false}, Case{"noBus", false, false},
                                           Case{"noBusStaleSocket", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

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

} // namespace
} // namespace quillmar
