/*
 * Checks the wording and marks of article rows and of rows for failed saves, without painting
 * anything. detailsText is given an article, a row form, a reading speed and a fixed now, and the
 * line it builds is compared whole, separators included. The other tests cover the rules behind
 * the fading, the progress ring, the file symbols and the actions of a failed save.
 */
#include "list/row_text.h"
#include "list/tests/support/articles.h"

#include <gtest/gtest.h>

#include <limits>

using namespace quillmar;
using quillmar::testing::ArticleMaker;
using quillmar::testing::testNow;

namespace {

// 2,300 words: 10 minutes at the default speed, 6 left at 40 %.
ArticleMaker article(const QString& id)
{
    // Half an hour past a full day keeps the default date clear of the limit, so it reads
    // "yesterday".
    return ArticleMaker(id).site("The Paper").words(2300).savedMinutesAgo(24 * 60 + 30);
}

} // namespace

TEST(DetailsText, FollowsTheRowsFormAndGrouping)
{
    struct Case { const char* name; Article article; ArticleRowForm form; const char* text; };
    // The full line is site, time, date, tags. Grouping drops the site, compact drops date and
    // tags, and the Archive drops the time of an article not begun. All three together would leave
    // nothing, so there the site stays. Without an archiving date the saving date is used, hence
    // "archived yesterday". An article with neither site nor host still gets its first separator,
    // unless grouping leaves the name out.
    const Case cases[] = {
        {"full", article("a"), {}, "The Paper · 10 min · yesterday"},
        {"full, part-read", article("a").progress(0.4), {}, "The Paper · 6 min left · yesterday"},
        {"full, tags last", article("a").tags({"tech", "long reads"}).savedMinutesAgo(2 * 24 * 60), {},
         "The Paper · 10 min · 2 days ago · tech, long reads"},
        {"compact", article("a").tags({"tech"}), {.compact = true}, "The Paper · 10 min"},
        {"compact, part-read in the Archive", article("a").progress(0.4), {.inArchive = true, .compact = true},
         "The Paper · 6 min left"},
        {"compact Archive form", article("a").archivedMinutesAgo(5), {.inArchive = true, .compact = true}, "The Paper"},
        {"Archive", article("a").archivedMinutesAgo(3 * 24 * 60), {.inArchive = true},
         "The Paper · archived 3 days ago"},
        {"Archive without an archiving date", article("a"), {.inArchive = true}, "The Paper · archived yesterday"},
        {"grouped", article("a"), {.grouped = true}, "10 min · yesterday"},
        {"grouped compact Archive keeps the lone site", article("a"), {.inArchive = true, .compact = true, .grouped = true},
         "The Paper"},
        {"no site and no host", ArticleMaker("b").url("about:blank").words(2300).savedMinutesAgo(90), {},
         " · 10 min · 1 hour ago"},
        {"no site and no host, grouped", ArticleMaker("b").url("about:blank").words(2300).savedMinutesAgo(90),
         {.grouped = true}, "10 min · 1 hour ago"},
        {"host without www", ArticleMaker("c").url("https://www.example.org/x").words(2300).savedMinutesAgo(5), {},
         "example.org · 10 min · 5 minutes ago"},
        {"site kept untrimmed", ArticleMaker("d").site(" Blog ").words(2300).savedMinutesAgo(5), {},
         " Blog  · 10 min · 5 minutes ago"},
        {"empty site falls to the host", ArticleMaker("e").site("").words(2300).savedMinutesAgo(5), {},
         "example.com · 10 min · 5 minutes ago"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(detailsText(c.article, c.form, 230, testNow()), QString::fromUtf8(c.text)) << c.name;
}

TEST(DetailsText, ReadsAtTheStoredSpeedWithSlowSpeedsCountingAsDefault)
{
    const Article a = article("a");
    // 2,300 words at 460 a minute take 5 minutes. A speed of 79 would give about 29, but it counts
    // as the default, as 0 does, and gives 10.
    EXPECT_EQ(detailsText(a, {.compact = true}, 460, testNow()), "The Paper · 5 min");
    EXPECT_EQ(detailsText(a, {.compact = true}, 79, testNow()), "The Paper · 10 min");
    EXPECT_EQ(detailsText(a, {.compact = true}, 0, testNow()), "The Paper · 10 min");
}

TEST(ArticleRowRules, FadingRingAndFileMarks)
{
    const Article read = article("r").read();
    // A read row fades, except in the Archive or while selected. The comparison is exact, so the
    // function has to return this very value.
    EXPECT_EQ(rowOpacity(read, {}), 0.82);
    EXPECT_EQ(rowOpacity(read, {.inArchive = true}), 1.0);
    EXPECT_EQ(rowOpacity(read, {.selected = true}), 1.0);
    EXPECT_EQ(rowOpacity(article("u"), {}), 1.0);

    EXPECT_TRUE(showsProgressRing(read));
    // The limit itself shows no ring: progress must be above 0.02. A read article shows one though
    // no progress was set here.
    EXPECT_FALSE(showsProgressRing(article("u").progress(0.02)));
    EXPECT_TRUE(showsProgressRing(article("u").progress(0.021)));

    // The site alone gives no symbol: the last article is called Notes too, but it is no library
    // file. The file under Originals with the site in lower case gets the document symbol.
    EXPECT_EQ(librarySymbol(ArticleMaker("n").url("quillmar-file:Notes/n.md").site("Notes")), "note.text");
    EXPECT_EQ(librarySymbol(ArticleMaker("p").url("quillmar-file:Originals/p.pdf").site("notes")), "doc.text");
    EXPECT_EQ(librarySymbol(ArticleMaker("w").site("Notes")), std::nullopt);
}

TEST(ProgressRing, FillsByProgressAndFinishesOnlyWhenRead)
{
    struct Case { double progress; bool read; RingFill fill; };
    // Reading to 0.9 or beyond fills and finishes the ring of a read article, while one left at
    // 0.5 keeps its half. Unread progress is held between 0 and 1 and does not finish even at 1.
    // NaN needs care of its own, since every ordering comparison with it is false and a plain
    // clamp can let it through.
    const Case cases[] = {
        {0.95, true, {1.0, true}},  {0.9, true, {1.0, true}},   {0.5, true, {0.5, false}},
        {1.0, false, {1.0, false}}, {-0.3, false, {0, false}},  {1.7, false, {1.0, false}},
        {0.25, false, {0.25, false}}, {std::numeric_limits<double>::quiet_NaN(), false, {0, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ringFill(c.progress, c.read), c.fill) << c.progress << (c.read ? " read" : "");
}

TEST(PendingRow, NamesTheFileOrHostAndOffersTheActionsThatApply)
{
    struct Case { const char* url; const char* name; QList<PendingAction> actions; };
    const QList<PendingAction> all{PendingAction::retry, PendingAction::openPage, PendingAction::dismiss};
    const Case cases[] = {
        {"https://www.example.com/a/story", "www.example.com", all},
        {"/just/a/path", "/just/a/path", all},
        {"file:///home/me/Papers/On%20Trees.pdf", "On Trees.pdf", {PendingAction::dismiss}},
    };
    for (const Case& c : cases) {
        const PendingSave pending{"p", QUrl(QString::fromUtf8(c.url)), QStringLiteral("The page would not load.")};
        EXPECT_EQ(pendingNameLine(pending), QString::fromUtf8(c.name)) << c.url;
        EXPECT_EQ(pendingActions(pending), c.actions) << c.url;
    }
    EXPECT_EQ(pendingActionTitle(PendingAction::openPage), "Open the page");
}
