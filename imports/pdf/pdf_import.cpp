/*
 * Turns a PDF into an article of the library. importPDF puts up a pending row, runs runPDFJob on
 * the background pool and waits; the job converts the text first, then renders figures into
 * memory. After the wait importPDF copies the PDF and writes the pictures to Originals, points the
 * Markdown at the pictures that were written, and adds the article. One stop flag, raised at quit,
 * reaches the jobs importPDF starts through their control.
 */
#include "imports/pdf/pdf_import.h"

#include "imports/pdf/pdf_tesseract.h"
#include "platform/background_work.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/text.h"
#include "saving/save_link.h"
#include "store/library.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <cstring>
#include <mutex>

namespace quillmar {
namespace {

// Once raised it is never lowered, so an import started afterwards ends as stopped too. Atomic
// because jobs read it from pool threads.
std::atomic<bool> g_stop{false};

// Runs with each import; the once flag keeps a later import from connecting the signal again.
void stopOnQuit()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (auto* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { stopPDFImports(); });
    });
}

} // namespace

void stopPDFImports()
{
    g_stop.store(true);
}

// The two limits end the figure loop differently: an expired deadline returns the text with the
// pictures made so far, a raised stop flag turns the whole job into a failure.
Result<PDFJobResult, PDFFailure> runPDFJob(const QString& file, TextRecognizer& recognizer, const PDFJobControl& control)
{
    Result<ImportedPDF, PDFFailure> converted = convertPDF(file, recognizer, control);
    if (!converted)
        return converted.error();
    PDFJobResult result{std::move(converted).value(), {}};
    for (int page : std::as_const(result.pdf.figures)) {
        // Figures get what the text left of its time; those made stay.
        if (control.stopped() || control.textDeadline.hasExpired())
            break;
        const auto crop = result.pdf.crops.constFind(page);
        const std::optional<QByteArray> picture = PDFImport::renderFigureCrop(
            file, page, crop == result.pdf.crops.constEnd() ? std::nullopt : std::optional<QRectF>(*crop));
        // A picture that failed to render is left out without failing the job;
        // resolveFigureReferences later drops its reference.
        if (picture)
            result.pictures.insert(page, *picture);
    }
    // Asked again because the break does not tell which limit caused it, and the flag may go up
    // during the last picture.
    if (control.stopped())
        return PDFFailure{PDFFailure::Code::stopped, noPDFTextText()};
    return result;
}

QString resolveFigureReferences(QString markdown, const QList<int>& figures, const QMap<int, QString>& written)
{
    for (int page : figures) {
        // The closing parenthesis is part of the search, so page 1 does not match inside page 12's
        // reference.
        const QString reference = QStringLiteral("(quillmar-figure-%1)").arg(page);
        if (const auto name = written.constFind(page); name != written.constEnd()) {
            markdown.replace(reference, QStringLiteral("(quillmar-file:Originals/") + *name + QLatin1Char(')'));
        } else {
            // The picture's block goes with its blank line; the caption stays.
            const QString picture = QStringLiteral("![Page %1]").arg(page + 1) + reference;
            // The bare picture must go last: removed first from "A, blank line, picture, blank
            // line, B", it would leave two blank lines between A and B. The second replacement
            // serves a picture that ends the text, with no blank line after it.
            markdown.replace(picture + QStringLiteral("\n\n"), QString());
            markdown.replace(QStringLiteral("\n\n") + picture, QString());
            markdown.replace(picture, QString());
        }
    }
    return markdown;
}

// Headings, quotations and blocks that open in bold are passed over, as are blocks under 141
// characters, with an @, or without a full stop followed by a space. The length is measured with
// the escapes still in.
QString pdfExcerpt(const QString& markdown)
{
    for (const QString& block : markdown.split(QStringLiteral("\n\n"))) {
        if (block.startsWith(QLatin1Char('#')) || block.startsWith(QLatin1Char('>')) || block.startsWith(QLatin1String("**")))
            continue;
        if (PDFImport::characterCount(block) < 141 || block.contains(QLatin1Char('@')) || !block.contains(QLatin1String(". ")))
            continue;
        QString plain = block;
        plain.remove(QLatin1Char('\\'));
        return firstCharacters(plain, 180).toString();
    }
    return {};
}

