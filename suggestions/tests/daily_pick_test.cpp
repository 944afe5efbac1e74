#include "suggestions/daily_pick.h"

#include "platform/clock.h"
#include "suggestions/text_vectors.h"

#include <QTimeZone>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

namespace quillmar {
namespace {

const QDateTime now(QDate(2026, 12, 14), QTime(12, 0), Qt::UTC);

Article readArticle(const QString& id, const QString& title, const QString& body)
{
    Article a;
    a.id = id;
    a.url = QUrl(QStringLiteral("https://me.example.org/") + id);
    a.title = title;
    a.excerpt = QStringLiteral("rivers tides harbours boats estuaries");
    a.body = body;
    a.readAt = now.addDays(-3);
    return a;
}

// A world that answers at once from tables, and counts its page reads.
struct FakeWorld {
    QHash<QString, QList<FeedItem>> feeds;        // by host
    QHash<QString, PageMetadata> pages;           // by address
    QStringList signedIn;                         // hosts
    std::shared_ptr<QStringList> asked = std::make_shared<QStringList>();

    DailyPickWorld world() const
    {
        DailyPickWorld w;
        const auto feedsCopy = feeds;
        const auto pagesCopy = pages;
        const auto askedList = asked;
        w.discover = [feedsCopy](QUrl url) -> QCoro::Task<std::optional<QList<FeedItem>>> {
            if (!feedsCopy.contains(url.host()))
                co_return std::nullopt;
            co_return feedsCopy.value(url.host());
        };
        w.readPage = [pagesCopy, askedList](QUrl url) -> QCoro::Task<std::optional<PageMetadata>> {
            askedList->append(url.toString());
            if (!pagesCopy.contains(url.toString()))
                co_return std::nullopt;
            co_return pagesCopy.value(url.toString());
        };
        const QStringList hosts = signedIn;
        w.isSignedIn = [hosts](const QUrl& url) { return hosts.contains(url.host()); };
        return w;
    }
};

DailyPickResult pick(const DailyPickInput& input, const FakeWorld& fake)
{
    return QCoro::waitFor(pickDailyReads(input, fake.world()));
}

PageMetadata page(const QString& title, const QString& site = {}, const QString& description = {})
{
    PageMetadata p;
    p.title = title;
    p.siteName = site;
    p.description = description;
    return p;
}

class DailyPickTest : public ::testing::Test {
protected:
    FakeClock clock{now};
};

TEST_F(DailyPickTest, NothingToPickWithoutTaste)
{
    DailyPickInput input;
    const DailyPickResult result = pick(input, FakeWorld());
    EXPECT_TRUE(result.picks.isEmpty());
    EXPECT_TRUE(result.sources.isEmpty());
}

TEST_F(DailyPickTest, PicksFromLinksAndFeedsOnePerHost)
{
    QString body = QStringLiteral("On rivers: [tides essay](https://river.example.net/tides-and-rivers-essay) and "
                                  "[second](https://river.example.net/second-river-essay) and "
                                  "[home](https://home.example.com/a-home-page-link) ");
    DailyPickInput input;
    input.articles = {readArticle(QStringLiteral("a1"), QStringLiteral("Harbour rivers"), body),
                      readArticle(QStringLiteral("a2"), QStringLiteral("Estuary boats"), body)};
    FakeWorld fake;
    fake.pages.insert(QStringLiteral("https://river.example.net/tides-and-rivers-essay"),
                      page(QStringLiteral("Tides and rivers, a long essay"), QStringLiteral("River Paper"),
                           QStringLiteral("How the tides shape rivers.")));
    fake.pages.insert(QStringLiteral("https://river.example.net/second-river-essay"),
                      page(QStringLiteral("The second river essay"), QStringLiteral("River Paper")));
    fake.pages.insert(QStringLiteral("https://home.example.com/a-home-page-link"),
                      page(QStringLiteral("Home"), QStringLiteral("home")));
    FeedItem item;
    item.title = QStringLiteral("Boats in the estuary at dawn");
    item.url = QUrl(QStringLiteral("https://river.example.net/2026/12/boats-at-dawn"));
    item.date = now.addDays(-2);
    item.summary = QStringLiteral("rivers tides harbours");
    FeedItem stale = item;
    stale.url = QUrl(QStringLiteral("https://river.example.net/old-boats"));
    stale.date = now.addDays(-46);
    fake.feeds.insert(QStringLiteral("river.example.net"), {item, stale});

    const DailyPickResult result = pick(input, fake);
    EXPECT_EQ(result.sources, QStringList({QStringLiteral("river.example.net"), QStringLiteral("home.example.com")}));
    ASSERT_EQ(result.picks.size(), 1); // one per host; the home page is refused by its title
    EXPECT_EQ(result.picks.front().url.host(), QStringLiteral("river.example.net"));
    for (const QString& asked : *fake.asked)
        EXPECT_NE(asked, QStringLiteral("https://river.example.net/old-boats"));
}

TEST_F(DailyPickTest, TheFifteenthReadIsSkipped)
{
    QString body;
    for (int i = 0; i < 20; ++i)
        body += QStringLiteral("[link %1](https://h%1.example.net/a-story-about-rivers) ").arg(i);
    DailyPickInput input;
    input.articles = {readArticle(QStringLiteral("a1"), QStringLiteral("Harbour rivers"), body)};
    FakeWorld fake; // every read fails
    const DailyPickResult result = pick(input, fake);
    EXPECT_TRUE(result.picks.isEmpty());
    EXPECT_EQ(result.reads, 14);
    EXPECT_EQ(fake.asked->size(), 14);
}

TEST_F(DailyPickTest, PaywallMarksAndSiteNames)
{
    // Far apart texts, so neither pick is too close to the other.
    DailyPickInput input;
    input.articles = {
        readArticle(QStringLiteral("a1"), QStringLiteral("Harbour rivers"),
                    QStringLiteral("[rivers harbours estuaries](https://www.newyorker.com/magazine/a-story-on-rivers)")),
        readArticle(QStringLiteral("a2"), QStringLiteral("Harbour rivers"),
                    QStringLiteral("[tides and boats at sea](https://other.example.net/another-story-on-rivers)"))};
    FakeWorld fake;
    fake.pages.insert(QStringLiteral("https://www.newyorker.com/magazine/a-story-on-rivers"),
                      page(QStringLiteral("A story on rivers and tides"), QStringLiteral("The New Yorker")));
    fake.pages.insert(QStringLiteral("https://other.example.net/another-story-on-rivers"),
                      page(QStringLiteral("Another story on rivers"), QStringLiteral("Paper - Section")));
    DailyPickResult result = pick(input, fake);
    ASSERT_EQ(result.picks.size(), 2);
    for (const DailyRead& read : result.picks) {
        if (read.url.host() == QStringLiteral("www.newyorker.com")) {
            EXPECT_TRUE(read.paywalled);
        } else {
            EXPECT_FALSE(read.paywalled);
            EXPECT_EQ(read.site, QStringLiteral("other.example.net"));
        }
    }
    fake.signedIn = {QStringLiteral("www.newyorker.com")};
    result = pick(input, fake);
    ASSERT_EQ(result.picks.size(), 2);
    for (const DailyRead& read : result.picks)
        EXPECT_FALSE(read.paywalled);
}

TEST(DailyPickScoreTest, ScoresRoundHalfAwayFromZero)
{
    EXPECT_DOUBLE_EQ(detail::roundedScore(0.12345), 0.123);
    EXPECT_DOUBLE_EQ(detail::roundedScore(0.0625), 0.063);
    EXPECT_DOUBLE_EQ(detail::roundedScore(-0.0625), -0.063);
    EXPECT_EQ(paywalledMagazineHosts().size(), 9);
}

} // namespace
} // namespace quillmar
