/*
 * Paints a shared quote as one image in two stages: text is laid out first, since its height
 * decides the card's size, and only then is the image made and painted. The footer is measured
 * before the quote, because what it leaves under the height limit is the quote's room. A quote too
 * tall for that is cut and laid out again. Positions are in points, and the painter's scale turns
 * them into pixels. quoteCardPng encodes the finished image as a separate step.
 */
#include "reader/views/quote_card.h"

#include "platform/look/fonts.h"
#include "platform/look/palette.h"
#include "reader/quote_card_text.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace quillmar {

namespace {

constexpr double cardWidth = 1200;
constexpr double marginX = 90;
constexpr double marginY = 84;
constexpr double barWidth = 6;
constexpr double barGap = 30;
constexpr double textWidth = cardWidth - 2 * marginX - barWidth - barGap; // 984
constexpr double footerGap = 38;
constexpr double footerIndent = barWidth + barGap;
constexpr double maxCardHeight = 1500;

const QColor ink = hexColor(u"171717");
const QColor dim = hexColor(u"62646C");
const QColor seal = hexColor(u"A93B2A");
const QColor wash = hexColor(u"FFEC99");

// A laid-out paragraph: lines placed from 0 down.
struct Laid {
    std::unique_ptr<QTextLayout> layout;
    double height = 0;
};

Laid layOut(const QString& text, const QFont& font, double width, double extraLeading, int maxLines = 0,
            const QList<QTextLayout::FormatRange>& formats = {})
{
    Laid laid;
    laid.layout = std::make_unique<QTextLayout>(text, font);
    laid.layout->setCacheEnabled(true);
    laid.layout->setFormats(formats);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    laid.layout->setTextOption(option);
    laid.layout->beginLayout();
    double y = 0;
    int count = 0;
    for (;;) {
        QTextLine line = laid.layout->createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // Leading goes between lines, not above the first: three 40-point lines with 13.6 extra
        // make 147.2, not 160.8.
        if (count > 0)
            y += extraLeading;
        line.setPosition(QPointF(0, y));
        y += line.height();
        ++count;
        // A limit of 0 means none; with a limit, text past the last allowed line gets no line and
        // isn't drawn.
        if (maxLines && count == maxLines)
            break;
    }
    laid.layout->endLayout();
    laid.height = y;
    return laid;
}

// A title cut to two lines with an ellipsis at the end of the second.
QString twoLineTitle(const QString& title, const QFont& font, double width)
{
    QTextLayout layout(title, font);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    if (!first.isValid()) {
        layout.endLayout();
        return title;
    }
    first.setLineWidth(width);
    QTextLine second = layout.createLine();
    if (!second.isValid()) {
        layout.endLayout();
        return title;
    }
    second.setLineWidth(width);
    const int start = second.textStart();
    layout.endLayout();
    // The first line is kept as it was broken and all the rest is elided to one width, so only the
    // second line can gain an ellipsis.
    const QString rest = title.mid(start);
    const QString cut = QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width);
    return title.left(start) + cut;
}

} // namespace

