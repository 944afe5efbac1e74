/*
 * Checks following whole sites, following sections of large papers, and the popup listing a
 * publication's latest items, against a library in a test folder and scripted feeds. A test first
 * gives the fake feeds their answers or writes follow states, then drives a view or a free
 * function and checks the notes, rows and recorded states that result. Coroutines are run to the
 * end with QCoro::waitFor; where the state in between matters, a feed is held, the task started,
 * and the feed released after the checks. An address with no scripted answer plays the site whose
 * feed can't be found.
 */
#include "follows/following.h"
#include "follows/latest.h"
#include "follows/section_controls.h"
#include "follows/state/follows.h"
#include "follows/tests/support/follow_fakes.h"
#include "platform/clock.h"
#include "platform/notification_center.h"
#include "store/tests/support/library_fixtures.h"

#include <QCoroTask>

#include <gtest/gtest.h>

namespace quillmar {
namespace {

using testing::FakeFeeds;
using testing::feedItem;

// The one instant that article ages and check times count back from, so expected texts such as "2
// this week" don't depend on the day the tests run.
const QDateTime kNow(QDate(2025, 5, 10), QTime(12, 0), Qt::UTC);

// Leaving out the site clears article.site, whatever plainArticle put there; the button test uses
// an article like that to get a title made from the host.
Article articleAt(const QString& id, const QString& url, const QDateTime& savedAt, std::optional<QString> site = {})
{
    Article article = testing::plainArticle(id, savedAt);
    article.url = QUrl(url);
    article.site = std::move(site);
    return article;
}

// Finds a catalogue paper by its exact name.
Paper paperNamed(const QString& name)
{
    for (const Paper& paper : allPapers()) {
        if (paper.name == name)
            return paper;
    }
    // A miss gives a blank Paper with no name, so check the name before indexing its sections.
    return {};
}

// Members are destroyed in reverse order, so the library goes before the folder it was opened in.
// Views are locals of each test and hold references into the library, so they go earlier still.
class FollowingTest : public ::testing::Test {
protected:
    void SetUp() override { library = folder.open(); }
    Follows& follows() { return library->follows(); }
    // The lambdas make names and sign-in predictable: aeon.co is called "Name of aeon.co", which
    // is how the tests can spell out whole notes.
    FollowingServices services()
    {
        FollowingServices out;
        out.reads = feeds.reads_();
        // The URL is taken by value because a coroutine copies its parameters into its own frame;
        // a reference could dangle once the caller has moved on.
        out.siteName = [](QUrl url) -> QCoro::Task<QString> { co_return QStringLiteral("Name of ") + url.host(); };
        // Looks in the set at the time of the call, by exact URL, so a test must insert the same
        // URL the view will ask about.
        out.isSignedIn = [this](const QUrl& url) { return signedIn.contains(url); };
        return out;
    }
    // Writes a state straight into the follows, with no feed read and no choice of name, so a test
    // can set up check times and tries that a fresh follow wouldn't have.
    void followed(const QString& key, FollowState state) { follows().setState(key, std::move(state)); }

