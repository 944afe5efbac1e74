#include "platform/folder_watch.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <sys/inotify.h>
#include <unistd.h>

#include <QFile>
#include <QList>
#include <QSocketNotifier>

#include "platform/log.h"

namespace quillmar {
namespace {

// IN_CREATE too: a file written whole and then linked into place (what
// QSaveFile does for a new file) shows no other event under its name.
constexpr uint32_t kEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_CREATE;

} // namespace

FolderWatch::FolderWatch(QObject* parent) : QObject(parent)
{
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0) {
        logLine(QStringLiteral("watch"), QStringLiteral("cannot watch folders: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
        return;
    }
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &FolderWatch::readEvents);
}

FolderWatch::~FolderWatch()
{
    delete m_notifier; // before the descriptor it listens on goes
    if (m_fd >= 0)
        ::close(m_fd);
}

bool FolderWatch::watch(const QString& folder)
{
    if (m_fd < 0)
        return false;
    const int wd = ::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), kEvents | IN_ONLYDIR);
    if (wd < 0) {
        logLine(QStringLiteral("watch"), QStringLiteral("cannot watch %1: %2").arg(folder, QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    // The kernel answers the same descriptor for the same folder.
    m_folders.insert(wd, folder);
    return true;
}

void FolderWatch::readEvents()
{
    // All events are read before any is reported: a receiver may watch
    // another folder or delete this object.
    QList<FolderChange> changes;
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
        if (length < 0 && errno == EINTR)
            continue;
        if (length <= 0)
            break; // EAGAIN: nothing more for now
        for (const char* at = buffer; at < buffer + length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            at += sizeof(inotify_event) + event->len;
            if (event->mask & IN_Q_OVERFLOW) {
                for (const QString& folder : std::as_const(m_folders))
                    changes.append({folder, QString()});
                continue;
            }
            if (event->mask & IN_IGNORED) { // the folder itself is gone
                m_folders.remove(event->wd);
                continue;
            }
            const auto folder = m_folders.constFind(event->wd);
            if (folder == m_folders.cend() || event->len == 0)
                continue;
            changes.append({*folder, QFile::decodeName(event->name)});
        }
    }
    if (!changes.isEmpty())
        emit changed(changes);
}

} // namespace quillmar
