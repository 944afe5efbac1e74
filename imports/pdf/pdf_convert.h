#pragma once

// One PDF file made an article's Markdown: its lines read, running lines
// removed, figures found, the Markdown written and finished, the title
// chosen. Runs inside the import's background job.

#include "imports/pdf/pdf_figures.h"
#include "imports/pdf/pdf_job_control.h"
#include "imports/pdf/pdf_line.h"
#include "imports/pdf/pdf_lines.h"
#include "platform/result.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>

namespace quillmar {

struct ImportedPDF {
    QString title;
    std::optional<QString> author;
    QString markdown;
    int pages = 0;
    bool recognised = false;
    QList<int> figures;
    QMap<int, QRectF> crops;
};

struct PDFFailure {
    enum class Code { noText, tooLarge, tooManyPages, tooLong, stopped } code = Code::noText;
    QString text;
};

QString noPDFTextText();

inline constexpr qint64 kMostPDFBytes = qint64(1) << 30;
inline constexpr int kMostPDFPages = 10000;

// The lines as the converter reads them: after the choice between the text
// layer and recognition, before running lines are removed.
struct PDFSourceLines {
    PDFImport::Pages pages;
    bool recognised = false;
};

// Opens the file within the size and page limits. The failure is the
// user's text.
[[nodiscard]] Result<std::unique_ptr<PDFEngine>, PDFFailure> openPDF(const QString& file);
[[nodiscard]] Result<PDFSourceLines, PDFFailure> readPDFLines(const PDFEngine& engine, TextRecognizer& recognizer,
                                                              const PDFJobControl& control);

// What the finishing reads of the document besides its lines.
struct PDFDocumentFacts {
    QString fileName; // without its extension
    std::optional<QString> titleAttribute;
    std::optional<QString> authorAttribute;
    int pageCount = 0;
};

// Everything after the lines are read: running lines, figures (not for a
// recognised document), the writer and the finishing.
ImportedPDF convertPDFLines(PDFSourceLines source, const PDFDocumentFacts& facts,
                            const PDFImport::PageFrames& frames);

[[nodiscard]] Result<ImportedPDF, PDFFailure> convertPDF(const QString& file, TextRecognizer& recognizer,
                                                         const PDFJobControl& control = {});

namespace PDFImport {

QString anchorSlug(const QString& text);
QString anchorForm(const QString& anchor);

// One run of contents entries made a list of links to the headings they
// name, appended to `blocks`; fewer than 3 links give nothing, and take the
// contents heading just before the run with them.
void contentsLinks(const QStringList& entries, const QHash<QString, QString>& anchors, QStringList& blocks);

// The document statistics the writer needs.
double bodySize(const Pages& pages);
double fullLineLength(const Pages& pages, double bodySize);

// Steps after the writer: links for contents entries, the opening pages up
// to an early contents page, scan prompts, a first heading repeating the title.
QStringList finishBlocks(QStringList blocks, const std::optional<QString>& title);

} // namespace PDFImport
} // namespace quillmar
