/*
 * Checks the turning of PDF text into Markdown at three depths. Small helpers and the title choice
 * get lines built by hand with L, the finishing pass gets ready-made blocks in which toc marks the
 * contents entries, and whole conversions read fixture files through convertPDF. Each fixture test
 * makes its own fake recognizer, and a conversion's result is asserted to have succeeded or failed
 * before its value or error is read. The block, heading and paragraph counts belong to the fixture
 * files, so a change to a fixture means changing the numbers here too.
 */
#include "imports/pdf/pdf_convert.h"
#include "imports/pdf/pdf_writer.h"
#include "imports/pdf/tests/support/fake_recognizer.h"
#include "imports/pdf/tests/support/raw_pdf.h"
#include "store/tests/support/article_fixtures.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cstring>

namespace quillmar::pdf_convert_test {
namespace {

using PDFImport::Line;
using PDFImport::Pages;

// The defaults stand for ordinary body text on the first page; pages count from 0. Tests name a
// size or page only where it matters to the result.
Line L(const QString& text, double size = 10, int page = 0)
{
    // Designated initializers must follow the order in which Line declares its fields, so
    // reordering text, size and page there stops this from compiling. The fields not named keep
    // their defaults.
    return Line{.text = text, .size = size, .page = page};
}

// Answers nullopt for every page number, so convertPDFLines can be tested on lines alone, with no
// PDF file behind them.
const PDFImport::PageFrames kNoFrames = [](int) { return std::nullopt; };

// Uses the writer's own mark, so the entries look to finishBlocks as they do when they come from
// writeMarkdownBlocks.
QString toc(const char* text)
{
    return PDFImport::kContentsEntryMark + QString::fromUtf8(text);
}

TEST(PDFConvert, BodySizeAndFullLineLength)
{
    // In half points 9.75 is 19.5, which rounds to 20 and so to size 10, while 9.5 stays a size of
    // its own. That leaves 12600 characters at 10 against 800 at 9.5.
    Pages pages{{L(QString(12000, u'a'), 10), L(QString(800, u'b'), 9.5), L(QString(600, u'c'), 9.75)}};
    EXPECT_EQ(PDFImport::bodySize(pages), 10); // 9.75 counts as 10 (halves away from zero)
    EXPECT_EQ(PDFImport::bodySize({}), 0);

    QList<Line> lines;
    // Fifty lines, one of each length from 21 to 70, so the 41st shortest has 21 + 40 = 61
    // characters and the expected result is 0.72 × 61 = 43.92. Their size of 10.4 still counts as
    // the body size of 10.
    for (int length = 21; length <= 70; ++length)
        lines.append(L(QString(length, u'x'), 10.4));
    lines.append(L(QString(90, u'y'), 12)); // another size
    lines.append(L(QString(20, u'z'), 10)); // too short to count
    EXPECT_DOUBLE_EQ(PDFImport::fullLineLength({lines}, 10), 0.72 * 61); // the 41st shortest
    // With no lines to measure the answer is the same 57.6 that WriterInputs starts with; keep the
    // two equal.
    EXPECT_DOUBLE_EQ(PDFImport::fullLineLength({}, 10), 57.6);
}

TEST(PDFConvert, AnchorSlugs)
{
    // Only ASCII letters and digits survive here. A run of other characters leaves one hyphen
    // between words, as " & " does, and none at either end, so "Über" starts at "ber" and a text
    // of hyphens alone gives an empty slug.
    const std::pair<const char*, const char*> cases[] = {
        {"1 Introduction", "1-introduction"}, {"  Results & Outlook!  ", "results-outlook"},
        {"Café au lait", "caf-au-lait"},      {"---", ""},
        {"Über 2024", "ber-2024"},
    };
    for (const auto& [text, slug] : cases)
        EXPECT_EQ(PDFImport::anchorSlug(QString::fromUtf8(text)), QString::fromUtf8(slug)) << text;
    // The looser form loses its "s" letters but keeps the hyphen. Comparing in such a form lets a
    // singular meet its plural, as the entry "Result" does with the heading "Results" in the next
    // test.
    EXPECT_EQ(PDFImport::anchorForm(QStringLiteral("results-status")), QStringLiteral("reult-tatu"));
}

TEST(PDFConvert, ContentsEntriesBecomeLinksToHeadings)
{
    // Of the 23 blocks, the six entries shrink to a single list block, which gives the 18 expected
    // below.
    const QStringList blocks = PDFImport::finishBlocks(
        {"Opening words of the document, long enough to matter.", "## Methods", "Text.", "## Results", "Text.",
         "## Outlook 2024", "Text.", "Text.", "Text.", "Text.", "Text.", "Text.", "Text.", "Text.", "Text.",
         "## Contents", toc("Methods"), toc("Result"), toc("Results"), toc("Outlook"), toc("2024"), toc("Nowhere"),
         "After."},
        std::nullopt);
    // The contents page comes late (block 15), so nothing before it goes.
    ASSERT_EQ(blocks.size(), 18);
    EXPECT_EQ(blocks[15], "## Contents");
    // Three links come from six entries. "Result" takes the heading "Results", so the later entry
    // "Results" adds no second link to it; "Outlook" and "2024" match as one entry broken over two
    // lines; "Nowhere" has no heading and is dropped.
    EXPECT_EQ(blocks[16], "- [Methods](#methods)\n- [Result](#results)\n- [Outlook 2024](#outlook-2024)");
    EXPECT_EQ(blocks[17], "After.");

    // Two links make no list, and the contents heading goes with them.
    const QStringList few = PDFImport::finishBlocks(
        {"## Methods", "Text.", "## Results", "Text.", "More.", "More.", "More.", "More.", "More.", "More.",
         "More.", "More.", "More.", "More.", "## Contents", toc("Methods"), toc("Results"), "After."},
        std::nullopt);
    EXPECT_FALSE(few.contains(QStringLiteral("## Contents")));
    EXPECT_EQ(few.last(), "After.");
}

TEST(PDFConvert, EarlyContentsPageDropsTheOpeningOnlyBeforeALaterHeading)
{
    const QStringList withHeading = PDFImport::finishBlocks(
        {"Title page", "Subtitle", "Date", "Publisher", "Legal", "## Contents", toc("1 Introduction"), toc("Methods"),
         toc("Results"), "## 1 Introduction", "Text.", "## Methods", "## Results"},
        std::nullopt);
    // The contents heading is block 5 here, early enough for the five blocks before it to go as
    // front matter. Its three entries would be enough for a list, but they go too, which leaves
    // the four blocks from the first real heading on.
    EXPECT_EQ(withHeading.first(), "## 1 Introduction");
    EXPECT_EQ(withHeading.size(), 4);

    // No heading after the contents: only the heading and its list go.
    const QStringList withoutHeading = PDFImport::finishBlocks(
        {"## Intro", "## Methods", "## Results", "Text one.", "## Contents", toc("Intro"), toc("Methods"),
         toc("Results"), "The whole body of the document follows here.", "More body."},
        std::nullopt);
    EXPECT_EQ(withoutHeading, (QStringList{"## Intro", "## Methods", "## Results", "Text one.",
                                           "The whole body of the document follows here.", "More body."}));
    // A contents heading without a single entry after it is removed as well, and the body that
    // follows stays.
    const QStringList onlyContents = PDFImport::finishBlocks({"## Contents", "Body text that is all there is."}, std::nullopt);
    EXPECT_EQ(onlyContents, QStringList{"Body text that is all there is."});
}

TEST(PDFConvert, ScanPromptsAndTheTitleHeadingGo)
{
    // About 200 characters long, so it is kept as prose although it holds the same words as the
    // short prompt that is dropped.
    const QString longer = QStringLiteral("We said: scan the QR code to download the app, ") + QString(160, u'x');
    const QStringList blocks = PDFImport::finishBlocks(
        {"## annual review 2023 ", "Scan the QR code to download the app", "Get it by QR code now", longer, "Text."},
        QStringLiteral("Annual Review 2023"));
    // The heading is dropped although it differs from the title in case and has a trailing space.
    EXPECT_EQ(blocks, (QStringList{longer, "Text."}));
    // Without a title the first heading stays; "&lt;" is read as "<".
    EXPECT_EQ(PDFImport::finishBlocks({"## &lt;Draft>", "Text."}, QStringLiteral("<Draft>")), QStringList{"Text."});
    EXPECT_EQ(PDFImport::finishBlocks({"## Annual", "Text."}, std::nullopt).size(), 2);
}

TEST(PDFConvert, TitleComesFromTheAttributeTheRunningHeaderLargeTypeOrTheFileName)
{
    Pages pages;
    // The body lines differ by a letter, "a" to "f", and the numbers by page, so the header is the
    // only text repeated unchanged on all six pages.
    for (int i = 0; i < 6; ++i)
        pages.append({L(QStringLiteral("Annual Review 2023"), 8, i), L(QStringLiteral("%1").arg(i + 1), 8, i),
                      L(QStringLiteral("Body text on page %1 that is long enough to be a full line.").arg(QChar(u'a' + i)), 10, i)});
    // After the running header, whose text as first met is the running title.
    pages[0].insert(1, L(QStringLiteral("ANNUAL REVIEW 2023"), 20, 0));
    // The title attribute carries a word processor's prefix and the author has stray spaces and a
    // line break; both are expected back without them.
    PDFDocumentFacts facts{QStringLiteral("annual-review"), QStringLiteral("Microsoft Word - Annual Review 2023"),
                           QStringLiteral("  Jane Doe \n"), 6};
    ImportedPDF pdf = convertPDFLines({pages, false}, facts, kNoFrames);
    EXPECT_EQ(pdf.title, QStringLiteral("Annual Review 2023"));
    EXPECT_EQ(pdf.author, QStringLiteral("Jane Doe"));
    EXPECT_FALSE(pdf.markdown.contains(QLatin1String("ANNUAL"))); // the first heading repeated the title
    EXPECT_EQ(pdf.pages, 6);

    // A placeholder attribute is passed over for the running header. The mixed case of the result
    // shows the source: the 20-point line would have given capitals, and the file name has no
    // year.
    facts.titleAttribute = QStringLiteral("untitled");
    EXPECT_EQ(convertPDFLines({pages, false}, facts, kNoFrames).title, QStringLiteral("Annual Review 2023"));

    // The 300 characters at 10 points set the body size, so both 16-point lines count as large
    // type and are joined with a space into one title.
    const Pages plain{{L(QStringLiteral("Quarterly results"), 16), L(QStringLiteral("for the third quarter"), 16),
                       L(QString(300, u'b'), 10)}};
    // An author of blanks only must come out as no author at all, not as an empty name.
    const PDFDocumentFacts bare{QStringLiteral("q3_results_final"), std::nullopt, QStringLiteral(" "), 1};
    const ImportedPDF large = convertPDFLines({plain, false}, bare, kNoFrames);
    EXPECT_EQ(large.title, QStringLiteral("Quarterly results for the third quarter"));
    EXPECT_FALSE(large.author);

    // The same first line at body size is no longer a title, so the file name is used, with its
    // underscores turned into spaces.
    const Pages flat{{L(QStringLiteral("Quarterly results"), 10), L(QString(300, u'b'), 10)}};
    const ImportedPDF named = convertPDFLines({flat, false}, bare, kNoFrames);
    EXPECT_EQ(named.title, QStringLiteral("q3 results final"));
    // A short line before the body may be taken for a sub-heading or for a paragraph; the test
    // accepts either, as long as its text comes first.
    EXPECT_TRUE(named.markdown.startsWith(QLatin1String("### Quarterly results")) || named.markdown.startsWith(QLatin1String("Quarterly")));
}

TEST(PDFConvert, ReportFixture)
{
    testing::FakeRecognizer recognizer;
    const auto pdf = convertPDF(testing::pdfFixture(QStringLiteral("report.pdf")), recognizer);
    ASSERT_TRUE(pdf);
    // The file's own text is enough, so the recognizer must not be called; the recognised flag
    // below has to agree.
    EXPECT_EQ(recognizer.calls, 0);
    EXPECT_EQ(pdf->title, QStringLiteral("Annual Review 2023"));
    EXPECT_EQ(pdf->author, QStringLiteral("Jane Doe"));
    EXPECT_EQ(pdf->pages, 12);
    EXPECT_FALSE(pdf->recognised);
    // Page indexes from 0, while the Markdown shows pages from 1: index 4 appears as "Page 5" with
    // the target quillmar-figure-4.
    EXPECT_EQ(pdf->figures, (QList<int>{4, 7, 8}));
    // Page index 8 is a figure without a crop. In the text below its caption follows as a plain
    // line, whereas the captions of the two cropped figures are in italics.
    EXPECT_EQ(pdf->crops.keys(), (QList<int>{4, 7}));
    const QString& md = pdf->markdown;
    // The title page and the early contents page are gone.
    EXPECT_TRUE(md.startsWith(QLatin1String("## Introduction\n\n"))) << md.left(200).toStdString();
    for (const char* part : {"> We will keep going.\n>\n> — Jane Doe, Chief Executive", "## Growth and trade",
                             "### 2.1 Trade and services", "- Rates held steady through the year",
                             "![Page 5](quillmar-figure-4)\n\n*Figure 1: Revenue by region*",
                             "![Page 8](quillmar-figure-7)\n\n*Exhibit 2: Costs over time*",
                             "![Page 9](quillmar-figure-8)\n\nFigure 3: Costs by unit", "### Results by market",
                             "## Outlook", "described in arXiv:2301.01234"})
        EXPECT_TRUE(md.contains(QString::fromUtf8(part))) << part;
    // The versioned arXiv number must go while the same number without "v2", cited in a sentence,
    // stays. The page number is looked for as a block of its own, so a 12 inside a sentence does
    // no harm.
    for (const char* gone : {"Annual Review", "arXiv:2301.01234v2", "North", "Source: national", "Scan the QR",
                             "\n\n12\n\n", "Contents"})
        EXPECT_FALSE(md.contains(QString::fromUtf8(gone))) << gone;
}

// A novel whose paragraphs run on across the page breaks, under a running
// header and over a page number: each of its paragraphs is one block.
TEST(PDFConvert, BookParagraphsRunOnAcrossPages)
{
    testing::FakeRecognizer recognizer;
    const auto pdf = convertPDF(testing::pdfFixture(QStringLiteral("book.pdf")), recognizer);
    ASSERT_TRUE(pdf);
    EXPECT_EQ(pdf->pages, 300);
    int headings = 0;
    int paragraphs = 0;
    QStringList broken;
    // Blocks are parted by blank lines, so a paragraph wrongly cut at a page break shows up as two
    // blocks. A "### " heading would count as a paragraph here and fail the capital letter check.
    for (const QString& block : pdf->markdown.split(QStringLiteral("\n\n"))) {
        if (block.startsWith(QLatin1String("## "))) {
            ++headings;
            continue;
        }
        ++paragraphs;
        // The first half of a cut paragraph usually lacks its full stop and the second its
        // capital. Both ends of each such block are collected, so one failure message shows them
        // all.
        if (!block.front().isUpper() || !block.endsWith(u'.'))
            broken << block.left(60) + QStringLiteral(" … ") + block.right(30);
    }
    EXPECT_EQ(broken, QStringList());
    EXPECT_EQ(headings, 20);
    // As many as the fixture script wrote.
    EXPECT_EQ(paragraphs, 2185);
    EXPECT_FALSE(pdf->markdown.contains(QLatin1String("Quiet Valley")));
    EXPECT_FALSE(pdf->markdown.contains(QLatin1String("Chapter ")));
}

// A novel typeset the usual way: the book's title over the even pages and
// the chapter's over the odd ones, indented paragraphs without blank lines
// between them, scene breaks, and notes at the foot of pages whose paragraph
// runs on. Each chapter keeps its heading, no running head stays in the
// text, every scene break is a block, and each note follows its paragraph.
TEST(PDFConvert, NovelKeepsItsHeadingsSceneBreaksAndWholeParagraphs)
{
    testing::FakeRecognizer recognizer;
    const auto pdf = convertPDF(testing::pdfFixture(QStringLiteral("novel.pdf")), recognizer);
    ASSERT_TRUE(pdf);
    EXPECT_EQ(pdf->pages, 40);
    EXPECT_EQ(pdf->title, QStringLiteral("The Lantern Coast"));
    // A note is told by its number, a space and a capital letter. A paragraph opening in the same
    // way would be counted as a note, so the fixture's prose must not do so.
    static const QRegularExpression note(QStringLiteral("^\\d+ \\p{Lu}"));
    QStringList headings;
    int breaks = 0;
    int paragraphs = 0;
    int notes = 0;
    QStringList broken;
    const QStringList blocks = pdf->markdown.split(QStringLiteral("\n\n"));
    // Each block falls into exactly one of four kinds, tested in this order, with paragraphs as
    // the rest: 4 headings, 41 breaks, 6 notes and 287 paragraphs make 338 blocks.
    for (qsizetype b = 0; b < blocks.size(); ++b) {
        const QString& block = blocks[b];
        if (block.startsWith(QLatin1String("## "))) {
            headings << block.mid(3);
        } else if (block == QLatin1String("* * *")) {
            ++breaks;
        } else if (note.match(block).hasMatch()) {
            // A note placed between the two halves of a paragraph that runs over the page would
            // follow a block without a full stop. The look back needs a block before the note, so
            // the text must not open with one.
            ++notes;
            // After a whole paragraph.
            EXPECT_TRUE(blocks[b - 1].endsWith(u'.')) << blocks[b - 1].right(60).toStdString();
        } else {
            ++paragraphs;
            if (!block.front().isUpper() || !block.endsWith(u'.'))
                broken << block.left(60) + QStringLiteral(" … ") + block.right(30);
        }
    }
    EXPECT_EQ(headings, (QStringList{QStringLiteral("The Harbour at Dawn"), QStringLiteral("Quiet Market"),
                                     QStringLiteral("The Lantern Kitchen"), QStringLiteral("Salt Roads")}));
    EXPECT_EQ(broken, QStringList());
    // As many as the fixture script wrote.
    EXPECT_EQ(paragraphs, 287);
    EXPECT_EQ(breaks, 41);
    EXPECT_EQ(notes, 6);
    // Each chapter title may occur once, as its heading; a second occurrence would be a running
    // head left in the text. The book's title must not occur at all. The names are compared with
    // strcmp because == on them would compare addresses.
    for (const char* head : {"The Lantern Coast", "The Harbour at Dawn", "Quiet Market", "The Lantern Kitchen", "Salt Roads"})
        EXPECT_EQ(pdf->markdown.count(QString::fromUtf8(head)), std::strcmp(head, "The Lantern Coast") == 0 ? 0 : 1)
            << head;
    EXPECT_TRUE(pdf->markdown.contains(QLatin1String("\n\n1 See the council minutes of March.\n\n")));
}

TEST(PDFConvert, FailuresInTheUsersWords)
{
    testing::FakeRecognizer recognizer;
    // A missing file, a folder and a file that is not a PDF all end in the same noText failure, so
    // callers cannot tell them apart by the code.
    const auto missing = convertPDF(QStringLiteral("/nonexistent/file.pdf"), recognizer);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text, QStringLiteral("No text could be read from this PDF."));
    const auto folder = convertPDF(QStringLiteral(QUILLMAR_SOURCE_DIR), recognizer);
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().code, PDFFailure::Code::noText);
    const auto notPDF = convertPDF(testing::pdfFixture(QStringLiteral("make_pdf_fixtures.py")), recognizer);
    ASSERT_FALSE(notPDF);
    EXPECT_EQ(notPDF.error().code, PDFFailure::Code::noText);

    PDFJobControl late;
    // A deadline of 0 milliseconds has already passed when the conversion starts. The report
    // converts without trouble in its own test, so the failure here can only come from the
    // deadline.
    late.textDeadline = QDeadlineTimer(0);
    const auto slow = convertPDF(testing::pdfFixture(QStringLiteral("report.pdf")), recognizer, late);
    ASSERT_FALSE(slow);
    EXPECT_EQ(slow.error().text, QStringLiteral("Reading this PDF took too long, so it was stopped."));
}

} // namespace
} // namespace quillmar::pdf_convert_test
