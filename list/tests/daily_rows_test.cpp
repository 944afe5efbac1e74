/*
 * Checks what a row of daily suggestions shows and how its values are put together. The first test
 * fills row values by hand and reads back the mark, the details line and the menu titles; the
 * second lets dailyRowValues combine suggestions, pending saves, praise and the selection with two
 * lookups. The lookups and the praise list go by articleURLKey, so one article can be found under
 * differently written addresses.
 */
#include "list/daily_rows.h"
#include "list/tests/support/articles.h"

#include <gtest/gtest.h>

using namespace quillmar;
using quillmar::testing::ArticleMaker;

namespace {

// Title and site are the same for each suggestion, so rows differ only by address and paywall.
DailyRead suggestion(const QString& url, bool paywalled = false)
{
    DailyRead read;
    read.url = QUrl(url);
    read.title = QStringLiteral("A read");
    read.site = QStringLiteral("Harbour");
    read.paywalled = paywalled;
    return read;
}

} // namespace

TEST(DailyRows, MarkAndDetails)
{
    const Article untouched = ArticleMaker("u").words(2300);
    const Article begun = ArticleMaker("b").words(2300).progress(0.5);
    // Progress of 0.02 still counts as not begun: the row keeps the checkmark and the full 10
    // minutes. At 0.5 it turns into a ring with 5 minutes left.
    const Article glanced = ArticleMaker("g").words(2300).progress(0.02);
    const Article read = ArticleMaker("r").words(2300).read();
    // `article` is null for a suggestion that is not saved. The rows show which mark wins: a save
    // or fetch under way hides the praise, and so does a saved article, whose reading time also
    // replaces "Subscription". A finished article has the ring and its full length again.
    const struct {
        const char* name;
        bool paywalled;
        const Article* article;
        bool praised;
        bool saving;
        bool fetching;
        DailyMark mark;
        const char* details;
    } cases[] = {
        {"unsaved", false, nullptr, false, false, false, DailyMark::none, "Harbour"},
        {"paywalled", true, nullptr, false, false, false, DailyMark::none, "Harbour · Subscription"},
        {"praised", false, nullptr, true, false, false, DailyMark::praised, "Harbour"},
        {"praised, saving", false, nullptr, true, true, false, DailyMark::progress, "Harbour"},
        {"fetching", true, nullptr, false, false, true, DailyMark::progress, "Harbour · Subscription"},
        {"saved, paywalled", true, &untouched, true, false, false, DailyMark::checkmark, "Harbour · 10 min"},
        {"at 2 %", false, &glanced, false, false, false, DailyMark::checkmark, "Harbour · 10 min"},
        {"begun", false, &begun, false, false, false, DailyMark::ring, "Harbour · 5 min left"},
        {"read", false, &read, false, false, false, DailyMark::ring, "Harbour · 10 min"},
    };
    for (const auto& c : cases) {
        // A new row for each case, so an article set by one does not linger in the next.
        DailyRowValues row;
        row.item = suggestion("https://harbour.example/a", c.paywalled);
        if (c.article)
            row.article = *c.article;
        row.praised = c.praised;
        row.saving = c.saving;
        row.fetching = c.fetching;
        EXPECT_EQ(dailyMark(row), c.mark) << c.name;
        EXPECT_EQ(dailyDetails(row, 0), QString::fromUtf8(c.details)) << c.name;
    }
    EXPECT_EQ(dailyMenuTitles(true)[2], "Take Back Good Choice");
    EXPECT_EQ(dailyMenuTitles(false),
              (QStringList{"Save to Reading List", "Open in Browser", "Good Choice", "Not for Me"}));
}

TEST(DailyRows, ValuesFromTheLibraryAndTheShelf)
{
    const Article saved = ArticleMaker("saved").url("https://harbour.example/saved");
    Article preview = ArticleMaker("preview-1").url("https://harbour.example/previewed");
    DailyLookups lookups;
    lookups.article = [&](const QUrl& url) -> std::optional<Article> {
        return articleURLKey(url) == articleURLKey(saved.url) ? std::optional<Article>(saved) : std::nullopt;
    };
    lookups.preview = [&](const QUrl& url) -> std::optional<Article> {
        return articleURLKey(url) == articleURLKey(preview.url) ? std::optional<Article>(preview) : std::nullopt;
    };
    DailyRowInputs in;
    // The checks below go by this order: 0 is saved, 1 has a preview, 2 is new.
    in.items = {suggestion("https://harbour.example/saved"), suggestion("https://www.harbour.example/previewed"),
                suggestion("https://harbour.example/new")};
    in.praisedURLs = QStringList{articleURLKey(QUrl("https://harbour.example/new"))};
    // Both saves are in the pending list, but the second carries an error, so only the new
    // article's row shows as saving.
    in.pending = {{"p1", QUrl("https://harbour.example/new"), std::nullopt},
                  {"p2", QUrl("https://harbour.example/saved"), QStringLiteral("Failed")}};
    in.marks.fetching = QUrl("https://www.harbour.example/previewed");

    // The same inputs run with each selection, which shows that moving it changes `selected` and
    // nothing else that is checked.
    for (const char* selection : {"saved", "preview-1"}) {
        in.selection = QString::fromLatin1(selection);
        const QList<DailyRowValues> rows = dailyRowValues(in, lookups);
        // Stops the test here if a row is missing, as the checks below index up to 2.
        ASSERT_EQ(rows.size(), 3);
        EXPECT_EQ(rows[0].selected, in.selection == "saved");
        EXPECT_EQ(rows[1].selected, in.selection == "preview-1") << "a preview by its URL key";
        EXPECT_FALSE(rows[2].selected);
        EXPECT_TRUE(rows[0].article);
        EXPECT_FALSE(rows[0].saving) << "a failed save is not under way";
        EXPECT_TRUE(rows[2].saving);
        EXPECT_TRUE(rows[2].praised);
        EXPECT_FALSE(rows[0].praised);
        EXPECT_TRUE(rows[1].fetching);
    }
    // Absent, not merely empty: both values are optional, and the rows must cope without them.
    in.selection.reset();
    in.praisedURLs.reset();
    for (const DailyRowValues& row : dailyRowValues(in, lookups)) {
        EXPECT_FALSE(row.selected);
        EXPECT_FALSE(row.praised) << "no praise list counts as empty";
    }
}
