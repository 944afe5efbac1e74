// Documents whose text flows over lines and pages as word processors and
// manual tools set it (Writer's hyphenation in German, French and English;
// lines that end every meeting of the minutes, every chapter of a manual),
// read through the whole converter and compared word for word with the text
// typeset in them. The files and their text come from
// imports/pdf/tests/fixtures/make_flow_fixtures.py.

#include "imports/pdf/pdf_convert.h"
#include "imports/pdf/tests/support/fake_recognizer.h"
#include "imports/pdf/tests/support/raw_pdf.h"
#include "imports/pdf/word_list.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <iostream>

namespace quillmar::pdf_flow_test {
namespace {

// A text's words as a reader sees them, in order: letters and digits with
// the hyphens and apostrophes inside them ("mill-wheels", "7-19",
// "aujourd'hui"), compatibility forms folded, Markdown escapes gone.
QStringList wordsOf(QString text)
{
    static const QRegularExpression word(QStringLiteral("[\\p{L}\\p{N}]+(?:[-'’][\\p{L}\\p{N}]+)*"));
    text = text.normalized(QString::NormalizationForm_KC).replace(QLatin1String("\\*"), QLatin1String("*"));
    QStringList words;
    for (const QRegularExpressionMatch& match : word.globalMatch(text))
        words << match.captured().replace(u'’', u'\'');
    return words;
}

struct Typeset {
    QStringList words;   // of every block but the running lines
    QStringList running; // lines that must leave the body
    QStringList opening; // the first block's words: the title, or a heading the title may hold
};

Typeset typesetBlocks(const QString& pdf)
{
    QFile file(testing::pdfFixture(QString(pdf).replace(QLatin1String(".pdf"), QLatin1String(".txt"))));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    static const QRegularExpression kind(QStringLiteral("^\\[\\w+\\] "));
    Typeset typeset;
    for (const QString& block : QString::fromUtf8(file.readAll()).split(QStringLiteral("\n\n"), Qt::SkipEmptyParts)) {
        const QString text = block.trimmed();
        if (text.startsWith(QLatin1String("[running] ")))
            typeset.running << text.mid(10);
        else
            typeset.words << wordsOf(QString(text).remove(kind));
        if (typeset.opening.isEmpty())
            typeset.opening = typeset.words;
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

struct Reading {
    QStringList words;
    QString markdown;
};

// The document's words as a reader meets them: its title where the body
// does not begin with it (a first heading that became the title, a title
// of the document's own), then its body.
Reading read(const char* name, const Typeset& typeset)
{
    testing::FakeRecognizer recognizer;
    const auto pdf = convertPDF(testing::pdfFixture(QString::fromUtf8(name)), recognizer);
    EXPECT_TRUE(pdf) << name;
    if (!pdf)
        return {};
    QStringList words = wordsOf(pdf->markdown);
    const QStringList& opening = typeset.opening;
    if (words.mid(0, opening.size()) != opening && wordsOf(pdf->title).mid(0, opening.size()) == opening)
        words = opening + words;
    return {words, pdf->markdown};
}

// Writer breaks long words at lines' ends by its hyphenation in the
// document's language; each is read whole, whatever the language and
// whether a dictionary knows it, while a compound's own hyphen, a range's
// and a capitalised word's stay where they were set. Where the machine has
// no dictionary of the language, a compound broken at its own hyphen may
// read joined: nothing tells it from a broken word.
TEST(PDFFlowingText, WordsBrokenByHyphenationReadWholeInEveryLanguage)
{
    const struct {
        const char* file;
        const char* language;
    } documents[] = {
        {"hyphen-de.pdf", "de"},
        {"hyphen-fr.pdf", "fr"},
        {"hyphen-en.pdf", "en"},
        // Prawn breaks lines after any hyphen: ranges ("pp. 7-19") and
        // names ("Emilia-Romagna"), each used once.
        {"hyphen-ranges.pdf", "en"},
    };
    for (const auto& document : documents) {
        SCOPED_TRACE(document.file);
        const Typeset typeset = typesetBlocks(QString::fromUtf8(document.file));
        Reading reading = read(document.file, typeset);
        if (!PDFImport::WordList::ofLanguage(QString::fromLatin1(document.language))) {
            ASSERT_TRUE(qEnvironmentVariableIsEmpty("CI")) << "no dictionary for " << document.language;
            std::cout << document.file << ": no dictionary of the language; compounds may read joined\n";
            for (const QString& word : typeset.words) {
                if (word.contains(u'-') && word.front().isLower())
                    reading.words.replaceInStrings(QString(word).remove(u'-'), word);
            }
        }
        EXPECT_EQ(firstDifference(typeset.words, reading.words), QString());
        EXPECT_EQ(reading.words, typeset.words);
        std::cout << document.file << ": words read as typeset " << (reading.words == typeset.words ? "all" : "not all")
                  << " of " << typeset.words.size() << '\n';
    }
}

// Lines the document's own text repeats (the closing lines of every
// meeting of the minutes, a listing that ends every chapter of a manual)
// stay where they stand, however often they come back at one height; the
// running head above the text and the page numbers still go.
TEST(PDFFlowingText, LinesTheTextRepeatsStayWhileRunningLinesGo)
{
    for (const char* file : {"recurring-minutes.pdf", "recurring-manual.pdf"}) {
        SCOPED_TRACE(file);
        const Typeset typeset = typesetBlocks(QString::fromUtf8(file));
        const Reading reading = read(file, typeset);
        EXPECT_EQ(firstDifference(typeset.words, reading.words), QString());
        EXPECT_EQ(reading.words.size(), typeset.words.size());
        for (const QString& running : typeset.running)
            EXPECT_FALSE(reading.markdown.contains(running)) << running.toStdString();
        EXPECT_FALSE(reading.markdown.contains(QLatin1String("Page "))) << "a page number stayed";
        std::cout << file << ": words " << reading.words.size() << " of " << typeset.words.size() << '\n';
    }
    const QString minutes = read("recurring-minutes.pdf", {}).markdown;
    EXPECT_EQ(minutes.count(QLatin1String("Approved by the Harbour Board.")), 24);
    EXPECT_EQ(minutes.count(QLatin1String("Signed: the Clerk to the Board")), 24);
    EXPECT_EQ(read("recurring-manual.pdf", {}).markdown.count(QLatin1String("tidetool check")), 14);
}

} // namespace
} // namespace quillmar::pdf_flow_test
