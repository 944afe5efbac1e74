/*
 * Drives the follow check with fake feeds and a fake saver against a library opened on a test
 * folder. A test sets what a source answers, records a follow with a chosen age, runs a sweep, and
 * reads the outcome from the saver's requests, the follow's stored state and the lines logged
 * under "follows". The clock moves only when a test advances it, so sweeping the same follow again
 * in one test takes a forced check. Two tests call the choosing rules in detail directly, without
 * a sweep.
 */
#include "follows/follow.h"
#include "follows/following.h"
#include "follows/state/follows.h"
#include "follows/tests/support/follow_fakes.h"
#include "platform/address.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/testing/ci.h"
#include "store/tests/support/library_fixtures.h"

#include <QCoroTask>
#include <QTest>

#include <gtest/gtest.h>

namespace quillmar {
namespace {

using testing::FakeFeeds;
using testing::FakeSaver;
using testing::feedItem;

const QUrl kSite(QStringLiteral("https://blog.example/"));
const QDateTime kCheckNow(QDate(2025, 5, 3), QTime(12, 0), Qt::UTC);

// Turns items into the same address keys that `seen` holds, in the same order, so that a list of
// items can be compared with a stored state.
QStringList keysOf(const QList<FeedItem>& items)
{
    QStringList keys;
    for (const FeedItem& item : items)
        keys << articleURLKey(item.url);
    return keys;
}

// The members are built before SetUp runs, so the fake clock and the captured log are in place
// when the library opens. The clock is never passed to a check: the code under test finds it by
// itself.
class FollowCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        library = folder.open();
        // The saver only borrows the library. It needs the pointer before the first sweep, because
        // the tests look for the saved articles in this library.
        saver.library = library.get();
    }
    Follows& follows() { return library->follows(); }

    // A followed site, last checked `secondsAgo` before now.
    void follow(const QString& key, const QUrl& source, std::optional<qint64> secondsAgo = CheckIntervalSeconds,
                QStringList seen = {}, std::optional<QUrl> feed = {})
    {
        FollowState state;
        state.source = source;
        state.seen = std::move(seen);
        state.feed = std::move(feed);
        // No age leaves `checked` unset, which is how a follow looks while its first read is still
        // running. A negative age puts the check in the future: -60 gives 12:01.
        if (secondsAgo)
            state.checked = kCheckNow.addSecs(-*secondsAgo);
        follows().setState(key, state);
        follows().save();
    }
    void check(bool force = false)
    {
        // Runs the sweep to its end, so a held feed would block here. Tests that hold a feed start
        // the sweep themselves instead.
        QCoro::waitFor(checkFollows(*library, force, saver.saver(), feeds.reads_()));
    }
    FollowState state(const QString& key) { return follows().states().value(key); }

    // Declared before the library so that it is destroyed after it: the library's folder outlives
    // the library.
    testing::LibraryFolder folder;
    std::unique_ptr<Library> library;
    FakeFeeds feeds;
    FakeSaver saver;
    FakeClock clock{kCheckNow};
    CapturedLog log;
};

// The interval's edge counts as due: 2999 s is too early, 3000 s is read. Force overrides the age
// but not a missing `checked`, since such a follow is still being set up by the call that added
// it.
TEST_F(FollowCheck, ASourceIsReadOnlyWhenDue)
{
    struct Case {
        const char* name;
        std::optional<qint64> secondsAgo;
        bool force;
        bool read;
    };
    const Case cases[] = {
        {"checked 2999 s ago", 2999, false, false},
        {"checked 3000 s ago", 3000, false, true},
        {"checked in the future", -60, false, false},
        {"forced", 10, true, true},
        {"being set up, even forced", std::nullopt, true, false},
    };
    for (const Case& c : cases) {
        // Each case starts with a key that is neither followed nor dropped, so the state left by
        // the case before cannot decide the result.
        follows().unfollowKey(QStringLiteral("blog"));
        follows().undrop(QStringLiteral("blog"));
        follow(QStringLiteral("blog"), kSite, c.secondsAgo);
        // The fake keeps its reads across the cases, so each case counts only what it added.
        const qsizetype before = feeds.reads().size();
        check(c.force);
        EXPECT_EQ(feeds.reads().size() - before, c.read ? 1 : 0) << c.name;
    }
}

