// PDF reading from outside:
// `pdf-lines FILE`: the lines as the converter reads them (after the choice
//   of source, before running lines are removed).
// `pdf-read FILE [--figures DIR]`: the converted document; with --figures,
//   each figure's picture as DIR/p<n>.jpg.
// `pdf-import FILE --library FOLDER`: imports into a library folder and
//   prints the article. Failures print their text and exit with status 1.
#include "tools/probe/probe.h"

#include "imports/pdf/pdf_convert.h"
#include "imports/pdf/pdf_import.h"
#include "imports/pdf/pdf_tesseract.h"
#include "store/library.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>

#include <chrono>

namespace quillmar::probe {
namespace {

// The last two numbers are width and height, not a corner: [10,20,30,40] reaches to x 40 and y 60.
QJsonValue rectJson(const QRectF& r)
{
    return QJsonArray{r.x(), r.y(), r.width(), r.height()};
}

QString compact(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) + u'\n';
}

// Opening and reading can each fail, and either puts its text on standard error with status 1, so
// standard output holds JSON or nothing.
int pdfLinesCommand(const QStringList& args)
{
    if (args.size() != 1) {
        err(QStringLiteral("usage: quillmar-probe pdf-lines FILE\n"));
        return 2;
    }
    auto opened = openPDF(args.first());
    if (!opened) {
        err(opened.error().text + u'\n');
        return 1;
    }
    TesseractRecognizer recognizer;
    const auto lines = readPDFLines(*opened.value(), recognizer, PDFJobControl{});
    if (!lines) {
        err(lines.error().text + u'\n');
        return 1;
    }
    QJsonArray pages;
    // Each page gets an array of its own, even when it has no lines, so positions in the printed
    // list follow those in lines->pages.
    for (const auto& page : lines->pages) {
        QJsonArray entries;
        for (const PDFImport::Line& line : page) {
            // A line without a box prints null, which is what a default QJsonValue holds.
            entries.append(QJsonObject{{"text", line.text},
                                       {"size", line.size},
                                       {"bold", line.bold},
                                       {"box", line.box ? rectJson(*line.box) : QJsonValue()},
                                       {"page", line.page}});
        }
        pages.append(entries);
    }
    out(compact({{"pages", opened.value()->pageCount()}, {"recognised", lines->recognised}, {"lines", pages}}));
    return 0;
}

int pdfReadCommand(const QStringList& args)
{
    const qsizetype flag = args.indexOf(QStringLiteral("--figures"));
    // Without the flag exactly one word is allowed; with it, the flag must be the second of three.
    // That makes args.first() the file and args.at(2) a folder that is surely there.
    if (args.isEmpty() || (flag >= 0 && (flag != 1 || args.size() != 3)) || (flag < 0 && args.size() != 1)) {
        err(QStringLiteral("usage: quillmar-probe pdf-read FILE [--figures DIR]\n"));
        return 2;
    }
    TesseractRecognizer recognizer;
    const QString file = args.first();
    const auto converted = convertPDF(file, recognizer);
    if (!converted) {
        // Unlike pdf-lines, this failure text goes to standard output, so a script has to tell it
        // from a document by the exit status.
        out(converted.error().text + u'\n');
        return 1;
    }
    QJsonArray figures;
    for (int page : converted->figures)
        figures.append(page);
    QJsonObject crops;
    // JSON keys are text, so the page numbers become strings and sort as such: "10" comes before
    // "2".
    for (auto it = converted->crops.cbegin(); it != converted->crops.cend(); ++it)
        crops.insert(QString::number(it.key()), rectJson(it.value()));
    if (flag >= 0) {
        const QDir folder(args.at(2));
        QDir().mkpath(folder.path());
        for (int page : converted->figures) {
            // A figure page may have no crop, in which case the renderer is given nullopt instead
            // of a rectangle.
            const auto crop = converted->crops.constFind(page);
            const auto picture = PDFImport::renderFigureCrop(
                file, page, crop == converted->crops.cend() ? std::nullopt : std::optional<QRectF>(*crop));
            // Page numbers count from 0 in the JSON and from 1 in the file names: page 0 in
            // "figures" is p1.jpg.
            QFile jpeg(folder.filePath(QStringLiteral("p%1.jpg").arg(page + 1)));
            if (picture && jpeg.open(QIODevice::WriteOnly))
                jpeg.write(*picture);
        }
    }
    out(compact({{"title", converted->title},
                 {"author", converted->author ? QJsonValue(*converted->author) : QJsonValue()},
                 {"pages", converted->pages},
                 {"recognised", converted->recognised},
                 {"figures", figures},
                 {"crops", crops},
                 {"markdown", converted->markdown}}));
    return 0;
}

int pdfImportCommand(const QStringList& args)
{
    const qsizetype flag = args.indexOf(QStringLiteral("--library"));
    // The flag must stand in the middle here; the reversed order that note-import takes is
    // refused.
    if (args.size() != 3 || flag != 1) {
        err(QStringLiteral("usage: quillmar-probe pdf-import FILE --library FOLDER\n"));
        return 2;
    }
    const QString file = QFileInfo(args.first()).absoluteFilePath();
    const QString folder = QDir(args.at(2)).absolutePath();
    QDir().mkpath(folder);
    Library library(folder);
    // Taken before the import, so that the new files can be told by comparison: with a.pdf there
    // before and a.pdf and b.pdf after, only b.pdf is printed. A file rewritten under its old name
    // is not listed.
    const QStringList before = QDir(folder + QStringLiteral("/Originals")).entryList(QDir::Files);
    int status = 1;
    // The coroutine uses its captures through this lambda object, so run must stay alive until the
    // coroutine ends; calling a temporary lambda here would leave it with dangling references once
    // exec() starts.
    auto run = [&]() -> QCoro::Task<> {
        // Gives way to the event loop, so the rest runs only after exec() has started.
        // QCoreApplication::exit does nothing before that, and an import that finished at once
        // would leave exec() waiting for ever.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        const std::optional<Article> article = co_await importPDF(library, file);
        if (!article) {
            const auto& pending = library.pending();
            // The newest pending entry's error is the most exact text there is; without an entry,
            // or without an error on it, the general no-text message stands in.
            out((pending.isEmpty() || !pending.last().error ? noPDFTextText() : *pending.last().error) + u'\n');
            QCoreApplication::exit(1);
            co_return;
        }
        library.flushWrites();
        QJsonArray originals;
        for (const QString& name : QDir(folder + QStringLiteral("/Originals")).entryList(QDir::Files, QDir::Name)) {
            if (!before.contains(name))
                originals.append(name);
        }
        out(compact({{"id", article->id},
                     {"title", article->title},
                     {"url", article->url.toString()},
                     {"site", article->site ? QJsonValue(*article->site) : QJsonValue()},
                     {"byline", article->byline ? QJsonValue(*article->byline) : QJsonValue()},
                     {"excerpt", article->excerpt},
                     {"wordCount", article->wordCount},
                     {"originals", originals}}));
        // Set only once the article has been printed, so every other way out of the loop leaves
        // the status at 1.
        status = 0;
        QCoreApplication::exit(0);
    };
    // Held in a variable through exec(), since the import is still under way when run() returns.
    auto task = run();
    QCoreApplication::exec();
    return status;
}

// The usage list in main puts the name before this text, giving "pdf-lines FILE", so the name is
// not repeated in it.
const Registration lines{{"pdf-lines", "FILE", pdfLinesCommand}};
const Registration reading{{"pdf-read", "FILE [--figures DIR]", pdfReadCommand}};
const Registration importing{{"pdf-import", "FILE --library FOLDER", pdfImportCommand}};

} // namespace
} // namespace quillmar::probe
