/*
 * Runs pickDailyReads and two of its scoring helpers against a made-up world, and checks which
 * links become picks, in what order and with what labels. A test puts articles with markdown links
 * into a DailyPickInput and fills a FakeWorld with feeds, pages and signed-in hosts. pick() then
 * turns that world into callbacks and waits for the coroutine. Page reads are logged in a list
 * that the FakeWorld shares with its callbacks, so a test can check afterwards what was read.
 * Dates are counted back from one fixed instant, which the fixture's clock also holds. The score
 * tests at the end call the helpers directly and need no world.
 */
#include "suggestions/daily_pick.h"

#include "platform/clock.h"
#include "suggestions/text_vectors.h"

#include <QTimeZone>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <cmath>

namespace quillmar {
namespace {

// The instant from which ages in these tests are counted back. Moving it changes the ages of the
// dated addresses in the boundary test, because their year and month are written out as text.
const QDateTime now(QDate(2026, 12, 14), QTime(12, 0), Qt::UTC);

// Builds an article read three days before now. The excerpt is the same for all articles made
// here, so a test that needs neutral articles has to overwrite it. The host me.example.org matters
// too: it comes back in a pick's reason as "via me.example.org".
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
    // A host with no entry answers nullopt, which is a different answer from an entry with an
    // empty list.
    QHash<QString, QList<FeedItem>> feeds;        // by host
    QHash<QString, PageMetadata> pages;           // by address
    QStringList signedIn;                         // hosts
    // Held by shared pointer because world() is const and its callbacks keep their own copy of the
    // pointer. Their appends still land in the list the test looks at. Copies of a FakeWorld share
    // the list as well, and repeated picks add to it.
    std::shared_ptr<QStringList> asked = std::make_shared<QStringList>();

    DailyPickWorld world() const
    {
        DailyPickWorld w;
        // The callbacks get copies of the tables, so they don't depend on this FakeWorld staying
        // alive or unchanged. A change made to the fake afterwards shows up only in a world built
        // after it.
        const auto feedsCopy = feeds;
        const auto pagesCopy = pages;
        const auto askedList = asked;
        // The address is taken by value, so the coroutine holds its own copy for as long as it
        // runs.
        w.discover = [feedsCopy](QUrl url) -> QCoro::Task<std::optional<QList<FeedItem>>> {
            if (!feedsCopy.contains(url.host()))
                co_return std::nullopt;
            co_return feedsCopy.value(url.host());
        };
        w.readPage = [pagesCopy, askedList](QUrl url) -> QCoro::Task<std::optional<PageMetadata>> {
            // Logged before the lookup, so a read that fails counts too. The read limit test
            // depends on this, since none of its pages exist.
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

// Builds a new world for each call, so a test may change the fake between two picks. The temporary
// world lives until the end of the full expression, and so outlasts the wait for the coroutine.
DailyPickResult pick(const DailyPickInput& input, const FakeWorld& fake)
{
    return QCoro::waitFor(pickDailyReads(input, fake.world()));
}

// Leaves the published date unset. Tests that need an age set it on the result.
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

// Follows links and a feed through to a single pick. It checks the order of the sources, the limit
// of one pick per host, and that an old feed item is dropped before its page is read.
TEST_F(DailyPickTest, PicksFromLinksAndFeedsOnePerHost)
{
    // Both articles carry this body, so river.example.net is linked four times and
    // home.example.com twice. That is the order expected of the sources.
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
    // Differs from the fresh item only in address and date, 46 days back instead of 2. If its page
    // is not read, the date is the reason.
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
    // arg replaces both places marked %1, so link 3 points to h3.example.net. Twenty different
    // hosts keep the limit of one pick per host from cutting the list before the read limit does.
    for (int i = 0; i < 20; ++i)
        body += QStringLiteral("[link %1](https://h%1.example.net/a-story-about-rivers) ").arg(i);
    DailyPickInput input;
    input.articles = {readArticle(QStringLiteral("a1"), QStringLiteral("Harbour rivers"), body)};
    FakeWorld fake; // every read fails
    const DailyPickResult result = pick(input, fake);
    EXPECT_TRUE(result.picks.isEmpty());
    // Failed reads use up the allowance like any others: 20 candidates, 14 reads, no picks. The
    // count in the result has to agree with the fake's own log.
    EXPECT_EQ(result.reads, 14);
    EXPECT_EQ(fake.asked->size(), 14);
}

// Picks twice from the same articles, before and after signing in to the magazine. The mark has to
// depend on both the host and the sign-in: the other host is unmarked from the start, and the
// magazine loses its mark in the second round.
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
            // The page calls itself "Paper - Section", and a name with such a separator gives way
            // to the host.
            EXPECT_EQ(read.site, QStringLiteral("other.example.net"));
        }
    }
    // Takes effect because pick() asks the fake for a new world.
    fake.signedIn = {QStringLiteral("www.newyorker.com")};
    result = pick(input, fake);
    ASSERT_EQ(result.picks.size(), 2);
    for (const DailyRead& read : result.picks)
        EXPECT_FALSE(read.paywalled);
}

// Two links, one about rivers and one about mountains, each in an article of
// its own; the pages give both a title. Which one a pick of one takes says
// how the scoring weighs taste, praise and what was turned down.
struct TwoTopics {
    static constexpr const char* rivers = "https://rivers.example.net/estuary-tides-notes";
    static constexpr const char* mountains = "https://peaks.example.org/glacier-valley-notes";

