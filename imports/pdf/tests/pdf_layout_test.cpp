// Word processors' layouts beyond a page of running text (a table that
// runs over a page turn, a framed box beside a paragraph in a section of two
// columns, notes at the foot of such a section), read through the whole
// converter and compared word for word with the text typeset in them. The
// files and their text come from imports/pdf/tests/fixtures/make_layout_fixtures.py.

#include "imports/pdf/pdf_convert.h"
#include "imports/pdf/pdf_lines.h"
#include "imports/pdf/pdf_tables.h"
#include "imports/pdf/pdf_writer.h"
#include "imports/pdf/tests/support/fake_recognizer.h"
#include "imports/pdf/tests/support/raw_pdf.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <iostream>

namespace quillmar::layout_test {
namespace {

// A text's words as a reader sees them, in order: letters and digits with
// the points, hyphens and apostrophes inside them ("4.7", "clerk's"), no
// note marks, Markdown escapes gone.
QStringList wordsOf(QString text)
{
    static const QRegularExpression word(QStringLiteral("[\\p{L}\\p{N}]+(?:[-'’.,][\\p{L}\\p{N}]+)*"));
    // A note's mark after its word is no word of the text.
    for (const QChar mark : QStringLiteral("⁰¹²³⁴⁵⁶⁷⁸⁹"))
        text.remove(mark);
    text = text.normalized(QString::NormalizationForm_KC).replace(QLatin1String("\\*"), QLatin1String("*"));
    QStringList words;
    for (const QRegularExpressionMatch& match : word.globalMatch(text))
        words << match.captured().replace(u'’', u'\'');
    return words;
}

struct Block {
    QString kind; // "row", "box", "note", "##" or "" for a paragraph
    QString text;
    QStringList words;
};

QList<Block> typesetBlocks(const char* pdf)
{
    QFile file(testing::pdfFixture(QString::fromUtf8(pdf).replace(QLatin1String(".pdf"), QLatin1String(".txt"))));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    static const QRegularExpression kind(QStringLiteral("^(?:\\[(\\w+)\\] |(##) )"));
    QList<Block> blocks;
    for (const QString& part : QString::fromUtf8(file.readAll()).split(QStringLiteral("\n\n"), Qt::SkipEmptyParts)) {
        Block block;
        block.text = part.trimmed();
        if (const QRegularExpressionMatch match = kind.match(block.text); match.hasMatch()) {
            block.kind = match.captured(1).isEmpty() ? match.captured(2) : match.captured(1);
            block.text = block.text.mid(match.capturedLength());
        }
        // A note reads as its number, then its words.
        block.words = wordsOf(QString(block.text).replace(QLatin1String(" | "), QLatin1String(" ")));
        blocks.append(block);
    }
    return blocks;
}

struct Reading {
    QString markdown;
    QString title;
};

Reading markdownOf(const char* name)
{
    testing::FakeRecognizer recognizer;
    const auto pdf = convertPDF(testing::pdfFixture(QString::fromUtf8(name)), recognizer);
    EXPECT_TRUE(pdf) << name;
    return pdf ? Reading{pdf->markdown, pdf->title} : Reading{};
}

qsizetype find(const QStringList& words, const QStringList& part, qsizetype from, const QList<bool>& used)
{
    for (qsizetype i = from; i + part.size() <= words.size(); ++i) {
        qsizetype k = 0;
        while (k < part.size() && !used[i + k] && words[i + k] == part[k])
            ++k;
        if (k == part.size())
            return i;
    }
    return -1;
}

// Every word of the document read once: each block's words in a run of
// their own, the text's blocks (paragraphs, headings, a table's rows) in
// the order they were typeset, a box's or a note's anywhere after the text
// they stand beside; no word left over, none glued to another.
void readsEveryWordOnce(const char* name, const QList<Block>& blocks, const Reading& reading)
{
    SCOPED_TRACE(name);
    QStringList read = wordsOf(reading.markdown);
    // The first heading may be the title, taken out of the body.
    const QStringList opening = blocks.isEmpty() ? QStringList() : blocks.first().words;
    if (read.mid(0, opening.size()) != opening && wordsOf(reading.title) == opening)
        read = opening + read;
    QList<bool> used(read.size(), false);
    qsizetype at = 0;
    int missing = 0;
    const auto take = [&](const Block& block, qsizetype from) -> qsizetype {
        const qsizetype found = find(read, block.words, from, used);
        if (found < 0) {
            ADD_FAILURE() << "not read as typeset (" << block.kind.toStdString() << "): " << block.text.toStdString();
            ++missing;
            return -1;
        }
        for (qsizetype k = 0; k < block.words.size(); ++k)
            used[found + k] = true;
        return found + block.words.size();
    };
    for (const Block& block : blocks) {
        if (block.kind == QLatin1String("box") || block.kind == QLatin1String("note"))
            continue;
        if (const qsizetype end = take(block, at); end >= 0)
            at = end;
    }
    for (const Block& block : blocks) {
        if (block.kind == QLatin1String("box") || block.kind == QLatin1String("note"))
            take(block, 0);
    }
    QStringList extra;
    for (qsizetype i = 0; i < read.size(); ++i) {
        if (!used[i])
            extra << read[i];
    }
    EXPECT_EQ(extra.join(u' '), QString()) << "words read that were not typeset so";
    std::cout << name << ": blocks not read as typeset " << missing << " of " << blocks.size() << ", words left over "
              << extra.size() << '\n';
}

// Each typeset block of the kind stands in the Markdown as a block of its
// own (a note or a box after the paragraph it interrupts, never joined to
// the text beside it).
void blocksOfTheirOwn(const QList<Block>& blocks, const QString& kind, const QString& markdown)
{
    QList<QStringList> read;
    for (const QString& block : markdown.split(QStringLiteral("\n\n"), Qt::SkipEmptyParts))
        read << wordsOf(block);
    for (const Block& block : blocks) {
        if (block.kind == kind)
            EXPECT_TRUE(read.contains(block.words)) << "not a block of its own: " << block.text.toStdString();
    }
}

// A table of 61 rows that runs from one page on to the next: every row a
// row of the table, its cells as typeset, none a heading nor joined into
// a paragraph.
TEST(PDFWordProcessorLayouts, ATableOverAPageTurnKeepsItsRows)
{
    const QList<Block> blocks = typesetBlocks("writer-table.pdf");
    const Reading reading = markdownOf("writer-table.pdf");
    const QString& markdown = reading.markdown;
    readsEveryWordOnce("writer-table.pdf", blocks, reading);
    QList<QStringList> rows;
    for (const QString& line : markdown.split(u'\n')) {
        if (!line.startsWith(u'|'))
            continue;
        QStringList cells;
        for (const QString& cell : line.split(u'|', Qt::SkipEmptyParts))
            cells << cell.trimmed();
        rows << cells;
    }
    QList<QStringList> typeset;
    for (const Block& block : blocks) {
        if (block.kind == QLatin1String("row"))
            typeset << block.text.split(QStringLiteral(" | "));
    }
    ASSERT_EQ(typeset.size(), 61);
    // The header row, the rule under it, then the rows.
    if (rows.size() > 1)
        rows.removeAt(1);
    EXPECT_EQ(rows, typeset);
    QStringList headings;
    for (const Block& block : blocks) {
        if (block.kind == QLatin1String("##"))
            headings << QStringLiteral("## ") + block.text;
    }
    for (const QString& block : markdown.split(QStringLiteral("\n\n"))) {
        if (block.startsWith(u'#'))
            EXPECT_TRUE(headings.contains(block)) << "not a heading typeset: " << block.toStdString();
    }
}

// A framed box in the first of two columns, its lines on the baselines of
// the paragraph beside it: the box is a block of its own after that
// paragraph, and no word of the one is glued to a word of the other.
TEST(PDFWordProcessorLayouts, ABoxBesideAParagraphInColumnsIsABlockOfItsOwn)
{
    const QList<Block> blocks = typesetBlocks("writer-box-columns.pdf");
    const Reading reading = markdownOf("writer-box-columns.pdf");
    readsEveryWordOnce("writer-box-columns.pdf", blocks, reading);
    blocksOfTheirOwn(blocks, QStringLiteral("box"), reading.markdown);
    blocksOfTheirOwn(blocks, QString(), reading.markdown);
}

// Notes at the foot of pages set in two columns: each note whole and alone,
// and the body's lines beside them stay in their paragraphs.
TEST(PDFWordProcessorLayouts, NotesUnderColumnsTakeNoBodyLines)
{
    const QList<Block> blocks = typesetBlocks("writer-notes-columns.pdf");
    const Reading reading = markdownOf("writer-notes-columns.pdf");
    readsEveryWordOnce("writer-notes-columns.pdf", blocks, reading);
    blocksOfTheirOwn(blocks, QStringLiteral("note"), reading.markdown);
    blocksOfTheirOwn(blocks, QString(), reading.markdown);
}

// Words set at the given places, 10 points high, a line's step of 14
// points, each row's words one after the other from its x.
QList<PDFWord> rowsOfWords(const QList<QList<std::pair<double, QString>>>& rows)
{
    QList<PDFWord> words;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        for (const auto& [x, text] : rows[r]) {
            double at = x;
            const QStringList parts = text.split(u' ');
            for (qsizetype k = 0; k < parts.size(); ++k) {
                const double width = 6.0 * double(parts[k].size());
                words.append(PDFWord{parts[k], QRectF(at, 100 + 14 * r, width, 10), {}, {}, 9, k + 1 < parts.size()});
                at += width + 3;
            }
        }
    }
    return words;
}

// A table is rows of short cells whose columns line up; prose, a list of
// two columns or a few rows are none.
TEST(PDFWordProcessorLayouts, TablesAreRowsOfShortCellsUnderColumns)
{
    using Rows = QList<QList<std::pair<double, QString>>>;
    const struct Case {
        const char* name;
        Rows rows;
        bool table;
    } cases[] = {
        {"four columns, names of several words and numbers",
         {{{72, "Boat"}, {180, "Landed"}, {300, "Rate"}, {420, "Gear"}},
          {{72, "Three Sisters III"}, {180, "233"}, {300, "2.1"}, {420, "Pot"}},
          {{72, "Curlew I"}, {180, "7"}, {300, "7.0"}, {420, "Line"}},
          {{72, "Heron II"}, {180, "107"}, {300, "6.2"}, {420, "Dredge"}}},
         true},
        {"justified prose whose wide spaces do not line up",
         {{{72, "before"}, {130, "the"}, {170, "fog"}, {230, "came. The"}},
          {{72, "harbourmaster"}, {170, "painted"}, {250, "a sack"}},
          {{72, "the"}, {110, "blackbird"}, {200, "cages"}, {260, "and"}},
          {{72, "stacked"}, {150, "them"}, {190, "by"}, {240, "the gate"}}},
         false},
        {"a list of terms and their values",
         {{{72, "Spring"}, {300, "41"}}, {{72, "Summer"}, {300, "87"}}, {{72, "Autumn"}, {300, "53"}},
          {{72, "Winter"}, {300, "12"}}},
         false},
        {"only two rows",
         {{{72, "Boat"}, {180, "Landed"}, {300, "Rate"}}, {{72, "Curlew I"}, {180, "253"}, {300, "7.0"}}},
         false},
        {"a cell that holds a line of prose",
         {{{72, "Boat"}, {180, "Landed"}, {300, "Notes"}},
          {{72, "Curlew"}, {180, "253"}, {300, "landed at dawn with the nets torn"}},
          {{72, "Heron"}, {180, "107"}, {300, "sold"}}},
         false},
    };
    for (const Case& c : cases) {
        const QList<PDFWord> words = rowsOfWords(c.rows);
        const QList<int> columns = PDFImport::tableColumns(words);
        if (!c.table) {
            EXPECT_EQ(columns, QList<int>(words.size(), -1)) << c.name;
            continue;
        }
        // Every word under the column its cell starts.
        QList<int> expected;
        for (const auto& row : c.rows) {
            for (qsizetype k = 0; k < row.size(); ++k)
                expected += QList<int>(row[k].second.count(u' ') + 1, int(k));
        }
        EXPECT_EQ(columns, expected) << c.name;
        // Its rows read as lines of their own, each with its cells.
        const QList<PDFImport::Line> lines = PDFImport::linesOfWords(words, QRectF(0, 0, 612, 792), 0);
        QList<QStringList> cells;
        for (const PDFImport::Line& line : lines) {
            if (!line.text.isEmpty())
                cells << line.cells;
        }
        EXPECT_EQ(cells.size(), c.rows.size()) << c.name;
        EXPECT_EQ(cells.value(1), (QStringList{"Three Sisters III", "233", "2.1", "Pot"})) << c.name;
    }
}

// A table's rows are written as a Markdown table headed by its first row,
// over a page turn, a bar in a cell escaped; the paragraphs around it stay
// paragraphs.
TEST(PDFWordProcessorLayouts, ATablesRowsAreWrittenAsATable)
{
    using PDFImport::Line;
    const auto row = [](QStringList cells, int page) {
        return Line{.text = cells.join(u' '), .size = 10, .page = page, .cells = cells};
    };
    const PDFImport::Pages pages{
        {Line{.text = QStringLiteral("The boats landed these."), .size = 10}, row({"Boat", "Gear"}, 0),
         row({"Curlew", "Net | Pot"}, 0)},
        {row({"Heron", "Line"}, 1), Line{.text = QStringLiteral("So the season ended."), .size = 10, .page = 1}},
    };
    EXPECT_EQ(PDFImport::writeMarkdownBlocks(pages, PDFImport::WriterInputs{10, 57.6, std::nullopt}),
              (QStringList{"The boats landed these.",
                           "| Boat | Gear |\n| --- | --- |\n| Curlew | Net \\| Pot |\n| Heron | Line |",
                           "So the season ended."}));
}

// A raised note's mark the engine gives after the paragraph's last line
// stays after the word it is raised after.
TEST(PDFWordProcessorLayouts, AStrayMarkGoesBackAfterItsWord)
{
    QList<PDFWord> words;
    const QStringList lines{"Fox gull brass meadow. Rope season", "rope oat lamp ledger river twine", "ledger."};
    for (qsizetype r = 0; r < lines.size(); ++r) {
        double x = 72;
        for (const QString& text : lines[r].split(u' ')) {
            words.append(PDFWord{text, QRectF(x, 100 + 15 * r, 7.0 * text.size(), 14), {}, {}, 11, true});
            x += 7.0 * text.size() + 4;
        }
    }
    // Raised after "meadow.": its foot halfway up the line.
    const double after = words[3].box.right();
    words.append(PDFWord{QStringLiteral("1"), QRectF(after, 100, 4, 8), {}, {}, 6.5, false});
    QStringList read;
    for (const PDFImport::Line& line : PDFImport::linesOfWords(words, QRectF(0, 0, 612, 792), 0))
        read << line.text;
    EXPECT_EQ(read, (QStringList{"Fox gull brass meadow.\u00B9 Rope season", "rope oat lamp ledger river twine",
                                 "ledger."}));
}

} // namespace
} // namespace quillmar::layout_test
