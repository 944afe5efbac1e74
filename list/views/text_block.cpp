#include "list/views/text_block.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

namespace quillmar {

namespace {

QString oneLine(QString text)
{
    text.replace(QChar::LineSeparator, u' ');
    text.replace(u'\n', u' ');
    return text;
}

// A row shows a few lines: laying out a whole title or excerpt of a million
// characters to show its start froze the list at every repaint. No glyph is
// narrower than half a pixel, so a line `width` wide never holds more than
// this many characters.
qsizetype lineCapacity(qreal width)
{
    return 16 + 2 * qsizetype(qMax<qreal>(1, width));
}

} // namespace

QString elidedLine(const QString& text, const QFont& font, qreal width)
{
    const qsizetype cap = lineCapacity(width);
    if (text.size() <= cap)
        return QFontMetricsF(font).elidedText(oneLine(text), Qt::ElideRight, qMax<qreal>(0, width));
    // Cut: the line ends in "…" even where the kept start would fit.
    const QString line = QFontMetricsF(font).elidedText(oneLine(text.left(cap)) + QChar(0x2026), Qt::ElideRight,
                                                        qMax<qreal>(0, width));
    return line;
}

TextBlock::TextBlock(const QString& text, const QFont& font, qreal width, int maxLines, qreal extraSpacing)
    : m_font(font)
    , m_extraSpacing(extraSpacing)
{
    if (text.isEmpty() || maxLines < 1)
        return;
    // Only what `maxLines` lines can hold is laid out; the last line still
    // sees that more follows.
    QString prepared = text.left(lineCapacity(width) * maxLines);
    const qsizetype whole = text.size();
    prepared.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(prepared, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (m_lines.size() < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(qMax<qreal>(1, width));
        const bool last = m_lines.size() == maxLines - 1;
        const int end = line.textStart() + line.textLength();
        if (last && end < whole)
            m_lines.append(elidedLine(text.mid(line.textStart(), lineCapacity(width) + 1), font, width));
        else
            m_lines.append(prepared.mid(line.textStart(), line.textLength()).remove(QChar::LineSeparator));
    }
    layout.endLayout();
    const QFontMetricsF metrics(font);
    for (const QString& line : m_lines)
        m_widest = qMax(m_widest, qMin(width, metrics.horizontalAdvance(line)));
}

qreal TextBlock::height() const
{
    if (m_lines.isEmpty())
        return 0;
    const QFontMetricsF metrics(m_font);
    return m_lines.size() * metrics.height() + (m_lines.size() - 1) * (metrics.leading() + m_extraSpacing);
}

qreal TextBlock::firstBaseline() const
{
    return QFontMetricsF(m_font).ascent();
}

void TextBlock::draw(QPainter& painter, const QPointF& topLeft, const QColor& color) const
{
    const QFontMetricsF metrics(m_font);
    painter.save();
    painter.setFont(m_font);
    painter.setPen(color);
    qreal baseline = topLeft.y() + metrics.ascent();
    for (const QString& line : m_lines) {
        painter.drawText(QPointF(topLeft.x(), baseline), line);
        baseline += metrics.height() + metrics.leading() + m_extraSpacing;
    }
    painter.restore();
}

} // namespace quillmar
