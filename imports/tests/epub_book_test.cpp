#include "imports/epub_book.h"
#include "imports/tests/support/honest_books.h"
#include "imports/tests/support/fake_converter.h"
#include "imports/tests/support/zip_writer.h"
#include "platform/testing/ci.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <utility>

namespace quillmar {
namespace {

using testing::BookFile;
using testing::FakeConverter;
using testing::fixturePath;
using testing::makeBook;
using testing::makeZip;
using testing::writeTemporary;
using Code = EPUBError::Code;

QByteArray page(const QByteArray& body)
{
    return "<?xml version=\"1.0\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>t</title></head><body>"
           + body + "</body></html>";
}

// A package of the given manifest items and spine.
QByteArray package(const QByteArray& manifest, const QByteArray& spine, const QByteArray& metadata = "<dc:title>T</dc:title>")
{
    return "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\">"
           "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
           + metadata + "</metadata><manifest>" + manifest + "</manifest><spine>" + spine + "</spine></package>";
}

QByteArray item(const QByteArray& id, const QByteArray& href, const QByteArray& type = "application/xhtml+xml")
{
    return "<item id=\"" + id + "\" href=\"" + href + "\" media-type=\"" + type + "\"/>";
}

// The chapter under ten names of its own, each listed once.
QByteArray tenChapters(const QByteArray& chapter)
{
    QByteArray manifest;
    QByteArray spine;
    QList<BookFile> files;
    for (int n = 1; n <= 10; ++n) {
        const QByteArray name = "a" + QByteArray::number(n);
        manifest += item(name, name + ".xhtml");
        spine += "<itemref idref=\"" + name + "\"/>";
        files.append({"OEBPS/" + name + ".xhtml", chapter});
    }
    return makeBook(package(manifest, spine), files);
}

class ReadEPUB : public ::testing::Test {
protected:
    Result<EPUBBook, EPUBError> read(const QString& path, EPUBLimits limits = {})
    {
        return testing::finish(readEPUB(path, converter, limits));
    }
    Result<EPUBBook, EPUBError> readBytes(const QByteArray& bytes, EPUBLimits limits = {},
                                          const QString& name = QStringLiteral("book.epub"))
    {
        return read(writeTemporary(dir.path(), name, bytes), limits);
    }

