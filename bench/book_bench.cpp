// Reading a long book: a 1,000-page EPUB (60 chapters, about 2.6 MB of XHTML,
// 100 deflated pictures of about 50 KB) end to end, with the web converter
// once it is prepared, and with a converter that answers at once (ZIP, XML,
// pictures and headings alone). Then the chapter patterns on crafted 16 MB
// texts that would make a backtracking matcher crawl. Last, a small book of
// 5,000 pictures read, and imported into a library: what the import adds
// beyond the reading (writing the pictures, pointing the body at them).
// And a crafted book of 50 KB whose one 31 MiB chapter is listed 31 times,
// just under the reading's allowance: read with the web converter until it
// is refused, with the time, the peak memory and the longest the main thread
// went without running its events. And books of empty markup.
#include "imports/epub_book.h"
#include "imports/epub_import.h"
#include "imports/epub_pictures.h"
#include "imports/tests/support/fake_converter.h"
#include "imports/tests/support/honest_books.h"
#include "imports/tests/support/zip_writer.h"
#include "imports/web/web_converter.h"
#include "bench/process_memory.h"
#include "store/library.h"
#include "store/tests/support/library_fixtures.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTimer>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

namespace quillmar {
namespace {

QByteArray longBookBytes()
{
    QByteArray manifest;
    QByteArray spine;
    QList<testing::BookFile> files;
    QRandomGenerator random(25);
    const QByteArray paragraph =
        "<p>The ferry left at dawn, and by the time the sun cleared the hills the island was a grey line behind "
        "them. She counted the gulls that followed the wake<a href=\"notes.xhtml#n1\">1</a>, lost count, and began "
        "again, while the engine beat steadily under the deck and the passengers slept on their bags.</p>\n";
    int picture = 0;
    for (int c = 1; c <= 60; ++c) {
        const QByteArray n = QByteArray::number(c);
        QByteArray body = "<h1>Chapter " + n + "</h1>\n<h2>Morning</h2>\n";
        for (int p = 0; p < 140; ++p) {
            body += paragraph;
            if (p % 70 == 35 && picture < 100) {
                ++picture;
                body += "<figure><img src=\"../Images/p" + QByteArray::number(picture)
                        + ".jpg\" alt=\"A view\"/><figcaption>A view</figcaption></figure>\n";
            }
        }
        files.append({"OEBPS/Text/c" + n + ".xhtml",
                      "<?xml version=\"1.0\" encoding=\"utf-8\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><head>"
                      "<title>c</title></head><body>" + body + "</body></html>"});
        manifest += "<item id=\"c" + n + "\" href=\"Text/c" + n + ".xhtml\" media-type=\"application/xhtml+xml\"/>";
        spine += "<itemref idref=\"c" + n + "\"/>";
    }
    for (int p = 1; p <= 100; ++p) {
        QByteArray data(50 * 1024, Qt::Uninitialized);
        for (char& byte : data)
            byte = char(random.bounded(256));
        files.append({"OEBPS/Images/p" + QByteArray::number(p) + ".jpg", data});
    }
    const QByteArray package = "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\">"
                               "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>The Long Crossing</dc:title>"
                               "<dc:creator>R. Hale</dc:creator><dc:language>en</dc:language></metadata><manifest>"
                               + manifest + "</manifest><spine>" + spine + "</spine></package>";
    return testing::makeBook(package, files);
}

const QString& longBookPath()
{
    static QTemporaryDir dir;
    static const QString path = testing::writeTemporary(dir.path(), "long.epub", longBookBytes());
    return path;
}

class AtOnce final : public MarkdownConverter {
public:
    QCoro::Task<std::optional<QString>> markdown(QString html, QDeadlineTimer,
                                                 std::optional<std::chrono::milliseconds>) override
    {
        co_return QStringLiteral("# Chapter\n\nText of ") + QString::number(html.size()) + QStringLiteral(" characters.");
    }
};

int readChapters(MarkdownConverter& converter)
{
    int chapters = -1;
    auto run = [&]() -> QCoro::Task<> {
        const Result<EPUBBook, EPUBError> book = co_await readEPUB(longBookPath(), converter);
        chapters = book ? book->chapters : -1;
    };
    QCoro::waitFor(run());
    return chapters;
}

void BM_ReadEPUB(benchmark::State& state)
{
    QCoro::waitFor(WebConverter::shared().prepare());
    longBookPath();
    for (auto _ : state) {
        if (readChapters(WebConverter::shared()) != 60)
            state.SkipWithError("the book was not read");
    }
}
BENCHMARK(BM_ReadEPUB)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReadEPUBFakeConverter(benchmark::State& state)
{
    AtOnce converter;
    longBookPath();
    for (auto _ : state) {
        if (readChapters(converter) != 60)
            state.SkipWithError("the book was not read");
    }
}
BENCHMARK(BM_ReadEPUBFakeConverter)->Unit(benchmark::kMillisecond);

QString crafted(int kind)
{
    constexpr qsizetype Size = 16 * 1024 * 1024;
    const QString unit = kind == 0 ? QStringLiteral("<img src=x alt=\"y\" ")
                         : kind == 1 ? QStringLiteral("<svg a=b><image xlink:href=\"")
                         : kind == 3 ? QStringLiteral("<img src=\"../Images/missing%20picture.png\">")
                                     : QStringLiteral("<CipherReference URI=\"a.xhtml x ");
    return unit.repeated(Size / unit.size());
}

// 0: <img openings that never close; 1: <svg><image openings; 2: the lock
// pattern over an encryption file of unclosed URI attributes; 3: whole
// pictures, a few hundred thousand, each naming an escaped path the book
// does not hold.
void BM_EPUBCrafted(benchmark::State& state)
{
    const int kind = int(state.range(0));
    const QString text = crafted(kind);
    const ZipArchive archive = *readZipDirectory(testing::makeZip({{"a.txt", "a", 0}}));
    for (auto _ : state) {
        if (kind == 2) {
            benchmark::DoNotOptimize(listsEncryptedDocuments(text));
        } else {
            EPUBPictures pictures;
            ZipBudget budget;
            benchmark::DoNotOptimize(rewriteEPUBImages(text, QString(), archive, pictures, budget));
        }
    }
}
BENCHMARK(BM_EPUBCrafted)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(3);

const QString& listedBookPath()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QByteArray chapter = "<html><body><p>"
                                   + QByteArray("The lantern swung over the quay. ").repeated(31 * 1024 * 1024 / 34)
                                   + "</p></body></html>";
        const QByteArray package = "<package><metadata><dc:title>Listed</dc:title></metadata><manifest>"
                                   "<item id=\"c\" href=\"c.xhtml\" media-type=\"application/xhtml+xml\"/>"
                                   "</manifest><spine>" + QByteArray("<itemref idref=\"c\"/>").repeated(31)
                                   + "</spine></package>";
        return testing::writeTemporary(dir.path(), "listed.epub",
                                       testing::makeBook(package, {{"OEBPS/c.xhtml", chapter}}));
    }();
    return path;
}