TEST_F(FollowCheck, SavesTheFiveNewestNewItemsOldestFirstAndLogsEachStep)
{
    // 12 items, 5 of them seen already: 7 new.
    QList<FeedItem> items;
    // Builds the list newest first: items[0] is n12 and items[11] is n1.
    for (int i = 12; i >= 1; --i)
        items << feedItem(QStringLiteral("n%1").arg(i), i);
    feeds.answer(kSite, items);
    // Seen are n12, n11, n10 from the front and n2, n1 from the back, which leaves n9 down to n3
    // as new.
    follow(QStringLiteral("blog"), kSite, CheckIntervalSeconds, keysOf(items.mid(0, 3) + items.mid(10)));
    log.clear();
    check();

    // The newest five of the seven are n9 to n5, and they are asked for from the oldest, n5 at
    // items[7], to the newest, n9 at items[3].
    EXPECT_EQ(saver.asked, (QList<QUrl>{items[7].url, items[6].url, items[5].url, items[4].url, items[3].url}));
    for (const Article& a : library->articles())
        EXPECT_EQ(a.via, QStringLiteral("follow"));
    const FollowState after = state(QStringLiteral("blog"));
    // The whole list becomes seen, including n4 and n3, which were new but over the limit. They
    // are therefore not picked up by a later sweep.
    EXPECT_EQ(after.seen, keysOf(items));
    EXPECT_EQ(after.checked, kCheckNow);
    EXPECT_FALSE(after.tries);
    EXPECT_FALSE(after.blocked);
    EXPECT_EQ(log.lines(QStringLiteral("follows")),
              (QStringList{"check force=0 states=1 sweeping=0", "looking at blog", "blog has 12 issues, 5 new"}));

    // The feed answers nothing: only `checked` moves.
    clock.advance(CheckIntervalSeconds * 1000);
    // A fake with no answer set acts as a source without a feed. `seen` has to survive that, or
    // all the old items would count as new once the feed is back.
    FakeFeeds silent;
    log.clear();
    QCoro::waitFor(checkFollows(*library, false, saver.saver(), silent.reads_()));
    EXPECT_EQ(log.lines(QStringLiteral("follows")).last(), QStringLiteral("no feed for blog"));
    EXPECT_EQ(state(QStringLiteral("blog")).checked, clock.now());
    EXPECT_EQ(state(QStringLiteral("blog")).seen, after.seen);
}

