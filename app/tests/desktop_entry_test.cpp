// The desktop entry as `cmake --install` writes it: its Exec lines name the
// installed program by its full path (the prefix's bin/ need not be on PATH),
// and the desktop's own check passes.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QProcess::ExitStatus run(QProcess& process, const QString& program, const QStringList& arguments)
{
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(60000))
        process.kill();
    return process.exitStatus();
}

TEST(DesktopEntry, InstalledEntryStartsTheInstalledProgramFromAnyPrefix)
{
    const struct {
        const char* prefix;
        const char* exec; // what the Exec lines start with, after the scratch folder
    } cases[] = {
        {"/plain", "/plain/bin/quillmar"},
        {"/with space", "\"%1/with space/bin/quillmar\""},
        {"/100%", "\"%1/100%%/bin/quillmar\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prefix);
        QTemporaryDir scratch;
        const QString prefix = scratch.path() + QString::fromUtf8(c.prefix);
        QProcess install;
        run(install, QStringLiteral(QUILLMAR_CMAKE_COMMAND),
            {QStringLiteral("--install"), QStringLiteral(QUILLMAR_BINARY_DIR), QStringLiteral("--prefix"), prefix,
             QStringLiteral("--component"), QStringLiteral("desktop")});
        ASSERT_EQ(install.exitCode(), 0) << install.readAll().toStdString();

        QFile file(prefix + QStringLiteral("/share/applications/com.brackenshore.Quillmar.desktop"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString entry = QString::fromUtf8(file.readAll());
        QString exec = QString::fromUtf8(c.exec);
        exec = exec.contains(QStringLiteral("%1")) ? exec.arg(scratch.path()) : scratch.path() + exec;
        const QStringList lines = entry.split(QLatin1Char('\n')).filter(QRegularExpression(QStringLiteral("^Exec=")));
        EXPECT_EQ(lines, QStringList({QStringLiteral("Exec=") + exec + QStringLiteral(" %u"),
                                      QStringLiteral("Exec=") + exec + QStringLiteral(" --action save-link"),
                                      QStringLiteral("Exec=") + exec + QStringLiteral(" --action read-latest"),
                                      QStringLiteral("Exec=") + exec + QStringLiteral(" --action unread-count")}));
        // X11 docks tie a window to its entry by the window's class, which Qt
        // takes from the application's name.
        EXPECT_TRUE(entry.contains(QStringLiteral("\nStartupWMClass=Quillmar\n")));

        QProcess validate;
        run(validate, QStringLiteral("desktop-file-validate"), {file.fileName()});
        if (validate.error() == QProcess::FailedToStart)
            GTEST_SKIP() << "desktop-file-validate is not installed";
        EXPECT_EQ(validate.exitCode(), 0) << validate.readAll().toStdString();
        EXPECT_TRUE(validate.readAll().trimmed().isEmpty());
    }
}

// Apps that ask GIO for the handler of quillmar: links (gio open, file
// managers, browsers) find it in the installed prefix, and start the
// installed program with the link.
TEST(DesktopEntry, GioOpensQuillmarLinksWithTheInstalledEntry)
{
    QTemporaryDir scratch;
    const QString prefix = scratch.filePath(QStringLiteral("prefix"));
    QProcess install;
    run(install, QStringLiteral(QUILLMAR_CMAKE_COMMAND),
        {QStringLiteral("--install"), QStringLiteral(QUILLMAR_BINARY_DIR), QStringLiteral("--prefix"), prefix,
         QStringLiteral("--component"), QStringLiteral("desktop")});
    ASSERT_EQ(install.exitCode(), 0) << install.readAll().toStdString();
    // In place of the program, one that writes down what it was given.
    const QString got = scratch.filePath(QStringLiteral("got"));
    ASSERT_TRUE(QDir().mkpath(prefix + QStringLiteral("/bin")));
    QFile program(prefix + QStringLiteral("/bin/quillmar"));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.tmp\" && mv \"$0.tmp\" '" + got.toUtf8() + "'\n");
    program.close();
    ASSERT_TRUE(program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    environment.insert(QStringLiteral("HOME"), scratch.filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), scratch.filePath(QStringLiteral("home/.local/share")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), scratch.filePath(QStringLiteral("home/.config")));
    environment.insert(QStringLiteral("XDG_DATA_DIRS"), prefix + QStringLiteral("/share"));
    const QString link = QStringLiteral("quillmar://save?u=https%3A%2F%2Fexample.com%2Fa");
    QProcess open;
    open.setProcessEnvironment(environment);
    run(open, QStringLiteral("gio"), {QStringLiteral("open"), link});
    if (open.error() == QProcess::FailedToStart) {
        if (qEnvironmentVariable("CI") == QLatin1String("true"))
            FAIL() << "gio is not installed";
        GTEST_SKIP() << "gio is not installed";
    }
    EXPECT_EQ(open.exitCode(), 0) << open.readAll().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(got); }, 20000)) << "the installed entry was not started";
    QFile file(got);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), link.toUtf8() + '\n');
}

} // namespace
