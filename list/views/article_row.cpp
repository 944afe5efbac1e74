/*
 * Sizes and paints one saved article's row. Both entry points run layoutOf on the row, so the
 * painted text fits the height that was reported, provided the width is the same in both calls.
 * The layout walks down from the top, adding up heights and spacing; paint walks the same steps
 * again with the stored blocks and fonts. Nothing is cached between calls, and row.article must
 * point to an article, as it is read without a check.
 */
#include "list/views/article_row.h"

#include "list/views/progress_ring.h"
#include "list/views/text_block.h"
#include "platform/look/fonts.h"
#include "platform/look/symbols.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace quillmar {

namespace {

// The selected row must stand clear of the window's background in every
// appearance and look: paler tints were all but lost, in dark the most.
constexpr DynamicColor selectionFill{{"FFFFFF", "3A2F25"}, HexPair{"E1E2E8", "41352A"}};
constexpr qreal sideInset = 18;
constexpr qreal outerInset = 1; // above and below, outside the fill, so selected rows never touch
// Fixed, while the symbols beside it grow with listScale: at 2 the ring stays 9 and the star is
// 17.
constexpr qreal ringSize = 9;
constexpr qreal ringLine = 1.5;
constexpr qreal markSpacing = 6;

struct Mark {
    QString symbol;
    qreal size;
    bool accent;
};

// Where everything of one row goes, shared by sizing and painting.
struct Layout {
    qreal top = 0;
    TextBlock title;
    qreal spacing = 0;
    // Arriving articles: the symbol and note instead of everything below.
    bool arriving = false;
    QFont noteFont;
    TextBlock body; // snippet or excerpt
    bool bodyFaint = false;
    bool marksLine = false;
    bool ring = false;
    QList<Mark> marks;
    QFont detailsFont;
    QString details;
    qreal marksHeight = 0;
    qreal height = 0;
};

Layout layoutOf(const ArticleRow& row, qreal width)
{
    const Article& article = *row.article;
    const double s = row.listScale;
    const bool compact = row.form.compact;
    const qreal textWidth = qMax<qreal>(1, width - 2 * sideInset);
    Layout layout;
    layout.top = outerInset + (compact ? 8 : 11);
    layout.spacing = compact ? 3 : 5;
    // Selecting a row allows a third title line, so its height can change with the selection and
    // has to be asked for again.
    layout.title = TextBlock(article.title, serifFont((compact ? 13.5 : 14) * s, article.isRead() ? QFont::Normal : QFont::Medium),
                             textWidth, row.form.selected ? 3 : 2, 0.5);
    qreal y = layout.top + layout.title.height();
    if (article.arriving) {
        layout.arriving = true;
        layout.noteFont = systemFont(11 * s);
        layout.marksHeight = qMax(QFontMetricsF(layout.noteFont).height(), 10 * s);
        y += layout.spacing + layout.marksHeight;
    } else {
        const QFont bodyFont = systemFont(12 * s);
        // A snippet wins over the excerpt and shows even in compact rows. An empty snippet still
        // keeps the excerpt out.
        if (row.snippet)
            layout.body = TextBlock(*row.snippet, bodyFont, textWidth, 3, 1);
        else if (!article.excerpt.isEmpty() && !compact) {
            layout.body = TextBlock(article.excerpt, bodyFont, textWidth, 2, 1);
            layout.bodyFaint = isFadedRow(article, row.form);
        }
        // The gap comes with the text, so a row without body text gets no double gap; paint must
        // skip it under the same test.
        if (!layout.body.isEmpty())
            y += layout.spacing + layout.body.height();

        layout.marksLine = true;
        layout.ring = showsProgressRing(article);
        if (article.starred)
            layout.marks.append({QStringLiteral("star.fill"), 8.5 * s, true});
        if (row.hasAudio)
            layout.marks.append({QStringLiteral("headphones"), 9 * s, false});
        if (const std::optional<QString> file = librarySymbol(article))
            layout.marks.append({*file, 10 * s, false});
        layout.detailsFont = systemFont(11 * s);
        layout.details = detailsText(article, row.form, row.wordsPerMinute, row.now);
        qreal tallest = QFontMetricsF(layout.detailsFont).height();
        if (layout.ring)
            tallest = qMax(tallest, ringSize);
        for (const Mark& mark : layout.marks)
            tallest = qMax(tallest, mark.size);
        layout.marksHeight = tallest;
        y += layout.spacing + tallest;
    }
    // The bottom repeats the top: 12 on each side in a normal row, 9 in a compact one.
    layout.height = y + (compact ? 8 : 11) + outerInset;
    return layout;
}

} // namespace

