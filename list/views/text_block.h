#pragma once

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QString>
#include <QStringList>

class QPainter;

namespace quillmar {

// A paragraph laid out in a width with a limit on its lines: the last line
// that fits ends in "…" when text is left over. Line breaks in the text
// break lines; `extraSpacing` goes between lines.
class TextBlock {
public:
    TextBlock() = default;
    TextBlock(const QString& text, const QFont& font, qreal width, int maxLines, qreal extraSpacing = 0);

    qreal height() const;
    qreal width() const { return m_widest; }
    bool isEmpty() const { return m_lines.isEmpty(); }
    int lineCount() const { return int(m_lines.size()); }
    const QStringList& lines() const { return m_lines; }
    // From the top of the block to the first line's baseline.
    qreal firstBaseline() const;

    void draw(QPainter& painter, const QPointF& topLeft, const QColor& color) const;

private:
    QFont m_font;
    QStringList m_lines;
    qreal m_extraSpacing = 0;
    qreal m_widest = 0;
};

// One line of text cut with "…" to fit `width`.
QString elidedLine(const QString& text, const QFont& font, qreal width);

} // namespace quillmar
