/*
 * Imports small EPUB books into a library folder made for the test and checks what comes back: the
 * article, the files under Originals, and the row left in the library's pending list when a
 * reading fails. A fake converter stands in for the web engine, so chapters cost nothing unless a
 * test sets a price or a hook on it. Most tests share one fixture, whose import helper runs an
 * import to its end before anything is checked. Two plain tests call the picture placing and the
 * excerpt choice directly, with no library at all.
 */
#include "imports/epub_import.h"
#include "imports/tests/support/fake_converter.h"
#include "imports/tests/support/honest_books.h"
#include "imports/tests/support/zip_writer.h"
#include "platform/background_work.h"
#include "store/library.h"
#include "store/tests/support/library_fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QSemaphore>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

namespace quillmar {
namespace {

using testing::FakeConverter;
using testing::fixturePath;
using testing::LibraryFolder;

// A file that cannot be opened gives the same empty bytes as an empty one, so compare the result
// with content known not to be empty.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// GoogleTest builds a new fixture for each test, so ids, rows and recorded conversions never carry
// over from one test to the next.
class ImportEPUB : public ::testing::Test {
protected:
    void SetUp() override { library = folder.open(); }

    std::optional<Article> import(const QString& path, EPUBLimits limits = {})
    {
        // A refused book gives an empty optional here; the reason has to be read from the
        // library's pending rows.
        return testing::finish(importEPUB(*library, path, converter, limits));
    }
    QStringList originals() const
    {
        // Hidden files are listed too, so a leftover under a dotted name would also show, and
        // sorting by name lets tests compare the whole list.
        return QDir(folder.file("Originals")).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    // The id the next import of this title will take today.
    QString nextID(const QString& title) const
    {
        // Ask before the import runs: once that id is taken, the same title gets a suffix such as
        // "-2".
        return library->makeArticleID(title, QDateTime::currentDateTimeUtc());
    }

    // Members are destroyed in reverse order, so the library goes before the folder it was opened
    // from.
    LibraryFolder folder;
    std::unique_ptr<Library> library;
    FakeConverter converter;
};

TEST_F(ImportEPUB, WritesTheBookItsPicturesAndTheArticle)
{
    const QString id = nextID("The Harbour");
    const std::optional<Article> article = import(fixturePath("nav-book.epub"));
    ASSERT_TRUE(article);
    EXPECT_EQ(article->id, id);
    // In a plain name sort '-' comes before '.', which puts the pictures ahead of the book itself.
    // Listing the whole folder also shows that no other file was left there.
    EXPECT_EQ(originals(), QStringList({id + "-e1.png", id + "-e2.png", id + ".epub"}));
    EXPECT_EQ(fileBytes(folder.file("Originals/" + id + ".epub")), fileBytes(fixturePath("nav-book.epub")));
    EXPECT_EQ(fileBytes(folder.file("Originals/" + id + "-e2.png")).size(), 601);
    EXPECT_EQ(article->title, QStringLiteral("The Harbour"));
    EXPECT_EQ(article->url, QUrl("quillmar-file:Originals/" + id + ".epub"));
    EXPECT_EQ(article->site, QStringLiteral("Book"));
    EXPECT_EQ(article->byline, QStringLiteral("Ann Lee and Bo Chan"));
    EXPECT_EQ(article->lang, QStringLiteral("en"));
    EXPECT_EQ(article->excerpt, QStringLiteral("A quiet town."));
    EXPECT_TRUE(article->body.startsWith("![](quillmar-file:Originals/" + id + "-e1.png)\n\n## Contents"));
    EXPECT_TRUE(article->body.contains("![](quillmar-file:Originals/" + id + "-e2.png)"));
    // Pictures carry "quillmar-epub-N" names until they are written; none may remain once all have
    // a file.
    EXPECT_FALSE(article->body.contains("quillmar-epub-"));
    // The count must match the final body, with its picture links already replaced.
    EXPECT_EQ(article->wordCount, countWords(article->body));
    EXPECT_TRUE(library->pending().isEmpty());
    ASSERT_TRUE(testing::fileArticle(folder, id));
    EXPECT_EQ(testing::fileArticle(folder, id)->body, article->body);

    // The same book again: a second article with its own copy.
    const std::optional<Article> again = import(fixturePath("nav-book.epub"));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->id, id + "-2");
    EXPECT_TRUE(QFile::exists(folder.file("Originals/" + id + "-2.epub")));
}

TEST_F(ImportEPUB, EachPictureReferenceFindsItsOwnFile)
{
    QByteArray images;
    QList<testing::BookFile> files;
    // Twelve pictures, because the name of the first is then the beginning of the name of the
    // twelfth, which a careless replacement would mix up.
    for (int n = 1; n <= 12; ++n) {
        images += "<img src=\"p" + QByteArray::number(n) + ".gif\"/>";
        // The length tells the pictures apart: p1.gif has 701 bytes and p12.gif has 712.
        files.append({"OEBPS/p" + QByteArray::number(n) + ".gif", QByteArray(700 + n, char('a' + n))});
    }
    files.append({"OEBPS/a.xhtml", "<html><body><p>Text.</p>" + images + "</body></html>"});
    // The manifest lists the chapter alone, so the pictures are found through the chapter's img
    // tags.
    const QByteArray package = "<package><metadata><dc:title>Pictures</dc:title></metadata><manifest>"
                               "<item id=\"a\" href=\"a.xhtml\" media-type=\"application/xhtml+xml\"/></manifest>"
                               "<spine><itemref idref=\"a\"/></spine></package>";
    QTemporaryDir dir;
    const QString path = testing::writeTemporary(dir.path(), "pictures.epub", testing::makeBook(package, files));
    const std::optional<Article> article = import(path);
    ASSERT_TRUE(article);
    const QString id = article->id;
    for (int n : {1, 12}) {
        const QString file = id + "-e" + QString::number(n) + ".gif";
        // The closing parenthesis is part of the search. Had the name ending in 1 been replaced
        // inside the one ending in 12, the link would read "-e1.gif2)" and picture 12 would be
        // missing.
        EXPECT_EQ(article->body.count("](quillmar-file:Originals/" + file + ")"), 1) << n;
        EXPECT_EQ(fileBytes(folder.file("Originals/" + file)).size(), 700 + n);
    }
}

// The pictures are written off the main thread: the window's events keep
// coming between the last chapter's conversion and the finished article.
TEST_F(ImportEPUB, PicturesAreWrittenWhileTheMainThreadGoesOn)
{
    QByteArray images;
    QList<testing::BookFile> files;
    for (int n = 1; n <= 300; ++n) {
        images += "<img src=\"p" + QByteArray::number(n) + ".gif\"/>";
        // The remainder keeps the fill byte within a to z for all 300 pictures.
        files.append({"OEBPS/p" + QByteArray::number(n) + ".gif", QByteArray(700, char('a' + n % 26))});
    }
    files.append({"OEBPS/a.xhtml", "<html><body><p>Text.</p>" + images + "</body></html>"});
    const QByteArray package = "<package><metadata><dc:title>Pictures</dc:title></metadata><manifest>"
                               "<item id=\"a\" href=\"a.xhtml\" media-type=\"application/xhtml+xml\"/></manifest>"
                               "<spine><itemref idref=\"a\"/></spine></package>";
    QTemporaryDir dir;
    const QString path = testing::writeTemporary(dir.path(), "pictures.epub", testing::makeBook(package, files));

    // Once the chapter is converted, every background worker waits for the
    // main thread's next turn: pictures written off the main thread wait
    // for it, and the import can end only after the main thread has gone on,
    // however fast the writing is. Written on the main thread, they would
    // be in before it turned.
    QThreadPool* const pool = &backgroundPool();
    const int workers = pool->maxThreadCount();
    QSemaphore turned;
    bool released = false;
    // Runs from the timer and again after the import, but hands out permits once: one for each
    // worker that is waiting.
    const auto release = [&] {
        if (!released)
            turned.release(workers);
        released = true;
    };
    int ticks = 0;
    // Below zero means no chapter has been converted yet, so earlier ticks do not release the
    // workers.
    int ticksAtConversion = -1;
    QTimer ticking;
    QObject::connect(&ticking, &QTimer::timeout, [&] {
        ++ticks;
        if (ticksAtConversion >= 0)
            release();
    });
    // A timer of zero fires on each turn of the event loop, so ticks counts the main thread's
    // turns.
    ticking.start(0);
    // The book has one chapter, so this queues one blocking task per worker, matching the permits
    // that release gives.
    converter.onCall = [&] {
        ticksAtConversion = ticks;
        for (int n = 0; n < workers; ++n)
            pool->start([&turned] { turned.acquire(); });
    };
    const std::optional<Article> article = import(path);
    // If the import ended before another tick, the workers would still be blocked and waitForDone
    // would never return. Both calls come before the first ASSERT, which leaves the function on
    // failure, because the queued tasks hold a reference to the local semaphore.
    release();
    pool->waitForDone();
    ASSERT_TRUE(article);
    EXPECT_EQ(article->body.count(QLatin1String("](quillmar-file:Originals/")), 300);
    // Without this, a hook that never ran would leave -1 here and the next check would pass for
    // nothing.
    ASSERT_GE(ticksAtConversion, 0);
    EXPECT_GT(ticks, ticksAtConversion);
}

TEST(PlaceBookPictures, EveryReferenceInOnePassAndNoFileReplaced)
{
    QTemporaryDir dir;
    const QString id = QStringLiteral("2025-05-01-book");
    // This file already holds the name picture 3 would take, so that picture must stay unplaced.
    QFile old(dir.filePath(id + "-e3.png"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an older picture");
    old.close();
    QHash<QString, EPUBPicture> pictures;
    for (int n : {1, 2, 3, 12})
        pictures.insert("quillmar-epub-" + QString::number(n), {QByteArray(700, char('0' + n)), "png"});
    // No reference names this key, and the file count at the end shows that nothing is written for
    // it.
    pictures.insert("quillmar-epub-x", {"odd", "png"});
    // In order: a picture used twice, a number that begins like another, a plain link with a
    // title, a picture whose file name is taken, a number with no picture, and a reference cut off
    // before its parenthesis. The last four must come through unchanged, apart from the proper
    // reference to picture 2 among them.
    const QString markdown = "![](quillmar-epub-1) ![a](quillmar-epub-12) ![](quillmar-epub-1)\n"
                             "[link](quillmar-epub-2 \"title\") ![](quillmar-epub-2) ![](quillmar-epub-3)"
                             " ![](quillmar-epub-99) ![](quillmar-epub-1";
    const QString link = "](quillmar-file:Originals/" + id;
    EXPECT_EQ(placeBookPictures(markdown, pictures, id, dir.path()),
              "![" + link + "-e1.png) ![a" + link + "-e12.png) ![" + link + "-e1.png)\n"
              "[link](quillmar-epub-2 \"title\") ![" + link + "-e2.png) ![](quillmar-epub-3)"
              " ![](quillmar-epub-99) ![](quillmar-epub-1");
    QFile kept(dir.filePath(id + "-e3.png"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("an older picture"));
    EXPECT_EQ(fileBytes(dir.filePath(id + "-e12.png")), QByteArray(700, char('0' + 12)));
    // Four files: the old e3, and the new e1, e2 and e12.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 4);
}

TEST_F(ImportEPUB, AFailedReadingLeavesItsRowAndWritesNothing)
{
    struct Case {
        QString path;
        EPUBLimits limits;
        QString text;
    };
    QTemporaryDir dir;
    // Each element costs the converter a millisecond; the books of empty
    // markup run out of their allowance while they are converted.
    converter.costPerTag = std::chrono::milliseconds(1);
    // At a millisecond an element, 60,000 stray tags would cost 60 seconds and 210,000 would cost
    // 210, far beyond these 300 milliseconds.
    const EPUBLimits quick{.conversionTime = std::chrono::milliseconds(300)};
    // One chapter of a few words and stray closing tags, each of which the
    // parser makes an element of.
    const auto strayTags = [&dir](const char* name, const QByteArray& tag, int count) {
        return testing::writeTemporary(
            dir.path(), QString::fromLatin1(name),
            testing::makeBook("<package><manifest><item id=\"c\" href=\"c.xhtml\" media-type=\"application/xhtml+xml\"/>"
                              "</manifest><spine><itemref idref=\"c\"/></spine></package>",
                              {{"OEBPS/c.xhtml", "<html><body><p>Words.</p>" + tag.repeated(count) + "</body></html>"}}));
    };
    // The same ncx-book appears twice, under a file size limit and under a reading time of zero,
    // so the limit alone decides which message it gets.
    const QList<Case> cases = {
        {fixturePath("drm-locked.epub"), {},
         "This book is locked with copy protection (DRM), so only the shop's own app can open it. Books without it, "
         "from Standard Ebooks, Project Gutenberg or many publishers, open here."},
        {testing::writeTemporary(dir.path(), "x.epub", "not a zip"), {}, "This file couldn't be read as an EPUB book."},
        {fixturePath("ncx-book.epub"), {.fileBytes = 10}, "This book is too large to import."},
        {fixturePath("empty-markup.epub"), quick, "This book is too large to import."},
        {strayTags("stray-p.epub", "</p>", 60'000), quick, "This book is too large to import."},
        {strayTags("stray-br.epub", "</br>", 210'000), quick, "This book is too large to import."},
        {fixturePath("ncx-book.epub"), {.readingTime = std::chrono::milliseconds(0)},
         "Reading this book took too long, so it was stopped."},
        {testing::writeTemporary(dir.path(), "empty.epub",
                                 testing::makeBook("<package><spine/></package>", {})),
         {}, "No text could be read from this book."},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(import(c.path, c.limits)) << qPrintable(c.text);
        // Calling last() on an empty list is not allowed, so a missing row has to end the test
        // here.
        ASSERT_FALSE(library->pending().isEmpty());
        EXPECT_EQ(library->pending().last().error, c.text);
        EXPECT_EQ(library->pending().last().url, QUrl::fromLocalFile(c.path));
    }
    // One row for each failure, even for the book that fails twice: a later row does not replace
    // an earlier one.
    EXPECT_EQ(library->pending().size(), cases.size());
    EXPECT_TRUE(originals().isEmpty());
    EXPECT_TRUE(library->articles().isEmpty());
}

// Books far past what a guessed count of elements allowed: a textbook
// whose equations are set in MathML, and an epic of two thousand chapter
// files and a million words. Both are read whole.
TEST_F(ImportEPUB, HonestBooksOfAnySizeAreRead)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        int chapters;
        qint64 leastWords;
    };
    QTemporaryDir dir;
    // The least word counts come to 86,400 for the textbook and 1,000,000 for the epic, which is
    // 2000 chapters times 500.
    const QList<Case> cases = {
        {"textbook.epub", testing::mathTextbook(16, 10), 16, 16 * 10 * 3 * 6 * 30},
        {"epic.epub", testing::epicBook(2000, 500), 2000, 1'000'000},
    };
    for (const Case& c : cases) {
        const QString path = testing::writeTemporary(dir.path(), QString::fromLatin1(c.name), c.bytes);
        const std::optional<Article> article = import(path);
        // value(0) gives a default row when nothing is pending, so the message can be built either
        // way.
        ASSERT_TRUE(article) << c.name << ": " << qPrintable(library->pending().value(0).error.value_or(QString()));
        EXPECT_GE(article->wordCount, c.leastWords) << c.name;
        EXPECT_EQ(converter.given.size(), c.chapters) << c.name;
        // Both books share one converter; without clearing, the epic would be counted as 2016
        // chapters.
        converter.given.clear();
    }
    EXPECT_TRUE(library->pending().isEmpty());
}

// A small file whose one chapter, listed again and again, inflates to just
// under the reading's allowance: its text alone could never fit an article
// file, so it is refused before a chapter is converted.
TEST_F(ImportEPUB, ABookWhoseTextCannotFitIsRefusedBeforeAnyConversion)
{
    // The sentence has 33 bytes and is repeated 956,054 times, about 31.5 million bytes. Listed 31
    // times in the spine, that makes about 978 million.
    const QByteArray chapter = "<html><body><p>"
                               + QByteArray("The lantern swung over the quay. ").repeated(31 * 1024 * 1024 / 34)
                               + "</p></body></html>";
    QByteArray manifest = "<item id=\"c\" href=\"c.xhtml\" media-type=\"application/xhtml+xml\"/>";
    const QByteArray package = "<package><metadata><dc:title>Listed</dc:title></metadata><manifest>" + manifest
                               + "</manifest><spine>" + QByteArray("<itemref idref=\"c\"/>").repeated(31)
                               + "</spine></package>";
    QTemporaryDir dir;
    const QString path =
        testing::writeTemporary(dir.path(), "listed.epub", testing::makeBook(package, {{"OEBPS/c.xhtml", chapter}}));
    // Repeated text packs very small, and this makes sure of it: the book is large only once
    // inflated.
    ASSERT_LT(QFileInfo(path).size(), 200 * 1024);
    EXPECT_FALSE(import(path));
    ASSERT_EQ(library->pending().size(), 1);
    EXPECT_EQ(library->pending().first().error, QStringLiteral("This book is too large to import."));
    EXPECT_TRUE(converter.given.isEmpty());
    EXPECT_TRUE(library->articles().isEmpty());
    EXPECT_TRUE(originals().isEmpty());
}

TEST_F(ImportEPUB, AnOldOriginalNeverStandsInForTheNewBook)
{
    const QString id = nextID("The Harbour");
    // No article has this id, only a stray file does, and that is enough to move the import on to
    // "-2".
    folder.putBytes("Originals/" + id + ".epub", "an old book");
    // A picture name that cannot be written keeps the bare picture name.
    const QString next = id + "-2";
    // A directory under the second picture's name cannot be opened as a file, so writing that
    // picture fails. The import still succeeds and keeps its id, since the name of the book's own
    // file is free.
    QDir(folder.file("Originals")).mkpath(next + "-e2.png");
    const std::optional<Article> article = import(fixturePath("nav-book.epub"));
    ASSERT_TRUE(article);
    EXPECT_EQ(article->id, next);
    EXPECT_EQ(folder.bytes("Originals/" + id + ".epub"), QByteArray("an old book"));
    EXPECT_EQ(fileBytes(folder.file("Originals/" + next + ".epub")), fileBytes(fixturePath("nav-book.epub")));
    EXPECT_TRUE(article->body.contains("](quillmar-file:Originals/" + next + "-e1.png)"));
    EXPECT_TRUE(article->body.contains("](quillmar-epub-2)"));
}

TEST(BookExcerpt, TakesTheDescriptionElseTheFirstParagraphOfProse)
{
    // The opening "Short. " is 7 characters, so the two texts come to 140 and 141, one on each
    // side of the least length. It also gives them the sentence break that prose needs.
    const QString p140 = QStringLiteral("Short. ") + QString(133, u'x');
    const QString p141 = QStringLiteral("Short. ") + QString(134, u'y');
    ASSERT_EQ(p140.size(), 140);
    const QString escaped = QStringLiteral("A \\*starred\\* word. ") + QString(200, u'z');
    // This emoji with its skin tone is one character to the reader but 4 UTF-16 units in a
    // QString.
    const QString emoji = QStringLiteral("Faces. ") + QString(200, u'w').replace(u'w', QStringLiteral("👍🏽"));
    struct Case {
        const char* what;
        std::optional<QString> description;
        QString body;
        QString expected;
    };
    // The first case shows that a description is taken however short it is, though the body has a
    // paragraph that qualifies. In the last, 180 visible characters are the 7 of "Faces. " and 173
    // emoji, or 699 units; a cut at 180 units would fall inside an emoji.
    const QList<Case> cases = {
        {"a short description", "One line.", p141, "One line."},
        {"140 characters do not qualify", {}, p140, ""},
        {"141 characters do", {}, p140 + "\n\n" + p141, p141},
        {"no sentence break", {}, QString(300, u'q'), ""},
        {"headings, lists, pictures and HTML are skipped", {},
         "# " + p141 + "\n\n- " + p141 + "\n\n!" + p141 + "\n\n<h2>" + p141, ""},
        {"escapes lose their backslash and the text is cut at 180", {}, escaped,
         QString(escaped).remove(u'\\').left(180)},
        {"characters as the user sees them", {}, emoji, emoji.left(7 + 173 * 4)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bookExcerpt(c.description, c.body), c.expected) << c.what;
}

} // namespace
} // namespace quillmar
