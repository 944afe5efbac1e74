#include "imports/pdf/pdf_convert.h"
#include "imports/pdf/pdf_lines.h"
#include "imports/pdf/pdf_tesseract.h"
#include "imports/pdf/tests/support/fake_recognizer.h"
#include "imports/pdf/tests/support/raw_pdf.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

namespace quillmar::pdf_lines_test {
namespace {

using PDFImport::Line;
using testing::FakeRecognizer;
using testing::pdfFixture;

QString writeTemporary(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    QFile file(dir.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return file.fileName();
}

std::unique_ptr<PDFEngine> openFixture(const QString& name)
{
    auto engine = PDFEngine::open(pdfFixture(name));
    EXPECT_TRUE(engine) << name.toStdString();
    return engine;
}

const Line* findLine(const PDFImport::Pages& pages, const QString& text)
{
    for (const auto& page : pages) {
        for (const Line& line : page) {
            if (line.text == text)
                return &line;
        }
    }
    return nullptr;
}

TEST(PDFLines, TextLayerGivesEachLineItsTextSizeBoldAndBoxInPageSpace)
{
    const auto engine = openFixture(QStringLiteral("report.pdf"));
    const auto pages = PDFImport::pageTextLines(*engine, PDFJobControl{});
    ASSERT_TRUE(pages);
    ASSERT_EQ(pages->size(), 12);
    struct Case {
        const char* text;
        double size;
        bool bold;
        int page;
        double x, baseline; // the fixture drew the text at this point
    };
    const Case cases[] = {
        {"Annual Review 2023", 24, false, 0, 72, 600},
        {"Contents", 18, false, 1, 72, 694},
        {"Results by market", 10, true, 5, 72, 700},
        {"2.1 Trade and services", 10, false, 3, 72, 655},
        {"Figure 1: Revenue by region", 10, false, 4, 72, 640},
        {"2021 2022", 8, false, 4, 90, 480}, // far-apart words keep a blank
        {"\u201cWe will keep", 20, false, 2, 72, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Line* line = findLine(*pages, QString::fromUtf8(c.text));
        ASSERT_TRUE(line);
        EXPECT_EQ(line->size, c.size);
        EXPECT_EQ(line->bold, c.bold);
        EXPECT_EQ(line->page, c.page);
        ASSERT_TRUE(line->box);
        EXPECT_EQ(line->box->x(), c.x);
        if (c.baseline > 0) {
            // The box sits on the baseline's side of the page, y growing up.
            EXPECT_LT(line->box->y(), c.baseline);
            EXPECT_GT(line->box->y() + line->box->height(), c.baseline);
        }
    }
    // The arXiv identifier line of the title page is dropped; a mention stays.
    EXPECT_FALSE(findLine(*pages, QStringLiteral("arXiv:2301.01234v2 [econ.GN] 3 Jan 2023")));
    const QString mentioned = QStringLiteral("arXiv:2301.01234");
    bool kept = false;
    for (const auto& page : *pages)
        for (const Line& line : page)
            kept = kept || (line.text.contains(mentioned) && !line.text.startsWith(mentioned));
    EXPECT_TRUE(kept);
    // Paragraph gaps leave empty lines without a box or size.
    const auto empty = std::find_if(pages->at(2).cbegin(), pages->at(2).cend(), [](const Line& l) { return l.text.isEmpty(); });
    ASSERT_NE(empty, pages->at(2).cend());
    EXPECT_FALSE(empty->box);
    EXPECT_EQ(empty->size, 0);
}

TEST(PDFLines, RotatedPageReadsAlongItsText)
{
    const auto engine = openFixture(QStringLiteral("report.pdf"));
    const auto pages = PDFImport::pageTextLines(*engine, PDFJobControl{});
    ASSERT_TRUE(pages);
    EXPECT_TRUE(findLine(*pages, QStringLiteral("Figure 3: Costs by unit")));
    EXPECT_EQ(engine->rotation(8), 90);
}

TEST(PDFLines, BoldFontNames)
{
    const std::pair<const char*, bool> cases[] = {
        {"Helvetica-BoldOblique", true}, {"ABCDEF+CMBX10", true}, {"XYZABC+Minion-Semibold", true},
        {"Garamond-Medium", true},       {"Futura-Heavy", true},   {"Avenir-Black", true},
        {"Gill-DemiBold", true},         {"Helvetica", false},     {"ABCDEF+CMR10", false},
        {"Times-Italic", false},         {"", false},
    };
    for (const auto& [name, bold] : cases)
        EXPECT_EQ(PDFImport::isBoldFont(QString::fromLatin1(name)), bold) << name;
}

TEST(PDFLines, WordsMakeLinesWhereTheBaselineMovesOrTheTextGoesBack)
{
    const QRectF crop(0, 0, 612, 792);
    auto word = [](const char* text, double x, double top, bool space = true, const char* font = "Helvetica") {
        return PDFWord{QString::fromLatin1(text), QRectF(x, top, 30, 10), QString::fromLatin1(font),
                       QString::fromLatin1(font), 10, space};
    };
    const QList<PDFWord> words = {
        word("Plain", 72, 100), word("words", 104, 100, false),
        word("x2", 136, 101, false),                     // same baseline within slack: same line
        word("Next", 72, 114),                           // back to the left: a new line
        word("line", 104, 114, false, "Helvetica-Bold"), // starts regular, ends bold: not bold
        word("After", 72, 150),                          // a blank line's worth lower
        word("Bold", 72, 164, false, "ABCDEF+Arial-BoldMT"),
    };
    const QList<Line> lines = PDFImport::linesOfWords(words, crop, 3);
    QStringList texts;
    for (const Line& line : lines)
        texts << line.text;
    EXPECT_EQ(texts, (QStringList{"Plain wordsx2", "Next line", "", "After", "Bold"}));
    EXPECT_FALSE(lines[1].bold);
    EXPECT_TRUE(lines[4].bold);
    EXPECT_EQ(lines[0].page, 3);
    // Flipped: a box 100..110 from the top of a 792-point page.
    EXPECT_EQ(*lines[0].box, QRectF(72, 792 - 111, 94, 11));
}

// A note's mark is set raised in small type: it stays on its line, after
// its word in the text as a superscript number, before the note's words at
// the page's foot as a plain one.
TEST(PDFLines, RaisedNoteMarksStayOnTheirLine)
{
    const QRectF crop(0, 0, 612, 792);
    auto word = [](const char* text, double x, double top, double size) {
        return PDFWord{QString::fromUtf8(text), QRectF(x, top, 6 * std::strlen(text), size), QStringLiteral("Times-Roman"),
                       QStringLiteral("Times-Roman"), size, false};
    };
    QList<PDFWord> words = {
        word("the", 72, 100, 10), word("harbour.", 100, 100, 10), word("12", 149, 100.5, 6), word("Then", 170, 100, 10),
        word("it", 72, 112, 10), word("rained", 90, 112, 10), word("3", 130, 111.5, 6),
        word("12", 72, 700.5, 5), word("See", 80, 700, 8), word("the", 110, 700, 8), word("book.", 140, 700, 8),
    };
    for (PDFWord& w : words)
        w.spaceAfter = w.text != QLatin1String("harbour.") && w.text != QLatin1String("rained");
    const QList<Line> lines = PDFImport::linesOfWords(words, crop, 0);
    QStringList texts;
    for (const Line& line : lines)
        texts << line.text;
    EXPECT_EQ(texts, (QStringList{"the harbour.¹² Then", "it rained³", "", "12 See the book."}));
    EXPECT_EQ(lines.last().size, 8);
}

// A word processor sets a note's number in the note's own type, its words
// at a tab, and the engine may give the numbers apart, after the page's
// other lines: each goes before the words on its baseline. A number that
// far from the words beside it (a table's cell) stays alone.
TEST(PDFLines, LevelNoteNumbersGoBeforeTheirNotes)
{
    const QRectF crop(0, 0, 612, 792);
    auto word = [](const char* text, double x, double top) {
        return PDFWord{QString::fromUtf8(text), QRectF(x, top, 5 * std::strlen(text), 10), QStringLiteral("DejaVuSerif"),
                       QStringLiteral("DejaVuSerif"), 10, true};
    };
    const QList<PDFWord> words = {
        word("1", 57, 700), word("2", 57, 712), word("3", 57, 724),
        word("Ibid.,", 70, 700), word("p.", 102, 700), word("66.", 114, 700),
        word("The", 70, 712), word("quay", 90, 712), word("ledger.", 114, 712),
        word("Ferry", 200, 724), word("1.2", 240, 724),
    };
    QStringList texts;
    for (const Line& line : PDFImport::linesOfWords(words, crop, 0))
        texts << line.text;
    EXPECT_EQ(texts, (QStringList{"3", "1 Ibid., p. 66.", "2 The quay ledger.", "Ferry 1.2"}));
}

// A list's mark given apart from its item's words (another font on another
// baseline, drawn before all the items or after its line's words) begins
// the line it stands beside; a font's private bullet and a picture font's
// letter read as a bullet. A mark alone between paragraphs stays alone.
TEST(PDFLines, ItemMarksGoToTheLineTheyStandBeside)
{
    const QRectF crop(0, 0, 612, 792);
    auto word = [](const QString& text, double x, double top, double height = 10, const char* font = "Times-Roman") {
        return PDFWord{text, QRectF(x, top, 8 * text.size(), height), QString::fromLatin1(font), QString::fromLatin1(font),
                       height, true};
    };
    const QList<PDFWord> words = {
        // Drawn first, smaller and raised: the slide's bullets.
        word(QStringLiteral("\uF095"), 72, 101, 5, "OpenSymbol"), word(QStringLiteral("\uF095"), 72, 121, 5, "OpenSymbol"),
        word(QStringLiteral("Boats"), 90, 100), word(QStringLiteral("counted."), 140, 100),
        word(QStringLiteral("Lamps"), 90, 120), word(QStringLiteral("lit."), 140, 120),
        // After its line's words.
        word(QStringLiteral("Nets"), 90, 140), word(QStringLiteral("mended"), 130, 140), word(QStringLiteral("at"), 190, 140),
        word(QStringLiteral("dawn"), 210, 140), word(QStringLiteral("by"), 250, 140), word(QStringLiteral("the"), 270, 140),
        word(QStringLiteral("crew"), 300, 140), word(QStringLiteral("of"), 340, 140), word(QStringLiteral("six."), 360, 140),
        word(QStringLiteral("2."), 72, 141),
        // A picture font's letter on the line of its words.
        word(QStringLiteral("u"), 72, 160, 10, "ABCDEF+Wingdings-Regular"), word(QStringLiteral("Ropes"), 90, 160),
        word(QStringLiteral("coiled."), 140, 160),
        // A break between two paragraphs.
        word(QStringLiteral("The"), 72, 200), word(QStringLiteral("end."), 110, 200),
        word(QStringLiteral("\u2022"), 300, 220),
        word(QStringLiteral("Next"), 72, 240), word(QStringLiteral("day."), 110, 240),
    };
    QStringList texts;
    for (const Line& line : PDFImport::linesOfWords(words, crop, 0))
        texts << line.text;
    texts.removeAll(QString());
    EXPECT_EQ(texts, (QStringList{"• Boats counted.", "• Lamps lit.", "2. Nets mended at dawn by the crew of six.",
                                  "• Ropes coiled.", "The end.", "•", "Next day."}));
}

// Two columns whose words come right column first: each column is read
// whole, left one first, under the heading across both.
TEST(PDFLines, TwoColumnsReadLeftColumnFirst)
{
    const QRectF crop(0, 0, 612, 792);
    QList<PDFWord> words{PDFWord{QStringLiteral("Accounts"), QRectF(200, 60, 220, 22), {}, {}, 22, false}};
    for (const int column : {1, 0}) {
        for (int row = 0; row < 8; ++row) {
            for (int k = 0; k < 5; ++k) {
                const QString text = QStringLiteral("%1%2%3").arg(QChar(column ? u'R' : u'L')).arg(row).arg(QChar(u'a' + k));
                words.append(PDFWord{text, QRectF(60 + column * 252 + k * 48, 120 + 12 * row, 40, 10), {}, {}, 10, k < 4});
            }
        }
    }
    const QList<Line> lines = PDFImport::linesOfWords(words, crop, 0);
    QStringList texts;
    for (const Line& line : lines)
        texts << line.text.section(u' ', 0, 0);
    QStringList expected{"Accounts"};
    for (const char column : {'L', 'R'})
        for (int row = 0; row < 8; ++row)
            expected << QStringLiteral("%1%2a").arg(QLatin1Char(column)).arg(row);
    texts.removeAll(QString());
    EXPECT_EQ(texts, expected);
}

// A box of quotations beside the text, far narrower than a quarter of the
// page and set on the text's own baselines (the engine gives each row
// across both): the text's lines come whole, then the box's, marked as set
// aside. Above and below the box the text runs across where its gutter was.
TEST(PDFLines, NarrowBoxBesideTheTextIsReadAfterIt)
{
    const QRectF crop(0, 0, 612, 792);
    QList<PDFWord> words;
    for (int row = 0; row < 12; ++row) {
        // Words of many widths, the text's lines ragged.
        const bool beside = row >= 2 && row < 10;
        double x = 72;
        for (int k = 0; x < (beside ? 380 : 500); ++k) {
            const QString text = QStringLiteral("T%1%2").arg(row).arg(QChar(u'a' + k));
            const double width = 18 + (row * 7 + k * 11) % 23;
            words.append(PDFWord{text, QRectF(x, 100 + 14 * row, width, 10), {}, {}, 10, true});
            x += width + 3;
        }
        if (beside) {
            for (int k = 0; k < 2; ++k) {
                const QString text = QStringLiteral("B%1%2").arg(row).arg(QChar(u'a' + k));
                words.append(PDFWord{text, QRectF(430 + 38 * k, 100 + 14 * row, 35, 10), {}, {}, 10, true});
            }
        }
    }
    QStringList texts, aside;
    for (const Line& line : PDFImport::linesOfWords(words, crop, 0)) {
        if (!line.text.isEmpty())
            (line.aside ? aside : texts) << line.text.section(u' ', 0, 0) + u'-' + line.text.section(u' ', -1);
    }
    QStringList expectedText, expectedAside;
    for (const PDFWord& word : std::as_const(words)) {
        QStringList& side = word.text.startsWith(u'B') ? expectedAside : expectedText;
        const QString row = word.text.chopped(1);
        if (side.isEmpty() || !side.last().startsWith(row + u'a'))
            side << word.text + u'-' + word.text;
        else
            side.last() = side.last().section(u'-', 0, 0) + u'-' + word.text;
    }
    EXPECT_EQ(texts, expectedText);
    EXPECT_EQ(aside, expectedAside);
}

// Columns five points apart, narrower than a word's space in the heading
// across them: still read column by column, and the heading whose space
// stands over the gutter still across both.
TEST(PDFLines, ColumnsCloserThanAWordSpaceReadColumnByColumn)
{
    const QRectF crop(0, 0, 612, 792);
    QList<PDFWord> words{PDFWord{QStringLiteral("Eight"), QRectF(245, 60, 53, 16), {}, {}, 16, true},
                         PDFWord{QStringLiteral("Bells"), QRectF(301.5, 60, 50, 16), {}, {}, 16, false}};
    for (const int column : {1, 0}) {
        for (int row = 0; row < 8; ++row) {
            for (int k = 0; k < 5; ++k) {
                const QString text = QStringLiteral("%1%2%3").arg(QChar(column ? u'R' : u'L')).arg(row).arg(QChar(u'a' + k));
                words.append(PDFWord{text, QRectF(70 + column * 232 + k * 46, 120 + 12 * row, 43, 10), {}, {}, 10, k < 4});
            }
        }
    }
    QStringList texts;
    for (const Line& line : PDFImport::linesOfWords(words, crop, 0))
        texts << line.text.section(u' ', 0, 0);
    QStringList expected{"Eight"};
    for (const char column : {'L', 'R'})
        for (int row = 0; row < 8; ++row)
            expected << QStringLiteral("%1%2a").arg(QLatin1Char(column)).arg(row);
    texts.removeAll(QString());
    EXPECT_EQ(texts, expected);
}

// Which lines begin a paragraph by their indent: in justified prose an
// indented line after another line of the text; not a page's first line
// that runs on, not the lines of a block set in alike, not verse.
TEST(PDFLines, IndentedLinesBeginParagraphs)
{
    // Each line as its left and right edge; "1" marks a paragraph's start.
    const struct {
        QList<std::pair<double, double>> lines;
        QString starts;
    } pages[] = {
        {{{72, 400}, {72, 400}, {86, 400}, {72, 250}, {86, 400}, {72, 400}, {72, 320},
          {108, 380}, {108, 380}, {108, 300}, {86, 400}, {72, 400}},
         QStringLiteral("001010000010")},
        {{{72, 400}, {86, 400}, {72, 400}, {72, 400}, {72, 200}}, QStringLiteral("01000")}, // runs on from before
        {{{72, 310}, {90, 280}, {72, 333}, {90, 250}, {72, 301}, {90, 262}}, QStringLiteral("000000")}, // verse
    };
    PDFImport::Pages document;
    for (int p = 0; p < 3; ++p) {
        QList<Line> lines;
        double y = 700;
        for (const auto& [left, right] : pages[p].lines)
            lines.append(Line{.text = QStringLiteral("words"), .size = 10, .box = QRectF(left, y -= 12, right - left, 9), .page = p});
        document.append(lines);
    }
    PDFImport::markIndents(document);
    for (int p = 0; p < 3; ++p) {
        QString starts;
        for (const Line& line : document[p])
            starts += line.indented ? u'1' : u'0';
        EXPECT_EQ(starts, pages[p].starts) << p;
    }
}

// A document of `pages` pages, each with one line of `characters` characters.
QByteArray pagesOfCharacters(int pages, int characters)
{
    testing::RawDocument document;
    QString text = QStringLiteral("Harbour ").repeated(characters / 8 + 1).left(characters - 1) + QLatin1Char('x');
    for (int i = 0; i < pages; ++i)
        document.pages.append(testing::textPage({text}));
    return testing::rawPDF(document);
}

TEST(PDFLines, ThinTextLayerIsRecognisedInstead)
{
    QTemporaryDir dir;
    FakeRecognizer recognizer({{QStringLiteral("Recognised"), 10}});
    for (const auto& [characters, recognised] : {std::pair{39, true}, std::pair{40, false}}) {
        SCOPED_TRACE(characters);
        const QString file = writeTemporary(dir, QStringLiteral("c%1.pdf").arg(characters), pagesOfCharacters(2, characters));
        auto engine = PDFEngine::open(file);
        ASSERT_TRUE(engine);
        const auto lines = readPDFLines(*engine, recognizer, PDFJobControl{});
        ASSERT_TRUE(lines);
        EXPECT_EQ(lines->recognised, recognised);
        EXPECT_EQ(lines->pages.size(), 2);
        EXPECT_EQ(lines->pages[0][0].text, recognised ? QStringLiteral("Recognised") : lines->pages[0][0].text);
    }
}

TEST(PDFRecognition, ScannedPageGivesItsLinesTopFirst)
{
    const auto engine = openFixture(QStringLiteral("scanned.pdf"));
    TesseractRecognizer recognizer;
    const auto lines = readPDFLines(*engine, recognizer, PDFJobControl{});
    ASSERT_TRUE(lines);
    EXPECT_TRUE(lines->recognised);
    ASSERT_EQ(lines->pages.size(), 1);
    QStringList texts;
    for (const Line& line : lines->pages[0]) {
        texts << line.text;
        EXPECT_EQ(line.size, 0);
        EXPECT_FALSE(line.box);
        EXPECT_FALSE(line.text.endsWith(QLatin1Char('\n')));
    }
    const QString all = texts.join(QLatin1Char('|'));
    EXPECT_TRUE(all.contains(QStringLiteral("harbour reopened"))) << all.toStdString();
    EXPECT_LT(all.indexOf(QStringLiteral("harbour")), all.indexOf(QStringLiteral("opening"))) << all.toStdString();
}

TEST(PDFRecognition, PageThatRunsOutOfTimeGivesNothing)
{
    const auto engine = openFixture(QStringLiteral("scanned.pdf"));
    TesseractRecognizer recognizer;
    PDFJobControl control;
    control.recognitionPageMilliseconds = 1;
    EXPECT_TRUE(PDFImport::recognizePage(0, *engine, recognizer, control).isEmpty());
    std::atomic<bool> stop{true};
    control.recognitionPageMilliseconds = 30000;
    control.stop = &stop;
    EXPECT_TRUE(PDFImport::recognizePage(0, *engine, recognizer, control).isEmpty());
}

TEST(PDFRecognition, LinesComeTopFirstKeepingEqualHeightsInOrder)
{
    const auto engine = openFixture(QStringLiteral("letter.pdf"));
    FakeRecognizer recognizer({{QStringLiteral("c"), 30}, {QStringLiteral("a"), 10}, {QStringLiteral("b"), 10},
                               {QStringLiteral("d"), 20}});
    PDFJobControl control;
    control.recognitionPageMilliseconds = 1234;
    QStringList texts;
    for (const Line& line : PDFImport::recognizePage(0, *engine, recognizer, control)) {
        texts << line.text;
        EXPECT_EQ(line.page, 0);
    }
    EXPECT_EQ(texts, (QStringList{"a", "b", "d", "c"}));
    EXPECT_EQ(recognizer.deadlines, QList<int>{1234});
    EXPECT_EQ(recognizer.sizes, QList<QSize>{QSize(2550, 3300)}); // a Letter page fills the frame
}

TEST(PDFRecognition, AtMost120PagesWithinTheTotalTime)
{
    QList<int> asked;
    const auto reader = [&asked](int page) {
        asked.append(page);
        return QList<Line>{Line{.text = QStringLiteral("x"), .page = page}};
    };
    PDFJobControl control;
    const PDFImport::Pages pages = PDFImport::recognizedPages(200, reader, control);
    EXPECT_EQ(pages.size(), 120);
    EXPECT_EQ(asked.size(), 120);
    EXPECT_EQ(pages.last().first().page, 119);

    asked.clear();
    control.recognitionTotalMilliseconds = 0;
    EXPECT_TRUE(PDFImport::recognizedPages(200, reader, control).isEmpty());
    std::atomic<bool> stop{true};
    control.recognitionTotalMilliseconds = 60000;
    control.stop = &stop;
    EXPECT_TRUE(PDFImport::recognizedPages(200, reader, control).isEmpty());
    EXPECT_TRUE(asked.isEmpty());
}

} // namespace
} // namespace quillmar::pdf_lines_test
