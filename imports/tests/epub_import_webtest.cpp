#include "imports/epub_import.h"
#include "imports/tests/support/fake_converter.h"
#include "imports/tests/support/honest_books.h"
#include "imports/tests/support/zip_writer.h"
#include "imports/web/web_converter.h"
#include "store/library.h"
#include "store/tests/support/library_fixtures.h"

#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <signal.h>

namespace quillmar {
namespace {

// Books imported as a person imports them, with the web engine's converter.
class ImportEPUBConverted : public ::testing::Test {
protected:
    void SetUp() override { library = folder.open(); }

    std::optional<Article> import(const QString& path)
    {
        return testing::finish(importEPUB(*library, path, converter));
    }

    testing::LibraryFolder folder;
    std::unique_ptr<Library> library;
    WebConverter converter;
};

// One chapter of a word and markup that yields nothing, which the web
// engine's parser builds into millions of nodes: each is stopped when it
// outruns its allowance and refused, and the next book reads. How long
// that takes is BM_ReadEPUBCost's to measure.
TEST_F(ImportEPUBConverted, MarkupThatYieldsNothingIsRefusedAndTheNextBookReads)
{
    QTemporaryDir dir;
    const char* units[] = {"</p>", "</br>", "<!---->", "*", "&#8203;", "<i></i>"};
    for (const char* unit : units) {
        const QByteArray chapter = "<html><body><p>Words.</p>"
                                   + QByteArray(unit).repeated(30 * 1024 * 1024 / qstrlen(unit)) + "</body></html>";
        const QString path = testing::writeTemporary(
            dir.path(), QStringLiteral("crafted.epub"),
            testing::makeBook("<package><manifest><item id=\"c\" href=\"c.xhtml\" media-type=\"application/xhtml+xml\"/>"
                              "</manifest><spine><itemref idref=\"c\"/></spine></package>",
                              {{"OEBPS/c.xhtml", chapter}}));
        EXPECT_FALSE(import(path)) << unit;
        ASSERT_FALSE(library->pending().isEmpty()) << unit;
        EXPECT_EQ(library->pending().last().error, QStringLiteral("This book is too large to import.")) << unit;
    }
    EXPECT_TRUE(library->articles().isEmpty());

    // A textbook of more than 200,000 start tags, most of them MathML.
    const QString textbook =
        testing::writeTemporary(dir.path(), QStringLiteral("textbook.epub"), testing::mathTextbook(16, 10));
    const std::optional<Article> read = import(textbook);
    ASSERT_TRUE(read) << qPrintable(library->pending().value(0).error.value_or(QString()));
    EXPECT_TRUE(read->body.contains(QStringLiteral("Section 16.10")));
    EXPECT_GT(read->wordCount, 16 * 10 * 3 * 6 * 30);
}

// A book's allowance is spent by the converter's work, not by the time
// other programs keep it waiting: a textbook reads whole while its renderer
// is held still, as on a machine kept busy, for longer than the first
// chapter's allowance.
TEST_F(ImportEPUBConverted, ABookReadsWholeWhileTheMachineKeepsTheConverterWaiting)
{
    QTemporaryDir dir;
    const QString textbook =
        testing::writeTemporary(dir.path(), QStringLiteral("textbook.epub"), testing::mathTextbook(4, 10));
    qint64 held = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const qint64 renderer = converter.rendererPid();
        if (held || renderer <= 0)
            return;
        held = renderer;
        ::kill(pid_t(renderer), SIGSTOP);
        QTimer::singleShot(8000, [renderer] { ::kill(pid_t(renderer), SIGCONT); });
    });
    watch.start(5);
    const std::optional<Article> read = import(textbook);
    ASSERT_NE(held, 0) << "the renderer was never held";
    ASSERT_TRUE(read) << qPrintable(library->pending().value(0).error.value_or(QString()));
    EXPECT_TRUE(read->body.contains(QStringLiteral("Section 4.10")));
}

// An honest book of two thousand chapter files and a million words reads
// whole with the real converter: the memory each chapter may take and the
// time its text buys are not spent by a long book's count of chapters.
TEST_F(ImportEPUBConverted, AnEpicOfTwoThousandChaptersReads)
{
    QTemporaryDir dir;
    const QString path = testing::writeTemporary(dir.path(), QStringLiteral("epic.epub"), testing::epicBook(2000, 500));
    const std::optional<Article> read = import(path);
    ASSERT_TRUE(read) << qPrintable(library->pending().value(0).error.value_or(QString()));
    EXPECT_GE(read->wordCount, 1'000'000);
    EXPECT_TRUE(library->pending().isEmpty());
}

// Chapters of characters that show nothing, as references and written
// out, in quantity: whether the converter gets through them or runs out of
// time, no article of invisible text is made.
TEST_F(ImportEPUBConverted, TextThatShowsNothingIsNoText)
{
    QTemporaryDir dir;
    const QList<QByteArray> units = {"&#8203;", "\xe2\x80\x8b", "\xe2\x80\x8c&zwj;\xc2\xad&#xFEFF;"};
    for (const QByteArray& unit : units) {
        const QByteArray chapter = "<html><body><p>" + unit.repeated(16 * 1024 * 1024 / unit.size()) + "</p></body></html>";
        const QString path = testing::writeTemporary(
            dir.path(), QStringLiteral("invisible.epub"),
            testing::makeBook("<package><manifest><item id=\"c\" href=\"c.xhtml\" media-type=\"application/xhtml+xml\"/>"
                              "</manifest><spine><itemref idref=\"c\"/></spine></package>",
                              {{"OEBPS/c.xhtml", chapter}}));
        EXPECT_FALSE(import(path)) << unit.toHex().constData();
        ASSERT_FALSE(library->pending().isEmpty()) << unit.toHex().constData();
        const QString error = library->pending().last().error.value_or(QString());
        EXPECT_TRUE(error == QStringLiteral("No text could be read from this book.")
                    || error == QStringLiteral("This book is too large to import."))
            << unit.toHex().constData() << ": " << qPrintable(error);
    }
    EXPECT_TRUE(library->articles().isEmpty());
}

} // namespace
} // namespace quillmar