TEST_F(FollowCheck, ChoosingNewItems)
{
    const QUrl local(QStringLiteral("http://127.0.0.1:8080/"));
    const auto choose = [](const QList<FeedItem>& items, std::optional<int> limit, const QUrl& source = kSite,
                           const QSet<QString>& seen = {}, const QSet<QString>& dismissed = {},
                           const QSet<QString>& library = {}) {
        return keysOf(detail::chooseNewItems(items, seen, dismissed,
                                             [&](const QUrl& url) { return library.contains(articleURLKey(url)); },
                                             limit, {webOrigin(source)}));
    };
    const QList<FeedItem> seven = {feedItem("g", 7), feedItem("f", 6), feedItem("e", 5), feedItem("d", 4),
                                   feedItem("c", 3), feedItem("b", 2), feedItem("a", 1)};
    // The limit cuts a and b, the oldest, and the rest come out oldest first: c, d, e, f, g.
    EXPECT_EQ(choose(seven, 5), keysOf({seven[4], seven[3], seven[2], seven[1], seven[0]})) << "the newest five";
    EXPECT_EQ(choose(seven, std::nullopt).size(), 7) << "a whole section";
    const QList<FeedItem> undated = {feedItem("u1"), feedItem("d1", 1), feedItem("u2"), feedItem("d2", 2),
                                     feedItem("d3", 3), feedItem("d4", 4), feedItem("d5", 5)};
    // The five dated items fill the limit, so u1 and u2 are left out although they stand earlier
    // in the feed.
    EXPECT_EQ(choose(undated, 5), keysOf({undated[1], undated[3], undated[4], undated[5], undated[6]}))
        << "undated items fall outside the limit first";
    // g is seen, f dismissed and e saved. The four left are under the limit, so a to d are all
    // chosen.
    EXPECT_EQ(choose(seven, 5, kSite, {articleURLKey(seven[0].url)}, {articleURLKey(seven[1].url)},
                     {QStringLiteral("https://example.org/e")}),
              keysOf({seven[6], seven[5], seven[4], seven[3]}))
        << "seen, dismissed and already saved items are not new";
    EXPECT_EQ(choose({feedItem("x", 1)}, 5, kSite, {}, {}, {articleURLKey(QUrl("HTTPS://WWW.example.org/x/?a#b"))}),
              QStringList())
        << "another spelling of a saved address";

    FeedItem inside = feedItem("i", 2);
    inside.url = QUrl(QStringLiteral("http://192.168.1.1/admin"));
    FeedItem loopback = feedItem("l", 3);
    loopback.url = QUrl(QStringLiteral("http://localhost:631/"));
    EXPECT_EQ(choose({inside, loopback, feedItem("out", 1)}, 5), QStringList{"https://example.org/out"})
        << "a feed cannot steer the saver at this machine or its network";
    FeedItem own = feedItem("own", 4);
    own.url = QUrl(QStringLiteral("http://127.0.0.1:8080/2025/post"));
    // Living on this machine admits one origin, not the whole machine or network: the other two
    // items are still refused.
    EXPECT_EQ(choose({inside, loopback, own}, 5, local), QStringList{"http://127.0.0.1:8080/2025/post"})
        << "a source that lives there has its own host's items saved, no other host's";
    FeedItem otherPort = feedItem("p", 5);
    otherPort.url = QUrl(QStringLiteral("http://127.0.0.1:8081/secret.html"));
    FeedItem otherScheme = feedItem("s", 6);
    otherScheme.url = QUrl(QStringLiteral("https://127.0.0.1:8080/2025/post"));
    // An origin is scheme, host and port together. Port 8081 differs in one part and https in
    // another, so either is enough to refuse the item.
    EXPECT_EQ(choose({otherPort, otherScheme, own}, 5, local), QStringList{"http://127.0.0.1:8080/2025/post"})
        << "nor another port or scheme of its host";
}

TEST_F(FollowCheck, EachSaveMayReachOnlyItsOwnFollowsOriginsOnThisMachine)
{
    const QUrl home(QStringLiteral("http://127.0.0.1:28802/"));
    const QUrl homeFeed(QStringLiteral("http://127.0.0.1:28802/feed.xml"));
    FeedItem homePost = feedItem("home", 1);
    homePost.url = QUrl(QStringLiteral("http://127.0.0.1:28802/post"));
    FeedItem neighbour = feedItem("neighbour", 2);
    neighbour.url = QUrl(QStringLiteral("http://127.0.0.1:28803/secret.html"));
    // Listed by the public blog but placed on the origin of the other follow. It would get through
    // if the origins of all follows were pooled for the sweep.
    FeedItem steered = feedItem("steered", 3);
    steered.url = QUrl(QStringLiteral("http://127.0.0.1:28802/steered"));
    const FeedItem blogPost = feedItem("blog", 4);
    feeds.answer(homeFeed, {homePost, neighbour});
    feeds.answer(kSite, {steered, blogPost});
    // This follow has its feed address stored, so that address is what gets read, and the answer
    // above is set for it rather than for the site.
    follow(QStringLiteral("home"), home, CheckIntervalSeconds, {}, homeFeed);
    follow(QStringLiteral("blog"), kSite);
    check();

    // The public site's feed cannot steer the saver at the followed
    // site of this machine, nor the local one's at another port there.
    ASSERT_EQ(saver.asked, (QList<QUrl>{blogPost.url, homePost.url}));
    EXPECT_EQ(saver.admitted[0], QSet<QString>{QStringLiteral("https://blog.example:443")});
    EXPECT_EQ(saver.admitted[1], QSet<QString>{QStringLiteral("http://127.0.0.1:28802")});
}