QString pdfSiteText(int pages)
{
    return pages == 1 ? QStringLiteral("PDF · 1 page") : QStringLiteral("PDF · %1 pages").arg(pages);
}

QCoro::Task<std::optional<Article>> importPDF(Library& library, const QString& fileArgument,
                                              const PDFImportOptions& options)
{
    // A coroutine's reference parameters may dangle once it suspends, so the path is copied here
    // and the option values below.
    const QString file = fileArgument;
    stopOnQuit();
    // The library may be destroyed during the wait; its reference is used again only after this
    // pointer proves it alive.
    QPointer<Library> guard(&library);
    const QString row = appendPendingRow(library, QUrl::fromLocalFile(file));
    auto make = options.recognizer;
    const int textMs = options.textMilliseconds;
    const int pageMs = options.recognitionPageMilliseconds;
    const qint64 totalMs = options.recognitionTotalMilliseconds;
    const auto work = [file, make, textMs, pageMs, totalMs] {
        PDFJobControl control;
        // Set inside the job, so time spent queued in the pool does not count against the text.
        control.textDeadline = QDeadlineTimer(textMs);
        control.recognitionPageMilliseconds = pageMs;
        control.recognitionTotalMilliseconds = totalMs;
        control.stop = &g_stop;
        std::unique_ptr<TextRecognizer> recognizer = make ? make() : std::make_unique<TesseractRecognizer>();
        return runPDFJob(file, *recognizer, control);
    };
    // g++ 12 destroyed a lambda made inside the co_await expression twice,
    // releasing its captured path's text once too often: the job and its
    // future are named first.
    QFuture<Result<PDFJobResult, PDFFailure>> running = QtConcurrent::run(&backgroundPool(), work);
    Result<PDFJobResult, PDFFailure> job = co_await running;
    if (!guard)
        co_return std::nullopt;
    // A conversion that yields 40 characters or fewer counts as a PDF without text.
    if (!job || PDFImport::characterCount(job->pdf.markdown) <= 40) {
        // The row shows the whole reason; the log has nothing to add.
        failRow(library, row, job ? noPDFTextText() : job.error().text);
        co_return std::nullopt;
    }
    const PDFJobResult& result = job.value();
    const QDateTime now = Clock::now();
    const QString id = library.makeArticleID(result.pdf.title, now);
    const QString originals = QDir(library.folder()).filePath(QStringLiteral("Originals"));
    QDir().mkpath(originals);
    // An old file under the new id is never replaced.
    // The import goes on without the copy; the article's source is then
    // missing, and this line is what tells why.
    const QString copyName = id + QStringLiteral(".pdf");
    if (const int error = copyFileWithoutReplacing(file, QDir(originals).filePath(copyName)); error != 0)
        logLine(QStringLiteral("imports"), QStringLiteral("could not copy the PDF to Originals/%1: %2")
                                               .arg(copyName, QString::fromLocal8Bit(std::strerror(error))));
    // Holds only names whose file was really written, so the body gets no link to a picture that
    // failed to render or to save.
    QMap<int, QString> written;
    for (int page : result.pdf.figures) {
        const auto picture = result.pictures.constFind(page);
        if (picture == result.pictures.constEnd())
            continue;
        const QString name = id + QStringLiteral("-p%1.jpg").arg(page + 1);
        if (writeFileAtomically(QDir(originals).filePath(name), *picture))
            written.insert(page, name);
    }
    Article article;
    article.id = id;
    article.title = result.pdf.title;
    article.url = QUrl(QStringLiteral("quillmar-file:Originals/") + id + QStringLiteral(".pdf"));
    article.site = pdfSiteText(result.pdf.pages);
    article.byline = result.pdf.author;
    article.body = resolveFigureReferences(result.pdf.markdown, result.pdf.figures, written);
    // Taken from the resolved body, as is the word count, so neither sees the job's temporary
    // figure references.
    article.excerpt = pdfExcerpt(article.body);
    article.wordCount = countWords(article.body);
    article.savedAt = now;
    library.add(article);
    // Dismissed only after the article is added.
    dismissPending(library, row);
    co_return article;
}

} // namespace quillmar
