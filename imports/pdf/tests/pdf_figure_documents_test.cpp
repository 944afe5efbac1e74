// Documents with figures as LaTeX and LibreOffice Writer set them, imported
// the way Add PDF does and read the way pdf-read does: every word of their
// body text is in the article, and each kept picture is the drawn figure
// (drawn in red) with its caption and nothing of the text around it. The
// files and what they hold come from
// imports/pdf/tests/fixtures/make_figure_fixtures.py.

#include "imports/pdf/pdf_import.h"
#include "imports/pdf/tests/support/fake_recognizer.h"
#include "imports/pdf/tests/support/raw_pdf.h"
#include "platform/clock.h"
#include "store/tests/support/article_fixtures.h"
#include "store/tests/support/library_fixtures.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace quillmar::pdf_figure_documents_test {
namespace {

// What the fixture script wrote of a document: its body paragraphs, its
// captions and its figures' own words.
struct TypesetText {
    QStringList paragraphs;
    QStringList captions;
    QStringList labels;
};

TypesetText typesetText(const QString& pdf)
{
    TypesetText text;
    QFile file(testing::pdfFixture(QString(pdf).replace(QLatin1String(".pdf"), QLatin1String(".txt"))));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text)) << file.fileName().toStdString();
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1String("caption: ")))
            text.captions << line.mid(9);
        else if (line.startsWith(QLatin1String("label: ")))
            text.labels << line.mid(7);
        else
            text.paragraphs << line;
    }
    return text;
}

// Words as a reader compares them: without case, escapes or the punctuation
// around them, one blank between.
QString wordStream(const QString& text)
{
    static const QRegularExpression edges(QStringLiteral("^[^\\p{L}\\p{N}]+|[^\\p{L}\\p{N}]+$"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    QStringList words;
    for (QString word : QString(text).remove(u'\\').split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
        word.remove(edges);
        if (!word.isEmpty())
            words << word.toLower();
    }
    return u' ' + words.join(u' ') + u' ';
}

bool isCaptionBlock(const QString& block)
{
    static const QRegularExpression caption(QStringLiteral("^\\*(Figure|Table) \\d+:.*\\*$"));
    return caption.match(block).hasMatch();
}

// The rectangle, in page space, of the red a picture shows, its pixels
// mapped by `place`; null when it shows none.
template <typename Place>
QRectF redArea(const QImage& picture, Place place)
{
    QRectF area;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            if (c.red() > 150 && c.red() - c.green() > 90 && c.red() - c.blue() > 90)
                area = area.united(place(x, y));
        }
    }
    return area;
}

bool holds(const QRectF& outer, const QRectF& inner, double slack)
{
    return outer.adjusted(-slack, -slack, slack, slack).contains(inner);
}

class PDFFigureDocuments : public ::testing::Test {
protected:
    std::optional<Article> import(const QString& file)
    {
        PDFImportOptions options;
        options.recognizer = [] { return std::make_unique<testing::FakeRecognizer>(); };
        return QCoro::waitFor(importPDF(*library, file, std::move(options)));
    }

    FakeClock clock{testing::onMayDay(10)};
    testing::LibraryFolder folder;
    std::unique_ptr<Library> library = folder.open();
};

