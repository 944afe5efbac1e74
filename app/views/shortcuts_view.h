#pragma once

// The keyboard-shortcuts window: the groups of keyboardShortcutGroups in a
// scrolling column of a fixed 460 × 560, the footnote last.

#include "app/keyboard_shortcuts.h"

#include <QScrollArea>

namespace quillmar {

class ShortcutsView final : public QScrollArea {
    Q_OBJECT
public:
    static inline const QString identifier = QStringLiteral("shortcuts");
    static constexpr QSize fixedSize{460, 560};

    explicit ShortcutsView(const QList<ShortcutGroup>& groups, QWidget* parent = nullptr);

    // The one window: made on first use, raised after.
    static ShortcutsView& open();
};

} // namespace quillmar
