/*
 * Covers adding, finding and removing follows, for whole sites and for single sections of a paper.
 * A follow enters the table at once without a check time; when its feed has been read, the listed
 * items become its seen keys and the table is written to follows.json, or, if no feed is found,
 * the entry is taken out again. Holding a fake feed lets a test look at the state between these
 * two steps. Keys are names in lower case, so letter case does not matter when a follow is looked
 * up. The last test goes through a local HTTP server instead of the fakes.
 */
#include "follows/follow.h"
#include "follows/state/follows.h"
#include "follows/tests/support/follow_fakes.h"
#include "platform/clock.h"
#include "platform/testing/local_http_server.h"
#include "store/tests/support/library_fixtures.h"

#include <QCoroTask>

#include <gtest/gtest.h>

namespace quillmar {
namespace {

using testing::FakeFeeds;
using testing::feedItem;

const QUrl kFollowedSite(QStringLiteral("https://aeon.example/essays/one"));
const QUrl kLeadersFeed(QStringLiteral("https://paper.example/leaders.xml"));

class Following : public ::testing::Test {
protected:
    void SetUp() override { library = folder.open(); }
    Follows& follows() { return library->follows(); }
    // Reads the file back rather than asking the library, so it shows what was really written.
    // Bytes that do not parse as a follow table count as not having the key.
    bool fileHas(const QString& key) const
    {
        const auto table = parseFollowsJSON(folder.bytes(QStringLiteral("follows.json")));
        return table && table->contains(key);
    }