    DailyPickInput input(bool read) const
    {
        DailyPickInput in;
        // Titles that lean to neither topic.
        Article a = readArticle(QStringLiteral("a1"), QStringLiteral("Weekly notebook pages"),
                                QStringLiteral("[estuary tides](%1) rivers tides harbours estuaries boats").arg(rivers));
        Article b = readArticle(QStringLiteral("a2"), QStringLiteral("Weekly notebook pages"),
                                QStringLiteral("[glacier valleys](%1) mountains glaciers valleys summits snow").arg(mountains));
        // Titles and excerpts are now equal in both articles, so the bodies alone tell the two
        // topics apart.
        a.excerpt = b.excerpt = QStringLiteral("collected weekly notebook pages");
        // Without a read date the articles still supply the links, and the praise a case adds has
        // to decide the winner.
        if (!read)
            a.readAt = b.readAt = std::nullopt;
        in.articles = {a, b};
        in.count = 1;
        return in;
    }
    FakeWorld world() const
    {
        FakeWorld fake;
        fake.pages.insert(QString::fromLatin1(rivers), page(QStringLiteral("Notes on estuaries and tides")));
        fake.pages.insert(QString::fromLatin1(mountains), page(QStringLiteral("Notes on glaciers and valleys")));
        return fake;
    }
};

// Gives the address of a lone pick, or a text such as "0 picks". A failed comparison then shows
// what came back, and an empty result is not dereferenced.
QString onlyPick(const DailyPickResult& result)
{
    return result.picks.size() == 1 ? result.picks.front().url.toString() : QStringLiteral("%1 picks").arg(result.picks.size());
}

TEST_F(DailyPickTest, TheCandidateNearestTheTasteWinsAndWhatWasTurnedDownLoses)
{
    const TwoTopics topics;
    const QString rivers = QString::fromLatin1(TwoTopics::rivers);
    const QString mountains = QString::fromLatin1(TwoTopics::mountains);
    const QString riverText = QStringLiteral("Estuaries. rivers tides harbours estuaries boats");
    const QString mountainText = QStringLiteral("Glaciers. mountains glaciers valleys summits snow");
    // The cases come in mirrored pairs: praise of rivers against praise of mountains, rivers
    // turned down against mountains turned down. A winner chosen by its place in the list would
    // fail one case of a pair.
    const struct {
        const char* name;
        bool read;
        QStringList declined;
        QStringList praised;
        QString wins;
    } cases[] = {
        {"praise of rivers", false, {}, {riverText}, rivers},
        {"praise of mountains", false, {}, {mountainText}, mountains},
        {"rivers read and praised, mountains turned down", true, {mountainText}, {riverText}, rivers},
        {"rivers turned down, both read", true, {riverText}, {}, mountains},
        {"mountains turned down, both read", true, {mountainText}, {}, rivers},
    };
    for (const auto& c : cases) {
        DailyPickInput input = topics.input(c.read);
        input.declined = c.declined;
        input.praised = c.praised;
        EXPECT_EQ(onlyPick(pick(input, topics.world())), c.wins) << c.name;
    }
    // Scores are kept, best first, and a turned-down match costs the pick
    // half its likeness.
    DailyPickInput both = topics.input(false);
    both.praised = {riverText};
    // Room for both links, so their scores can be compared. With a count of one the loser would
    // not be in the result.
    both.count = 2;
    const DailyPickResult scored = pick(both, topics.world());
    ASSERT_EQ(scored.picks.size(), 2);
    EXPECT_EQ(scored.picks[0].url.toString(), rivers);
    EXPECT_GT(scored.picks[0].score, scored.picks[1].score);
    // The same text is now praised and turned down at once, so any drop in the rivers score comes
    // from the refusal alone.
    both.declined = {riverText};
    const DailyPickResult penalised = pick(both, topics.world());
    ASSERT_EQ(penalised.picks.size(), 2);
    // Looks the pick up by address, not by position, because the lower score may have changed the
    // order.
    for (const DailyRead& read : penalised.picks) {
        if (read.url.toString() == rivers) {
            EXPECT_LT(read.score, scored.picks[0].score);
        }
    }
}

// One link, one page: what each rule of the walk makes of it.
TEST_F(DailyPickTest, EachTestOfThePickAtItsBoundary)
{
    const QString link = QStringLiteral("https://one.example.net/a-story-about-rivers");
    // Picks from one article with one link. The page is stored under the very address that is
    // linked, and passing nullopt would make the read fail.
    const auto pickOf = [&](const QString& address, std::optional<PageMetadata> shown) {
        DailyPickInput input;
        input.articles = {readArticle(QStringLiteral("a1"), QStringLiteral("Harbour rivers"),
                                      QStringLiteral("[rivers](%1) harbours estuaries").arg(address))};
        FakeWorld fake;
        if (shown)
            fake.pages.insert(address, *shown);
        return pick(input, fake);
    };
    // Counts in seconds so that a case can sit exactly on the limit: 120 days of 86,400 seconds
    // are 10,368,000, still accepted, and one second more is refused.
    const auto dated = [](const QString& title, qint64 secondsAgo) {
        PageMetadata p = page(title);
        p.published = now.addSecs(-secondsAgo);
        return p;
    };
    // Limits are tested from both sides. The ages of the dated addresses count from the 28th of
    // the month they name: 28 August to 14 December is 3 + 30 + 31 + 30 + 14 = 108 days, within
    // 120, and 28 July is 31 days further back, at 139.
    const struct {
        const char* name;
        QString address;
        PageMetadata page;
        bool picked;
    } cases[] = {
        {"a title of 9 characters", link, page(QStringLiteral("Nine char")), true},
        {"a title of 8 characters", link, page(QStringLiteral("Eight ch")), false},
        {"published 120 days ago", link, dated(QStringLiteral("An old story"), 10'368'000), true},
        {"published a second before", link, dated(QStringLiteral("An old story"), 10'368'001), false},
        {"a title that is the site's name", link, page(QStringLiteral("River Weekly"), QStringLiteral("river weekly")),
         false},
        {"a title that is the host's first label", link, page(QStringLiteral("ONE")), false},
        {"an address dated 108 days back", QStringLiteral("https://one.example.net/2026/08/a-story-about-rivers"),
         page(QStringLiteral("A dated story")), true},
        {"an address dated 139 days back", QStringLiteral("https://one.example.net/2026/07/a-story-about-rivers"),
         page(QStringLiteral("A dated story")), false},
        {"a press room", link, page(QStringLiteral("Rivers of the world"), QStringLiteral("Acme Newsroom")), false},
    };
    for (const auto& c : cases) {
        const DailyPickResult result = pickOf(c.address, c.page);
        EXPECT_EQ(result.picks.size(), c.picked ? 1 : 0) << c.name;
    }

    // The site shown: the page's own name up to 40 characters, else the host.
    const struct {
        QString site;
        QString shown;
    } sites[] = {
        {QString(40, u's'), QString(40, u's')},
        {QString(41, u's'), QStringLiteral("one.example.net")},
        {QStringLiteral("Paper - Section"), QStringLiteral("one.example.net")},
        {QStringLiteral("Paper | Section"), QStringLiteral("one.example.net")},
        {QString(), QStringLiteral("one.example.net")},
    };
    for (const auto& s : sites) {
        const DailyPickResult result = pickOf(link, page(QStringLiteral("A story about rivers"), s.site));
        ASSERT_EQ(result.picks.size(), 1) << s.site.toStdString();
        EXPECT_EQ(result.picks.front().site, s.shown) << s.site.toStdString();
    }

    // A description that repeats the title is no summary.
    const DailyPickResult repeated = pickOf(
        link, page(QStringLiteral("A story about rivers and tides"), {}, QStringLiteral("A STORY ABOUT RIVERS AND the rest")));
    ASSERT_EQ(repeated.picks.size(), 1);
    EXPECT_TRUE(repeated.picks.front().summary.isEmpty());
    const DailyPickResult described =
        pickOf(link, page(QStringLiteral("A story about rivers and tides"), {}, QStringLiteral("How rivers meet the sea.")));
    ASSERT_EQ(described.picks.size(), 1);
    EXPECT_EQ(described.picks.front().summary, QStringLiteral("How rivers meet the sea."));
    // The reason names the host of the article that held the link, not the host of the page
    // picked.
    EXPECT_EQ(described.picks.front().why, QStringLiteral("via me.example.org"));
}

// Two picks never say the same thing, and one site gives one pick; sources
// are the twelve hosts linked most.
TEST_F(DailyPickTest, OnePickPerHostNoTwinsAndTwelveSources)
{
    DailyPickInput input;
    // The same words around two links of different hosts: twins.
    input.articles = {
        readArticle(QStringLiteral("a1"), QStringLiteral("Harbour rivers"),
                    QStringLiteral("[rivers](https://twin-a.example.net/a-story-about-rivers) harbours estuaries")),
        readArticle(QStringLiteral("a2"), QStringLiteral("Harbour rivers"),
                    QStringLiteral("[rivers](https://twin-b.example.net/a-story-about-rivers) harbours estuaries"))};
    FakeWorld fake;
    fake.pages.insert(QStringLiteral("https://twin-a.example.net/a-story-about-rivers"), page(QStringLiteral("A story about rivers")));
    fake.pages.insert(QStringLiteral("https://twin-b.example.net/a-story-about-rivers"), page(QStringLiteral("A story about rivers")));
    // The two hosts differ, so the limit of one pick per host would let both through. The single
    // pick comes from the likeness rule.
    EXPECT_EQ(pick(input, fake).picks.size(), 1);

    // Thirteen hosts linked twice, one of them three times: twelve sources,
    // the most linked first.
    QString body;
    for (int i = 0; i < 13; ++i) {
        // Host h7 gets three links and the others two, 27 in all. The first arg fills both %1
        // places with n and the second fills the host, so links to one host have different
        // addresses, such as story-number-0 and story-number-1.
        for (int n = 0; n < (i == 7 ? 3 : 2); ++n)
            body += QStringLiteral("[story %1](https://h%2.example.net/story-number-%1-on-rivers) ").arg(n).arg(i);
    }
    DailyPickInput many;
    many.articles = {readArticle(QStringLiteral("a1"), QStringLiteral("Harbour rivers"), body)};
    // Asks for no picks at all. The sources still have to be filled in, so they don't depend on
    // the picking.
    many.count = 0;
    const DailyPickResult sources = pick(many, FakeWorld());
    ASSERT_EQ(sources.sources.size(), 12);
    EXPECT_EQ(sources.sources.front(), QStringLiteral("h7.example.net"));
    EXPECT_TRUE(sources.picks.isEmpty());
}

TEST(DailyPickScoreTest, ACandidateIsTooCloseToAPickOnlyAboveFortyFivePercent)
{
    // A candidate at a known angle from each pick: its cosine similarity.
    const auto at = [](double cosine) { return TextVector{cosine, std::sqrt(1 - cosine * cosine), 0}; };
    const TextVector pick{1, 0, 0};
    const TextVector aside{0, 0, 1};
    const struct {
        double cosine;
        bool tooClose;
    } cases[] = {{0.449, false}, {0.451, true}, {0.0, false}, {1.0, true}, {-0.9, false}};
    for (const auto& c : cases) {
        // The close pick stands second in the list, so a check that stopped after the first pick
        // would fail here.
        EXPECT_EQ(detail::tooCloseToPicked(at(c.cosine), {aside, pick}), c.tooClose) << c.cosine;
        EXPECT_EQ(detail::tooCloseToPicked(at(c.cosine), {aside}), false) << c.cosine;
    }
    EXPECT_FALSE(detail::tooCloseToPicked(at(0.9), {}));
}

TEST(DailyPickScoreTest, ScoresRoundHalfAwayFromZero)
{
    EXPECT_DOUBLE_EQ(detail::roundedScore(0.12345), 0.123);
    // 0.0625 is exact in binary, so scaling by 1000 gives a true tie at 62.5. Rounding half to
    // even would give 0.062 instead.
    EXPECT_DOUBLE_EQ(detail::roundedScore(0.0625), 0.063);
    // The negative tie tells rounding away from zero from rounding up, which would give -0.062.
    EXPECT_DOUBLE_EQ(detail::roundedScore(-0.0625), -0.063);
    EXPECT_EQ(paywalledMagazineHosts().size(), 9);
}

} // namespace
} // namespace quillmar
