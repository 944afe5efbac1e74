#include "imports/pdf_lines.h"

#include "platform/text.h"

#include <QRegularExpression>

#include <algorithm>

namespace quillmar::PDFImport {
namespace {

// A word whose baseline lies within this share of its height of the line's
// still belongs to the line (superscripts, mixed sizes).
constexpr double kBaselineSlack = 0.45;

struct OpenLine {
    QString text;
    QRectF box; // top-left space
    double size = 0;
    QString firstFont;
    QString lastFont;
    bool hasFont = false;
};

Line finish(const OpenLine& open, const QRectF& crop, int page)
{
    Line line;
    line.page = page;
    line.text = trimBlanks(open.text).toString();
    if (open.hasFont) {
        line.size = open.size;
        line.bold = isBoldFont(open.firstFont) && isBoldFont(open.lastFont.isEmpty() ? open.firstFont : open.lastFont);
    }
    if (!line.text.isEmpty()) {
        const double top = crop.y() + crop.height();
        line.box = QRectF(crop.x() + open.box.x(), top - open.box.bottom(), open.box.width(), open.box.height());
    }
    return line;
}

// A word's box seen along its reading direction: where it starts along
// the line, where its baseline lies across the lines (growing from one line
// to the next) and how thick it is. Rotated pages read top to bottom.
struct Reading {
    double along = 0;
    double end = 0;
    double baseline = 0;
    double thickness = 0;
};

Reading readingOf(const PDFWord& word)
{
    const QRectF& b = word.box;
    switch (word.rotation) {
    case 1: return {b.top(), b.bottom(), -b.left(), b.width()};
    case 2: return {-b.right(), -b.left(), -b.top(), b.height()};
    case 3: return {-b.bottom(), -b.top(), b.right(), b.width()};
    default: return {b.left(), b.right(), b.bottom(), b.height()};
    }
}

bool startsWithArXivID(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^arXiv:\\d"), QRegularExpression::UseUnicodePropertiesOption);
    return text.startsWith(QLatin1String("arXiv:")) && pattern.match(text).hasMatch();
}

} // namespace

bool isBoldFont(const QString& fontName)
{
    const QString name = fontName.toLower();
    for (const char* fragment : {"bold", "cmbx", "-medi", "black", "heavy", "semibold", "demi"}) {
        if (name.contains(QLatin1String(fragment)))
            return true;
    }
    return false;
}

QList<Line> linesOfWords(const QList<PDFWord>& words, const QRectF& cropBox, int page)
{
    QList<Line> lines;
    OpenLine open;
    bool started = false;
    Reading previousWord;
    Reading lineStart;
    auto close = [&] {
        if (!started)
            return;
        Line line = finish(open, cropBox, page);
        if (!startsWithArXivID(line.text))
            lines.append(line);
    };
    for (const PDFWord& word : words) {
        const Reading reading = readingOf(word);
        bool newLine = !started;
        if (started) {
            const double slack = kBaselineSlack * std::min(reading.thickness, previousWord.thickness);
            newLine = std::abs(reading.baseline - previousWord.baseline) > slack || reading.along < previousWord.along;
        }
        if (newLine) {
            close();
            // A blank line's worth of space between two lines ends a paragraph.
            if (started && reading.baseline - reading.thickness - lineStart.baseline > lineStart.thickness)
                lines.append(Line{.page = page, .gap = true});
            open = OpenLine{};
            open.box = word.box;
            open.text = word.text;
            open.hasFont = !word.firstFont.isEmpty() || word.size > 0;
            open.size = word.size;
            open.firstFont = word.firstFont;
            open.lastFont = word.lastFont;
            started = true;
            lineStart = reading;
        } else {
            // Words far apart on one line (table cells, axis labels) keep a
            // blank between them even where poppler saw none.
            if (!open.text.endsWith(QLatin1Char(' ')) && reading.along - previousWord.end > 0.25 * reading.thickness)
                open.text += QLatin1Char(' ');
            open.text += word.text;
            open.box = open.box.united(word.box);
            open.lastFont = word.lastFont;
            lineStart.baseline = std::max(lineStart.baseline, reading.baseline);
        }
        if (word.spaceAfter)
            open.text += QLatin1Char(' ');
        previousWord = reading;
    }
    close();
    return lines;
}

std::optional<Pages> pageTextLines(const PDFEngine& engine, const PDFJobControl& control)
{
    Pages pages;
    const int count = engine.pageCount();
    pages.reserve(count);
    for (int i = 0; i < count; ++i) {
        if (control.stopped() || control.textDeadline.hasExpired())
            return std::nullopt;
        pages.append(linesOfWords(engine.words(i), engine.cropBox(i), i));
    }
    return pages;
}

double recognitionScale(const QRectF& pageBox)
{
    if (pageBox.width() <= 0 || pageBox.height() <= 0)
        return 0;
    return std::min(2550.0 / pageBox.width(), 3300.0 / pageBox.height());
}

QList<Line> recognizePage(int index, const PDFEngine& engine, TextRecognizer& recognizer,
                          const PDFJobControl& control)
{
    QRectF box = engine.cropBox(index);
    if (engine.rotation(index) % 180 != 0)
        box = box.transposed();
    const double scale = recognitionScale(box);
    if (scale <= 0)
        return {};
    const QImage picture = engine.render(index, scale, {}, true);
    if (picture.isNull())
        return {};
    QList<RecognizedText> found = recognizer.recognize(picture, control.recognitionPageMilliseconds, control.stop);
    std::stable_sort(found.begin(), found.end(),
                     [](const RecognizedText& a, const RecognizedText& b) { return a.middle < b.middle; });
    QList<Line> lines;
    lines.reserve(found.size());
    for (const RecognizedText& text : found)
        lines.append(Line{.text = text.text, .page = index});
    return lines;
}

Pages recognizedLines(const PDFEngine& engine, TextRecognizer& recognizer, const PDFJobControl& control)
{
    return recognizedPages(
        engine.pageCount(), [&](int page) { return recognizePage(page, engine, recognizer, control); }, control);
}

Pages recognizedPages(int pageCount, const std::function<QList<Line>(int page)>& recognize,
                      const PDFJobControl& control)
{
    Pages pages;
    const int count = std::min(pageCount, kRecognizedPages);
    const QDeadlineTimer total(control.recognitionTotalMilliseconds);
    for (int i = 0; i < count; ++i) {
        if (control.stopped() || total.hasExpired())
            break; // like the pages past the 120th: nothing
        pages.append(recognize(i));
    }
    return pages;
}

} // namespace quillmar::PDFImport
