#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QRectF>
#include <QString>

#include <optional>
#include <span>

class QPainter;

namespace quillmar {

// How a symbol's outline is drawn. Names ending in ".fill" are solid; where a
// mark sits inside a solid shape (the cross of "xmark.circle.fill") the mark
// is cut out of the shape, so it shows whatever lies beneath.
enum class SymbolFill { outline, solid, solidWithCutOut };

// One symbol name of the views and the bundled icon (resource folder
// icons/<file>.svg) that stands for it.
struct SymbolIcon {
    const char* name;
    const char* file;
    SymbolFill fill;
};

// Every symbol name the views use, with its icon.
std::span<const SymbolIcon> symbolTable();
std::optional<SymbolIcon> symbolNamed(const QString& name);

// The SVG text of a symbol drawn in `color` at a stroke weight that follows
// the text weight it stands beside. Empty for an unknown name or a missing
// file. `part` picks the shape (0), the cut-out marks (1) or everything (-1).
QByteArray symbolSvg(const QString& name, const QColor& color, QFont::Weight weight, int part = -1);

// Drawing keeps the icon files and their tinted renderers for reuse: main
// thread only, like every painter.
//
// Draws the symbol centred in `box`, as large as its smaller side. An unknown
// name draws nothing and says so once in the log.
void drawSymbol(QPainter& painter, const QRectF& box, const QString& name, const QColor& color,
                QFont::Weight weight = QFont::Normal);

// The symbol as a picture, for tool buttons and menus.
QPixmap symbolPixmap(const QString& name, int pixels, const QColor& color, QFont::Weight weight = QFont::Normal,
                     qreal devicePixelRatio = 1.0);

} // namespace quillmar
