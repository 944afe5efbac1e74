// Documents as people make them (LaTeX books and papers, word processors'
// pages and lists, a slide deck, a browser's print, a report set from HTML by WeasyPrint), imported as a person imports them and compared
// word for word with the text typeset in them. The files and their text come
// from imports/pdf/tests/fixtures/make_made_fixtures.py.

#include "imports/pdf/pdf_convert.h"
#include "imports/pdf/pdf_import.h"
#include "imports/pdf/tests/support/fake_recognizer.h"
#include "imports/pdf/tests/support/raw_pdf.h"
#include "platform/clock.h"
#include "store/tests/support/article_fixtures.h"
#include "store/tests/support/library_fixtures.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <iostream>

namespace quillmar::pdf_made_test {
namespace {

// Text as both sides read it: compatibility forms (ligatures) folded, plain
// quotation marks, no note marks, no Markdown escapes or block marks, one
// blank between words.
QString readingForm(QString text)
{
    static const QRegularExpression blockMark(QStringLiteral("^(#+ |- |> )"));
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    for (const QChar mark : QStringLiteral("⁰¹²³⁴⁵⁶⁷⁸⁹\u00AD"))
        text.remove(mark);
    text = text.normalized(QString::NormalizationForm_KC);
    text.remove(blockMark);
    text.replace(QLatin1String("\\*"), QLatin1String("*")).replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.remove(QRegularExpression(QStringLiteral("^\\\\")));
    for (const QChar quote : QStringLiteral("‘’′"))
        text.replace(quote, u'\'');
    for (const QChar quote : QStringLiteral("“”″"))
        text.replace(quote, u'"');
    return text.replace(blanks, QStringLiteral(" ")).trimmed();
}

QStringList wordsOf(const QString& text)
{
    static const QRegularExpression between(QStringLiteral("[^\\p{L}\\p{N}]+"));
    return readingForm(text).toLower().split(between, Qt::SkipEmptyParts);
}

struct Typeset {
    QString title;
    QStringList paragraphs, headings, notes, running;
    QStringList items; // a list's items, without their marks
    QStringList figures; // their captions
};

Typeset typesetText(const QString& pdf)
{
    QFile file(testing::pdfFixture(QString(pdf).replace(QLatin1String(".pdf"), QLatin1String(".txt"))));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    Typeset typeset;
    for (const QString& block : QString::fromUtf8(file.readAll()).split(QStringLiteral("\n\n"), Qt::SkipEmptyParts)) {
        const QString text = block.trimmed();
        if (text.startsWith(QLatin1String("[title] ")))
            typeset.title = text.mid(8);
        else if (text.startsWith(QLatin1String("[running] ")))
            typeset.running << readingForm(text.mid(10));
        else if (text.startsWith(QLatin1String("[figure] ")))
            typeset.figures << text.mid(9);
        else if (text.startsWith(QLatin1String("[item] ")))
            typeset.items << readingForm(text.mid(7));
        else if (text.startsWith(QLatin1String("[note] ")))
            typeset.notes << readingForm(text.mid(7));
        else if (text.startsWith(QLatin1String("## ")))
            typeset.headings << readingForm(text);
        else if (text != QLatin1String("* * *"))
            typeset.paragraphs << readingForm(text);
    }
    return typeset;
}

// How the body holds the typeset text.
struct Comparison {
    int whole = 0;
    QStringList split, merged; // the typeset paragraphs, shortened
    int notesWhole = 0;
    QStringList notesInside; // notes written into a block of other text
    QStringList headingsLost;
    QStringList wordsLost;
    QStringList runningLeft;
    QStringList itemsLost; // not written as a list's item of its own
};

QString shortened(const QString& text)
{
    return text.left(40) + QStringLiteral(" … ") + text.right(25);
}

Comparison compare(const Typeset& typeset, const QString& title, const QString& body)
{
    Comparison comparison;
    QStringList blocks, headings;
    for (const QString& block : body.split(QStringLiteral("\n\n"), Qt::SkipEmptyParts))
        (block.startsWith(u'#') ? headings : blocks) << readingForm(block);
    const QSet<QString> blockSet(blocks.cbegin(), blocks.cend());
    const auto within = [&](const QString& text) {
        return std::any_of(blocks.cbegin(), blocks.cend(), [&](const QString& b) { return b != text && b.contains(text); });
    };
    for (const QString& paragraph : typeset.paragraphs) {
        if (blockSet.contains(paragraph))
            ++comparison.whole;
        else if (within(paragraph))
            comparison.merged << shortened(paragraph);
        else
            comparison.split << shortened(paragraph);
    }
    for (const QString& note : typeset.notes) {
        if (blockSet.contains(note))
            ++comparison.notesWhole;
        // A note's words inside a paragraph: its text after its number.
        const QString words = note.section(u' ', 1);
        for (const QString& b : blocks) {
            // Notes alike but for their numbers hold each other's words.
            if (typeset.notes.contains(b))
                continue;
            if (b != note && b.contains(words.left(60)) && !b.startsWith(note.section(u' ', 0, 0) + u' '))
                comparison.notesInside << shortened(b);
        }
    }
    for (const QString& heading : typeset.headings) {
        if (!headings.contains(heading)
            && heading != readingForm(title))
            comparison.headingsLost << heading;
    }
    QHash<QString, int> found;
    for (const QString& word : wordsOf(body + u' ' + title))
        ++found[word];
    // An item is a block of its own that begins with a bullet's or a number's mark.
    static const QRegularExpression itemMark(QStringLiteral("^(- |\\d{1,2}[.)] )"));
    for (const QString& item : typeset.items)
        comparison.itemsLost << shortened(item);
    for (const QString& block : body.split(QStringLiteral("\n\n"), Qt::SkipEmptyParts)) {
        if (const QRegularExpressionMatch mark = itemMark.match(block); mark.hasMatch()) {
            const QString item = readingForm(block.mid(mark.capturedLength()));
            comparison.itemsLost.removeOne(shortened(item));
            if (typeset.paragraphs.contains(item))
                comparison.itemsLost << QStringLiteral("a paragraph: ") + shortened(item);
        }
    }
    for (const QString& text : typeset.paragraphs + typeset.headings + typeset.notes + typeset.items) {
        for (const QString& word : wordsOf(text)) {
            if (--found[word] < 0 && !comparison.wordsLost.contains(word))
                comparison.wordsLost << word;
        }
    }
    const QString all = blocks.join(u' ') + u' ' + headings.join(u' ');
    for (const QString& line : typeset.running) {
        if (all.contains(line))
            comparison.runningLeft << line;
    }
    return comparison;
}

class PDFMadeDocuments : public ::testing::Test {
protected:
    std::optional<Article> import(const QString& file)
    {
        PDFImportOptions options;
        options.recognizer = [] { return std::make_unique<testing::FakeRecognizer>(); };
        return QCoro::waitFor(importPDF(*library, file, std::move(options)));
    }

