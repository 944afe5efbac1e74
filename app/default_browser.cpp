/*
 * Finds which browser opens https addresses and turns its desktop-file id into a name for the
 * nudge. The search reads the mimeapps.list files in order of precedence and stops at the first
 * that names a handler. Only when none does is xdg-settings run as a child process, with its
 * output read through a pipe under a deadline. Both ways end in the same table of id prefixes,
 * which falls back to a general wording.
 */
#include "app/default_browser.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quillmar {

namespace {

// Relative entries are dropped: "/a:b:/c" gives "/a" and "/c". The fallback is used when nothing
// is left, so an unset variable and one with only relative paths act alike.
QStringList pathList(const QByteArray& value, const QStringList& fallback)
{
    QStringList out;
    for (const QString& part : QString::fromLocal8Bit(value).split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(part))
            out << part;
    return out.isEmpty() ? fallback : out;
}

QString homeFolder(const char* variable, const QString& underHome)
{
    // An unset variable reads as an empty string, which is not an absolute path, so it takes the
    // folder under home too.
    const QString value = QString::fromLocal8Bit(qgetenv(variable));
    return QDir::isAbsolutePath(value) ? value : QDir::homePath() + underHome;
}

// The first entry of "x-scheme-handler/https" in a group of one file.
std::optional<QString> handlerIn(const QString& file, const QString& group)
{
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    bool inGroup = false;
    while (!input.atEnd()) {
        const QString line = QString::fromUtf8(input.readLine()).trimmed();
        // Each group header switches the state, so a key of the same name in another group, such
        // as the added associations, is not taken.
        if (line.startsWith(QLatin1Char('['))) {
            inGroup = line == QLatin1Char('[') + group + QLatin1Char(']');
            continue;
        }
        if (!inGroup || !line.startsWith(QLatin1String("x-scheme-handler/https")))
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // The test above only compares the start of the line. This one compares the whole key, so
        // a longer key with the same beginning is passed over, and "key = value" with spaces still
        // matches.
        if (equals < 0 || line.left(equals).trimmed() != QLatin1String("x-scheme-handler/https"))
            continue;
        // "firefox.desktop;chromium.desktop;" gives "firefox.desktop". A key with nothing after
        // the equals sign does not end the search; later lines are still read.
        const QStringList ids = line.mid(equals + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        if (!ids.isEmpty())
            return ids.first().trimmed();
    }
    return std::nullopt;
}

} // namespace

MimeAppsPlaces MimeAppsPlaces::current()
{
    MimeAppsPlaces places;
    places.configHome = homeFolder("XDG_CONFIG_HOME", QStringLiteral("/.config"));
    places.configDirs = pathList(qgetenv("XDG_CONFIG_DIRS"), {QStringLiteral("/etc/xdg")});
    places.dataHome = homeFolder("XDG_DATA_HOME", QStringLiteral("/.local/share"));
    places.dataDirs =
        pathList(qgetenv("XDG_DATA_DIRS"), {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")});
    // "ubuntu:GNOME" becomes "ubuntu" and "gnome", because the names of the desktops' own list
    // files are written in lower case.
    for (const QString& desktop : QString::fromLocal8Bit(qgetenv("XDG_CURRENT_DESKTOP")).split(QLatin1Char(':'), Qt::SkipEmptyParts))
        places.desktops << desktop.toLower();
    return places;
}

QStringList MimeAppsPlaces::files() const
{
    QStringList out;
    // Within one folder the desktops' own lists come before the general one. The order of the
    // calls below is the order of precedence: the user's settings, the system's settings, then the
    // data folders.
    auto addIn = [&](const QString& folder) {
        for (const QString& desktop : desktops)
            out << folder + QLatin1Char('/') + desktop + QStringLiteral("-mimeapps.list");
        out << folder + QStringLiteral("/mimeapps.list");
    };
    addIn(configHome);
    for (const QString& folder : configDirs)
        addIn(folder);
    addIn(dataHome + QStringLiteral("/applications"));
    for (const QString& folder : dataDirs)
        addIn(folder + QStringLiteral("/applications"));
    return out;
}

std::optional<QString> defaultHttpsHandler(const MimeAppsPlaces& places)
{
    for (const QString& file : places.files())
        if (std::optional<QString> id = handlerIn(file, QStringLiteral("Default Applications")))
            return id;
    return std::nullopt;
}

QString browserNameForDesktopId(const QString& desktopId)
{
    // Matched by prefix, so that variants are covered: "google-chrome-stable.desktop" is Chrome as
    // well. The first matching row wins, so a longer prefix has to stand above a shorter one that
    // it begins with.
    static const QList<std::pair<QString, QString>> table = {
        {QStringLiteral("google-chrome"), QStringLiteral("Chrome")},
        {QStringLiteral("firefox"), QStringLiteral("Firefox")},
        {QStringLiteral("zen"), QStringLiteral("Zen")},
        {QStringLiteral("brave-browser"), QStringLiteral("Brave")},
        {QStringLiteral("microsoft-edge"), QStringLiteral("Edge")},
        {QStringLiteral("vivaldi"), QStringLiteral("Vivaldi")},
        {QStringLiteral("chromium"), QStringLiteral("Chromium")},
    };
    const QString id = desktopId.trimmed().toLower();
    for (const auto& [prefix, name] : table)
        if (id.startsWith(prefix))
            return name;
    return QStringLiteral("your browser");
}

// Started with posix_spawn rather than a fork: the child shares the address
// space until the program runs. A fork of a process that holds a large
// library would copy its page tables, and every page the process wrote next
// would be copied again.
std::optional<QByteArray> programOutput(const QString& program, const QStringList& arguments, int timeoutMs)
{
    // These byte arrays own the text that argv points into, so they must outlive the spawn and
    // stay unchanged once the pointers are taken.
    std::vector<QByteArray> strings{QFile::encodeName(program)};
    for (const QString& argument : arguments)
        strings.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& string : strings)
        argv.push_back(string.data());
    // The spawn finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);

    int pipeEnds[2];
    // Close-on-exec keeps both pipe ends out of the started program. The copy placed on its
    // standard output below does not inherit that flag and stays open.
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // The result is the error number itself, not -1 with errno. The parent's write end is closed
    // right after: while it stayed open, reading would never meet the end of the output.
    const int started = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    if (started != 0) {
        ::close(pipeEnds[0]);
        return std::nullopt;
    }

    QByteArray output;
    bool ended = false;
    // One deadline for the whole output. A program that keeps printing a little at a time does not
    // gain more time, and a wait broken off by a signal goes on with what remains.
    const QDeadlineTimer deadline(timeoutMs);
    while (!ended) {
        pollfd ready{pipeEnds[0], POLLIN, 0};
        const int polled = ::poll(&ready, 1, int(deadline.remainingTime()));
        if (polled < 0 && errno == EINTR)
            continue;
        // Zero means that time ran out, a negative result that the wait failed. Both leave "ended"
        // false, so the program is killed below.
        if (polled <= 0)
            break;
        char buffer[4096];
        const ssize_t got = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        // Zero bytes is the end of the output: no process holds the write end any more. A read
        // error stops the loop in the same way.
        if (got <= 0)
            ended = true;
        else
            output.append(buffer, got);
    }
    ::close(pipeEnds[0]);
    // Killed before the wait, which would otherwise last as long as the program does.
    if (!ended)
        ::kill(pid, SIGKILL);
    int status = 0;
    // Collects the child so that it does not stay behind as a zombie; a signal that interrupts the
    // wait only repeats it.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Output of a program that was killed or ended with an error is thrown away, even if some had
    // arrived.
    if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return output;
}

QString defaultBrowserKind(const MimeAppsPlaces& places)
{
    if (std::optional<QString> id = defaultHttpsHandler(places))
        return browserNameForDesktopId(*id);
    // Up to five seconds, which is why this must not run on the main thread.
    const std::optional<QByteArray> answer =
        programOutput(QStringLiteral("xdg-settings"), {QStringLiteral("get"), QStringLiteral("default-web-browser")}, 5000);
    // The answer ends in a line break, which the name lookup trims. Without an answer no prefix
    // matches and the general wording comes back.
    return browserNameForDesktopId(answer ? QString::fromUtf8(*answer) : QString());
}

bool nudgeVisible(bool browserSaveSeen, bool nudgeClosed) { return !browserSaveSeen && !nudgeClosed; }

QString nudgeMessage(const QString& browserName)
{
    return QStringLiteral("To save from ") + browserName + QStringLiteral(", add the Quillmar button.");
}

} // namespace quillmar
