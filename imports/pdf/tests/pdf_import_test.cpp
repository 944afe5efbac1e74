/*
 * Runs the whole PDF import against a library opened in a test folder and checks what it leaves
 * behind: the article, the files under Originals and the library's pending rows. The fixture fixes
 * the clock, so ids that begin with the day can be written out literally, and supplies a fake
 * recognizer unless a test brings its own. A success must clear its pending row, while a failure
 * must keep the row with its text and write nothing. The last two tests call single text steps
 * directly, with no library or file.
 */
#include "imports/pdf/pdf_import.h"
#include "imports/pdf/tests/support/fake_recognizer.h"
#include "imports/pdf/tests/support/raw_pdf.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "store/tests/support/article_fixtures.h"
#include "store/tests/support/library_fixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace quillmar::pdf_import_test {
namespace {

using testing::LibraryFolder;
using testing::pdfFixture;

class PDFImportTest : public ::testing::Test {
protected:
    // Blocks until the import coroutine has finished, so a test can check the folder and the rows
    // straight afterwards. An import that fails gives nullopt.
    std::optional<Article> import(const QString& file, PDFImportOptions options = {})
    {
        // The recognizer is a factory, so each import that uses this default makes its own fake.
        if (!options.recognizer)
            options.recognizer = [] { return std::make_unique<testing::FakeRecognizer>(); };
        return QCoro::waitFor(importPDF(*library, file, std::move(options)));
    }

    QStringList originals() const
    {
        // Sorted by name so that a test can compare the whole list; a folder that doesn't exist
        // gives an empty list.
        return QDir(folder.file(QStringLiteral("Originals"))).entryList(QDir::Files, QDir::Name);
    }

    QString temporaryPDF(const QString& name, const QByteArray& bytes)
    {
        QFile file(scratch.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // The file is closed, and so flushed, when it goes out of scope here; the caller gets a
        // path whose bytes are on disk.
        return file.fileName();
    }

    // The pending row's failure text; none while it works or when gone.
    std::optional<QString> rowText() const
    {
        return library->pending().isEmpty() ? std::nullopt : library->pending().last().error;
    }

    // Order matters: members are built from top to bottom and destroyed in reverse. The clock is
    // set before the library opens, and the library is gone before the folder it was opened from.
    FakeClock clock{testing::onMayDay(10)};
    LibraryFolder folder;
    QTemporaryDir scratch;
    std::unique_ptr<Library> library = folder.open();
};

TEST_F(PDFImportTest, KeepsTheFileAndItsFiguresAndAddsTheArticle)
{
    const std::optional<Article> article = import(pdfFixture(QStringLiteral("report.pdf")));
    ASSERT_TRUE(article);
    // The day from the clock, then the title in lower case with hyphens.
    const QString id = QStringLiteral("2025-05-01-annual-review-2023");
    EXPECT_EQ(article->id, id);
    EXPECT_EQ(article->title, QStringLiteral("Annual Review 2023"));
    EXPECT_EQ(article->url, QUrl(QStringLiteral("quillmar-file:Originals/") + id + QStringLiteral(".pdf")));
    EXPECT_EQ(article->site, QStringLiteral("PDF · 12 pages"));
    EXPECT_EQ(article->byline, QStringLiteral("Jane Doe"));
    EXPECT_EQ(article->savedAt, testing::onMayDay(10));
    // Figures are named by page number counted from 1. They sort before the PDF because "-" comes
    // before "." in the character order.
    EXPECT_EQ(originals(), (QStringList{id + "-p5.jpg", id + "-p8.jpg", id + "-p9.jpg", id + ".pdf"}));
    EXPECT_EQ(QFile(folder.file("Originals/" + id + ".pdf")).size(), QFile(pdfFixture("report.pdf")).size());
    EXPECT_TRUE(article->body.contains("![Page 5](quillmar-file:Originals/" + id + "-p5.jpg)"));
    // No placeholder may survive: each must have become a link to a saved picture or have been
    // dropped.
    EXPECT_FALSE(article->body.contains(QLatin1String("quillmar-figure-")));
    EXPECT_GT(article->wordCount, 300);
    EXPECT_TRUE(article->excerpt.startsWith(QLatin1String("Growth picked up"))) << article->excerpt.toStdString();
    EXPECT_TRUE(library->pending().isEmpty());
    EXPECT_TRUE(library->article(id));
    EXPECT_TRUE(folder.has(id + ".md"));

    // The same file again on the same day: a new id and a second copy.
    const std::optional<Article> again = import(pdfFixture(QStringLiteral("report.pdf")));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->id, id + "-2");
    EXPECT_TRUE(originals().contains(id + "-2.pdf"));
}

TEST_F(PDFImportTest, OnePageDocument)
{
    const std::optional<Article> article = import(pdfFixture(QStringLiteral("letter.pdf")));
    ASSERT_TRUE(article);
    EXPECT_EQ(article->site, QStringLiteral("PDF · 1 page"));
    EXPECT_EQ(article->title, QStringLiteral("letter"));
    EXPECT_FALSE(article->byline);
}

TEST_F(PDFImportTest, AnOldOriginalNeverStandsInForTheNewFile)
{
    const QString id = QStringLiteral("2025-05-01-letter");
    // Only the file exists, with no article of that id, so a name taken in Originals must be
    // enough to move the new id on to "-2".
    folder.putBytes(QStringLiteral("Originals/") + id + QStringLiteral(".pdf"), "an older document");
    const std::optional<Article> article = import(pdfFixture(QStringLiteral("letter.pdf")));
    ASSERT_TRUE(article);
    EXPECT_EQ(article->id, id + "-2");
    EXPECT_EQ(folder.bytes("Originals/" + id + ".pdf"), QByteArray("an older document"));
    EXPECT_EQ(QFile(folder.file("Originals/" + id + "-2.pdf")).size(), QFile(pdfFixture("letter.pdf")).size());
}

TEST_F(PDFImportTest, FailuresLeaveTheRowWithTheirTextAndWriteNothing)
{
    testing::RawDocument blank;
    blank.pages.append(testing::RawPage{});
    testing::RawDocument huge;
    huge.pages.fill(testing::RawPage{}, 10001);
    // A sparse file just over 1 GiB: its size is refused before any reading.
    QFile large(scratch.filePath(QStringLiteral("large.pdf")));
    ASSERT_TRUE(large.open(QIODevice::WriteOnly) && large.resize((qint64(1) << 30) + 1));
    large.close();
    // A file that isn't a PDF, and even a folder, must end with the same text as a PDF without
    // words. The last case uses a readable file with a limit of 0 milliseconds, so only the time
    // can fail it.
    const struct {
        const char* name;
        QString file;
        int textMilliseconds;
        const char* text;
    } cases[] = {
        {"no text", temporaryPDF("blank.pdf", testing::rawPDF(blank)), 60000, "No text could be read from this PDF."},
        {"not a PDF", temporaryPDF("notes.pdf", "plain words"), 60000, "No text could be read from this PDF."},
        {"a folder", scratch.path(), 60000, "No text could be read from this PDF."},
        {"too large", large.fileName(), 60000, "This PDF is too large to import."},
        {"too many pages", temporaryPDF("huge.pdf", testing::rawPDF(huge)), 60000,
         "This PDF has too many pages to import."},
        {"out of time", pdfFixture("report.pdf"), 0, "Reading this PDF took too long, so it was stopped."},
    };
    const CapturedLog log;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PDFImportOptions options;
        options.textMilliseconds = c.textMilliseconds;
        EXPECT_FALSE(import(c.file, options));
        EXPECT_EQ(rowText(), QString::fromUtf8(c.text));
        // Rows of earlier cases are still there, so the last one must belong to this file.
        EXPECT_EQ(library->pending().last().url, QUrl::fromLocalFile(c.file));
    }
    // One row for each of the six cases: a later import doesn't clear an earlier failure.
    EXPECT_EQ(library->pending().size(), 6);
    // The rows say it all: nothing goes to the log.
    EXPECT_EQ(log.lines(QStringLiteral("imports")), QStringList());
    EXPECT_TRUE(originals().isEmpty());
    // The library may hold an article with the id "welcome", which no import made.
    EXPECT_TRUE(library->articles().isEmpty() || library->articles().first().id == QLatin1String("welcome"));
}