    testing::LibraryFolder folder;
    std::unique_ptr<Library> library;
    FakeFeeds feeds;
    FakeClock clock{QDateTime(QDate(2025, 5, 3), QTime(12, 0), Qt::UTC)};
};

TEST_F(Following, ASiteIsRecordedAtOnceAndPrimedWithWhatItsFeedLists)
{
    feeds.answer(kFollowedSite, {feedItem(QStringLiteral("b"), 5), feedItem(QStringLiteral("A/?utm=1"), 4)});
    // Without the hold the read could finish before the state in between is looked at.
    feeds.hold(kFollowedSite);
    auto task = followSource(follows(), QStringLiteral("Aeon Essays"), kFollowedSite, feeds.reads_());

    // Shown while its feed is read, not yet written.
    ASSERT_TRUE(follows().isFollowing(QStringLiteral("aeon essays")));
    // value() gives a default state for a missing key, so this line means something only after the
    // assertion that the site is followed.
    EXPECT_FALSE(follows().states().value("aeon essays").checked);
    EXPECT_FALSE(folder.has(QStringLiteral("follows.json")));

    feeds.release(kFollowedSite);
    EXPECT_TRUE(QCoro::waitFor(std::move(task)));
    const FollowState state = follows().states().value("aeon essays");
    EXPECT_EQ(state.source, kFollowedSite);
    EXPECT_EQ(state.seen, (QStringList{"https://example.org/b", "https://example.org/a"}));
    EXPECT_EQ(state.checked, clock.now());
    EXPECT_EQ(state.name, QStringLiteral("Aeon Essays"));
    // A site keeps no feed address here, unlike a section, whose feed is known from the start.
    EXPECT_FALSE(state.feed);
    EXPECT_TRUE(fileHas(QStringLiteral("aeon essays")));
    EXPECT_EQ(feeds.reads(), QList<QUrl>{kFollowedSite});

    // Already followed: true at once, nothing read.
    EXPECT_TRUE(QCoro::waitFor(followSource(follows(), QStringLiteral("AEON ESSAYS"), kFollowedSite, feeds.reads_())));
    EXPECT_EQ(feeds.reads().size(), 1);
}

TEST_F(Following, AFollowWithoutAFeedLeavesNothing)
{
    // No answer is set for either address, so both reads find no feed. The entry added at the
    // start has to be removed and nothing may reach the file.
    const FollowTable before = follows().states();
    EXPECT_FALSE(QCoro::waitFor(followSource(follows(), QStringLiteral("Nothing"), kFollowedSite, feeds.reads_())));
    EXPECT_EQ(follows().states(), before);
    EXPECT_FALSE(folder.has(QStringLiteral("follows.json")));

    PaperSection section{QStringLiteral("Leaders"), QStringLiteral("leaders"), kLeadersFeed};
    EXPECT_FALSE(QCoro::waitFor(followSection(follows(), QStringLiteral("The Paper"), section, feeds.reads_())));
    EXPECT_TRUE(follows().states().isEmpty());
}

TEST_F(Following, UnfollowingDuringTheWaitRecordsNothing)
{
    feeds.answer(kFollowedSite, {feedItem(QStringLiteral("a"), 1)});
    feeds.hold(kFollowedSite);
    auto task = followSource(follows(), QStringLiteral("Aeon"), kFollowedSite, feeds.reads_());
    // Unfollowed while the read is held. The task still ends with true, but it must not bring the
    // entry back, and the key stays in `dropped`.
    follows().unfollowSource(QStringLiteral("Aeon"));
    feeds.release(kFollowedSite);
    EXPECT_TRUE(QCoro::waitFor(std::move(task)));
    EXPECT_FALSE(follows().isFollowing(QStringLiteral("Aeon")));
    EXPECT_TRUE(follows().dropped().contains(QStringLiteral("aeon")));
    EXPECT_FALSE(fileHas(QStringLiteral("aeon")));

    // Following again takes the key out of `dropped`.
    EXPECT_TRUE(QCoro::waitFor(followSource(follows(), QStringLiteral("Aeon"), kFollowedSite, feeds.reads_())));
    EXPECT_FALSE(follows().dropped().contains(QStringLiteral("aeon")));
    EXPECT_TRUE(fileHas(QStringLiteral("aeon")));
}

TEST_F(Following, SectionsAreFollowedByKeyOrByFeed)
{
    const PaperSection leaders{QStringLiteral("Leaders"), QStringLiteral("leaders"), kLeadersFeed};
    feeds.answer(kLeadersFeed, {feedItem(QStringLiteral("l1"), 1)});
    EXPECT_TRUE(QCoro::waitFor(followSection(follows(), QStringLiteral("The Economist"), leaders, feeds.reads_())));
    // A section's key joins the publication and the section with U+203A, all in lower case, while
    // `name` keeps the letters as given.
    const FollowState state = follows().states().value(QStringLiteral("the economist \u203A leaders"));
    EXPECT_EQ(state.feed, kLeadersFeed);
    EXPECT_EQ(state.source, kLeadersFeed);
    EXPECT_EQ(state.name, QStringLiteral("The Economist \u203A Leaders"));
    EXPECT_TRUE(state.checked);

    struct Case {
        const char* name;
        QString publication;
        PaperSection section;
        bool followed;
    };
    // Either match is enough. The first case has the right key but another feed, the second
    // another key but the right feed, and the third shares only the publication.
    const Case cases[] = {
        {"its own key, any letter case", QStringLiteral("THE ECONOMIST"),
         {QStringLiteral("leaders"), {}, QUrl(QStringLiteral("https://other.example/feed"))}, true},
        {"another key reading the same feed", QStringLiteral("Another Name"),
         {QStringLiteral("Opinion"), {}, kLeadersFeed}, true},
        {"neither", QStringLiteral("The Economist"),
         {QStringLiteral("Briefing"), {}, QUrl(QStringLiteral("https://paper.example/briefing.xml"))}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isSectionFollowed(c.publication, c.section, follows()), c.followed) << c.name;

    // Followed under another key: true, nothing added, nothing read.
    const qsizetype reads = feeds.reads().size();
    EXPECT_TRUE(QCoro::waitFor(
        followSection(follows(), QStringLiteral("Other"), {QStringLiteral("Same"), {}, kLeadersFeed}, feeds.reads_())));
    EXPECT_EQ(follows().states().size(), 1);
    EXPECT_EQ(feeds.reads().size(), reads);

    // The names differ from those it was followed under, so the entry is found by its feed, and it
    // is the entry's own key that goes from the table and the file.
    unfollowSection(follows(), QStringLiteral("Other"), {QStringLiteral("Same"), {}, kLeadersFeed});
    EXPECT_TRUE(follows().states().isEmpty());
    EXPECT_FALSE(fileHas(QStringLiteral("the economist \u203A leaders")));
}

TEST_F(Following, FollowsASiteOverTheNetwork)
{
    quillmar::testing::LocalHttpServer server;
    server.route(QStringLiteral("/"), quillmar::testing::LocalHttpServer::Response::html(
                                          "<link rel=alternate type=\"application/rss+xml\" href=\"/feed.xml\">"));
    server.route(QStringLiteral("/feed.xml"),
                 quillmar::testing::LocalHttpServer::Response::text(
                     "<rss version=\"2.0\"><channel><title>S</title><item><title>One</title><link>"
                         + server.url(QStringLiteral("/one")).toEncoded() + "</link></item></channel></rss>",
                     "application/rss+xml"));
    // No reader is passed, so the default one goes to the server. The address followed, /post, has
    // no route, and only the root page links the feed, so the feed has to be found through the
    // root.
    EXPECT_TRUE(QCoro::waitFor(followSource(follows(), QStringLiteral("Local"), server.url(QStringLiteral("/post")))));
    EXPECT_EQ(follows().states().value(QStringLiteral("local")).seen,
              QStringList{articleURLKey(server.url(QStringLiteral("/one")))});
}

} // namespace
} // namespace quillmar
