/*
 * Puts a title and a symbol on an action; the symbol is drawn in the dim colour of the moment, so
 * the icon keeps that colour until the next call.
 */
#include "window/views/icon_label.h"

#include "list/views/row_look.h"
#include "platform/look/symbols.h"

#include <QGuiApplication>
#include <QIcon>

namespace quillmar {

void applyIconLabel(QAction* action, const IconLabel& label, int pixels)
{
    action->setText(label.title);
    action->setIconText(label.title);
    const QColor color = RowLook::current().color(colors::dim);
    // The pixel ratio can be asked only of an existing application object; without one it counts
    // as 1.
    const qreal ratio = qApp ? qGuiApp->devicePixelRatio() : 1.0;
    action->setIcon(QIcon(symbolPixmap(label.symbol, pixels, color, QFont::Normal, ratio)));
}

} // namespace quillmar
