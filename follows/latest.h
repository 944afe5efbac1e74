#pragma once

// The latest-items popup's state: a publication's newest items, to save with
// one click or turn down, without following it.

#include "follows/feed_item.h"
#include "store/article.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quillmar {

class Library;

enum class LatestMark { none, saved, saving, asked };

inline constexpr std::chrono::seconds LatestWait{12};
inline constexpr int LatestRowHeight = 56;
inline constexpr int LatestMostHeight = 430;

// The list's height for the items read, turned-down ones included, so that
// turning one down does not move the popup.
int latestListHeight(qsizetype itemsRead);

// The article for the item's address is saved; else a pending save of exactly
// that address without an error is saving; else a click in this popup that
// came to nothing is asked.
LatestMark latestMark(const Library& library, const QUrl& url, const QSet<QUrl>& asked);

// "The Economist publishes too much each day…" or the not-found sentence.
QString latestEmptyText(const QString& name, bool tooFast);

// Day, abbreviated month and year in the user's locale.
QString latestDate(const QDateTime& date);

// How the popup reaches the world; tests pass fakes.
struct LatestServices {
    // discoverFeed with a stop test checked before each request.
    std::function<QCoro::Task<std::optional<QList<FeedItem>>>(QUrl, std::chrono::milliseconds,
                                                            std::function<bool()> stopped)>
        discover;
    // saveLink(library, url, quiet false, no via); the answer is not used.
    std::function<QCoro::Task<>(QUrl)> save;
    std::function<bool(const QList<FeedItem>&, const QUrl&)> noteFast; // noteFastPublisher

    // The network and the settings; `save` is left to the caller, which
    // holds saving.
    static LatestServices network();
};

// Main thread only. One per opening of the popup.
class LatestView final : public QObject {
    Q_OBJECT
public:
    LatestView(QString name, QUrl source, Library& library, LatestServices services, QObject* parent = nullptr);
    ~LatestView() override;

    const QString& name() const { return m_name; }
    const QUrl& source() const { return m_source; }
    const std::optional<QList<FeedItem>>& items() const { return m_items; }
    bool looked() const { return m_looked; }
    bool tooFast() const { return m_tooFast; }
    const QSet<QUrl>& asked() const { return m_asked; }

    // Reads the feed once; a late answer after this object is gone is dropped.
    QCoro::Task<> load();
    // The items not turned down, newest first.
    QList<FeedItem> rows() const;
    int listHeight() const { return latestListHeight(m_items ? m_items->size() : 0); }
    LatestMark mark(const FeedItem& item) const;
    // Saved or saving: nothing. Otherwise asked, and a save that outlives the
    // popup.
    void click(const FeedItem& item);
    // Offered only for an item not saved.
    bool offersNotForMe(const FeedItem& item) const { return mark(item) != LatestMark::saved; }
    void notForMe(const FeedItem& item);

signals:
    void changed();
    // The publisher turned out fast: the popup closes.
    void closeRequested();

private:
    QString m_name;
    QUrl m_source;
    Library& m_library;
    LatestServices m_services;
    std::optional<QList<FeedItem>> m_items;
    bool m_looked = false;
    bool m_tooFast = false;
    QSet<QUrl> m_asked;
    std::shared_ptr<bool> m_gone = std::make_shared<bool>(false);
};

} // namespace quillmar
