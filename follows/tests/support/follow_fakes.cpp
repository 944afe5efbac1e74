/*
 * Stands in for the network and for saving in the follow tests. A read logs its address, waits
 * while that address is held, then returns the stored items; a save logs its request, then fails
 * or adds an article to the library. The functions handed out point back at their fake, so it must
 * outlive them.
 */
#include "follows/tests/support/follow_fakes.h"

#include <QCoroSignal>

namespace quillmar::testing {

FeedReads FakeFeeds::reads_()
{
    FeedReads reads;
    reads.discover = [this](QUrl url, std::chrono::milliseconds) { return read(std::move(url)); };
    reads.fetch = [this](QUrl url, std::chrono::milliseconds) { return read(std::move(url)); };
    return reads;
}

QCoro::Task<FeedItems> FakeFeeds::read(QUrl url)
{
    m_reads << url;
    // A release wakes the waiting reads whatever address it names, so each looks again: with A and
    // B held, releasing A sends the read of B back to waiting.
    while (m_held.contains(url)) {
        ++m_waiting;
        co_await qCoro(this, &FakeFeeds::released);
        --m_waiting;
    }
    if (!m_items.contains(url))
        co_return std::nullopt;
    co_return m_items.value(url);
}

SaveFollowedItem FakeSaver::saver()
{
    return [this](QUrl url, QSet<QString> origins) -> QCoro::Task<std::optional<Article>> {
        asked << url;
        admitted << origins;
        if (failing.contains(url))
            co_return std::nullopt;
        Article article;
        article.id = QStringLiteral("saved-%1").arg(asked.size());
        article.title = url.path();
        article.url = url;
        // The request number is the minute, failures counted: if the first request fails, the
        // second is saved-2 at 00:02.
        article.savedAt = QDateTime(QDate(2025, 5, 2), QTime(0, asked.size()), Qt::UTC);
        article.body = QStringLiteral("Words.");
        article.via = QStringLiteral("follow");
        library->add(article);
        co_return article;
    };
}

FeedItem feedItem(const QString& path, int hour)
{
    FeedItem item;
    item.title = path;
    item.url = QUrl(QStringLiteral("https://example.org/") + path);
    // Hours past 23 run into the next day: 26 gives 02:00 on 2 May.
    if (hour >= 0)
        item.date = QDateTime(QDate(2025, 5, 1), QTime(0, 0), Qt::UTC).addSecs(hour * 3600);
    return item;
}

} // namespace quillmar::testing