void BM_ReadEPUBListedChapter(benchmark::State& state)
{
    QCoro::waitFor(WebConverter::shared().prepare());
    listedBookPath();
    double longestStall = 0;
    double peakGrowth = 0;
    for (auto _ : state) {
        bench::resetPeakMemory();
        const double before = bench::statusKB("VmHWM");
        QElapsedTimer sinceTick;
        sinceTick.start();
        QTimer ticks;
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            longestStall = std::max(longestStall, double(sinceTick.elapsed()));
            sinceTick.restart();
        });
        ticks.start(10);
        const auto book = testing::finish(readEPUB(listedBookPath(), WebConverter::shared()));
        if (book)
            state.SkipWithError("the book was read");
        peakGrowth = std::max(peakGrowth, (bench::statusKB("VmHWM") - before) / 1024);
    }
    state.counters["peak_growth_MB"] = peakGrowth;
    state.counters["longest_stall_ms"] = longestStall;
}
BENCHMARK(BM_ReadEPUBListedChapter)->Unit(benchmark::kMillisecond)->Iterations(1);

// Books of empty markup, read with the web converter as the import reads
// them: 0, a 48 KB file whose one chapter inflates to 31 MiB of empty
// inline elements; 1, that chapter under 31 names that share its data; 2, a
// short chapter the spine lists 5,000 times; 3, a chapter of as many empty
// elements as a guessed count once allowed, which is stopped at its
// allowance or converted within it; 4, for comparison, a
// chapter of 100,000 elements that each hold a word. Each is refused or read
// in seconds; the peak memory is what the reading added to this process
// (the converter's page runs in processes of its own).
const QString& emptyMarkupBookPath(int kind, qint64 elements = 0)
{
    static QTemporaryDir dir;
    static QHash<int, QString> paths;
    if (paths.contains(kind * 10'000'000 + int(elements)))
        return paths[kind * 10'000'000 + int(elements)];
    const QByteArray empty = "<html><body>" + QByteArray("<i></i>").repeated(31 * 1024 * 1024 / 7) + "</body></html>";
    const QByteArray item = "<item id=\"c\" href=\"c.xhtml\" media-type=\"application/xhtml+xml\"/>";
    QByteArray bytes;
    if (kind == 0) {
        bytes = testing::makeBook("<package><manifest>" + item + "</manifest><spine><itemref idref=\"c\"/></spine></package>",
                                  {{"OEBPS/c.xhtml", empty}});
    } else if (kind == 1) {
        const QByteArray deflated = testing::rawDeflate(empty);
        QList<testing::ZipWriterEntry> entries{{"OEBPS/c1.xhtml", empty}};
        QByteArray manifest;
        QByteArray spine;
        for (int n = 1; n <= 31; ++n) {
            const QByteArray name = "c" + QByteArray::number(n);
            if (n > 1)
                entries.append(testing::ZipWriterEntry{"OEBPS/" + name + ".xhtml", "", 8, quint32(deflated.size()),
                                                       quint32(empty.size()), 0u});
            manifest += "<item id=\"" + name + "\" href=\"" + name + ".xhtml\" media-type=\"application/xhtml+xml\"/>";
            spine += "<itemref idref=\"" + name + "\"/>";
        }
        entries.append(testing::ZipWriterEntry{
            "META-INF/container.xml", "<container><rootfiles><rootfile full-path=\"OEBPS/content.opf\"/></rootfiles></container>"});
        entries.append(testing::ZipWriterEntry{
            "OEBPS/content.opf", "<package><manifest>" + manifest + "</manifest><spine>" + spine + "</spine></package>"});
        bytes = testing::makeZip(entries);
    } else if (kind == 3) {
        bytes = testing::makeBook("<package><manifest>" + item + "</manifest><spine><itemref idref=\"c\"/></spine></package>",
                                  {{"OEBPS/c.xhtml", "<html><body><p>Words.</p>" + QByteArray("<i></i>").repeated(elements)
                                                         + "</body></html>"}});
    } else if (kind == 4) {
        QByteArray body;
        for (qint64 e = 0; e < elements; e += 26)
            body += "<p>" + QByteArray("<span class=\"c2\">word</span> ").repeated(25) + "</p>\n";
        bytes = testing::makeBook("<package><manifest>" + item + "</manifest><spine><itemref idref=\"c\"/></spine></package>",
                                  {{"OEBPS/c.xhtml", "<html><body>" + body + "</body></html>"}});
    } else {
        bytes = testing::makeBook("<package><manifest>" + item + "</manifest><spine>"
                                      + QByteArray("<itemref idref=\"c\"/>").repeated(5000) + "</spine></package>",
                                  {{"OEBPS/c.xhtml", "<html><body><p>Once more the bell rang.</p></body></html>"}});
    }
    const int key = kind * 10'000'000 + int(elements);
    paths.insert(key, testing::writeTemporary(dir.path(), QStringLiteral("empty-%1.epub").arg(key), bytes));
    return paths[key];
}

