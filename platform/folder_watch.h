#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

class QSocketNotifier;

namespace quillmar {

// One entry of a watched folder that changed. `folder` as it was given to
// FolderWatch::watch(). An empty `name` means the kernel dropped events:
// anything in the folder may have changed.
struct FolderChange {
    QString folder;
    QString name;
};

// Reports the names of entries that changed directly inside watched folders:
// an entry made, a file written and closed (also one rewritten in place,
// which sync tools and editors do), an entry moved in or out, one deleted.
// QFileSystemWatcher reports only entries added and removed, so this reads
// the kernel's inotify events itself, through a socket notifier on the event
// loop. Main thread only. Every change the kernel has ready is reported in
// one batch, in the kernel's order; nothing is coalesced: callers debounce.
class FolderWatch final : public QObject {
    Q_OBJECT
public:
    explicit FolderWatch(QObject* parent = nullptr);
    ~FolderWatch() override;

    // Starts watching a folder (not its sub-folders). False when it cannot be
    // watched; watching the same folder again is no second watch. A watched
    // folder that is removed stops being watched; one made again under the
    // same name is watched again by calling this again.
    bool watch(const QString& folder);

signals:
    // The changes read at once, oldest first; never empty.
    void changed(const QList<quillmar::FolderChange>& changes);

private:
    void readEvents();

    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
    QHash<int, QString> m_folders; // watch descriptor to folder
};

} // namespace quillmar