int ArticleRowPainter::height(const ArticleRow& row, int width)
{
    return qCeil(layoutOf(row, width).height);
}

void ArticleRowPainter::paint(QPainter& painter, const QRect& rect, const ArticleRow& row, const RowLook& look)
{
    const Article& article = *row.article;
    const Layout layout = layoutOf(row, rect.width());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.translate(rect.topLeft());
    // Multiplied into the opacity the painter came with, so that a caller's own fading is kept; it
    // applies to the selection fill as well as the text.
    painter.setOpacity(painter.opacity() * rowOpacity(article, row.form));

    // A given amount overrides the flag, so a row just unselected can still draw its fill while it
    // fades out.
    const double selection = row.selectionAmount.value_or(row.form.selected ? 1.0 : 0.0);
    if (selection > 0) {
        QColor fill = look.color(selectionFill);
        fill.setAlphaF(float(fill.alphaF() * qBound(0.0, selection, 1.0)));
        QPainterPath shape;
        // The fill takes its height from rect, not from the layout: a row 60 tall gets 58, and two
        // adjoining fills stay 2 apart.
        shape.addRoundedRect(QRectF(0, outerInset, rect.width(), rect.height() - 2 * outerInset), 4, 4);
        painter.fillPath(shape, fill);
    }

    const QColor ink = look.color(colors::ink);
    const QColor dim = look.color(colors::dim);
    const QColor faint = look.color(colors::faint);
    const qreal x = sideInset;
    const qreal right = rect.width() - sideInset;
    qreal y = layout.top;
    layout.title.draw(painter, QPointF(x, y), article.isRead() || article.arriving ? dim : ink);
    y += layout.title.height() + layout.spacing;

    const qreal s = row.listScale;
    if (layout.arriving) {
        const qreal middle = y + layout.marksHeight / 2;
        const qreal symbol = 10 * s;
        drawSymbol(painter, QRectF(x, middle - symbol / 2, symbol, symbol), QStringLiteral("icloud.and.arrow.down"), faint);
        const QFontMetricsF metrics(layout.noteFont);
        painter.setFont(layout.noteFont);
        painter.setPen(faint);
        const qreal textX = x + symbol + 5;
        // drawText takes a baseline: going up half the line height and down by the ascent centres
        // the line on middle.
        painter.drawText(QPointF(textX, middle - metrics.height() / 2 + metrics.ascent()),
                         elidedLine(arrivingText(), layout.noteFont, right - textX));
        // This early return needs its own restore to match the save above.
        painter.restore();
        return;
    }

    if (!layout.body.isEmpty()) {
        layout.body.draw(painter, QPointF(x, y), layout.bodyFaint ? faint : dim);
        y += layout.body.height() + layout.spacing;
    }

    const qreal middle = y + layout.marksHeight / 2;
    qreal cursor = x;
    if (layout.ring) {
        const QRectF ring(cursor, middle - ringSize / 2, ringSize, ringSize);
        // While the ring moves, its fill and check mark come from the animation's two numbers; at
        // rest they come from the article.
        if (row.ringMotion)
            paintProgressRing(painter, ring, row.ringMotion->first, row.ringMotion->second, ringLine, look);
        else
            paintProgressRing(painter, ring, article.progress, article.isRead(), ringLine, look);
        cursor += ringSize + markSpacing;
    }
    for (const Mark& mark : layout.marks) {
        drawSymbol(painter, QRectF(cursor, middle - mark.size / 2, mark.size, mark.size), mark.symbol,
                   mark.accent ? look.accentColor() : dim);
        // At scale 1 a ring and a star put the details at 18 + 15 + 14.5 = 47.5, and their room
        // shrinks to match before the text is elided.
        cursor += mark.size + markSpacing;
    }
    const QFontMetricsF metrics(layout.detailsFont);
    painter.setFont(layout.detailsFont);
    painter.setPen(faint);
    painter.drawText(QPointF(cursor, middle - metrics.height() / 2 + metrics.ascent()),
                     elidedLine(layout.details, layout.detailsFont, right - cursor));
    painter.restore();
}

} // namespace quillmar