TEST(PDFImportSteps, MissingPictureLeavesOnlyItsCaption)
{
    const QString markdown = QStringLiteral(
        "Intro.\n\n![Page 3](quillmar-figure-2)\n\n*Figure 1: A*\n\nMiddle.\n\n![Page 8](quillmar-figure-7)\n\n"
        "*Figure 2: B*\n\nEnd.\n\n![Page 10](quillmar-figure-9)");
    // Placeholders count pages from 0, so figure 2 is "Page 3". Of the figures 2, 7 and 9 only 2
    // has a saved file: the image blocks of 7 and 9 go together with their blank lines, so the
    // text ends at "End." without trailing breaks.
    const QString resolved = resolveFigureReferences(markdown, {2, 7, 9}, {{2, QStringLiteral("x-p3.jpg")}});
    EXPECT_EQ(resolved, QStringLiteral("Intro.\n\n![Page 3](quillmar-file:Originals/x-p3.jpg)\n\n*Figure 1: A*\n\n"
                                       "Middle.\n\n*Figure 2: B*\n\nEnd."));
}

TEST(PDFImportSteps, ExcerptIsTheFirstSentenceBlockWithoutEscapes)
{
    // 30 characters and 150 more make 180, so the blocks built on it are passed over for their
    // form, not for being short.
    const QString sentence = QStringLiteral("A first sentence of the body. ") + QString(150, u'w');
    const QStringList skipped{
        "## " + sentence, "> " + sentence, "**" + sentence + "**", sentence + " write@example.com",
        QString(200, u'n'), // no sentence end inside
        "Short. Block.",
    };
    const QString escaped = QStringLiteral("\\# A \\*starred\\* opening. ") + QString(200, u'v');
    // The good block comes last, so all six before it must be passed over. Without its backslashes
    // it has 223 characters, which the excerpt cuts to 180.
    const QString excerpt = pdfExcerpt((skipped + QStringList{escaped}).join(QStringLiteral("\n\n")));
    EXPECT_TRUE(excerpt.startsWith(QLatin1String("# A *starred* opening. vvv")));
    EXPECT_EQ(excerpt.size(), 180);
    // With no fitting block the excerpt is empty; it doesn't fall back to a skipped one.
    EXPECT_EQ(pdfExcerpt(skipped.join(QStringLiteral("\n\n"))), QString());
}

} // namespace
} // namespace quillmar::pdf_import_test
