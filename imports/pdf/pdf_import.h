#pragma once

// Bringing a PDF file into the library: the conversion and the figure
// pictures run in one background job; the pending row, the id, the files in
// Originals and the article are handled on the main thread.

#include "imports/pdf/pdf_convert.h"
#include "store/article.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace quillmar {

class Library;

// What the background job answers: the converted document and the JPEG of
// each figure that rendered, by page index.
struct PDFJobResult {
    ImportedPDF pdf;
    QMap<int, QByteArray> pictures;
};

// The job itself, run off the main thread. Figures render while the text
// deadline lasts; a deadline that passes among them keeps those made.
[[nodiscard]] Result<PDFJobResult, PDFFailure> runPDFJob(const QString& file, TextRecognizer& recognizer,
                                                         const PDFJobControl& control);

struct PDFImportOptions {
    // Made inside the job; tests give a fake.
    std::function<std::unique_ptr<TextRecognizer>()> recognizer;
    // Deadlines start when the job does.
    int textMilliseconds = 5 * 60 * 1000;
    int recognitionPageMilliseconds = 30 * 1000;
    qint64 recognitionTotalMilliseconds = 15 * 60 * 1000;
};

// Raised when the application quits: running jobs stop between pages and
// inside recognition, so quitting never waits for them.
void stopPDFImports();

// The article made from the file, or nothing, when the pending row is left
// with the failure's text.
// Both arguments are copied before the first suspension.
QCoro::Task<std::optional<Article>> importPDF(Library& library, const QString& file,
                                              const PDFImportOptions& options = {});

// The Markdown's figure references pointed at the written pictures, or
// removed where a picture is missing (its caption stays).
QString resolveFigureReferences(QString markdown, const QList<int>& figures, const QMap<int, QString>& written);

// The first block that reads as a sentence of the body, without the
// writer's escapes, cut to 180 characters; "" when there is none.
QString pdfExcerpt(const QString& markdown);

QString pdfSiteText(int pages);

} // namespace quillmar