    testing::LibraryFolder folder;
    std::unique_ptr<Library> library;
    FakeFeeds feeds;
    // No test names this member, yet the views are given no time of their own while the expected
    // row texts count from kNow. Don't drop it as unused.
    FakeClock clock{kNow};
    QSet<QUrl> signedIn;
};

TEST(FollowingRules, TypedAddressesBecomeURLsOnlyWhenTheyNameAHost)
{
    // Outer spaces, tabs and no-break spaces are trimmed, and a missing scheme becomes https while
    // a typed http stays. A space left inside the address refuses it, as does a scheme with no
    // host after it.
    const struct {
        QString typed;
        QString url; // empty: refused
    } cases[] = {
        {"aeon.co", "https://aeon.co"},
        {" \taeon.co/essays \u00A0", "https://aeon.co/essays"},
        {"http://aeon.co", "http://aeon.co"},
        {"aeon.co/an essay", ""},
        {"https://", ""},
        {"https:// aeon.co", ""},
    };
    for (const auto& c : cases) {
        const auto url = following::typedAddress(c.typed);
        // A refused address gives a null QString, which Qt compares equal to the empty text in the
        // table.
        EXPECT_EQ(url ? url->toString() : QString(), c.url) << c.typed.toStdString();
    }
    // Line breaks are not trimmed, so they are refused with the rest.
    EXPECT_FALSE(following::typedAddress(QStringLiteral("aeon.co\n")));
    EXPECT_TRUE(following::trimmedAddress(QStringLiteral(" \t ")).isEmpty());
}

TEST(FollowingRules, AFastAddressBelongsToAPaperOnlyWithinItsHost)
{
    // The match has to fall on a dot: cooking.nytimes.com ends in ".nytimes.com" and belongs to
    // the paper, xnytimes.com only ends in the same letters, and a host that merely begins with
    // nytimes.com is another site.
    const struct {
        QString url;
        QString paper; // empty: none
    } cases[] = {
        {"https://www.nytimes.com/2025/world/x.html", "The New York Times"},
        {"https://cooking.nytimes.com/", "The New York Times"},
        {"https://NYTIMES.com/", "The New York Times"},
        {"https://xnytimes.com/", ""},
        {"https://nytimes.com.evil.example/", ""},
        {"https://www.theguardian.com/world", "The Guardian"},
    };
    for (const auto& c : cases) {
        const auto paper = following::paperOfHost(QUrl(c.url));
        EXPECT_EQ(paper ? paper->name : QString(), c.paper) << c.url.toStdString();
    }
}

// One view goes through every outcome in turn, so each step also shows that the address and note
// left by the step before are replaced.
TEST_F(FollowingTest, FollowingByAddress)
{
    FollowingView view(*library, services());
    const QUrl aeon(QStringLiteral("https://aeon.co"));
    feeds.answer(aeon, {feedItem(QStringLiteral("a"), 3)});

    // Nothing typed: no follow, no note.
    view.setAddress(QStringLiteral("   "));
    EXPECT_FALSE(view.canFollow());
    QCoro::waitFor(view.followSite());
    EXPECT_FALSE(view.note());
    EXPECT_TRUE(feeds.reads().isEmpty());

    view.setAddress(QStringLiteral("aeon.co/an essay"));
    QCoro::waitFor(view.followSite());
    EXPECT_EQ(view.note(), QStringLiteral("That doesn’t look like a web address."));
    // Refused text stays in the field so that it can be corrected; only a follow that goes
    // through, or a site already followed, empties it.
    EXPECT_EQ(view.address(), QStringLiteral("aeon.co/an essay"));

    // A fast paper: its sections are offered instead.
    view.setAddress(QStringLiteral("cooking.nytimes.com"));
    QCoro::waitFor(view.followSite());
    EXPECT_TRUE(view.open().contains(QStringLiteral("The New York Times")));
    EXPECT_EQ(view.note(),
              QStringLiteral("The New York Times publishes too much to follow whole: choose its sections below."));
    // Offering the sections records nothing; a follow is made only when one of them is chosen.
    EXPECT_TRUE(follows().states().isEmpty());

    // No feed: the address stays to be corrected.
    view.setAddress(QStringLiteral("https://nofeed.example"));
    QCoro::waitFor(view.followSite());
    EXPECT_EQ(view.note(), QStringLiteral("Name of nofeed.example doesn’t list its new articles anywhere Quillmar "
                                          "can find."));
    EXPECT_EQ(view.address(), QStringLiteral("https://nofeed.example"));
    EXPECT_FALSE(view.working());

    // Working while the feed is read; the row is there at once.
    feeds.hold(aeon);
    // The feed is held first, because an immediate answer could end the follow before the lines
    // below get to see it working.
    view.setAddress(QStringLiteral("aeon.co"));
    // A QCoro task starts running when it is called and returns at its first suspension, so the
    // view can be examined here before anything waits for the task.
    auto task = view.followSite();
    EXPECT_TRUE(view.working());
    EXPECT_FALSE(view.canFollow());
    // The note about nofeed.example is gone as soon as the new attempt is under way.
    EXPECT_FALSE(view.note());
    EXPECT_EQ(view.rows().size(), 1);
    feeds.release(aeon);
    QCoro::waitFor(std::move(task));
    EXPECT_FALSE(view.working());
    EXPECT_TRUE(view.address().isEmpty());
    EXPECT_EQ(view.note(), QStringLiteral("Following Name of aeon.co. Its next new article will arrive by itself."));
}

TEST_F(FollowingTest, ASecondSiteOfTheSameNameIsFollowedUnderItsOwnName)
{
    // Both sites of this machine are named by their host, which drops the port.
    FollowingServices same = services();
    same.siteName = [](QUrl url) -> QCoro::Task<QString> { co_return url.host(); };
    FollowingView view(*library, same);
    const QUrl first(QStringLiteral("http://127.0.0.1:8080/"));
    const QUrl second(QStringLiteral("http://127.0.0.1:8081/"));
    feeds.answer(first, {feedItem(QStringLiteral("a"), 3)});
    feeds.answer(second, {feedItem(QStringLiteral("b"), 3)});

    view.setAddress(first.toString());
    QCoro::waitFor(view.followSite());
    EXPECT_EQ(view.note(), QStringLiteral("Following 127.0.0.1. Its next new article will arrive by itself."));

    view.setAddress(second.toString());
    QCoro::waitFor(view.followSite());
    EXPECT_EQ(view.note(),
              QStringLiteral("Following 127.0.0.1 (127.0.0.1:8081). Its next new article will arrive by itself."));
    EXPECT_EQ(follows().states().size(), 2);
    // States are keyed by the chosen name, so without the longer name the second follow would have
    // replaced the first one's source.
    EXPECT_EQ(follows().states().value(QStringLiteral("127.0.0.1 (127.0.0.1:8081)")).source, second);
    EXPECT_EQ(follows().states().value(QStringLiteral("127.0.0.1")).source, first);

    // The same site again, under either name: said, and nothing recorded.
    for (const QUrl& again : {first, second}) {
        view.setAddress(again.toString() + QStringLiteral("some/page"));
        QCoro::waitFor(view.followSite());
        // Only the start is compared, as the second site's name goes on with its port.
        EXPECT_TRUE(view.note()->startsWith(QStringLiteral("You already follow 127.0.0.1"))) << view.note()->toStdString();
        EXPECT_TRUE(view.address().isEmpty());
        EXPECT_EQ(follows().states().size(), 2);
    }

    // A www. spelling is the same site.
    EXPECT_TRUE(nameToFollow(QStringLiteral("Aeon"), QUrl(QStringLiteral("https://www.aeon.co/x")),
                             {{QStringLiteral("aeon"), FollowState{QUrl(QStringLiteral("https://aeon.co"))}}})
                    .already);
}

// A publisher that isn't in the paper catalogue has no sections to offer, so it takes the ordinary
// route: its feed is read and it is followed under the name the service gives.
TEST_F(FollowingTest, AFastPublisherOutsideThePapersIsFollowedWhole)
{
    FollowingView view(*library, services());
    const QUrl reuters(QStringLiteral("https://reuters.com"));
    feeds.answer(reuters, {feedItem(QStringLiteral("a"), 3)});
    view.setAddress(QStringLiteral("reuters.com"));
    QCoro::waitFor(view.followSite());
    EXPECT_TRUE(view.open().isEmpty());
    EXPECT_TRUE(follows().isFollowing(QStringLiteral("Name of reuters.com")));
}

TEST_F(FollowingTest, RowsAreNamedSortedAndTellTheirActivity)
{
    const QString leaders = QStringLiteral("https://www.economist.com/leaders/rss.xml");
    library->add(articleAt("a1", "https://aeon.co/1", kNow.addDays(-1), QStringLiteral("Aeon")));
    library->add(articleAt("a2", "https://aeon.co/2", kNow.addDays(-2), QStringLiteral("Aeon")));
    // Eight days old, so outside the week: Aeon has three seen articles but its row says "2 this
    // week".
    library->add(articleAt("a3", "https://aeon.co/3", kNow.addDays(-8), QStringLiteral("Aeon")));
    library->add(articleAt("b1", "https://bits.example/1", kNow.addDays(-3), QStringLiteral("bits weekly")));

    FollowState recent{QUrl("https://aeon.co")};
    recent.checked = kNow.addSecs(-3600);
    recent.seen = {articleURLKey(QUrl("https://aeon.co/1")), articleURLKey(QUrl("https://aeon.co/2")),
                   articleURLKey(QUrl("https://aeon.co/3"))};
    followed("aeon", recent); // named by its articles' site

    // Keeps the source and check time of the state above; only the seen articles differ, and the
    // one listed here gives the row both its name and its count.
    FollowState one = recent;
    one.seen = {articleURLKey(QUrl("https://bits.example/1"))};
    followed("bits weekly", one); // lower case, sorted among the capitals

    FollowState late{QUrl("https://late.example")};
    // 27 hours is past the limit of 26. The state also has an item waiting, which shows that being
    // late takes precedence over the waiting count.
    late.checked = kNow.addSecs(-27 * 3600);
    late.tries = QHash<QString, int>{{"k", 1}};
    late.name = QStringLiteral("Zed Late");
    followed("zed late", late);

    FollowState failing{QUrl("https://c.example")};
    failing.checked = kNow.addSecs(-3600);
    failing.tries = QHash<QString, int>{{"k", 1}};
    followed("carrot cake", failing); // each word capitalized

    FollowState two = failing;
    // The row counts entries, not attempts: two items tried once and twice give "2 waiting", not
    // 3.
    two.tries = QHash<QString, int>{{"k", 1}, {"j", 2}};
    // A feed belonging to a catalogue section names the row after paper and section, ahead of the
    // key "another key".
    two.feed = QUrl(leaders);
    followed("another key", two);

    FollowState quiet{QUrl("https://q.example")};
    quiet.checked = kNow;
    quiet.name = QStringLiteral("quiet");
    followed("quiet", quiet);

    FollowingView view(*library, services());
    // Rows are sorted by the name shown, ignoring case. Sorted by key, "another key" would come
    // second; as "The Economist › Leaders" it comes after "quiet".
    const QList<FollowingView::Row> expected = {
        {"aeon", "Aeon", "2 this week", false},
        {"bits weekly", "bits weekly", "1 this week", false},
        {"carrot cake", "Carrot Cake", "1 waiting to be fetched", true},
        {"quiet", "quiet", "nothing new this week", false},
        {"another key", "The Economist › Leaders", "2 waiting to be fetched", true},
        {"zed late", "Zed Late", "not reached since yesterday", true},
    };
    EXPECT_EQ(view.rows(), expected);
    EXPECT_EQ(FollowingView::followingHeader(0), QStringLiteral("Following"));
    EXPECT_EQ(FollowingView::followingHeader(1), QStringLiteral("Following · 1"));

    view.unfollow(QStringLiteral("quiet"));
    EXPECT_EQ(view.rows().size(), 5);
}

TEST_F(FollowingTest, ASourceIsLateOnlyPastTwentySixHours)
{
    // Each near miss beside its hit, a second apart.
    const struct {
        // The limit is 26 × 3600 = 93,600 seconds. Exactly that is still on time and one second
        // more is late. The value -60 puts the check a minute in the future, which counts as
        // recent.
        qint64 secondsAgo;
        const char* line;
        bool waiting;
    } cases[] = {
        {93'599, "nothing new this week", false},
        {93'600, "nothing new this week", false},
        {93'601, "not reached since yesterday", true},
        {-60, "nothing new this week", false},
    };
    for (const auto& c : cases) {
        FollowState state{QUrl("https://late.example")};
        state.checked = kNow.addSecs(-c.secondsAgo);
        // The state has nothing seen and nothing tried, so the check time alone decides the line.
        const auto [line, waiting] = following::activity(state, {}, kNow);
        EXPECT_EQ(line, QString::fromLatin1(c.line)) << c.secondsAgo;
        EXPECT_EQ(waiting, c.waiting) << c.secondsAgo;
    }
}

TEST_F(FollowingTest, PapersInUseComeFromArticlesAndFollowedSections)
{
    library->add(articleAt("g", "https://www.theguardian.com/world/x", kNow, QStringLiteral("The Guardian")));
    // Its host only ends in the same letters as nytimes.com, so it must not bring The New York
    // Times into use.
    library->add(articleAt("x", "https://xnytimes.com/world/x", kNow));
    FollowingView view(*library, services());
    const Paper economist = paperNamed(QStringLiteral("The Economist"));
    const Paper guardian = paperNamed(QStringLiteral("The Guardian"));
    // Stops the test here if the paper is gone from the catalogue, since the sections of a blank
    // Paper are indexed below.
    ASSERT_FALSE(economist.name.isEmpty());

    QStringList names;
    for (const Paper& paper : view.papersInUse())
        names << paper.name;
    EXPECT_EQ(names, QStringList{"The Guardian"});
    // The two lists split the catalogue between them, with no paper lost or listed twice.
    EXPECT_EQ(view.papersInUse().size() + view.morePapers().size(), allPapers().size());
    // With nothing followed the text is the plain total. The 14 is written out, so it has to
    // change when The Guardian's sections do.
    EXPECT_EQ(view.sectionCount(guardian), QStringLiteral("14 sections"));

    feeds.answer(economist.sections[1].feed, {feedItem(QStringLiteral("a"), 3)});
    feeds.answer(economist.sections[2].feed, {feedItem(QStringLiteral("b"), 3)});
    QCoro::waitFor(view.setSectionFollowed(economist, economist.sections[1], true));
    QCoro::waitFor(view.setSectionFollowed(economist, economist.sections[2], true));
    EXPECT_FALSE(view.note());
    EXPECT_EQ(view.papersInUse().first().name, QStringLiteral("The Economist")); // catalogue order
    EXPECT_EQ(view.sectionCount(economist),
              QStringLiteral("2 of ") + QString::number(economist.sections.size()) + QStringLiteral(" followed"));

    // Off at once; on, then off again with a note when the feed gives nothing.
    QCoro::waitFor(view.setSectionFollowed(economist, economist.sections[2], false));
    EXPECT_FALSE(view.isFollowed(economist, economist.sections[2]));
    // This feed is held but has no answer, so releasing it makes the read come back empty and the
    // follow that was shown at once is taken back.
    feeds.hold(economist.sections[3].feed);
    auto task = view.setSectionFollowed(economist, economist.sections[3], true);
    EXPECT_TRUE(view.isFollowed(economist, economist.sections[3]));
    feeds.release(economist.sections[3].feed);
    QCoro::waitFor(std::move(task));
    EXPECT_FALSE(view.isFollowed(economist, economist.sections[3]));
    EXPECT_EQ(view.note(), QStringLiteral("The Economist’s ") + economist.sections[3].name +
                               QStringLiteral(" couldn’t be reached just now. Try again later."));

    // Sign-in: paid and not signed in only.
    EXPECT_TRUE(view.offersSignIn(economist));
    EXPECT_FALSE(view.offersSignIn(guardian));
    signedIn.insert(paperHomeURL(economist));
    FollowingView signedView(*library, services());
    EXPECT_FALSE(signedView.offersSignIn(economist));

    // The observer writes into this local by reference, so it is declared before the receiver and
    // outlives it.
    QVariant posted;
    QObject receiver;
    NotificationCenter::shared().observe(QStringLiteral("quillmar.signInTo"), &receiver,
                                         [&](const QVariant& object, const QVariantMap&) { posted = object; });
    view.requestSignIn(economist);
    // Checked right after the request, so the notification has to reach its observers before
    // requestSignIn returns.
    EXPECT_EQ(posted.toUrl(), paperHomeURL(economist));
}

TEST_F(FollowingTest, AFailedSuggestionLeavesANote)
{
    FollowingView view(*library, services());
    // The note uses the suggestion's own name, "Nowhere", and not the "Name of …" that the service
    // would give.
    QCoro::waitFor(view.followSuggestion({QStringLiteral("Nowhere"), 4, QUrl("https://nowhere.example/a")}));
    EXPECT_EQ(view.note(), QStringLiteral("Nowhere doesn’t list its new articles anywhere Quillmar can find."));
    EXPECT_TRUE(follows().states().isEmpty());
}

// The popup of a publication's latest items.
class LatestTest : public FollowingTest {
protected:
    // The lambdas read the fixture's fields when they are called, so a test can change found or
    // fast between one view and the next without building the services differently.
    LatestServices latestServices()
    {
        LatestServices out;
        out.discover = [this](QUrl, std::chrono::milliseconds timeout,
                              std::function<bool()>) -> QCoro::Task<std::optional<QList<FeedItem>>> {
            waited = timeout;
            std::optional<QList<FeedItem>> copy = found;
            co_return copy;
        };
        // Only notes the URL. No article reaches the library, so a clicked row stays asked instead
        // of becoming saved.
        out.save = [this](QUrl url) -> QCoro::Task<> {
            saved << url;
            co_return;
        };
        out.noteFast = [this](const QList<FeedItem>&, const QUrl&) { return fast; };
        return out;
    }
    // No value means that no list of articles was found.
    std::optional<QList<FeedItem>> found;
    bool fast = false;
    QList<QUrl> saved;
    std::chrono::milliseconds waited{0};
};

TEST(LatestRules, TheListIs56PerItemReadAtMost430)
{
    // Seven items take 7 × 56 = 392; eight would take 448 and are cut to 430.
    const std::pair<int, int> cases[] = {{0, 0}, {3, 168}, {5, 280}, {7, 392}, {8, 430}, {12, 430}};
    for (const auto& [items, height] : cases)
        EXPECT_EQ(latestListHeight(items), height) << items;
}

TEST(LatestRules, DatesAreDayShortMonthAndYear)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(latestDate(QDateTime(QDate(2025, 5, 3), QTime(12, 0), Qt::UTC)), QStringLiteral("May 3, 2025"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    EXPECT_EQ(latestDate(QDateTime(QDate(2025, 5, 3), QTime(12, 0), Qt::UTC)), QStringLiteral("3 May 2025"));
    // The default locale belongs to the whole process, so the British one would otherwise carry
    // over into tests that run later.
    QLocale::setDefault(QLocale::c());
}

TEST_F(LatestTest, RowsAreMarkedClickedAndTurnedDown)
{
    found = QList<FeedItem>{feedItem(QStringLiteral("one"), 5), feedItem(QStringLiteral("two"), 4),
                            feedItem(QStringLiteral("three"), 3), feedItem(QStringLiteral("four"), 2),
                            feedItem(QStringLiteral("five"), 1)};
    const QList<FeedItem> items = *found;
    // The library entry matches the first item by URL alone; its id and site have nothing to do
    // with the feed.
    library->add(articleAt("s", items[0].url.toString(), kNow));
    // The last field is the failure text: without one the save is still under way, with one it has
    // ended and the row can be clicked again.
    library->setPending({{QStringLiteral("p1"), items[1].url, std::nullopt},
                         {QStringLiteral("p2"), items[2].url, QStringLiteral("failed")}});

    LatestView view(QStringLiteral("Aeon"), QUrl("https://aeon.co/x"), *library, latestServices());
    EXPECT_FALSE(view.looked());
    QCoro::waitFor(view.load());
    EXPECT_EQ(waited, std::chrono::seconds(12));
    ASSERT_TRUE(view.looked());
    EXPECT_EQ(view.listHeight(), 280);

    EXPECT_EQ(view.mark(items[0]), LatestMark::saved);
    EXPECT_EQ(view.mark(items[1]), LatestMark::saving);
    EXPECT_EQ(view.mark(items[2]), LatestMark::none); // its save failed before this popup
    EXPECT_FALSE(view.offersNotForMe(items[0]));
    EXPECT_TRUE(view.offersNotForMe(items[1]));

    // Saved and saving rows ignore clicks; another is asked and saved.
    view.click(items[0]);
    view.click(items[1]);
    view.click(items[2]);
    // The fake save finishes within the click, so its record can be read without waiting.
    EXPECT_EQ(saved, QList<QUrl>{items[2].url});
    EXPECT_EQ(view.mark(items[2]), LatestMark::asked);
    view.click(items[2]); // a retry
    EXPECT_EQ(saved.size(), 2);

    view.notForMe(items[3]);
    view.notForMe(items[4]);
    EXPECT_EQ(view.rows().size(), 3);
    // The height follows the five items found, 5 × 56 = 280, and not the three rows left, which
    // would give 168. The popup keeps its size while rows are turned down.
    EXPECT_EQ(view.listHeight(), 280);
}

TEST_F(LatestTest, NothingFoundOrTooFast)
{
    LatestView none(QStringLiteral("Aeon"), QUrl("https://aeon.co/x"), *library, latestServices());
    QCoro::waitFor(none.load());
    EXPECT_TRUE(none.looked());
    EXPECT_FALSE(none.items());
    EXPECT_EQ(latestEmptyText(none.name(), none.tooFast()),
              QStringLiteral("Quillmar can't find a list of this publication's new articles."));

    // This time a list is found, so the missing items below can only come from the publisher being
    // too fast.
    found = QList<FeedItem>{feedItem(QStringLiteral("one"), 5)};
    fast = true;
    LatestView tooFast(QStringLiteral("Daily"), QUrl("https://daily.example/x"), *library, latestServices());
    int closes = 0;
    QObject::connect(&tooFast, &LatestView::closeRequested, [&] { ++closes; });
    QCoro::waitFor(tooFast.load());
    EXPECT_TRUE(tooFast.tooFast());
    // Loading a publisher that is too fast asks for the popup to be closed, and does so once.
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(tooFast.items());
    EXPECT_TRUE(latestEmptyText(QStringLiteral("Daily"), true).startsWith(QStringLiteral("Daily publishes too much")));
}

TEST_F(FollowingTest, SectionMenusAndButtons)
{
    // A path with /world/ in it isn't enough; the site has to be a paper of the catalogue.
    EXPECT_FALSE(sectionMenuToggles(QStringLiteral("Bits"), QUrl("https://bits.example/world/x"), follows()));
    const auto toggles =
        sectionMenuToggles(QStringLiteral("The Economist"), QUrl("https://www.economist.com/leaders/x"), follows());
    ASSERT_TRUE(toggles);
    // The count and the first name are tied to the catalogue, so adding or moving Economist
    // sections changes both.
    EXPECT_EQ(toggles->size(), 19);
    EXPECT_EQ(toggles->first().section.name, QStringLiteral("Weekly Edition"));

    const struct {
        QString url;
        std::optional<QString> site;
        QString title; // empty: no button
    } cases[] = {
        {"https://www.nytimes.com/2025/05/01/world/europe/x.html", QStringLiteral("The New York Times"),
         "Follow The New York Times’s World"},
        {"https://www.nytimes.com/2025/05/01/world/europe/x.html", std::nullopt, "Follow nytimes.com’s World"},
        {"https://www.nytimes.com/2025/05/01/x.html", QStringLiteral("The New York Times"), ""},
        {"https://bits.example/world/x", QStringLiteral("Bits"), ""},
    };
    for (const auto& c : cases) {
        const auto button = thisSectionButton(articleAt("n", c.url, kNow, c.site), follows());
        EXPECT_EQ(button ? button->title : QString(), c.title) << c.url.toStdString();
    }

    // A follow makes both show it; a failed one calls `cannot` once.
    const Article world = articleAt("n", cases[0].url, kNow, cases[0].site);
    const PaperSection section = thisSectionButton(world, follows())->section;
    feeds.answer(section.feed, {feedItem(QStringLiteral("a"), 3)});
    QStringList cannot;
    const auto keep = [&](QString text) { cannot << text; };
    QCoro::waitFor(setSectionToggle(follows(), QStringLiteral("The New York Times"), section, true, keep,
                                    feeds.reads_()));
    EXPECT_EQ(thisSectionButton(world, follows())->title, QStringLiteral("Stop Following The New York Times’s World"));
    const auto nyt = sectionMenuToggles(QStringLiteral("The New York Times"), world.url, follows());
    EXPECT_TRUE(std::any_of(nyt->cbegin(), nyt->cend(), [](const auto& t) { return t.on && t.section.name == "World"; }));

    const Paper economist = paperNamed(QStringLiteral("The Economist"));
    // No answer was set for this feed, so the read fails and the follow is undone. The list then
    // holds this one title, which also shows that the earlier successful follow added none.
    QCoro::waitFor(setSectionToggle(follows(), QStringLiteral("The Economist"), economist.sections[2], true, keep,
                                    feeds.reads_()));
    EXPECT_EQ(cannot, QStringList{QStringLiteral("The Economist’s Leaders")});
    EXPECT_FALSE(isSectionFollowed(QStringLiteral("The Economist"), economist.sections[2], follows()));
    EXPECT_EQ(cannotFollowTitle(cannot.first()), QStringLiteral("The Economist’s Leaders can’t be followed"));
    // A name holding "%1" stays as it is; the section is followed by its feed.
    EXPECT_EQ(thisSectionButton(articleAt("m", cases[0].url, kNow, QStringLiteral("A %1 Site")), follows())->title,
              QStringLiteral("Stop Following A %1 Site’s World"));
}

} // namespace
} // namespace quillmar
