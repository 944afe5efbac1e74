/*
 * Tests how lines that repeat from page to page are removed from PDF text, and how a title is
 * chosen from those lines or from the file's metadata. Page sets come mostly from document(),
 * which gives each page a body line of its own, so whatever disappears must be one of the extra
 * lines. The scoring and metadata helpers run straight from tables of cases. The tests share no
 * state.
 */
#include "imports/pdf_running.h"

#include <gtest/gtest.h>

namespace quillmar::PDFImport {
namespace {

Line line(const QString& text, int page = 0)
{
    return Line{.text = text, .page = page};
}

// `count` pages, each with a unique body line and the given extra lines
// (%1 is the page number from 1).
Pages document(int count, const QStringList& extras)
{
    Pages pages;
    for (int i = 0; i < count; ++i) {
        // Page 0 ends in "a", page 1 in "bb", page 2 in "ccc", so no two body lines are equal, and
        // none has a digit that could pass for a page number.
        QList<Line> page{line(QStringLiteral("Body text of a page that is its own: ") + QString(QChar(u'a' + i)).repeated(i + 1), i)};
        // Qt warns when arg() finds no place marker, so a fixed extra is passed on unchanged.
        for (const QString& extra : extras)
            page.append(line(extra.contains(QLatin1String("%1")) ? extra.arg(i + 1) : extra, i));
        pages.append(page);
    }
    return pages;
}

QStringList texts(const Pages& pages)
{
    QStringList all;
    for (const auto& page : pages)
        for (const Line& l : page)
            all << l.text;
    return all;
}

TEST(PDFRunningLines, RepeatedLinesAndPageNumbersGo)
{
    // Seven lines a page go in, the body and six extras. The first extra ends in 1 on one page and
    // 2 on the next, so its removal shows that a changing page number does not hide a repeat.
    const Pages pages = document(10, {QStringLiteral("Annual Report 2023 | %1"), QStringLiteral("Page %1"),
                                      QStringLiteral("%1 of 120"), QStringLiteral("%1/120"), QStringLiteral("4 5 6"),
                                      QString()});
    const Pages kept = removeRunningLines(pages);
    ASSERT_EQ(kept.size(), 10);
    for (const auto& page : kept) {
        // ASSERT leaves the test on a wrong size, which keeps the indexing below in range.
        ASSERT_EQ(page.size(), 2); // the body line and the empty line
        EXPECT_TRUE(page[0].text.startsWith(QLatin1String("Body text")));
        EXPECT_TRUE(page[1].text.isEmpty());
    }
}

TEST(PDFRunningLines, GapsBesideRunningLinesGoWithThem)
{
    const Line gap{.gap = true};
    Pages pages;
    for (int i = 0; i < 6; ++i) {
        // The paragraphs grow by one letter a page, so they never repeat as the header does. The
        // last line is the bare page number.
        pages.append({line(QStringLiteral("The Quiet Valley"), i), gap,
                      line(QStringLiteral("runs on from the page before ") + QString(i + 1, u'y'), i), gap,
                      line(QStringLiteral("A new paragraph, its own %1").arg(QString(i + 1, u'x')), i), gap,
                      line(QString::number(i + 1), i)});
    }
    // A page that ends in a gap, and one whose header has no gap after it.
    pages[2].removeLast();
    // Index 1 is the gap after the header.
    pages[3].removeAt(1);
    const Pages kept = removeRunningLines(pages);
    ASSERT_EQ(kept.size(), 6);
    for (const auto& page : kept) {
        // Four letters tell the lines apart: "runs" is the text carried over, "A ne" the new
        // paragraph, and a header left behind would show as "The ".
        QStringList shape;
        for (const Line& l : page)
            shape << (l.gap ? QStringLiteral("gap") : l.text.left(4));
        // Only the gap between two lines of the text is left.
        EXPECT_EQ(shape.join(u' '), QStringLiteral("runs gap A ne")) << page.first().page;
    }
    // An empty line of the page's own stays where it is.
    const Pages plain = removeRunningLines(document(6, {QStringLiteral("%1"), QString()}));
    EXPECT_TRUE(plain[0].last().text.isEmpty());
    EXPECT_FALSE(plain[0].last().gap);
}

TEST(PDFRunningLines, ThresholdsFollowThePageCount)
{
    // Three pages: only the page-number patterns remove anything.
    const QStringList three = texts(removeRunningLines(document(3, {QStringLiteral("Chapter Results"), QStringLiteral("%1")})));
    EXPECT_EQ(three.count(QStringLiteral("Chapter Results")), 3);
    // Nine lines go in, three a page. The three page numbers go and six lines stay.
    EXPECT_EQ(three.size(), 6);
    EXPECT_FALSE(runningTitle(document(3, {QStringLiteral("Annual Report")}), QStringLiteral("annual")));

    // Twenty pages: a line on 4 of them is running; a title needs 6.
    Pages twenty = document(20, {});
    for (int i = 0; i < 5; ++i)
        twenty[i].append(line(QStringLiteral("Global Outlook"), i));
    // On 5 of 20 pages the line is common enough to be removed but not to be a title.
    EXPECT_FALSE(texts(removeRunningLines(twenty)).contains(QStringLiteral("Global Outlook")));
    EXPECT_FALSE(runningTitle(twenty, QStringLiteral("global-outlook-2024")));
    // The sixth page makes it a title, with the same file name as before.
    twenty[5].append(line(QStringLiteral("Global Outlook"), 5));
    EXPECT_EQ(runningTitle(twenty, QStringLiteral("global-outlook-2024")), QStringLiteral("Global Outlook"));
}

TEST(PDFRunningLines, LinesThatRepeatTheirWords)
{
    // The set holds lower case while some cases are in capitals, so the match has to ignore case.
    const QSet<QString> running{QStringLiteral("annual report")};
    const std::pair<const char*, bool> cases[] = {
        {"ANNUAL REPORT ANNUAL REPORT", false}, // its first half is running
        {"Fiscal Year Fiscal Year", true},      // not running
        {"one two three", true},                // odd word count
        {"Annual Report", false},
        {"Page 12", false},
        {"12 of 300", false},
        {"12 13 14", false},
        {"12345", true}, // more than four digits is no page number
        {"", true},
    };
    for (const auto& [text, content] : cases)
        EXPECT_EQ(isContentLine(line(QString::fromUtf8(text)), running), content) << text;

    // The doubled line gives one half as the title, though the file name shares no word with it.
    Pages pages = document(6, {QStringLiteral("ANNUAL REPORT ANNUAL REPORT")});
    EXPECT_EQ(runningTitle(pages, QStringLiteral("x")), QStringLiteral("ANNUAL REPORT"));
}

TEST(PDFRunningLines, NoTitleOnATieOrALowScore)
{
    // Both score 2 + 3 (two shared long words).
    Pages tie = document(8, {QStringLiteral("Energy Outlook"), QStringLiteral("Energy Review")});
    EXPECT_FALSE(runningTitle(tie, QStringLiteral("energy-outlook-review")));
    // This pair scores -4 in the TitleScores table: one shared word does not carry a title.
    Pages low = document(8, {QStringLiteral("Economic Research Institute")});
    EXPECT_FALSE(runningTitle(low, QStringLiteral("economic")));
    Pages first = document(8, {QStringLiteral("Energy Outlook"), QStringLiteral("Something Else")});
    EXPECT_EQ(runningTitle(first, QStringLiteral("energy-outlook")), QStringLiteral("Energy Outlook"));
}

TEST(PDFRunningLines, TitleScores)
{
    // The third candidate shares no whole word with its file name, just the initials f, o, m and
    // c, and still scores 3.
    const struct {
        const char* candidate;
        const char* file;
        int score;
    } cases[] = {
        {"Global Outlook", "global-outlook-2024", 5},
        {"Economic Research Institute", "economic", -4},
        {"Federal Open Market Committee", "fomc-minutes", 3},
        {"Report 2024", "report-2024", 6}, // "2024" is a long shared word and a number
        {"Report 24", "report-24", 3},
        {"Annual Report © Acme", "acme", -2},
        {"Quiet Days", "quiet", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(titleScore(QString::fromUtf8(c.candidate), fileNameWords(QString::fromUtf8(c.file))), c.score)
            << c.candidate;
}

TEST(PDFRunningLines, MetadataTitles)
{
    // A null second value means that no title is expected. The first two cases share a prefix:
    // with ".docx" at the end nothing is taken, without it the text after the prefix is.
    const std::pair<const char*, const char*> cases[] = {
        {"Microsoft Word - Q3 letter.docx", nullptr},
        {"Microsoft Word - Q3 letter to partners", "Q3 letter to partners"},
        {"draft_v3", nullptr},
        {"report-final", nullptr},
        {"Memo", "Memo"},
        {"Q&A", nullptr},
        {"  Untitled  ", nullptr},
        {"Annual plan template", nullptr},
        {"scan.pdf", nullptr},
        {"  Annual Review 2023 \n", "Annual Review 2023"},
        {"", nullptr},
    };
    for (const auto& [value, title] : cases) {
        const auto found = metadataTitle(QString::fromUtf8(value));
        // The optional is spelled out because a bare QString and nullopt have no common type for
        // the conditional.
        EXPECT_EQ(found, title ? std::optional<QString>(QString::fromUtf8(title)) : std::nullopt) << value;
    }
    // Absent metadata gives the same answer as the empty string above.
    EXPECT_FALSE(metadataTitle(std::nullopt));
}

} // namespace
} // namespace quillmar::PDFImport
