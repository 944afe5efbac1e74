// PDF reading: a 300-page text document converted whole; the layout stages
// over 3,000 pages of lines in memory; the writer on crafted contents lines;
// one figure rendered and encoded; one scanned page recognised.
#include "imports/pdf/pdf_convert.h"
#include "imports/pdf/pdf_figures.h"
#include "imports/pdf/pdf_tesseract.h"
#include "imports/pdf/pdf_writer.h"
#include "imports/pdf/tests/support/fake_recognizer.h"
#include "imports/pdf/tests/support/raw_pdf.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace quillmar {
namespace {

// Measures stages of PDF import apart from one another, so that a slowdown can be traced to one of
// them. One group makes its own input: a generated document goes to a file for the whole
// conversion, and similar lines built straight in memory skip the reading and go to the layout
// stages or the Markdown writer. The other two benchmarks use stored fixtures, to time a figure's
// rendering and a page's recognition. Input is prepared before each timed loop, and sentenceLine
// supplies the same text on every run, so runs can be compared.
const char* const kWords[] = {"growth", "exports", "region", "prices", "market", "steady", "investment", "firms",
                              "households", "services", "energy", "costs", "public", "lending", "harbour", "trade"};

// Steps through the sixteen words by 3, which shares no factor with 16, so all are used before one
// repeats. Seed 41 starts at 287 % 16 = 15, "trade", then 290 % 16 = 2, "region". The loop runs
// past the length and the cut leaves exactly `length` characters, full stop included. Seeds that
// differ by 16 give the same text.
QString sentenceLine(int seed, int length)
{
    QString line;
    for (int i = 0; line.size() < length; ++i)
        line += QLatin1String(kWords[(seed * 7 + i * 3) % 16]) + QLatin1Char(' ');
    return line.left(length - 1) + QLatin1Char('.');
}

// About 500,000 characters: a contents page, a heading every 10 pages,
// running headers and page numbers, and 20 figure captions.
QByteArray longDocument()
{
    testing::RawDocument document;
    document.title = QStringLiteral("Long Annual Review");
    testing::RawPage contents;
    contents.lines.append({QStringLiteral("Contents"), 72, 720, 18});
    // The printed number must agree with the headings below: chapter 3 lists page 32, its heading
    // falls on p = 31, and that page prints p + 1 = 32. Letters wrap after Z, so chapter 26 is "A"
    // again in both places.
    for (int chapter = 0; chapter < 30; ++chapter)
        contents.lines.append({QStringLiteral("Chapter %1 ........ %2").arg(QChar(u'A' + chapter % 26)).arg(chapter * 10 + 2),
                               72, 690.0 - 14 * chapter, 10});
    document.pages.append(contents);
    for (int p = 1; p < 300; ++p) {
        testing::RawPage page;
        page.lines.append({QStringLiteral("Long Annual Review"), 72, 760, 8});
        double y = 730;
        if (p % 10 == 1) {
            page.lines.append({QStringLiteral("Chapter %1").arg(QChar(u'A' + (p / 10) % 26)), 72, y, 18});
            y -= 30;
        }
        // Multiples of 15 end in 0 or 5, so a caption never shares a page with a heading, which
        // needs p % 10 == 1. The 200 points between caption and source stay empty, where a figure
        // would be.
        if (p % 15 == 0) {
            page.lines.append({QStringLiteral("Figure %1: Prices by region").arg(p / 15), 72, y, 10});
            page.lines.append({QStringLiteral("Source: statistics office"), 72, y - 200, 8});
            y -= 230;
        }
        // Body lines stop above 80 to keep clear of the page number at 40. A plain page gets 22
        // lines (730 down to 100), a heading page 21 and a figure page 14. Every sixth line is
        // short.
        for (int i = 0; y > 80; ++i, y -= 30)
            page.lines.append({sentenceLine(p * 40 + i, i % 6 == 5 ? 40 : 88), 72, y, 10});
        page.lines.append({QString::number(p + 1), 300, 40, 8});
        document.pages.append(page);
    }
    return testing::rawPDF(document);
}

void BM_ConvertPDF(benchmark::State& state)
{
    static QTemporaryDir dir;
    // Written once, however often the benchmark function is called. `dir` is declared first
    // because this initialiser uses it, and the file is closed when `out` goes out of scope,
    // before any conversion reads it.
    static const QString file = [] {
        QFile out(dir.filePath(QStringLiteral("long.pdf")));
        out.open(QIODevice::WriteOnly);
        out.write(longDocument());
        return out.fileName();
    }();
    testing::FakeRecognizer recognizer;
    qsizetype characters = 0;
    for (auto _ : state) {
        const auto pdf = convertPDF(file, recognizer);
        // A result that came from recognition would time a different path, so it fails the run
        // instead of giving a misleading figure.
        if (!pdf || pdf->recognised) {
            state.SkipWithError("not converted from its text");
            return;
        }
        characters = pdf->markdown.size();
        benchmark::DoNotOptimize(characters);
    }
    state.counters["markdown_chars"] = double(characters);
}
BENCHMARK(BM_ConvertPDF)->Unit(benchmark::kMillisecond)->Iterations(3);

// Unlike longDocument, headings and captions can meet here, on pages 0, 30, 60 and so on; their
// heights, 730 and 700, keep them apart. The forty body lines run from 480 down to 90, below the
// source line at 500 and above the page number at 40.
PDFImport::Pages pagesInMemory(int count)
{
    PDFImport::Pages pages;
    for (int p = 0; p < count; ++p) {
        QList<PDFImport::Line> lines;
        auto add = [&](const QString& text, double size, double y, double x = 72) {
            // The width is an estimate of 6 points a character whatever the size, so an
            // 88-character line is 528 points wide and ends at x = 600, inside the 612-point page
            // used by BM_PDFLayout.
            lines.append(PDFImport::Line{.text = text, .size = size, .box = QRectF(x, y, 6 * text.size(), size), .page = p});
        };
        add(QStringLiteral("Long Annual Review"), 8, 760);
        if (p % 10 == 0)
            add(QStringLiteral("Chapter %1").arg(p / 10), 18, 730);
        if (p % 15 == 0) {
            add(QStringLiteral("Figure %1: Prices by region").arg(p / 15), 10, 700);
            add(QStringLiteral("Source: statistics office"), 8, 500);
        }
        for (int i = 0; i < 40; ++i)
            add(sentenceLine(p * 40 + i, i % 6 == 5 ? 40 : 88), 10, 480 - 10 * i);
        add(QString::number(p + 1), 8, 40, 300);
        pages.append(lines);
    }
    return pages;
}

void BM_PDFLayout(benchmark::State& state)
{
    const int count = 3000;
    const PDFImport::Pages pages = pagesInMemory(count);
    const PDFDocumentFacts facts{QStringLiteral("long-annual-review"), std::nullopt, std::nullopt, count};
    const auto frames = [](int) { return PDFImport::PageFrame{QRectF(0, 0, 612, 792), 0}; };
    for (auto _ : state) {
        const ImportedPDF pdf = convertPDFLines({pages, false}, facts, frames);
        benchmark::DoNotOptimize(pdf.markdown.size());
    }
    // Time per page: the time divided by this.
    state.counters["pages"] = count;
}
BENCHMARK(BM_PDFLayout)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PDFCrafted(benchmark::State& state)
{
    // Each long line begins like a contents entry, and the 64,000 filler characters make the cost
    // of matching it visible. Work that grows with the length stays small, while a matcher that
    // rescanned the rest from every filler character would need about 64,000 × 64,000 / 2, or two
    // billion, steps a line. The endings differ: a letter, a five-digit number, and a digit with
    // no space before it.
    const PDFImport::Pages pages{{
        PDFImport::Line{.text = QStringLiteral("Contents"), .size = 18},
        PDFImport::Line{.text = QStringLiteral("Intro") + QString(64000, u'.') + QStringLiteral("x"), .size = 10},
        PDFImport::Line{.text = QStringLiteral("Intro") + QString(64000, u' ') + QStringLiteral("x"), .size = 10},
        PDFImport::Line{.text = QStringLiteral("Intro") + QString(64000, u'.') + QStringLiteral(" 12345"), .size = 10},
        PDFImport::Line{.text = QStringLiteral("Intro") + QString(64000, u'\u2026') + QStringLiteral("7"), .size = 10},
    }};
    for (auto _ : state) {
        const QStringList blocks = PDFImport::writeMarkdownBlocks(pages, {10, 57.6, std::nullopt});
        benchmark::DoNotOptimize(blocks.size());
    }
}
BENCHMARK(BM_PDFCrafted)->Unit(benchmark::kMillisecond);

void BM_RenderFigure(benchmark::State& state)
{
    const QString file = testing::pdfFixture(QStringLiteral("report.pdf"));
    const QRectF crop(60, 300, 500, 400); // 1700 pixels across at 3.4
    qsizetype bytes = 0;
    for (auto _ : state) {
        const auto jpeg = PDFImport::renderFigureCrop(file, 4, crop);
        // A render that gives nothing does not stop the run; it shows as 0 in jpeg_bytes, which
        // holds the last iteration's size.
        bytes = jpeg ? jpeg->size() : 0;
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["jpeg_bytes"] = double(bytes);
}
BENCHMARK(BM_RenderFigure)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RecognizePage(benchmark::State& state)
{
    // Opened once, outside the loop, so the time covers recognition and not opening the file.
    // Anything the recogniser puts off until its first use counts in the first of the three
    // iterations.
    const auto engine = PDFEngine::open(testing::pdfFixture(QStringLiteral("scanned.pdf")));
    TesseractRecognizer recognizer;
    qsizetype lines = 0;
    for (auto _ : state) {
        lines = PDFImport::recognizePage(0, *engine, recognizer, PDFJobControl{}).size();
        benchmark::DoNotOptimize(lines);
    }
    state.counters["lines"] = double(lines);
}
BENCHMARK(BM_RecognizePage)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace quillmar