QImage paintQuoteCard(const SharedQuote& quote, const QString& webDomain, double scale)
{
    const int size = quoteFontSize(quote);
    const QFont quoteFont = serifFont(size);
    QString text;
    QList<QTextLayout::FormatRange> formats;
    for (const QuoteRun& run : quoteText(quote)) {
        if (run.washed) {
            QTextCharFormat format;
            format.setBackground(wash);
            // The range starts at the text's length before the run is appended: after 8
            // characters, a washed run of 5 becomes start 8, length 5.
            formats.append({int(text.size()), int(run.text.size()), format});
        }
        text += run.text;
    }

    const QFont titleFont = serifFont(24, QFont::Medium);
    const QFont sourceFont = systemFont(19);
    const QFont domainFont = serifFont(21);
    const double domainWidth = webDomain.isEmpty() ? 0 : QFontMetricsF(domainFont).horizontalAdvance(webDomain);
    // With no domain this is 1200 - 180 - 36 = 984, the quote's own width; a domain 120 wide takes
    // 150 with its gap and leaves 834.
    const double footerTextWidth = cardWidth - 2 * marginX - footerIndent - (domainWidth > 0 ? domainWidth + 30 : 0);
    const Laid title = layOut(twoLineTitle(quote.title, titleFont, footerTextWidth), titleFont, footerTextWidth, 0, 2);
    const QString source = QFontMetricsF(sourceFont).elidedText(quoteFooterLine(quote), Qt::ElideRight, footerTextWidth);
    const double sourceHeight = QFontMetricsF(sourceFont).height();
    const double footerHeight = std::max(title.height + 5 + sourceHeight, QFontMetricsF(domainFont).height());

    // The card stops growing at maxCardHeight: a quote that would reach past
    // it ends with "…" on its last line that fits.
    const double bodyRoom = maxCardHeight - 2 * marginY - footerGap - footerHeight;
    Laid body = layOut(text, quoteFont, textWidth, 0.34 * size, 0, formats);
    if (body.height > bodyRoom) {
        int lines = 0;
        // Counts the lines that fit. If the line at index 9 is the first past the room, `lines` is
        // 9 and the one at index 8 becomes the last. The final line needs no test: when all before
        // it fit, it is the one that overflows.
        for (; lines + 1 < body.layout->lineCount(); ++lines) {
            if (body.layout->lineAt(lines).rect().bottom() > bodyRoom)
                break;
        }
        const QTextLine last = body.layout->lineAt(std::max(lines - 1, 0));
        qsizetype cut = last.textStart() + last.textLength();
        // Room for the "…" on that last line.
        cut = std::max<qsizetype>(last.textStart(), cut - 2);
        // A cut between the halves of a surrogate pair would leave a broken character, so the
        // whole pair goes.
        if (cut > 0 && text[cut - 1].isHighSurrogate())
            --cut;
        text = text.left(cut).trimmed() + QStringLiteral("\u2026");
        // Highlights must end with the shortened text: at 459 characters, a range from 450 of
        // length 30 shrinks to 9, and one from 500 to 0.
        for (auto& range : formats)
            range.length = std::clamp<int>(int(text.size()) - range.start, 0, range.length);
        body = layOut(text, quoteFont, textWidth, 0.34 * size, std::max(lines, 1), formats);
    }

    const double content = body.height + footerGap + footerHeight;
    // Content of 300 gives the minimum height 630 and a top of 165; content of 600 gives 768 and a
    // top of 84, exactly the margin.
    const double height = std::max(630.0, content + 2 * marginY);
    const double top = (height - content) / 2;

    QImage image(QSize(int(std::ceil(cardWidth * scale)), int(std::ceil(height * scale))), QImage::Format_RGB32);
    image.setDevicePixelRatio(1);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(scale, scale);

    p.fillRect(QRectF(marginX, top, barWidth, body.height), seal);
    p.setPen(ink);
    body.layout->draw(&p, QPointF(marginX + footerIndent, top));

    const double footerTop = top + body.height + footerGap;
    const double footerLeft = marginX + footerIndent;
    const double textBottom = footerTop + footerHeight;
    // Title and source are set against the footer's bottom, where the domain's box also ends, so a
    // taller domain leaves the spare space above them.
    const double textTop = textBottom - (title.height + 5 + sourceHeight);
    p.setPen(ink);
    title.layout->draw(&p, QPointF(footerLeft, textTop));
    p.setPen(dim);
    p.setFont(sourceFont);
    p.drawText(QRectF(footerLeft, textTop + title.height + 5, footerTextWidth, sourceHeight),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, source);
    if (!webDomain.isEmpty()) {
        p.setFont(domainFont);
        const double domainHeight = QFontMetricsF(domainFont).height();
        p.drawText(QRectF(cardWidth - marginX - domainWidth, textBottom - domainHeight, domainWidth + 1, domainHeight),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, webDomain);
    }
    // Painting ends here so that no painter is active on the image when it is returned.
    p.end();
    return image;
}

QByteArray quoteCardPng(const QImage& image)
{
    if (image.isNull())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A failed save may have written some bytes already; returning an empty array keeps them from
    // the caller.
    if (!image.save(&buffer, "PNG"))
        return {};
    return bytes;
}

} // namespace quillmar
