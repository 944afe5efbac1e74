#pragma once

// The first stage of reading a PDF: each page's lines, from the document's
// own text layer or, for a scanned document, from text recognition.

#include "imports/pdf/pdf_engine.h"
#include "imports/pdf/pdf_job_control.h"
#include "imports/pdf/pdf_line.h"

#include <QImage>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <optional>

namespace quillmar {

// One recognised line of a rendered page; `middle` is its vertical middle
// in the picture's pixels, counted from the top.
struct RecognizedText {
    QString text;
    double middle = 0;
};

// Reads the text lines of a grey page picture. Gives nothing when the
// deadline passes or `stop` is raised while it works.
class TextRecognizer {
public:
    virtual ~TextRecognizer() = default;
    virtual QList<RecognizedText> recognize(const QImage& grey, int deadlineMilliseconds,
                                            const std::atomic<bool>* stop) = 0;
};

namespace PDFImport {

// Font names come with poppler's subset prefix ("ABCDEF+Helvetica-Bold").
bool isBoldFont(const QString& fontName);

// One page's words made lines in poppler's order: a new line where the
// baseline moves or the words go back to the left, a space where poppler
// saw one. A gap of more than a line's height between two lines leaves an
// empty gap line, which ends a paragraph for the writer unless the line
// beside it goes as a running line. Boxes are flipped into
// the crop box's space (origin bottom left).
QList<Line> linesOfWords(const QList<PDFWord>& words, const QRectF& cropBox, int page);

// Marks the lines that begin a paragraph by their indent: set in from the
// left edge many lines of their column share, after a line of the text set
// otherwise. Pages whose lines share no right edge (verse, code) and
// recognised pages without boxes get no marks. Notes are passed over.
void markIndents(Pages& pages);

// Every page's text-layer lines; nothing when the text deadline passed or
// the job was stopped between pages.
std::optional<Pages> pageTextLines(const PDFEngine& engine, const PDFJobControl& control);

// How many recognised pages a document gets at most.
inline constexpr int kRecognizedPages = 120;

// Recognised lines of one page (size 0, no box), top first; nothing when
// the page cannot be rendered or recognition fails or runs out of time.
QList<Line> recognizePage(int index, const PDFEngine& engine, TextRecognizer& recognizer,
                          const PDFJobControl& control);
// The first 120 pages recognised; pages past the total recognition time,
// or after a stop, give nothing, like the pages past the 120th.
Pages recognizedLines(const PDFEngine& engine, TextRecognizer& recognizer, const PDFJobControl& control);
// The same over any page reader.
Pages recognizedPages(int pageCount, const std::function<QList<Line>(int page)>& recognize,
                      const PDFJobControl& control);

// The page picture recognition reads: fitted into 2550 × 3300 pixels.
double recognitionScale(const QRectF& pageBox);

} // namespace PDFImport
} // namespace quillmar
