/*
 * Measures and draws highlighted passages, their section headers and the "In your highlights"
 * heading. For rows and sections, height and paint build the same text blocks from the same values
 * and width, so a rect sized by one fits what the other draws. Nothing is kept between calls; the
 * text is laid out anew each time. Passages and notes are cut by visiblePart first, which ties the
 * cost of that layout to the lines shown rather than to the length of the text.
 */
#include "list/views/highlight_rows.h"

#include "list/column_rules.h"
#include "list/views/text_block.h"
#include "platform/look/fonts.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace quillmar {
namespace {

constexpr DynamicColor kMarker{{"F2CD3C", "B8962A"}, std::nullopt};
constexpr DynamicColor kHover{{"DBDCE1", "272019"}, HexPair{"F6F6F8", "2E261E"}};

constexpr int kBarWidth = 3;
constexpr int kBarSpacing = 9;
constexpr int kInsetX = 12;
constexpr int kInsetY = 8;
constexpr qreal kPassageSpacing = 1.5;

struct RowBlocks {
    TextBlock passage;
    TextBlock note;
};

// Shared by height and paint, so both see the same line breaks. Font sizes follow the row's
// listScale, while the insets and the bar stay fixed.
RowBlocks blocks(const HighlightRow& row, int width)
{
    const double s = row.listScale;
    // A width of 300 leaves 300 - 24 - 3 - 9 = 264 for text. The floor of 1 keeps the width
    // positive in a very narrow column.
    const qreal textWidth = std::max(1, width - 2 * kInsetX - kBarWidth - kBarSpacing);
    RowBlocks out;
    const double passageSize = 12.5 * s;
    out.passage = TextBlock(oneLine(visiblePart(row.text, textWidth, passageSize, HighlightRowPainter::kPassageLines)),
                            serifFont(passageSize), textWidth, HighlightRowPainter::kPassageLines, kPassageSpacing);
    // A missing note and an empty one are treated alike: the block stays default-built, and the
    // later isEmpty tests decide whether the gap of 4 above a note is counted and drawn.
    if (row.note && !row.note->isEmpty()) {
        const double noteSize = 11.5 * s;
        out.note = TextBlock(visiblePart(*row.note, textWidth, noteSize, HighlightRowPainter::kNoteLines),
                             systemFont(noteSize), textWidth, HighlightRowPainter::kNoteLines);
    }
    return out;
}

// The gap of 4 must match the one paint leaves between passage and note.
qreal blocksHeight(const RowBlocks& b)
{
    qreal height = b.passage.height();
    if (!b.note.isEmpty())
        height += 4 + b.note.height();
    return height;
}

struct SectionBlocks {
    TextBlock title;
    TextBlock details;
};

SectionBlocks sectionBlocks(const HighlightSection& section, int width)
{
    const double s = section.listScale;
    // 18 on each side, the same left edge that paint draws at.
    const qreal textWidth = std::max(1, width - 36);
    return {TextBlock(section.title, serifFont(13 * s, QFont::Medium), textWidth, 2),
            TextBlock(section.details, systemFont(11 * s), textWidth, 1)};
}

// Distance from the rect's top to the title: 16 for the first section, 26 for the others. Paint
// puts the rule 16 above the title, so it falls 10 below the rect's top.
int sectionTop(const HighlightSection& section)
{
    return (section.first ? 0 : 10) + 16;
}

} // namespace

QString visiblePart(const QString& text, double width, double pixelSize, int maxLines)
{
    // No character of a text face is narrower than a fifth of its size
    // (spaces and thin letters run about a quarter), so this many always
    // fill the lines; the rest could never show.
    const double perLine = std::ceil(std::max(1.0, width) / std::max(1.0, 0.2 * pixelSize)) + 1;
    // At width 300 and size 12.5, a character counts as at least 2.5 wide, giving 300 / 2.5 + 1 =
    // 121 per line; seven lines give 847, plus one is 848.
    qsizetype limit = qsizetype(perLine * std::max(1, maxLines)) + 1;
    if (text.size() <= limit)
        return text;
    // The cut would split a surrogate pair, so the low half is taken too. The text is longer than
    // the limit here, so that extra unit exists.
    if (text.at(limit - 1).isHighSurrogate())
        ++limit;
    return text.left(limit);
}

int HighlightRowPainter::height(const HighlightRow& row, int width)
{
    return int(std::ceil(blocksHeight(blocks(row, width)))) + 2 * kInsetY;
}

void HighlightRowPainter::paint(QPainter& painter, const QRect& rect, const HighlightRow& row, const RowLook& look)
{
    const RowBlocks b = blocks(row, rect.width());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The "on" background wins over the hover.
    if (row.on || row.hovering) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(look.color(row.on ? colors::card : kHover));
        painter.drawRoundedRect(QRectF(rect).adjusted(6, 0, -6, 0), 4, 4);
    }
    const QRectF content = QRectF(rect).adjusted(kInsetX, kInsetY, -kInsetX, -kInsetY);
    painter.setPen(Qt::NoPen);
    painter.setBrush(look.color(kMarker));
    // The bar runs the full height of the content, beside both passage and note. A radius of 1.5,
    // half its width, rounds its ends.
    painter.drawRoundedRect(QRectF(content.left(), content.top(), kBarWidth, content.height()), 1.5, 1.5);
    const qreal x = content.left() + kBarWidth + kBarSpacing;
    b.passage.draw(painter, QPointF(x, content.top()), look.color(colors::ink));
    if (!b.note.isEmpty())
        b.note.draw(painter, QPointF(x, content.top() + b.passage.height() + 4), look.color(colors::dim));
    painter.restore();
}

int HighlightSectionPainter::height(const HighlightSection& section, int width)
{
    const SectionBlocks b = sectionBlocks(section, width);
    // The 2 between title and details matches paint; the last 4 is space below the details.
    return sectionTop(section) + int(std::ceil(b.title.height() + 2 + b.details.height())) + 4;
}

void HighlightSectionPainter::paint(QPainter& painter, const QRect& rect, const HighlightSection& section,
                                    const RowLook& look)
{
    const SectionBlocks b = sectionBlocks(section, rect.width());
    const qreal top = rect.top() + sectionTop(section);
    if (!section.first)
        painter.fillRect(QRectF(rect.left() + 18, top - 16, rect.width() - 36, 1), look.color(colors::rule));
    b.title.draw(painter, QPointF(rect.left() + 18, top), look.color(colors::ink));
    b.details.draw(painter, QPointF(rect.left() + 18, top + b.title.height() + 2), look.color(colors::faint));
}

int HighlightsHeadingPainter::height(double listScale)
{
    const QFontMetricsF metrics(serifFont(12.5 * listScale, QFont::Normal, true));
    return int(std::ceil(14 + metrics.height() + 4 + 1 + 5));
}

void HighlightsHeadingPainter::paint(QPainter& painter, const QRect& rect, double listScale, const RowLook& look)
{
    const QFont font = serifFont(12.5 * listScale, QFont::Normal, true);
    const QFontMetricsF metrics(font);
    painter.save();
    painter.setFont(font);
    painter.setPen(look.color(colors::dim));
    const qreal top = rect.top() + 14;
    // drawText takes the baseline, so the ascent is added to reach it from the text's top.
    painter.drawText(QPointF(rect.left() + 18, top + metrics.ascent()), QStringLiteral("In your highlights"));
    QColor accent = look.accentColor();
    accent.setAlphaF(0.55f);
    painter.fillRect(QRectF(rect.left() + 18, top + metrics.height() + 4, 18, 1), accent);
    painter.restore();
}

} // namespace quillmar