TEST_F(FollowCheck, EveryCallWritesItsFirstLineEvenWhenNothingIsDue)
{
    check();
    EXPECT_EQ(log.lines(QStringLiteral("follows")), QStringList{"check force=0 states=0 sweeping=0"});
    // Ages of 10 s and 20 s are far below the interval, so both follows are counted in the line
    // but neither is read.
    follow(QStringLiteral("blog"), kSite, 10);
    follow(QStringLiteral("news"), QUrl(QStringLiteral("https://news.example/")), 20);
    log.clear();
    check();
    EXPECT_EQ(log.lines(QStringLiteral("follows")), QStringList{"check force=0 states=2 sweeping=0"});
    EXPECT_TRUE(feeds.reads().isEmpty());
}

TEST_F(FollowCheck, ATriggerWhileASweepRunsJoinsItWithoutALineOrAReadOfItsOwn)
{
    feeds.answer(kSite, {feedItem(QStringLiteral("a"), 1)});
    // Holding the feed keeps the first sweep suspended in its read, so the second trigger is sure
    // to arrive while it runs.
    feeds.hold(kSite);
    follow(QStringLiteral("blog"), kSite);
    startFollowCheck(*library, saver.saver(), feeds.reads_());
    ASSERT_TRUE(follows().sweeping());

    log.clear();
    startFollowCheck(*library, saver.saver(), feeds.reads_());
    EXPECT_TRUE(log.lines(QStringLiteral("follows")).isEmpty());
    feeds.release(kSite);
    // startFollowCheck hands back no task to wait for, so the event loop is run until the sweep
    // clears its flag.
    QTRY_VERIFY_WITH_TIMEOUT(!follows().sweeping(), testing::testDeadlineMs(10000));
    EXPECT_EQ(feeds.reads(), QList<QUrl>{kSite});
    EXPECT_EQ(saver.asked.size(), 1);
}

TEST_F(FollowCheck, AWholeSectionHasNoLimit)
{
    // Takes the first whole section that the paper list offers, so the test does not depend on
    // which paper has one.
    std::optional<QUrl> whole;
    for (const Paper& paper : allPapers())
        for (const PaperSection& section : paper.sections)
            if (section.whole && !whole)
                whole = section.feed;
    ASSERT_TRUE(whole);
    EXPECT_EQ(detail::newItemLimit(whole), std::nullopt);
    EXPECT_EQ(detail::newItemLimit(QUrl(QStringLiteral("https://paper.example/rss"))), NewItemLimit);
    EXPECT_EQ(detail::newItemLimit(std::nullopt), NewItemLimit);
}

