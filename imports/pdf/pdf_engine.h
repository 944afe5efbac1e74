#pragma once

// The narrow seam over poppler that the PDF reading uses.
//
// Thread and time rules: an engine is made, used and dropped inside one
// background job, never on the main thread and never shared between threads.
// No call can be interrupted: reading a page's words takes about 2 ms, and a
// page render as long as its content needs, so callers check their deadlines
// and stop flags between calls, never inside one.

#include <QImage>
#include <QList>
#include <QRect>
#include <QRectF>
#include <QString>

#include <memory>

namespace poppler {
class document;
}

namespace quillmar {

// One word of a page's text layer, in poppler's order.
struct PDFWord {
    QString text;
    QRectF box; // points, origin at the top left of the page as shown
    QString firstFont;
    QString lastFont;
    double size = 0;
    bool spaceAfter = false;
    // The direction the word reads in, in quarter turns clockwise (0: left
    // to right, 1: top to bottom, 2: upside down, 3: bottom to top).
    int rotation = 0;
};

class PDFEngine final {
public:
    // Nothing when the file does not open as a PDF document.
    static std::unique_ptr<PDFEngine> open(const QString& path);
    ~PDFEngine();

    // Locked with a password: nothing of it can be read.
    bool locked() const;
    int pageCount() const;
    // In PDF points, origin at the bottom left; empty for a missing page.
    QRectF cropBox(int page) const;
    // 0, 90, 180 or 270 degrees clockwise.
    int rotation(int page) const;
    QString title() const;
    QString author() const;
    QList<PDFWord> words(int page) const;
    // The page (or only `pixels` of it, in the rendered picture's own
    // pixels) at `scale` pixels per point; a null image on failure.
    QImage render(int page, double scale, const QRect& pixels = {}, bool grey = false) const;

private:
    explicit PDFEngine(std::unique_ptr<poppler::document> document);
    std::unique_ptr<poppler::document> m_document;
};

} // namespace quillmar
