/*
 * Tests how the list picks articles to carry on with, keeps the ids opened last, and writes header
 * and summary lines, duration texts and fold state. Two pieces of state run through the tests: the
 * stored defaults, and the moment the list was previously seen, which the process holds.
 * rememberListSeen() reads the first to set the second, and previousListSeen() hands that moment
 * to followRunLine(), which counts later saves as new. Tests that depend on the time therefore set
 * the fake clock and the stored date before calling rememberListSeen().
 */
#include "list/runs.h"
#include "list/tests/support/articles.h"
#include "platform/clock.h"
#include "platform/defaults.h"

#include <gtest/gtest.h>

using namespace quillmar;
using quillmar::testing::ArticleMaker;
using quillmar::testing::libraryOf;
using quillmar::testing::testNow;

namespace {

class Runs : public ::testing::Test {
protected:
    // Both resets are needed: clearing the defaults leaves the moment held by the process, which
    // would carry over into the next test.
    void SetUp() override
    {
        Defaults::shared().resetForTesting();
        resetPreviousListSeenForTesting();
    }
};

} // namespace

TEST_F(Runs, CarryOnTakesStartedArticlesMostRecentlyOpenedFirst)
{
    // Only a to d can be carried on. Progress of 0.1 and 0.9 still counts as started, while 0.02
    // and 0.95 do not, and archived or read articles stay out even at 0.5.
    const QList<Article> library = libraryOf({
        ArticleMaker("a").progress(0.5),
        ArticleMaker("b").progress(0.3),
        ArticleMaker("c").progress(0.9),
        ArticleMaker("d").progress(0.1),
        ArticleMaker("archived").progress(0.5).archivedMinutesAgo(1),
        ArticleMaker("read").progress(0.5).read(),
        ArticleMaker("nearly done").progress(0.95),
        ArticleMaker("barely begun").progress(0.02),
        ArticleMaker("unstarted"),
    });
    struct Case {
        const char* name;
        QStringList opened;
        QStringList carry;
    };
    // Opened ids come first in their own order, then the remaining places up to three are filled
    // from the rest. With "gone", "d", "read" only d qualifies, so a and b follow it.
    const Case cases[] = {
        {"nothing opened: newest saved first, three at most", {}, {"a", "b", "c"}},
        {"opened ones first", {"b", "a"}, {"b", "a", "c"}},
        {"ids of other articles are ignored", {"gone", "d", "read"}, {"d", "a", "b"}},
        {"an id listed twice counts where it first appears", {"c", "d", "c"}, {"c", "d", "a"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(idsOf(carryOnArticles(refsTo(library), c.opened)), c.carry) << c.name;

    // Without a list argument the ids come from the defaults. Here d and c lead, and a takes the
    // third place.
    Defaults::shared().setValue("recentlyOpened", QStringList{"d", "c"});
    EXPECT_EQ(idsOf(carryOnArticles(refsTo(library))), QStringList({"d", "c", "a"})) << "the stored list";
}

TEST_F(Runs, OpenedArticlesMoveToTheFrontAndThirtyAreKept)
{
    noteRecentlyOpened(QString("a"));
    noteRecentlyOpened(QString("b"));
    // Opening a again moves it to the front instead of adding a second entry.
    noteRecentlyOpened(QString("a"));
    EXPECT_EQ(recentlyOpened(), QStringList({"a", "b"}));

    noteRecentlyOpened(QString("preview-1234"));
    noteRecentlyOpened(std::nullopt);
    EXPECT_EQ(recentlyOpened(), QStringList({"a", "b"})) << "previews and no selection change nothing";

    // With a and b already there this makes 32 ids, so those two drop out and "0" becomes the last
    // one kept.
    for (int i = 0; i < 30; ++i)
        noteRecentlyOpened(QString::number(i));
    const QStringList opened = recentlyOpened();
    ASSERT_EQ(opened.size(), 30);
    EXPECT_EQ(opened.first(), "29");
    EXPECT_EQ(opened.last(), "0") << "the oldest entries fall off";
}

TEST_F(Runs, ListSeenFollowsTheSixtySecondRule)
{
    const QDateTime now = testNow();
    struct Case {
        const char* name;
        // None leaves the key unset. A row with storesNow false needs a value here, because the
        // check at the end of the loop dereferences it.
        std::optional<QVariant> stored;
        std::optional<QDateTime> previous; // none: still the far future
        bool storesNow;
    };
    // The age must exceed 60 s: at 61 s the stored date becomes the previous one and now is
    // stored. At 60 s, or with a date in the future, both stay as they were. A missing or
    // unreadable date makes now the previous one.
    const Case cases[] = {
        {"never seen", std::nullopt, now, true},
        {"seen yesterday", QVariant(now.addDays(-1)), now.addDays(-1), true},
        {"seen 30 s ago", QVariant(now.addSecs(-30)), std::nullopt, false},
        {"seen exactly 60 s ago", QVariant(now.addSecs(-60)), std::nullopt, false},
        {"seen 61 s ago", QVariant(now.addSecs(-61)), now.addSecs(-61), true},
        {"stored in the future", QVariant(now.addDays(2)), std::nullopt, false},
        {"not a date", QVariant(QStringLiteral("yesterday")), now, true},
    };
    for (const Case& c : cases) {
        // SetUp() runs once for the whole test, so each row has to start afresh here.
        Defaults::shared().resetForTesting();
        resetPreviousListSeenForTesting();
        // Read straight after the reset, this is the value that rows without a previous date must
        // still have.
        const QDateTime farFuture = previousListSeen();
        if (c.stored)
            Defaults::shared().setValue("listSeenAt", *c.stored);
        FakeClock clock(now);
        rememberListSeen();
        EXPECT_EQ(previousListSeen(), c.previous.value_or(farFuture)) << c.name;
        const QVariant after = Defaults::shared().value("listSeenAt");
        if (c.storesNow)
            EXPECT_EQ(after.toDateTime(), now) << c.name;
        else
            EXPECT_EQ(after, *c.stored) << c.name;
    }
}

TEST_F(Runs, NewArrivalsCountFromThePreviousListSeen)
{
    FakeClock clock(testNow());
    Defaults::shared().setValue("listSeenAt", testNow().addDays(-1));
    const QList<Article> follow = libraryOf({
        ArticleMaker("1").site("Daily Planet").savedMinutesAgo(10),
        ArticleMaker("2").site("Daily Planet").savedMinutesAgo(20),
        ArticleMaker("3").site("Gazette").savedMinutesAgo(3 * 24 * 60).words(2760),
    });

    // Before any start-up of this process nothing is new.
    FollowRunHeader header = followRunLine(refsTo(follow), previousListSeen(), 230);
    // The previous date is still in the far future, so no article was saved after it and the line
    // falls back to the first article's title and time.
    EXPECT_EQ(header.count, "3");
    EXPECT_FALSE(header.fresh);
    EXPECT_EQ(header.line, "Title of 1 · 4 min");

    rememberListSeen();
    // The previous date is now a day ago. The articles saved 10 and 20 minutes ago are new, the
    // one from three days ago is not, and the count still covers all three.
    header = followRunLine(refsTo(follow), previousListSeen(), 230);
    EXPECT_EQ(header.count, "3");
    EXPECT_EQ(header.fresh, "2 new");
    EXPECT_EQ(header.line, "Daily Planet");

    // A second window a few seconds later changes nothing.
    clock.advance(5000);
    rememberListSeen();
    EXPECT_EQ(followRunLine(refsTo(follow), previousListSeen(), 230).fresh, "2 new");

    // A start-up in a fresh process 30 s after the last one sees nothing new.
    resetPreviousListSeenForTesting();
    // 5 s and 25 s make 30 s since the date was stored, because the call at 5 s stored nothing.
    // That is within the minute, so the previous date stays in the far future.
    clock.advance(25000);
    rememberListSeen();
    EXPECT_FALSE(followRunLine(refsTo(follow), previousListSeen(), 230).fresh);
}

TEST_F(Runs, FoldStateTogglesCommaItems)
{
    struct Case {
        const char* item;
        const char* list;
        const char* result;
    };
    // An item that is present loses all its copies, and a missing one goes to the end. Empty
    // pieces are dropped, and case matters.
    const Case cases[] = {
        {"saved", "", "saved"},
        {"carry", "carry,saved", "saved"},
        {"follow", ",,saved,", "saved,follow"},
        {"Saved", "saved", "saved,Saved"},
        {"saved", "saved,carry,saved", "carry,saved"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(toggledCommaItem(c.item, c.list), c.result) << c.item << " in " << c.list;
}

TEST_F(Runs, DurationTextsAndSummaryLines)
{
    // Hours are not wrapped into days: 1505 is 25 × 60 + 5. A zero part is left out once there are
    // hours.
    const std::pair<int, const char*> durations[] = {
        {-5, "-5 min"}, {0, "0 min"}, {45, "45 min"}, {59, "59 min"}, {60, "1 h"},
        {90, "1 h 30 min"}, {120, "2 h"}, {125, "2 h 5 min"}, {1505, "25 h 5 min"},
    };
    for (const auto& [minutes, text] : durations)
        EXPECT_EQ(durationText(minutes), text) << minutes;

    EXPECT_FALSE(runSummaryLine({}, 230));
    const QList<Article> started = libraryOf({ArticleMaker("s").title("Long read").words(4600).progress(0.4),
                                              ArticleMaker("t").words(100)});
    // 4600 words at 230 a minute take 20 minutes, and the 0.6 still unread leaves 12.
    EXPECT_EQ(runSummaryLine(refsTo(started), 230), "Long read · 12 min") << "the time left of a started article";
    const QList<Article> unread = libraryOf({ArticleMaker("u").title("Essay").words(23000)});
    // 23000 words at 230 a minute take 100 minutes.
    EXPECT_EQ(runSummaryLine(refsTo(unread), 0), "Essay · 1 h 40 min") << "reading time, at 230 when unset";
}

TEST_F(Runs, FollowLineNamesEachNewPublicationOnceInOrder)
{
    FakeClock clock(testNow());
    Defaults::shared().setValue("listSeenAt", testNow().addSecs(-3600));
    rememberListSeen();
    // The previous date is an hour ago, so "old" adds to the count of 5 but not to the 4 new.
    // Article 4 is counted as new, though its site is already named.
    const QList<Article> follow = libraryOf({
        ArticleMaker("1").site("Gazette").savedMinutesAgo(5),
        ArticleMaker("2").site("Planet").savedMinutesAgo(6),
        ArticleMaker("3").site("gazette").savedMinutesAgo(7),
        ArticleMaker("4").site("Gazette").savedMinutesAgo(8),
        ArticleMaker("old").site("Old News").savedMinutesAgo(120),
    });
    const FollowRunHeader header = followRunLine(refsTo(follow), previousListSeen(), 230);
    EXPECT_EQ(header.count, "5");
    EXPECT_EQ(header.fresh, "4 new");
    EXPECT_EQ(header.line, "Gazette, Planet, gazette") << "names compared exactly";

    const QList<Article> one = libraryOf({ArticleMaker("n").site("Solo").savedMinutesAgo(1)});
    EXPECT_EQ(followRunLine(refsTo(one), previousListSeen(), 230).fresh, "1 new");
}