    Article readsAsTypeset(const char* file, double whole);

    FakeClock clock{testing::onMayDay(10)};
    testing::LibraryFolder folder;
    std::unique_ptr<Library> library = folder.open();
};

TEST_F(PDFMadeDocuments, ReadAsTypeset)
{
    const struct {
        const char* file;
        double whole; // the share of paragraphs read whole, at least
    } documents[] = {
        {"latex-book.pdf", 0.98},         {"latex-article.pdf", 0.98},   {"latex-paper.pdf", 0.94},
        {"latex-columns.pdf", 0.98},
        {"office-justified.pdf", 0.98},   {"office-ragged.pdf", 0.98},   {"office-spaced.pdf", 0.98},
        {"print-seattletimes-1.pdf", 0.9}, {"print-quanta-1.pdf", 0.9}, {"print-aclu.pdf", 0.9},
        {"print-citylab-1.pdf", 0.9},
        {"weasy-justified.pdf", 0.98},    {"weasy-spaced.pdf", 0.98},
        // Set flush left without indents or space: a paragraph whose last line
        // fills the measure shows no end (one of 41 here).
        {"abiword-plain.pdf", 0.95},      {"abiword-lists.pdf", 0.98},  {"impress-slides.pdf", 0.98},
        // The same over 132 short paragraphs: most whose last line left
        // less room than the next one's first word and a space read as one.
        {"abiword-ragged.pdf", 0.88},
        {"pandoc-microtype-columns.pdf", 0.94}, {"print-sidebox.pdf", 0.98},
        // Paragraphs that run on below a picture floated to a page's top.
        {"memoir-float.pdf", 1},
        // Hyphenated compounds broken after their hyphen at lines' ends.
        {"calibre-compounds.pdf", 0.98},
        // A table under a caption without a full stop.
        {"pandoc-table-columns.pdf", 0.94},
        // A chapter set in two columns inside a report in one.
        {"office-section-columns.pdf", 0.98},
    };
    for (const auto& document : documents)
        readsAsTypeset(document.file, document.whole);
}

// Imports the file as a person does and compares its body with the text
// typeset in it: at least the share whole of its paragraphs read whole, and
// no note, heading, word or list's item lost.
Article PDFMadeDocuments::readsAsTypeset(const char* name, double whole)
{
    SCOPED_TRACE(name);
    const QString file = testing::pdfFixture(QString::fromUtf8(name));
    const std::optional<Article> article = import(file);
    if (!article) {
        ADD_FAILURE() << "not imported";
        return {};
    }
    // The probe's reading gives the same body.
    testing::FakeRecognizer recognizer;
    const auto converted = convertPDF(file, recognizer);
    if (!converted) {
        ADD_FAILURE() << "not converted";
        return *article;
    }
    // Pictures are referred to by number there, by file here.
    static const QRegularExpression picture(QStringLiteral("\\]\\((quillmar-figure-\\d+|quillmar-file:[^)]+)\\)"));
    EXPECT_EQ(QString(converted->markdown).replace(picture, QStringLiteral("](picture)")),
              QString(article->body).replace(picture, QStringLiteral("](picture)")));

    const Typeset typeset = typesetText(QString::fromUtf8(name));
    // Each figure is cut from its page, not the whole page, and its caption
    // is its own words alone.
    EXPECT_EQ(converted->figures.size(), typeset.figures.size());
    EXPECT_EQ(converted->crops.size(), typeset.figures.size());
    const QStringList blocks = article->body.split(QStringLiteral("\n\n"));
    for (const QString& caption : typeset.figures)
        EXPECT_TRUE(blocks.contains(u'*' + caption + u'*')) << caption.toStdString();
    const Comparison c = compare(typeset, article->title, article->body);
    const qsizetype count = typeset.paragraphs.size();
    std::cout << name << ": paragraphs whole " << c.whole << " of " << count << ", split "
              << c.split.size() << ", merged " << c.merged.size() << ", notes whole " << c.notesWhole << " of "
              << typeset.notes.size() << ", inside a block " << c.notesInside.size() << ", headings lost "
              << c.headingsLost.size() << ", words lost " << c.wordsLost.size() << ", running lines left "
              << c.runningLeft.size() << ", items " << typeset.items.size() - c.itemsLost.size() << " of "
              << typeset.items.size() << '\n';
    EXPECT_GE(c.whole, whole * double(count)) << "split: " << c.split.join(u'|').toStdString()
                                               << "\nmerged: " << c.merged.join(u'|').toStdString();
    EXPECT_EQ(c.notesWhole, typeset.notes.size());
    EXPECT_EQ(c.notesInside, QStringList());
    EXPECT_EQ(c.headingsLost, QStringList());
    EXPECT_EQ(c.wordsLost, QStringList());
    EXPECT_EQ(c.runningLeft, QStringList());
    EXPECT_EQ(c.itemsLost, QStringList());
    // Ligatures read, show and are found as the letters they join.
    static const QRegularExpression ligature(QStringLiteral("[\\x{FB00}-\\x{FB06}]"));
    EXPECT_FALSE(ligature.match(article->title + article->body).hasMatch()) << article->title.toStdString();
    return *article;
}

// Notes alike but for their numbers, notes whose last lines differ only by
// their numbers, notes that share a column's foot, and paragraphs that run
// on past a page's notes, from LaTeX, KOMA-Script and pandoc; a word
// processor's own notes in its default style (the number in the note's
// size, short citations alike but for their numbers at the foot of page
// after page) under a header in the text's size.
TEST_F(PDFMadeDocuments, NotesReadAsTypeset)
{
    const struct {
        const char* file;
        double whole;
    } documents[] = {
        {"latex-notes.pdf", 1},
        {"latex-notes-columns.pdf", 1},
        {"pandoc-paper.pdf", 0.94},
        {"koma-novel.pdf", 0.98},
        // Paragraphs set apart by space: one whose last line fills the
        // measure at a page's foot shows no end (2 of 58 here).
        {"writer-notes.pdf", 0.96},
        {"writer-notes-short.pdf", 1},
        // A .docx's notes through the same word processor, in the text's
        // size and in smaller type.
        {"docx-notes.pdf", 1},
        {"docx-notes-small.pdf", 1},
    };
    for (const auto& document : documents)
        readsAsTypeset(document.file, document.whole);
}

// A running head set with a ligature ("Office") names the document as it
// is typed, so a search for the word finds it.
TEST_F(PDFMadeDocuments, TitleReadWithoutLigatures)
{
    const Article article = readsAsTypeset("koma-novel.pdf", 0.98);
    EXPECT_EQ(article.title, QStringLiteral("The Harbour Office Report"));
}

// A title page's author, date and group, set large under the title, read
// as lines of text, not as headings: the contents list only the sections.
TEST_F(PDFMadeDocuments, TitlePageBylinesAreNoHeadings)
{
    const struct {
        const char* file;
        double whole;
        QStringList byline;
    } documents[] = {
        {"latex-book.pdf", 0.98, {"Mara Quill", "Spring 1921"}},
        {"koma-novel.pdf", 0.98, {"Hester Trevan", "Autumn 1932"}},
        {"latex-paper.pdf", 0.94, {"Nell Penrose and Aled Morgan", "Harbour Survey Group"}},
    };
    for (const auto& document : documents) {
        const QStringList blocks = readsAsTypeset(document.file, document.whole).body.split(QStringLiteral("\n\n"));
        for (const QString& line : document.byline) {
            EXPECT_TRUE(blocks.contains(line)) << document.file << ": " << line.toStdString();
            EXPECT_FALSE(blocks.contains(QStringLiteral("## ") + line)) << document.file << ": " << line.toStdString();
        }
    }
}

} // namespace
} // namespace quillmar::pdf_made_test