    QTemporaryDir dir;
    FakeConverter converter;
};

TEST_F(ReadEPUB, ReadsAnEPUB3BookThroughItsNavigationDocument)
{
    const auto book = read(fixturePath("nav-book.epub"));
    ASSERT_TRUE(book);
    EXPECT_EQ(book->title, QStringLiteral("The Harbour"));
    EXPECT_EQ(book->author, QStringLiteral("Ann Lee and Bo Chan"));
    EXPECT_EQ(book->lang, QStringLiteral("en"));
    EXPECT_EQ(book->description, QStringLiteral("A quiet town."));
    EXPECT_EQ(book->chapters, 3);
    // The navigation document and the non-linear notes are never converted.
    EXPECT_EQ(converter.given.size(), 3);
    ASSERT_EQ(book->pictures.size(), 2);
    EXPECT_EQ(book->pictures.value("quillmar-epub-1").data.size(), 2000);
    EXPECT_EQ(book->pictures.value("quillmar-epub-2").data.size(), 601);
    EXPECT_EQ(book->pictures.value("quillmar-epub-2").ext, QStringLiteral("png"));
    EXPECT_EQ(book->markdown,
              QStringLiteral("![](quillmar-epub-1)\n\n"
                             "## Contents\n\n- [One: the pier](#ch-2)\n- [Two \\[draft\\]](#ch-3)\n\n"
                             "<h2 id=\"ch-2\">The pier</h2>\n\n"
                             "The harbour was quiet that morning. Boats rocked against the pier while the gulls "
                             "argued over the nets, and nobody on the quay spoke of the storm that was coming.\n\n"
                             "![](quillmar-epub-2)\n\n"
                             "<h2 id=\"ch-3\">Two [draft]</h2>\n\nShort one. Then the storm."));
}

TEST_F(ReadEPUB, ReadsAnEPUB2BookThroughItsNCX)
{
    const auto book = read(fixturePath("ncx-book.epub"));
    ASSERT_TRUE(book);
    EXPECT_EQ(book->title, QStringLiteral("ncx-book"));
    EXPECT_EQ(book->author, QStringLiteral("A One and others"));
    EXPECT_FALSE(book->lang);
    EXPECT_FALSE(book->description);
    EXPECT_EQ(book->markdown, QStringLiteral("## Contents\n\n- [First part](#ch-1)\n- [Inside first](#ch-1)\n"
                                             "- [Second part](#ch-2)\n\n"
                                             "<h2 id=\"ch-1\">First part</h2>\n\nFirst words.\n\n"
                                             "<h2 id=\"ch-2\">Heading of b</h2>\n\nSecond words."));
}

TEST_F(ReadEPUB, LocksOnlyBooksWithRightsFilesOrEncryptedDocuments)
{
    EXPECT_EQ(read(fixturePath("drm-locked.epub")).error().code, Code::locked);
    EXPECT_TRUE(read(fixturePath("fonts-obfuscated.epub")));
    EXPECT_TRUE(read(fixturePath("bookrights-page.epub")));

    struct Case {
        const char* what;
        QList<testing::ZipWriterEntry> entries;
        bool locked;
    };
    const QList<Case> cases = {
        {"sinf in a folder", {{"META-INF/sinf.xml", "x"}}, true},
        {"rights at the top", {{"rights.xml", "x"}}, true},
        {"a name ending in rights.xml", {{"OEBPS/bookrights.xml", "x"}}, false},
        {"a name ending in sinf.xml", {{"nosinf.xml", "x"}}, false},
        {"encrypted chapters", {{"META-INF/encryption.xml", "<CipherReference URI='OEBPS/ch1.XHTML'/>"}}, true},
        {"encrypted package", {{"META-INF/encryption.xml", "<CipherReference URI=\"content.xml\"/>"}}, true},
        {"encrypted fonts", {{"META-INF/encryption.xml", "<CipherReference URI=\"f.otf\"/><x URI=\"p.png\"/>"}}, false},
        {"nothing", {{"a.txt", "x"}}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isLockedEPUB(*readZipDirectory(makeZip(c.entries))), c.locked) << c.what;
}

TEST_F(ReadEPUB, RefusesWhatIsNotAReadableBook)
{
    const QByteArray chapter = page("<p>Words.</p>");
    const QByteArray good = package(item("a", "a.xhtml"), "<itemref idref=\"a\"/>");
    struct Case {
        const char* what;
        QByteArray bytes;
        Code code;
    };
    const QList<Case> cases = {
        {"not an archive", "plain text", Code::notEPUB},
        {"no container", makeZip({{"OEBPS/content.opf", good}}), Code::notEPUB},
        {"a container without full-path",
         makeZip({{"META-INF/container.xml", "<container><rootfiles><rootfile/><rootfile full-path=\"x\"/></rootfiles></container>"}}),
         Code::notEPUB},
        {"a package that is not there",
         makeZip({{"META-INF/container.xml", "<container><rootfile full-path=\"missing.opf\"/></container>"}}),
         Code::notEPUB},
        {"a package that does not parse", makeBook("not xml at all", {}), Code::notEPUB},
        {"no spine", makeBook(package(item("a", "a.xhtml"), ""), {{"OEBPS/a.xhtml", chapter}}), Code::empty},
        {"only non-linear and non-HTML items",
         makeBook(package(item("a", "a.xhtml") + item("p", "p.png", "image/png"),
                          "<itemref idref=\"a\" linear=\"no\"/><itemref idref=\"p\"/><itemref idref=\"zz\"/><itemref/>"),
                  {{"OEBPS/a.xhtml", chapter}}),
         Code::empty},
        {"chapters of white space only", makeBook(good, {{"OEBPS/a.xhtml", page("<p> </p><img src=\"gone.png\"/>")}}),
         Code::empty},
        {"missing chapters", makeBook(good, {}), Code::empty},
    };
    for (const Case& c : cases) {
        const auto book = readBytes(c.bytes);
        ASSERT_FALSE(book) << c.what;
        EXPECT_EQ(book.error().code, c.code) << c.what;
    }
    EXPECT_EQ(read(dir.filePath("absent.epub")).error().code, Code::notEPUB);
    EXPECT_EQ(read(dir.path()).error().code, Code::notEPUB);
}

TEST_F(ReadEPUB, StopsAtItsLimits)
{
    const QByteArray chapter = page("<p>" + QByteArray("Words words. ").repeated(100) + "</p>");
    const QByteArray twice = package(item("a", "a.xhtml"), QByteArray("<itemref idref=\"a\"/>").repeated(5));
    const QByteArray book = makeBook(twice, {{"OEBPS/a.xhtml", chapter}});
    EXPECT_EQ(readBytes(book, {.fileBytes = book.size() - 1}).error().code, Code::tooLarge);
    EXPECT_TRUE(readBytes(book, {.fileBytes = book.size()}));
    EXPECT_EQ(readBytes(book, {.documentBytes = chapter.size() - 1}).error().code, Code::tooLarge);
    // A package over the limit stops the reading as well.
    EXPECT_EQ(readBytes(book, {.documentBytes = twice.size() - 1}).error().code, Code::tooLarge);
    // Every entry read counts: the spine lists the chapter five times.
    const qint64 fixed = 2000;
    EXPECT_EQ(readBytes(book, {.readingBytes = fixed + 4 * chapter.size()}).error().code, Code::tooLarge);
    EXPECT_EQ(readBytes(book, {.readingTime = std::chrono::milliseconds(0)}).error().code, Code::tooLong);
    converter.timesOut = true;
    EXPECT_EQ(readBytes(book).error().code, Code::tooLong);
}

// The reading's time is the converter's work where it tells it: a machine
// that keeps every chapter waiting longer than the reading's whole time
// spends none of it, and work past it stops the book as too long, on any
// machine.
TEST_F(ReadEPUB, CountsTheReadingsTimeInTheConvertersWork)
{
    using namespace std::chrono_literals;
    const QByteArray book = tenChapters(page("<p>One <i>two</i> three.</p>"));
    converter.work = 0us;
    converter.workPerTag = 1ms;
    ASSERT_TRUE(readBytes(book));
    const std::chrono::milliseconds work = converter.workTime().value();
    ASSERT_GT(work, 10ms);
    // The first chapter is kept waiting past the reading's whole time.
    bool first = true;
    converter.onCall = [&] {
        if (std::exchange(first, false))
            QThread::msleep(work.count() + 20);
    };
    const auto waited = readBytes(book, {.readingTime = work + 1ms});
    ASSERT_TRUE(waited) << int(waited.error().code);
    EXPECT_EQ(waited->chapters, 10);
    const auto over = readBytes(book, {.readingTime = work - 1ms});
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().code, Code::tooLong);
    converter.onCall = nullptr;
    // The allowance of a chapter still ends first where it is the smaller.
    EXPECT_EQ(readBytes(book, {.conversionTime = 1ms, .conversionTimePerKB = 0ms}).error().code, Code::tooLarge);
}

// One deflated chapter listed under many names, every directory entry
// pointing at the same data, and every name in the spine: the book inflates
// to far more than its file.
QByteArray overlappingBook(const QByteArray& chapter, int names)
{
    const QByteArray deflated = testing::rawDeflate(chapter);
    QList<testing::ZipWriterEntry> entries{{"OEBPS/c1.xhtml", chapter}};
    QByteArray manifest;
    QByteArray spine;
    for (int n = 1; n <= names; ++n) {
        const QByteArray name = "c" + QByteArray::number(n);
        if (n > 1)
            entries.append(testing::ZipWriterEntry{"OEBPS/" + name + ".xhtml", "", 8, quint32(deflated.size()),
                                                   quint32(chapter.size()), 0u});
        manifest += item(name, name + ".xhtml");
        spine += "<itemref idref=\"" + name + "\"/>";
    }
    entries.append(testing::ZipWriterEntry{
        "META-INF/container.xml",
        "<container><rootfiles><rootfile full-path=\"OEBPS/content.opf\"/></rootfiles></container>"});
    entries.append(testing::ZipWriterEntry{"OEBPS/content.opf", package(manifest, spine)});
    return makeZip(entries);
}

TEST_F(ReadEPUB, WeighsTheSpineBeforeConvertingAnything)
{
    const QByteArray chapter = page("<p>" + QByteArray("All work and no play. ").repeated(3000) + "</p>");
    const QByteArray book = overlappingBook(chapter, 40);
    ASSERT_LT(book.size(), chapter.size());
    // Forty times the chapter is past the allowance: refused before the first
    // chapter is read, let alone converted.
    const auto refused = readBytes(book, {.readingBytes = 39 * chapter.size()});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, Code::tooLarge);
    EXPECT_EQ(converter.given.size(), 0);
    // Within it, every name is a chapter of its own.
    const auto read = readBytes(book, {.readingBytes = 41 * chapter.size()});
    ASSERT_TRUE(read) << int(read.error().code);
    EXPECT_EQ(read->chapters, 40);
    // Each conversion is bounded by the reading's own time.
    EXPECT_FALSE(converter.lastDeadline.isForever());
    EXPECT_LE(converter.lastDeadline.remainingTime(), EPUBLimits{}.readingTime.count());
}

TEST(LeastMarkdown, CountsTheTextTheConverterKeepsAndNothingElse)
{
    struct Case {
        const char* html;
        qint64 bytes;
    };
    const QList<Case> cases = {
        {"<p class=\"a > b\">One two</p>\n\n<p>three</p>", 11},
        {"<head><title>Title</title><style>p { x: y }</style></head><body><p>Tail</p>", 4},
        {"<script>if (a < b) { c(\"</p>\"); }</script>ok", 2},
        {"<nav><ol><li><nav>in</nav>still in</li></ol></nav>out<template><p>kept away</p></template>", 3},
        {"<!-- a comment --><?xml version=\"1.0\"?><![CDATA[x]]>x", 1},
        {"caf\xc3\xa9&nbsp;&#8217;&amp; [7] *star*", 10},
        {"<NAV>a</NAV><p>b", 1},
        {"no <3 here", 7},
        {"<p>never closed <a href=\"x", 11},
        // Characters that show nothing, written out in UTF-8, yield nothing.
        {"\xe2\x80\x8b\xe2\x80\x8d\xc2\xad\xef\xbb\xbf\xc2\xa0\xe3\x80\x80\xf3\xa0\x80\xa1x\xe2\x80\x8b", 1},
        {"\xe6\xbc\xa2\xf0\x9f\x98\x80\xe2\x80", 3 + 4 + 2},
        // A formula's TeX source and its hidden room are not written.
        {"<math><semantics><msup><mi>x</mi><mn>2</mn></msup><annotation encoding=\"application/x-tex\">x^2</annotation>"
         "</semantics><mphantom><mi>y</mi></mphantom></math>", 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(leastMarkdownBytes(QByteArrayView(c.html)), c.bytes) << c.html;
}

TEST(MarkupWeight, CountsEveryElementTheParserBuildsAndThoseLeftBlank)
{
    struct Case {
        const char* html;
        qint64 elements;
        qint64 blank;
    };
    const QList<Case> cases = {
        {"<i></i><I></I><br/><br>", 4, 2},
        // The instruction ends at its first ">", so the last "</p>" is stray.
        {"<p class=\"a > b\">x</p><!-- <p>not</p> --><?pi <p>?></p>", 2, 1},
        {"<nav><a href=\"x\">y</a></nav><template><p>z</p></template>", 4, 0},
        {"<script>var s = \"<b><b><b>\";</script><style>p::before { content: \"<i>\" }</style>", 2, 0},
        // A stray "</p>" is an empty paragraph, "</br>" a break; other
        // stray closing tags build nothing.
        {"</p></i>< p><3", 1, 1},
        {"</br></BR></P></p><p>x</p></p></div>", 6, 3},
        {"<p><i><B></b></i>word</p>", 3, 2},
        {"<i><i><i>", 3, 3},
        {"<p><img src=x></p><p> \n </p><i>&nbsp;</i>", 4, 1},
        {"<div><p>one<p>two</div>", 3, 0},
        // Zero-width characters, written out or as references, show nothing.
        {"<i>&#8203;&#x200b;&zwnj;\xe2\x80\x8b</i><b>&#65;</b><u>&unknown;</u>", 3, 1},
    };
    for (const Case& c : cases) {
        const MarkupWeight weight = weighMarkup(QByteArrayView(c.html));
        EXPECT_EQ(weight.elements, c.elements) << c.html;
        EXPECT_EQ(weight.blank, c.blank) << c.html;
    }
}

// Conversion costs time for every element the parser builds: a file of
// 48 KB inflates to millions of empty ones, and one chapter under many
// names costs each name. What holds no text runs out of the allowance
// while it is converted and stops there; text brings time of its own.
// How deep the parser nests what a chapter writes: an element left open
// stays open until an enclosing one closes (in its table, or wherever it
// may be found), or, for paragraphs, items, cells and links, the next one
// starts; "/>" closes an element only in a formula or a drawing.
TEST(MarkupWeight, NestsAsTheParserNests)
{
    struct Case {
        const char* html;
        qint64 deepest;
        qint64 nesting;
    };
    const QList<Case> cases = {
        {"<div><div><div>x</div></div></div><p>y</p>", 3, 0 + 1 + 2 + 0},
        {"<p>a<p>b<div>c<p>d</div>", 2, 0 + 0 + 0 + 1},
        {"<ul><li>a<li>b<li>c</ul>", 2, 0 + 1 + 1 + 1},
        {"<ul><li>a<ul><li>b<ul><li>c</ul></ul></ul>", 6, 0 + 1 + 2 + 3 + 4 + 5},
        {"<table><tr><td>a<td>b<tr><td>c</table><p>d", 3, 0 + 1 + 2 + 2 + 1 + 2 + 0},
        {"<dl><dt>a<dd>b<dt>c</dl>", 2, 0 + 1 + 1 + 1},
        {"<a id=\"p1\"/>one<a id=\"p2\"/>two<a id=\"p3\"/>", 1, 0},
        {"<span/><span/><span/>", 3, 0 + 1 + 2},
        {"<math><mspace/><mspace/><mi>x</mi></math><svg><path/><path/></svg>", 2, 0 + 1 + 1 + 1 + 0 + 1 + 1},
        {"<div><span><span>x</div><div>y</div>", 3, 0 + 1 + 2 + 0},
        // A closing tag reaches no element behind a table's boundary.
        {"<div><table><tr><td></div>x</td></tr></table></div>", 4, 0 + 1 + 2 + 3},
        {"</div></div><br><hr><img src=x>", 0, 0},
    };
    for (const Case& c : cases) {
        const MarkupWeight weight = weighMarkup(QByteArrayView(c.html));
        EXPECT_EQ(weight.deepest, c.deepest) << c.html;
        EXPECT_EQ(weight.nesting, c.nesting) << c.html;
    }
    EXPECT_EQ(weighMarkup(QByteArrayView("<!-- a --><!----><?pi?><!x>")).comments, 4);
}

// A crafted book of a few kilobytes that would hold the converter for
// minutes is refused as too large from its markup alone, before any
// chapter reaches the converter, so no machine, however busy, spends time
// on it: elements nested past any honest book's depth (100,000 <div>, by
// Python's zip; <span/>, tables in cells, list in list); millions of
// stray closing tags, comments or empty elements; hundreds of thousands
// of elements that hold a letter each set as deep as the parser nests;
// the same chapter of empty elements under many names.
TEST_F(ReadEPUB, RefusesMarkupNoHonestBookHoldsBeforeConvertingIt)
{
    const auto oneChapter = [](const QByteArray& body) {
        return makeBook(package(item("c", "c.xhtml"), "<itemref idref=\"c\"/>"), {{"OEBPS/c.xhtml", page(body)}});
    };
    const auto fixture = [](const char* name) {
        QFile file(fixturePath(QLatin1String(name)));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const std::pair<const char*, QByteArray> crafted[] = {
        {"nested-divs.epub", fixture("nested-divs.epub")},
        {"stray-paragraphs.epub", fixture("stray-paragraphs.epub")},
        {"deep-letters.epub", fixture("deep-letters.epub")},
        {"empty-markup.epub", fixture("empty-markup.epub")},
        {"stray breaks", oneChapter("<p>Words.</p>" + QByteArray("</br>").repeated(2'000'000))},
        {"comments", oneChapter("<p>Words.</p>" + QByteArray("<!---->").repeated(2'000'000))},
        {"self-closed spans", oneChapter("<p>Words.</p>" + QByteArray("<span/>").repeated(5'000))},
        {"tables in cells", oneChapter(QByteArray("<table><tr><td>x").repeated(2'000))},
        {"lists in items", oneChapter(QByteArray("<ul><li>x").repeated(2'000))},
        {"unclosed blocks of a letter", oneChapter(QByteArray("<div>x").repeated(50'000))},
        {"empty elements under 31 names", overlappingBook(page("<p>Words.</p>" + QByteArray("<i></i>").repeated(15'000)), 31)},
    };
    for (const auto& [name, bytes] : crafted) {
        ASSERT_FALSE(bytes.isEmpty()) << name;
        converter.given.clear();
        const auto book = readBytes(bytes);
        ASSERT_FALSE(book) << name;
        EXPECT_EQ(book.error().code, Code::tooLarge) << name;
        EXPECT_TRUE(converter.given.isEmpty()) << name << ": a chapter reached the converter";
    }
    for (const char* name : {"nested-divs.epub", "deep-letters.epub"})
        EXPECT_LT(QFileInfo(fixturePath(QLatin1String(name))).size(), 4 * 1024) << name;
}

// Honest books of heavy markup are weighed honest and read whole: one
// pandoc wrote and Calibre converted (lists twelve deep, quotes in quotes,
// sparse tables of hundreds of empty cells, notes, formulas), a textbook
// of 200,000 start tags mostly in MathML, a book of a sentence per list
// item nested as deep as honest outlines go, and the fixtures' books.
TEST_F(ReadEPUB, ReadsHonestBooksOfHeavyMarkupWhole)
{
    const auto toolMade = read(fixturePath(QStringLiteral("tool-made.epub")));
    ASSERT_TRUE(toolMade) << int(toolMade.error().code);
    EXPECT_EQ(toolMade->chapters, converter.given.size());
    for (int c = 1; c <= 12; ++c)
        EXPECT_TRUE(toolMade->markdown.contains(QStringLiteral("Chapter %1").arg(c))) << c;

    converter.given.clear();
    const auto textbook = readBytes(testing::mathTextbook(16, 10));
    ASSERT_TRUE(textbook) << int(textbook.error().code);
    EXPECT_EQ(converter.given.size(), 16);

    QByteArray outline;
    for (int item = 0; item < 40; ++item)
        outline += "<ul><li><p>Point " + QByteArray::number(item) + " of the outline, in a sentence.</p>";
    for (int item = 0; item < 40; ++item)
        outline += "</li></ul>";
    converter.given.clear();
    const auto deep = readBytes(tenChapters(page(outline.repeated(20))));
    ASSERT_TRUE(deep) << int(deep.error().code);
    EXPECT_EQ(converter.given.size(), 10);

    for (const char* name : {"math-book.epub", "aligned-book.epub", "nav-book.epub", "ncx-book.epub"}) {
        const auto book = read(fixturePath(QLatin1String(name)));
        EXPECT_TRUE(book) << name;
    }
}

TEST_F(ReadEPUB, RefusesMarkupThatOutrunsItsAllowanceWhileConverting)
{
    converter.costPerTag = std::chrono::milliseconds(1);
    const EPUBLimits quick{.conversionTime = std::chrono::milliseconds(300)};
    // The converter is handed the allowance as its deadline, not the whole
    // read's: it stops where the allowance runs out, however slow the
    // machine is at inflating the book around it.
    std::optional<qint64> allowed;
    converter.onCall = [&] { allowed = converter.lastDeadline.remainingTime(); };
    const QByteArray chapter = page("<p>Words.</p>" + QByteArray("<i></i>").repeated(15'000));
    const auto empty = readBytes(makeBook(package(item("c", "c.xhtml"), "<itemref idref=\"c\"/>"),
                                          {{"OEBPS/c.xhtml", chapter}}),
                                 quick);
    converter.onCall = nullptr;
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().code, Code::tooLarge);
    EXPECT_EQ(converter.given.size(), 1);
    ASSERT_TRUE(allowed);
    EXPECT_GE(*allowed, 0);
    EXPECT_LE(*allowed, 300) << "the chapter is given its allowance, no more";

    const auto overlapping = readBytes(overlappingBook(chapter, 31), quick);
    ASSERT_FALSE(overlapping);
    EXPECT_EQ(overlapping.error().code, Code::tooLarge);
    converter.given.clear();

    // Ten chapters of 2 KB of text and some forty tags each take more than
    // twice what the fixed part allows: the text each holds and yields pays
    // for it.
    const QByteArray worded = page(("<p>" + QByteArray("Fen and moor, ").repeated(10) + "</p>").repeated(15));
    const QByteArray book = tenChapters(worded);
    const auto read = readBytes(book, {.conversionTime = std::chrono::milliseconds(150),
                                       .conversionTimePerKB = std::chrono::milliseconds(100)});
    ASSERT_TRUE(read) << int(read.error().code);
    EXPECT_EQ(read->chapters, 10);
    EXPECT_EQ(readBytes(book, {.conversionTime = std::chrono::milliseconds(150),
                               .conversionTimePerKB = std::chrono::milliseconds(0)})
                  .error()
                  .code,
              Code::tooLarge);
    converter.costPerTag = {};

    const qint64 bytes = 10 * page("<p>One <i>two</i> three.</p>").size();
    const QByteArray small = tenChapters(page("<p>One <i>two</i> three.</p>"));
    EXPECT_EQ(readBytes(small, {.markupBytes = bytes - 1}).error().code, Code::tooLarge);
    EXPECT_TRUE(readBytes(small, {.markupBytes = bytes}));
}

// Text that shows nothing (zero-width spaces and joiners, format and blank
// characters) is no text: a chapter of it yields nothing, and it buys no
// time for the chapters after it.
TEST_F(ReadEPUB, TextThatShowsNothingYieldsNothingAndBuysNoTime)
{
    const QList<QByteArray> invisible = {
        "\xe2\x80\x8b",                                      // zero-width space
        "\xe2\x80\x8c\xe2\x80\x8d\xe2\x81\xa0",                // joiners, word joiner
        "\xc2\xad\xef\xbb\xbf\xe2\x80\x8e",                     // soft hyphen, BOM, direction mark
        "\xc2\xa0\xe3\x80\x80 \xf3\xa0\x80\xa1",                // blanks and a tag character
    };
    for (const QByteArray& unit : invisible) {
        const auto read = readBytes(tenChapters(page("<p>" + unit.repeated(2000) + "</p><div>" + unit + "</div>")));
        ASSERT_FALSE(read) << unit.toHex().constData();
        EXPECT_EQ(read.error().code, Code::empty) << unit.toHex().constData();
    }

    // 300 KB of zero-width spaces, then a chapter of empty markup that
    // costs far more than the fixed part allows.
    converter.given.clear();
    converter.costPerTag = std::chrono::milliseconds(1);
    const EPUBLimits quick{.conversionTime = std::chrono::milliseconds(300),
                           .conversionTimePerKB = std::chrono::milliseconds(100)};
    const QByteArray book = makeBook(package(item("a", "a.xhtml") + item("b", "b.xhtml"),
                                             "<itemref idref=\"a\"/><itemref idref=\"b\"/>"),
                                     {{"OEBPS/a.xhtml", page("<p>" + QByteArray("\xe2\x80\x8b").repeated(100'000) + "</p>")},
                                      {"OEBPS/b.xhtml", page("<p>Words.</p>" + QByteArray("<i></i>").repeated(5'000))}});
    std::optional<qint64> allowed;
    converter.onCall = [&] { allowed = converter.lastDeadline.remainingTime(); };
    const auto read = readBytes(book, quick);
    converter.onCall = nullptr;
    converter.costPerTag = {};
    ASSERT_FALSE(read) << "read " << read->chapters << " chapters";
    EXPECT_EQ(read.error().code, Code::tooLarge);
    EXPECT_EQ(converter.given.size(), 2);
    ASSERT_TRUE(allowed);
    EXPECT_LE(*allowed, 300 + 100) << "the empty markup was given the time of the invisible text";
}

// A long novel set with heavy markup, as converters from word processors
// write it: every word in a span of its own, every paragraph classed.
TEST_F(ReadEPUB, ReadsAHundredThousandWordBookWithHeavyMarkup)
{
    QByteArray manifest;
    QByteArray spine;
    QList<BookFile> files;
    const QByteArrayList words = QByteArray("the ferry left at dawn and the island was a grey line behind them").split(' ');
    for (int c = 1; c <= 40; ++c) {
        const QByteArray n = QByteArray::number(c);
        QByteArray body = "<h1 class=\"chapter\"><span class=\"c1\">Chapter " + n + "</span></h1>";
        for (int p = 0; p < 100; ++p) {
            body += "<p class=\"calibre3\">";
            for (int w = 0; w < 25; ++w)
                body += "<span class=\"c2\">" + words[(p + w) % words.size()] + "</span> ";
            body += "</p>\n";
        }
        manifest += item("c" + n, "c" + n + ".xhtml");
        spine += "<itemref idref=\"c" + n + "\"/>";
        files.append({"OEBPS/c" + n + ".xhtml", page(body)});
    }
    const auto book = readBytes(makeBook(package(manifest, spine), files));
    ASSERT_TRUE(book) << int(book.error().code);
    EXPECT_EQ(book->chapters, 40);
    EXPECT_EQ(converter.given.size(), 40);
}

// A spine may list a chapter again; it is converted once, and the book still
// shows it each time it is listed.
TEST_F(ReadEPUB, ConvertsAChapterTheSpineListsAgainOnce)
{
    const auto book = read(fixturePath("listed-chapter.epub"));
    ASSERT_TRUE(book) << int(book.error().code);
    EXPECT_EQ(converter.given.size(), 1);
    EXPECT_EQ(book->chapters, 5000);
    EXPECT_EQ(book->markdown.count(QStringLiteral("Once more the bell rang over the water.")), 5000);
}

// A chapter whose conversion fails (the converter answers nothing, as one
// whose renderer died does) is converted again; a book is never made
// without a chapter that holds text.
TEST_F(ReadEPUB, AChapterWhoseConversionFailsIsTriedAgainAndNeverLeftOut)
{
    const QByteArray longText = QByteArray("<p>Long words.</p>").repeated(300'000);
    const auto bookOf = [](const QByteArray& second) {
        return makeBook(package(item("a", "a.xhtml") + item("b", "b.xhtml") + item("e", "e.xhtml") + item("c", "c.xhtml"),
                                "<itemref idref=\"a\"/><itemref idref=\"b\"/><itemref idref=\"e\"/>"
                                "<itemref idref=\"c\"/>"),
                        {{"OEBPS/a.xhtml", page("<h1>One</h1><p>First words.</p>")},
                         {"OEBPS/b.xhtml", page(second)},
                         {"OEBPS/e.xhtml", page("<p> </p><img src=\"gone.png\"/>")},
                         {"OEBPS/c.xhtml", page("<h1>Three</h1><p>Third words.</p>")}});
    };
    struct Case {
        const char* what;
        QByteArray second;
        int failures;       // of the second chapter's conversions
        bool emptyFails;    // the chapter without text fails every time
        std::optional<Code> error;
        int secondCalls;
    };
    const QList<Case> cases = {
        {"converted at the first try", "<h1>Two</h1><p>Second words.</p>", 0, false, std::nullopt, 1},
        {"failed once, converted again", "<h1>Two</h1><p>Second words.</p>", 1, false, std::nullopt, 2},
        {"failed twice", "<h1>Two</h1><p>Second words.</p>", 2, false, Code::unconverted, 2},
        {"a chapter without text that fails is no loss", "<h1>Two</h1><p>Second words.</p>", 0, true, std::nullopt, 1},
        {"a chapter too long for a copy fails once", "<h1>Two</h1>" + longText, 1, false, Code::unconverted, 1},
        {"a chapter too long for a copy converts", "<h1>Two</h1>" + longText, 0, false, std::nullopt, 1},
    };
    for (const Case& c : cases) {
        converter = FakeConverter();
        int secondCalls = 0;
        converter.fails = [&](const QString& html) {
            if (html.contains(QStringLiteral("<h1>Two</h1>")))
                return ++secondCalls <= c.failures;
            return c.emptyFails && html.contains(QStringLiteral("<p> </p>"));
        };
        const auto book = readBytes(bookOf(c.second));
        EXPECT_EQ(secondCalls, c.secondCalls) << c.what;
        if (c.error) {
            ASSERT_FALSE(book) << c.what;
            EXPECT_EQ(book.error().code, *c.error) << c.what;
            continue;
        }
        ASSERT_TRUE(book) << c.what << ": " << int(book.error().code);
        for (const char* words : {"First words.", "Third words.", c.second.contains("Long") ? "Long words." : "Second words."})
            EXPECT_TRUE(book->markdown.contains(QLatin1String(words))) << c.what << ": " << words;
    }
}

TEST_F(ReadEPUB, RefusesASpineWhoseTextCannotFitAnArticleFileBeforeConvertingIt)
{
    const QByteArray chapter = page("<p>" + QByteArray("Words words. ").repeated(100) + "</p>");
    const QByteArray book = tenChapters(chapter);
    const qint64 least = leastMarkdownBytes(chapter);
    ASSERT_EQ(least, 100 * 11);
    const auto refused = readBytes(book, {.bookBytes = 10 * least - 1});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, Code::tooLarge);
    EXPECT_EQ(converter.given.size(), 0);
    EXPECT_TRUE(readBytes(book));
    EXPECT_EQ(converter.given.size(), 10);
}

TEST_F(ReadEPUB, StopsConvertingOnceWhatIsLeftCannotFit)
{
    const QByteArray chapter = page("<p>" + QByteArray("Words words. ").repeated(100) + "</p>");
    const QByteArray book = tenChapters(chapter);
    const qint64 markdown = FakeConverter::convert(QString::fromUtf8(chapter)).toUtf8().size();
    const qint64 least = leastMarkdownBytes(chapter);
    ASSERT_GT(markdown, least + 1);
    // Each chapter converted yields more than its least: after the fourth,
    // the Markdown so far and the least of the six left pass the size, so no
    // fifth is converted.
    const auto refused = readBytes(book, {.bookBytes = 10 * least + 3 * (markdown - least) + 1});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, Code::tooLarge);
    EXPECT_EQ(converter.given.size(), 4);
    converter.given.clear();
    EXPECT_TRUE(readBytes(book, {.bookBytes = 10 * markdown}));
    EXPECT_EQ(converter.given.size(), 10);
}

TEST_F(ReadEPUB, BuildsItsContentsFromTheBooksTableOrTheHeadings)
{
    const QByteArray spine = "<itemref idref=\"a\"/><itemref idref=\"b\"/><itemref idref=\"a\"/><itemref idref=\"c\" linear=\"No\"/>";
    const QByteArray manifest = item("a", "a.xhtml") + item("b", "b.xhtml") + item("c", "c.xhtml")
                                + item("nav", "nav.xhtml\" properties=\"scripted nav");
    const QList<BookFile> chapters = {{"OEBPS/a.xhtml", page("<h3>Alpha</h3><p>A.</p>")},
                                      {"OEBPS/b.xhtml", page("<p>B.</p>")},
                                      {"OEBPS/c.xhtml", page("<h1>Gamma &amp; co</h1>")}};
    struct Case {
        const char* what;
        QByteArray nav;
        QString contents;
    };
    const QList<Case> cases = {
        {"one entry: the headings serve",
         "<html><body><nav epub:type=\"landmarks\"><a href=\"a.xhtml\">Start</a></nav></body></html>",
         "## Contents\n\n- [Alpha](#ch-1)\n- [Alpha](#ch-3)\n- [Gamma & co](#ch-4)\n\n"},
        {"the nav whose plain type holds toc, entries into a repeated chapter point at its later anchor",
         "<html><body><nav><a href=\"b.xhtml\">Wrong nav</a><a href=\"c.xhtml\">Wrong</a></nav>"
         "<nav type=\"x toc\"><a href=\"a.xhtml#top\">A one</a><a href=\"a.xhtml\">A two</a><a>none</a>"
         "<a href=\"b.xhtml\">  </a><a href=\"missing.xhtml\">Gone</a><a href=\"#x\">Frag</a></nav></body></html>",
         "## Contents\n\n- [A one](#ch-3)\n- [A two](#ch-3)\n\n"},
        {"no nav element: no entries, the NCX is not read",
         "<html><body><p>nothing</p></body></html>", "## Contents\n\n- [Alpha](#ch-1)\n- [Alpha](#ch-3)\n- [Gamma & co](#ch-4)\n\n"},
    };
    for (const Case& c : cases) {
        QList<BookFile> files = chapters;
        files.append({"OEBPS/nav.xhtml", c.nav});
        const auto book = readBytes(makeBook(package(manifest, spine), files));
        ASSERT_TRUE(book) << c.what;
        EXPECT_EQ(book->chapters, 4) << c.what;
        EXPECT_TRUE(book->markdown.startsWith(c.contents)) << c.what << "\n" << qPrintable(book->markdown);
    }
}

TEST_F(ReadEPUB, KeepsNoArchivePathInTheBook)
{
    const QByteArray manifest = item("a", "Text/a.xhtml");
    const QByteArray chapter = page("<p>Words.</p><img src=\"../../../etc/passwd\"/><img src=\"../Images/tiny.png\"/>"
                                    "<img src=\"http://example.org/p.png\"/><img src=\"../Images/x.exe\"/>");
    const auto book = readBytes(makeBook(package(manifest, "<itemref idref=\"a\"/>"),
                                         {{"OEBPS/Text/a.xhtml", chapter},
                                          {"OEBPS/Images/tiny.png", QByteArray(10, 'p')},
                                          {"OEBPS/Images/x.exe", QByteArray(700, 'x')},
                                          {"../x.png", QByteArray(700, 'y')}}));
    ASSERT_TRUE(book);
    EXPECT_EQ(book->markdown, QStringLiteral("Words.\n\n![](http://example.org/p.png)\n\n![](quillmar-epub-1)"));
    EXPECT_EQ(book->pictures.value("quillmar-epub-1").ext, QStringLiteral("jpg"));
}

// The scanner of the encryption file answers as the regular expression it
// replaces, on texts of the pattern's pieces and their near misses.
TEST(LockedEPUB, EncryptedDocumentScannerMatchesTheRegularExpression)
{
    static const QRegularExpression pattern(QStringLiteral("URI=[\"'][^\"']+\\.(x?html?|xml)[\"']"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QStringList pieces = {"URI=", "uri=", "Uri=", "UR", "\u0130=", "\"", "'", ".", ".xhtml", ".XHTM", ".html",
                                ".htm", ".xml", ".xm", "html", "a", " ", ">", "\u212A", "\U0001F600"};
    for (const unsigned seed : quillmar::testing::testSeeds({33u})) {
        SCOPED_TRACE("QUILLMAR_TEST_SEED=" + std::to_string(seed));
        std::mt19937 random(seed);
        for (int round = 0; round < 20000; ++round) {
            QString text;
            for (int i = int(random() % 16); i > 0; --i)
                text += pieces[int(random() % pieces.size())];
            EXPECT_EQ(listsEncryptedDocuments(text), pattern.match(text).hasMatch()) << qPrintable(text);
        }
    }
}

} // namespace
} // namespace quillmar