TEST_F(FollowCheck, AFailingItemIsTriedThreeTimesThenSeen)
{
    const FeedItem bad = feedItem(QStringLiteral("bad"), 2);
    const FeedItem other = feedItem(QStringLiteral("other"), 1);
    feeds.answer(kSite, {bad, other});
    saver.failing.insert(bad.url);
    follow(QStringLiteral("blog"), kSite);

    const QString key = articleURLKey(bad.url);
    for (int sweep = 1; sweep <= 3; ++sweep) {
        // Forced, because the clock stands still and the follow would not be due again.
        check(true);
        const FollowState s = state(QStringLiteral("blog"));
        // The count equals the number of sweeps so far. On the third failure the key also enters
        // `seen`, which ends the retries, while the count and `blocked` stay.
        EXPECT_EQ(s.tries, (QHash<QString, int>{{key, sweep}})) << sweep;
        EXPECT_EQ(s.seen.contains(key), sweep == 3) << sweep;
        EXPECT_EQ(s.blocked, true) << sweep;
        // The Follows window's line: waiting while it is tried again, not
        // once it is given up, though its count stays while the feed lists it.
        const auto [line, waiting] = following::activity(s, library->articles(), Clock::now());
        EXPECT_EQ(waiting, sweep < 3) << sweep;
        EXPECT_EQ(line.contains(QStringLiteral("waiting to be fetched")), sweep < 3) << line.toStdString();
    }
    // One request for each sweep: a failure is not tried again within the same sweep.
    EXPECT_EQ(saver.asked.count(bad.url), 3);

    // Gone from the feed: its count goes, and with it `blocked`.
    feeds.answer(kSite, {other});
    check(true);
    EXPECT_FALSE(state(QStringLiteral("blog")).tries);
    EXPECT_FALSE(state(QStringLiteral("blog")).blocked);

    // Saved after one failure: the count goes at once.
    const FeedItem flaky = feedItem(QStringLiteral("flaky"), 3);
    feeds.answer(kSite, {flaky, other});
    saver.failing = {flaky.url};
    check(true);
    EXPECT_EQ(state(QStringLiteral("blog")).tries->value(articleURLKey(flaky.url)), 1);
    saver.failing.clear();
    check(true);
    // The optional itself is empty again; it does not keep an empty table.
    EXPECT_FALSE(state(QStringLiteral("blog")).tries);
    EXPECT_TRUE(library->articleForURL(flaky.url));
}

TEST_F(FollowCheck, SeenKeepsTheCurrentItemsThenTheNewestOlderKeys)
{
    QStringList old;
    for (int i = 0; i < 80; ++i)
        old << QStringLiteral("https://example.org/old%1").arg(i);
    QList<FeedItem> items;
    // Lists old0, old5 and so on up to old55: twelve items that are all among the 80 seen keys, so
    // nothing is new.
    for (int i = 0; i < 12; ++i)
        items << feedItem(QStringLiteral("old%1").arg(i * 5), 1);
    feeds.answer(kSite, items);
    follow(QStringLiteral("blog"), kSite, CheckIntervalSeconds, old);
    check();
    const QStringList seen = state(QStringLiteral("blog")).seen;
    ASSERT_EQ(seen.size(), 80);
    // The listed keys move to the front and are not stored twice: 12 current and 68 others make 80
    // again.
    EXPECT_EQ(seen.mid(0, 12), keysOf(items));
    QStringList rest;
    for (const QString& k : old)
        if (!keysOf(items).contains(k))
            rest << k;
    EXPECT_EQ(seen.mid(12), rest.mid(0, 68));
    EXPECT_TRUE(saver.asked.isEmpty());
}

TEST_F(FollowCheck, UnfollowedWhileItsFeedIsReadNothingIsSavedOrWritten)
{
    feeds.answer(kSite, {feedItem(QStringLiteral("a"), 1)});
    feeds.hold(kSite);
    follow(QStringLiteral("blog"), kSite);
    auto sweep = checkFollows(*library, false, saver.saver(), feeds.reads_());

    // A second call while the sweep runs says only that it was called.
    log.clear();
    // This returns although the feed is still held, which shows that the second call does not wait
    // for the running sweep.
    QCoro::waitFor(checkFollows(*library, true, saver.saver(), feeds.reads_()));
    EXPECT_EQ(log.lines(QStringLiteral("follows")), QStringList{"check force=1 states=1 sweeping=1"});

    // The unfollow has to come before the release: the sweep then resumes with items for a follow
    // that no longer exists, and must not write its state back.
    follows().unfollowSource(QStringLiteral("blog"));
    feeds.release(kSite);
    QCoro::waitFor(std::move(sweep));
    EXPECT_TRUE(saver.asked.isEmpty());
    EXPECT_FALSE(follows().isFollowing(QStringLiteral("blog")));
    EXPECT_FALSE(parseFollowsJSON(folder.bytes(QStringLiteral("follows.json")))->contains(QStringLiteral("blog")));
    EXPECT_FALSE(follows().sweeping());
}

} // namespace
} // namespace quillmar
