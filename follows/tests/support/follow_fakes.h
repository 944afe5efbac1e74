#pragma once

#include "follows/follow.h"
#include "store/library.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QUrl>

namespace quillmar::testing {

// Feeds by address, answered at once or held until released, so that other
// operations can run while a read waits. An unknown address finds nothing.
class FakeFeeds final : public QObject {
    Q_OBJECT
public:
    void answer(const QUrl& url, QList<FeedItem> items) { m_items.insert(url, std::move(items)); }
    void hold(const QUrl& url) { m_held.insert(url); }
    void release(const QUrl& url)
    {
        m_held.remove(url);
        emit released(url);
    }
    // Every address read, in order.
    const QList<QUrl>& reads() const { return m_reads; }
    int waiting() const { return m_waiting; }

    FeedReads reads_();

signals:
    void released(const QUrl& url);

private:
    QCoro::Task<FeedItems> read(QUrl url);

    QHash<QUrl, QList<FeedItem>> m_items;
    QSet<QUrl> m_held;
    QList<QUrl> m_reads;
    int m_waiting = 0;
};

// Saves an item as an article of the library, or fails for the addresses in
// `failing`; every address asked, in order.
struct FakeSaver {
    Library* library = nullptr;
    QSet<QUrl> failing;
    QList<QUrl> asked;
    // What each save was told it may reach on this machine, in order.
    QList<QSet<QString>> admitted;

    SaveFollowedItem saver();
};

// An item of a feed on example.org, dated `hour` hours into 2025-05-01 (none
// for a negative hour).
FeedItem feedItem(const QString& path, int hour = -1);

} // namespace quillmar::testing
