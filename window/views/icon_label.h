#pragma once

// A title with a symbol, as the toolbar and the menus show it.

#include <QAction>
#include <QString>

namespace quillmar {

struct IconLabel {
    QString title;
    QString symbol;
};

inline IconLabel iconLabel(const QString& title, const QString& symbol)
{
    return {title, symbol};
}

// Gives `action` the label's title and its symbol, tinted for the current
// appearance (call again when it changes).
void applyIconLabel(QAction* action, const IconLabel& label, int pixels = 16);

} // namespace quillmar
