// Documents as other typesetters set them (groff's -ms and -mm macros,
// ReportLab), read through the whole converter. The files and the counts
// come from imports/pdf/tests/fixtures/make_typeset_fixtures.py.

#include "imports/pdf/pdf_convert.h"
#include "imports/pdf/tests/support/fake_recognizer.h"
#include "imports/pdf/tests/support/raw_pdf.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <iostream>

namespace quillmar::pdf_typeset_test {
namespace {

// What a reader sees of a converted book: its body paragraphs (whole ones
// begin with a capital and end with a full stop), headings, notes and
// scene breaks.
struct Reading {
    int paragraphs = 0;
    QStringList broken; // paragraphs cut short or run together with a heading
    QStringList headings;
    int notes = 0;
    int notesPlaced = 0; // after a whole paragraph, their mark before them
    QString markdown;
    QString title;
};

Reading read(const QString& file)
{
    testing::FakeRecognizer recognizer;
    const auto pdf = convertPDF(testing::pdfFixture(file), recognizer);
    EXPECT_TRUE(pdf) << file.toStdString();
    Reading reading;
    if (!pdf)
        return reading;
    reading.markdown = pdf->markdown;
    reading.title = pdf->title;
    static const QRegularExpression note(QStringLiteral("^(\\d+) \\p{Lu}"));
    static const QString raised = QStringLiteral("⁰¹²³⁴⁵⁶⁷⁸⁹");
    const QStringList blocks = pdf->markdown.split(QStringLiteral("\n\n"));
    for (qsizetype b = 0; b < blocks.size(); ++b) {
        const QString& block = blocks[b];
        if (block.startsWith(QLatin1String("## ")) || block.startsWith(QLatin1String("### "))) {
            reading.headings << block.section(u' ', 1);
        } else if (const QRegularExpressionMatch m = note.match(block); m.hasMatch()) {
            ++reading.notes;
            QString mark;
            for (const QChar digit : m.captured(1))
                mark += raised.at(digit.digitValue());
            // After the paragraph the note interrupts, joined whole, and
            // after its mark.
            const bool whole = b > 0 && blocks[b - 1].front().isUpper() && blocks[b - 1].endsWith(u'.');
            if (whole && blocks.mid(0, b).join(u' ').contains(mark))
                ++reading.notesPlaced;
        } else if (block != QLatin1String("* * *")) {
            ++reading.paragraphs;
            if (!block.front().isUpper() || !block.endsWith(u'.'))
                reading.broken << block.left(50) + QStringLiteral(" … ") + block.right(30);
        }
    }
    return reading;
}

TEST(PDFTypesetBooks, ParagraphsHeadingsNotesAndRunningLines)
{
    const struct {
        const char* file;
        int paragraphs;
        QStringList headings;
        int notes;
        QStringList running; // running heads: none may stay in the text
    } books[] = {
        {"ms-novel.pdf", 60, {"The Harbour at Dawn", "Quiet Market", "The Lantern Kitchen"}, 4,
         {"The Harbour at Dawn", "Quiet Market", "The Lantern Kitchen"}},
        {"mm-report.pdf", 72, {"Why the Harbour Matters", "What the Ledgers Show", "Costs and Tides", "What Comes Next"}, 0,
         {"Why the Harbour Matters", "What the Ledgers Show", "Costs and Tides", "What Comes Next"}},
        {"close-heads.pdf", 64, {"The Salt Roads", "A Winter Letter", "The Ferry Crossing", "Lamps at the Gallery"}, 6,
         {"The Lantern Coast", "The Salt Roads", "A Winter Letter", "The Ferry Crossing", "Lamps at the Gallery"}},
        // Chapters in two columns under a heading in large type, which
        // becomes the document's title.
        {"two-column.pdf", 30, {}, 0, {}},
        {"ms-columns.pdf", 24, {}, 0, {}},
    };
    for (const auto& book : books) {
        SCOPED_TRACE(book.file);
        const Reading reading = read(QString::fromUtf8(book.file));
        int runningLeft = 0;
        for (const QString& head : book.running)
            runningLeft += int(reading.markdown.count(head)) - (book.headings.contains(head) ? 1 : 0);
        std::cout << book.file << ": paragraphs " << reading.paragraphs << " of " << book.paragraphs << ", broken "
                  << reading.broken.size() << ", headings " << reading.headings.size() << " of "
                  << book.headings.size() << ", running lines left " << runningLeft << ", notes placed "
                  << reading.notesPlaced << " of " << book.notes << '\n';
        EXPECT_EQ(reading.broken, QStringList());
        EXPECT_EQ(reading.paragraphs, book.paragraphs);
        EXPECT_EQ(reading.headings, book.headings);
        EXPECT_EQ(runningLeft, 0);
        EXPECT_EQ(reading.notes, book.notes);
        EXPECT_EQ(reading.notesPlaced, book.notes);
    }
}

// A deck's titles are its content however often one repeats; a 3-page form
// loses only its page numbers.
TEST(PDFTypesetBooks, SlideTitlesAndFormLabelsStay)
{
    const Reading deck = read(QStringLiteral("slides.pdf"));
    EXPECT_EQ(deck.title, QStringLiteral("Why we counted"));
    // A heading repeating the one just written is not written again.
    EXPECT_EQ(deck.headings, (QStringList{"Method", "Results", "What it means", "Next steps", "Open questions", "Thank you"}));
    std::cout << "slides.pdf: titles kept " << deck.headings.size() + 1 << " of 7\n";

    const Reading form = read(QStringLiteral("form.pdf"));
    for (const char* label : {"Name of the applicant", "Address for letters", "Harbour berth wanted", "Signature and date"})
        EXPECT_EQ(form.markdown.count(QString::fromUtf8(label)), 3) << label;
    // Its head in large type is a heading, written once like any heading
    // that repeats the one before.
    EXPECT_TRUE(form.markdown.startsWith(QLatin1String("## Berth application\n\n")));
    EXPECT_FALSE(form.markdown.contains(QLatin1String("of 3")));
}

} // namespace
} // namespace quillmar::pdf_typeset_test
