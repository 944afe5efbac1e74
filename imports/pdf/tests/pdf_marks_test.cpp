// Documents whose notes and paragraphs meet page turns as word processors
// and manual tools set them (Writer's notes numbered straight before their
// words and its roman endnotes, a .docx's notes in the text's own size,
// paragraphs running over a page under a header in the text's size,
// Prawn's bracketed note marks), read through the whole converter and
// compared word for word and block for block with the text typeset in them.
// The files and their text come from
// imports/pdf/tests/fixtures/make_mark_fixtures.py.

#include "imports/pdf/pdf_convert.h"
#include "imports/pdf/tests/support/fake_recognizer.h"
#include "imports/pdf/tests/support/raw_pdf.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <iostream>

namespace quillmar::marks_test {
namespace {

// The raised characters a note's mark is written in: digits and the
// letters of roman numerals.
const QString kRaised = QStringLiteral("⁰¹²³⁴⁵⁶⁷⁸⁹\u2071\u1D5B\u02E3");

// A block as a reader reads it: no note marks, plain quotation marks and
// apostrophes, compatibility forms folded, one blank between words.
QString readingForm(QString text)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    for (const QChar mark : kRaised)
        text.remove(mark);
    text = text.normalized(QString::NormalizationForm_KC).replace(QLatin1String("\\*"), QLatin1String("*"));
    for (const QChar quote : QStringLiteral("‘’"))
        text.replace(quote, u'\'');
    for (const QChar quote : QStringLiteral("“”"))
        text.replace(quote, u'"');
    return text.replace(blanks, QStringLiteral(" ")).trimmed();
}

// A text's words in order, each with the hyphens and apostrophes inside it.
QStringList wordsOf(const QString& text)
{
    static const QRegularExpression word(QStringLiteral("[\\p{L}\\p{N}]+(?:[-'][\\p{L}\\p{N}]+)*"));
    QStringList words;
    for (const QRegularExpressionMatch& match : word.globalMatch(readingForm(text)))
        words << match.captured();
    return words;
}

struct Typeset {
    QStringList blocks;   // paragraphs and notes, each a block of its own
    QStringList notes;    // written where the page's text breaks off, not in its order
    QStringList headings; // read as headings or as the title
    QStringList words;    // of every block but notes, running and repeated lines
    QStringList running;  // must leave the body
    QStringList repeated; // stay, each a block of its own, wherever it stands
};

Typeset typesetText(const char* pdf)
{
    QFile file(testing::pdfFixture(QString::fromUtf8(pdf).replace(QLatin1String(".pdf"), QLatin1String(".txt"))));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    Typeset typeset;
    for (const QString& block : QString::fromUtf8(file.readAll()).split(QStringLiteral("\n\n"), Qt::SkipEmptyParts)) {
        const QString text = block.trimmed();
        if (text.startsWith(QLatin1String("[running] "))) {
            typeset.running << text.mid(10);
            continue;
        }
        if (text.startsWith(QLatin1String("[repeated] "))) {
            typeset.repeated << text.mid(11);
            continue;
        }
        if (text.startsWith(QLatin1String("[note] "))) {
            typeset.blocks << readingForm(text.mid(7));
            typeset.notes << typeset.blocks.last();
            continue;
        }
        if (text.startsWith(QLatin1String("## "))) {
            typeset.headings << text.mid(3);
        } else if (!text.startsWith(QLatin1String("[title] "))) {
            typeset.blocks << readingForm(text);
        }
        typeset.words << wordsOf(text.startsWith(u'[') ? text.section(u' ', 1) : text);
    }
    return typeset;
}

// Where two lists of words part, with a few words either side.
QString firstDifference(const QStringList& expected, const QStringList& read)
{
    qsizetype i = 0;
    while (i < expected.size() && i < read.size() && expected[i] == read[i])
        ++i;
    if (i == expected.size() && i == read.size())
        return {};
    const qsizetype from = std::max<qsizetype>(0, i - 4);
    return QStringLiteral("at word %1: typeset \"%2\", read \"%3\"")
        .arg(i)
        .arg(expected.mid(from, 10).join(u' '), read.mid(from, 10).join(u' '));
}

// Every word of the text typeset is read once, in order, none glued to the
// next; every paragraph and note is a block of its own, whole, a note
// beginning with its number and a blank; each note's mark in the text is
// raised as the number's characters, never a word of the sentence; a title
// or subtitle line stays apart from the paragraph under it.
TEST(PDFNotesAndPageTurns, ReadWordForWordAndBlockForBlock)
{
    for (const char* file : {"writer-marks.pdf", "docx-notes-body.pdf", "writer-turns.pdf", "asciidoc-notes.pdf"}) {
        SCOPED_TRACE(file);
        const Typeset typeset = typesetText(file);
        testing::FakeRecognizer recognizer;
        const auto pdf = convertPDF(testing::pdfFixture(QString::fromUtf8(file)), recognizer);
        ASSERT_TRUE(pdf);
        QStringList blocks;
        QStringList headings;
        int marks = 0;
        static const QRegularExpression raisedRun(QStringLiteral("[%1]+").arg(kRaised));
        for (const QString& block : pdf->markdown.split(QStringLiteral("\n\n"), Qt::SkipEmptyParts)) {
            if (typeset.repeated.contains(block))
                continue;
            if (block.startsWith(QLatin1String("## ")) || block.startsWith(QLatin1String("### "))) {
                headings << block.section(u' ', 1);
                continue;
            }
            for (auto it = raisedRun.globalMatch(block); it.hasNext(); it.next())
                ++marks;
            blocks << readingForm(block);
        }
        // The words of all but the notes, in order: the title where the
        // body does not begin with it.
        QStringList words;
        for (const QString& block : pdf->markdown.split(QStringLiteral("\n\n"), Qt::SkipEmptyParts)) {
            if (!typeset.repeated.contains(block) && !typeset.notes.contains(readingForm(block)))
                words << wordsOf(block.startsWith(u'#') ? block.section(u' ', 1) : block);
        }
        const QStringList titleWords = wordsOf(pdf->title);
        if (words.mid(0, titleWords.size()) != titleWords && typeset.words.mid(0, titleWords.size()) == titleWords)
            words = titleWords + words;
        EXPECT_EQ(firstDifference(typeset.words, words), QString());

        QStringList missing;
        for (const QString& block : typeset.blocks) {
            if (!blocks.contains(block))
                missing << block.left(60);
        }
        EXPECT_EQ(missing, QStringList()) << pdf->markdown.toStdString();
        for (const QString& heading : typeset.headings)
            EXPECT_TRUE(headings.contains(heading) || pdf->title == heading) << heading.toStdString();
        for (const QString& running : typeset.running)
            EXPECT_FALSE(pdf->markdown.contains(running)) << running.toStdString();
        EXPECT_EQ(marks, typeset.notes.size());
        std::cout << file << ": blocks whole " << typeset.blocks.size() - missing.size() << " of "
                  << typeset.blocks.size() << ", marks " << marks << " of " << typeset.notes.size() << '\n';
    }
}

} // namespace
} // namespace quillmar::marks_test