TEST_F(PDFFigureDocuments, EveryBodyWordStaysAndEachPictureIsItsFigure)
{
    const struct {
        const char* file;
        QList<int> figurePages; // one caption a page
        int tablePage = -1;     // a table ruled in black, not drawn in red
    } documents[] = {
        {"figure-below.pdf", {0, 1}},     // caption under a framed drawing, then under a picture
        {"figure-above.pdf", {0, 1}, 1},  // caption over a drawing, then over a ruled table
        {"figure-columns.pdf", {0, 1}},   // two columns: in a column, then across both
        {"figure-writer.pdf", {0, 1}},    // Writer: under a picture in its paragraph, then a floating one
    };
    for (const auto& document : documents) {
        SCOPED_TRACE(document.file);
        const QString file = testing::pdfFixture(QString::fromUtf8(document.file));
        const TypesetText typeset = typesetText(QString::fromUtf8(document.file));

        // Add PDF: the article's text, word for word, and its captions.
        const std::optional<Article> article = import(file);
        ASSERT_TRUE(article);
        QStringList text;
        QStringList captions;
        for (const QString& block : article->body.split(QStringLiteral("\n\n"))) {
            if (isCaptionBlock(block))
                captions << block.mid(1, block.size() - 2);
            else if (!block.startsWith(QLatin1String("![")))
                text << block;
        }
        const QString words = wordStream(text.join(u' '));
        for (const QString& paragraph : typeset.paragraphs)
            EXPECT_TRUE(words.contains(wordStream(paragraph))) << "lost from: " << paragraph.left(80).toStdString();
        EXPECT_EQ(captions, typeset.captions);
        for (const QString& label : typeset.labels)
            EXPECT_FALSE(QRegularExpression(QStringLiteral("\\b") + label + QStringLiteral("\\b")).match(text.join(u' ')).hasMatch())
                << label.toStdString() << " stayed in the text";

        // pdf-read: each figure's rectangle holds its drawing and caption,
        // and no line of the page but theirs.
        testing::FakeRecognizer recognizer;
        const auto pdf = convertPDF(file, recognizer);
        ASSERT_TRUE(pdf);
        EXPECT_EQ(pdf->figures, document.figurePages);
        ASSERT_EQ(pdf->crops.keys(), document.figurePages);
        const std::unique_ptr<PDFEngine> engine = PDFEngine::open(file);
        const auto lines = readPDFLines(*engine, recognizer, PDFJobControl{});
        ASSERT_TRUE(lines);
        for (int page : document.figurePages) {
            SCOPED_TRACE(page);
            const QRectF crop = pdf->crops.value(page);
            const QRectF box = engine->cropBox(page);
            const double top = box.y() + box.height();
            const QRectF drawn = redArea(engine->render(page, 2), [&](int x, int y) {
                return QRectF(box.x() + x / 2.0, top - (y + 1) / 2.0, 0.5, 0.5);
            });
            EXPECT_EQ(drawn.isNull(), page == document.tablePage);
            EXPECT_TRUE(drawn.isNull() || holds(crop, drawn, 0.5)) << "the drawing runs out of the rectangle";
            bool captionInside = false;
            for (const PDFImport::Line& line : lines->pages.value(page)) {
                if (!line.box || line.text.isEmpty() || !crop.contains(line.box->center()))
                    continue;
                QString own = line.text;
                if (own.endsWith(u'-'))
                    own.chop(1);
                const bool caption = std::any_of(typeset.captions.cbegin(), typeset.captions.cend(),
                                                 [&](const QString& c) { return c.contains(own); });
                const QStringList parts = line.text.split(u' ', Qt::SkipEmptyParts);
                const bool labels = std::all_of(parts.cbegin(), parts.cend(), [&](const QString& word) {
                    return typeset.labels.contains(word) || word.toInt() > 0;
                });
                EXPECT_TRUE(caption || labels) << "a line of the text in the rectangle: " << line.text.toStdString();
                captionInside = captionInside || (caption && PDFImport::isCaption(line.text));
            }
            EXPECT_TRUE(captionInside);

            // The kept picture shows that rectangle: its red where the page's is.
            const QString name = article->id + QStringLiteral("-p%1.jpg").arg(page + 1);
            EXPECT_TRUE(article->body.contains(QStringLiteral("(quillmar-file:Originals/") + name + u')'));
            const QImage kept(folder.file(QStringLiteral("Originals/") + name));
            ASSERT_FALSE(kept.isNull());
            if (drawn.isNull())
                continue;
            const double scale = kept.width() / crop.width();
            EXPECT_NEAR(kept.height() / scale, crop.height(), 1);
            const QRectF shown = redArea(kept, [&](int x, int y) {
                return QRectF(crop.x() + x / scale, crop.y() + crop.height() - (y + 1) / scale, 1 / scale, 1 / scale);
            });
            EXPECT_TRUE(holds(drawn, shown, 2) && holds(shown, drawn, 2))
                << "kept " << shown.x() << ',' << shown.y() << ' ' << shown.width() << 'x' << shown.height() << ", page "
                << drawn.x() << ',' << drawn.y() << ' ' << drawn.width() << 'x' << drawn.height();
        }
    }
}

} // namespace
} // namespace quillmar::pdf_figure_documents_test