void BM_ReadEPUBEmptyMarkup(benchmark::State& state)
{
    const int kind = int(state.range(0));
    QCoro::waitFor(WebConverter::shared().prepare());
    const QString& path = emptyMarkupBookPath(kind, state.range(1));
    double peakGrowth = 0;
    for (auto _ : state) {
        bench::resetPeakMemory();
        const double before = bench::statusKB("VmHWM");
        const auto book = testing::finish(readEPUB(path, WebConverter::shared()));
        if (kind == 3)
            state.counters["read"] = book ? 1 : 0;
        else if (kind < 2 ? bool(book) : !book)
            state.SkipWithError(kind < 2 ? "the book was read" : "the book was not read");
        peakGrowth = std::max(peakGrowth, (bench::statusKB("VmHWM") - before) / 1024);
    }
    state.counters["peak_growth_MB"] = peakGrowth;
}
BENCHMARK(BM_ReadEPUBEmptyMarkup)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({3, 200'000})
    ->Args({4, 100'000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// What converting costs, measured as it runs: 0, a textbook of 272,000
// start tags and 25 MB of markup, mostly MathML; 1, an epic of 2,000 chapter
// files and a million words; both are read. Then one chapter of each kind of
// markup that yields nothing: 2, stray "</p>"; 3, stray "</br>"; 4, empty
// comments; 5, asterisks; 6, zero-width spaces as character references;
// 7, empty inline elements; 8, zero-width spaces written out; each is
// refused once its allowance or the converter's memory runs out. With the
// seconds, the peak resident memory of the converter's processes, of this
// one (its own peak, not what the reading added), and of the whole: this
// process and the converter's together, each shared page counted once,
// sampled as the reading runs, beside what the whole held before it. Run
// one kind a process (--benchmark_filter=BM_ReadEPUBCost/2/) for figures
// that earlier kinds do not raise.
const QString& costBookPath(int kind)
{
    static QTemporaryDir dir;
    static QHash<int, QString> paths;
    if (paths.contains(kind))
        return paths[kind];
    QByteArray bytes;
    if (kind == 0) {
        bytes = testing::mathTextbook(20, 10);
    } else if (kind == 1) {
        bytes = testing::epicBook(2015, 500);
    } else {
        static const char* units[] = {"</p>", "</br>", "<!---->", "*", "&#8203;", "<i></i>", "\xe2\x80\x8b"};
        const QByteArray unit(units[kind - 2]);
        const QByteArray chapter = "<html><body><p>Words.</p>" + unit.repeated(28 * 1024 * 1024 / unit.size())
                                   + "</body></html>";
        bytes = testing::makeBook("<package><manifest><item id=\"c\" href=\"c.xhtml\" "
                                  "media-type=\"application/xhtml+xml\"/></manifest><spine><itemref idref=\"c\"/>"
                                  "</spine></package>",
                                  {{"OEBPS/c.xhtml", chapter}});
    }
    paths.insert(kind, testing::writeTemporary(dir.path(), QStringLiteral("cost-%1.epub").arg(kind), bytes));
    return paths[kind];
}

void BM_ReadEPUBCost(benchmark::State& state)
{
    const int kind = int(state.range(0));
    QCoro::waitFor(WebConverter::shared().prepare());
    const QString& path = costBookPath(kind);
    double peakGrowth = 0;
    double ownPeak = 0;
    double converterPeak = 0;
    double wholePeak = 0;
    double wholeBefore = 0;
    for (auto _ : state) {
        wholeBefore = bench::wholeProportionalKB() / 1024;
        bench::resetPeakMemory();
        const double before = bench::statusKB("VmHWM");
        // Sampled on a thread of its own, so reading the processes' page
        // tables takes nothing from the main thread's conversion time.
        std::atomic<bool> reading = true;
        std::thread sampler([&] {
            while (reading) {
                converterPeak = std::max(converterPeak, bench::descendantsKB() / 1024);
                wholePeak = std::max(wholePeak, bench::wholeProportionalKB() / 1024);
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
        const auto book = testing::finish(readEPUB(path, WebConverter::shared()));
        reading = false;
        sampler.join();
        const bool refused = !book && (book.error().code == EPUBError::Code::tooLarge
                                       || (kind == 8 && book.error().code == EPUBError::Code::empty));
        if (kind < 2 ? !book : !refused)
            state.SkipWithError(kind < 2 ? "the book was not read" : "the book was not refused");
        peakGrowth = std::max(peakGrowth, (bench::statusKB("VmHWM") - before) / 1024);
        ownPeak = std::max(ownPeak, bench::statusKB("VmHWM") / 1024);
    }
    state.counters["peak_growth_MB"] = peakGrowth;
    state.counters["own_peak_MB"] = ownPeak;
    state.counters["converter_peak_MB"] = converterPeak;
    state.counters["whole_peak_MB"] = wholePeak;
    state.counters["whole_before_MB"] = wholeBefore;
}
BENCHMARK(BM_ReadEPUBCost)->DenseRange(0, 8)->Unit(benchmark::kMillisecond)->Iterations(1);

constexpr int PictureBookPictures = 5000;

const QString& pictureBookPath()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        QList<testing::BookFile> files;
        QByteArray body = "<h1>Pictures</h1>";
        for (int p = 1; p <= PictureBookPictures; ++p) {
            const QByteArray n = QByteArray::number(p);
            // Past the 600 bytes below which a picture is left out.
            files.append({"OEBPS/i/p" + n + ".png", QByteArray(700, char('a' + p % 26)) + n});
            body += "<p>Picture " + n + ":</p><img src=\"i/p" + n + ".png\"/>";
        }
        files.append({"OEBPS/c.xhtml", "<html><body>" + body + "</body></html>"});
        const QByteArray package = "<package><metadata><dc:title>Pictures</dc:title></metadata><manifest>"
                                   "<item id=\"c\" href=\"c.xhtml\" media-type=\"application/xhtml+xml\"/>"
                                   "</manifest><spine><itemref idref=\"c\"/></spine></package>";
        return testing::writeTemporary(dir.path(), "pictures.epub", testing::makeBook(package, files));
    }();
    return path;
}

void BM_ReadEPUB5000Pictures(benchmark::State& state)
{
    testing::FakeConverter converter;
    for (auto _ : state) {
        const auto book = testing::finish(readEPUB(pictureBookPath(), converter));
        if (!book || book->pictures.size() != PictureBookPictures)
            state.SkipWithError("the pictures were not read");
        converter.given.clear();
    }
}
BENCHMARK(BM_ReadEPUB5000Pictures)->Unit(benchmark::kMillisecond);

void BM_ImportEPUB5000Pictures(benchmark::State& state)
{
    testing::FakeConverter converter;
    for (auto _ : state) {
        state.PauseTiming();
        auto folder = std::make_unique<testing::LibraryFolder>();
        std::unique_ptr<Library> library = folder->open();
        state.ResumeTiming();
        const std::optional<Article> article = testing::finish(importEPUB(*library, pictureBookPath(), converter));
        if (!article || article->body.count(QLatin1String("](quillmar-file:Originals/")) != PictureBookPictures)
            state.SkipWithError("the pictures were not placed");
        state.PauseTiming();
        converter.given.clear();
        library.reset();
        folder.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ImportEPUB5000Pictures)->Unit(benchmark::kMillisecond);

// The step alone: 5,000 picture files written and the body pointed at them.
void BM_PlaceBookPictures(benchmark::State& state)
{
    QHash<QString, EPUBPicture> pictures;
    QString markdown = QStringLiteral("# Pictures");
    for (int p = 1; p <= PictureBookPictures; ++p) {
        const QString name = QStringLiteral("quillmar-epub-") + QString::number(p);
        pictures.insert(name, {QByteArray(700, 'x'), QStringLiteral("png")});
        markdown += QStringLiteral("\n\nPicture ") + QString::number(p) + QStringLiteral(":\n\n![](") + name + u')';
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto dir = std::make_unique<QTemporaryDir>();
        state.ResumeTiming();
        const QString body = placeBookPictures(markdown, pictures, QStringLiteral("2025-05-01-pictures"), dir->path());
        if (body.contains(QLatin1String("](quillmar-epub-")))
            state.SkipWithError("a reference was left");
        state.PauseTiming();
        dir.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PlaceBookPictures)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace quillmar
