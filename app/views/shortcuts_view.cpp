/*
 * Lays out the shortcut groups once, in the constructor, as labels in one scrolling column;
 * nothing in it is updated later. The labels come from one helper, which keeps their text format
 * and colours alike. open() holds on to a single window for as long as it exists and builds a new
 * one after it was closed.
 */
#include "app/views/shortcuts_view.h"

#include "app/views/window_place.h"
#include "platform/look/fonts.h"

#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QShortcut>
#include <QVBoxLayout>

namespace quillmar {

namespace {

QLabel* text(const QString& content, const QFont& font, bool secondary, QWidget* parent)
{
    auto* label = new QLabel(content, parent);
    // Left to detect the format itself, a label could take text with angle brackets for markup and
    // hide part of it.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    if (secondary)
        label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

} // namespace

ShortcutsView::ShortcutsView(const QList<ShortcutGroup>& groups, QWidget* parent) : QScrollArea(parent)
{
    setWindowTitle(QStringLiteral("Keyboard Shortcuts"));
    // Escape and Ctrl+W close the window, as in every desktop app.
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)})
        new QShortcut(keys, this, this, &QWidget::close);
    setFixedSize(fixedSize);
    setFrameShape(QFrame::NoFrame);
    // The column takes the viewport's width, so long texts wrap instead of running past the edge,
    // where no horizontal bar could reach them.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    auto* column = new QWidget(this);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(24, 24, 24, 24);
    stack->setSpacing(18);
    const QFont keysFont = systemFont(12.5);
    for (const ShortcutGroup& group : groups) {
        auto* block = new QWidget(column);
        auto* blockLayout = new QVBoxLayout(block);
        blockLayout->setContentsMargins(0, 0, 0, 0);
        blockLayout->setSpacing(6);
        blockLayout->addWidget(text(group.title, systemFont(13, QFont::DemiBold), false, block));
        auto* grid = new QGridLayout;
        grid->setHorizontalSpacing(16);
        grid->setVerticalSpacing(5);
        // Every description of a group starts at the same place: the keys
        // column is 150 wide and a longer keys text wraps inside it.
        grid->setColumnMinimumWidth(0, 150);
        grid->setColumnStretch(1, 1);
        int row = 0;
        for (const ShortcutRow& shortcut : group.rows) {
            QLabel* keys = text(shortcut.keys, keysFont, false, block);
            // The grid's 150 is only a minimum; without a fixed width a long keys text could widen
            // the column and shift its group's descriptions.
            keys->setFixedWidth(150);
            keys->setWordWrap(true);
            keys->setObjectName(QStringLiteral("keys"));
            QLabel* description = text(shortcut.description, keysFont, true, block);
            description->setWordWrap(true);
            // Aligned to the top, keys and description start on the same line even when one of
            // them wraps.
            grid->addWidget(keys, row, 0, Qt::AlignLeft | Qt::AlignTop);
            grid->addWidget(description, row, 1, Qt::AlignTop);
            ++row;
        }
        blockLayout->addLayout(grid);
        stack->addWidget(block);
    }
    QLabel* footnote = text(shortcutsFootnote(), systemFont(11.5), true, column);
    footnote->setWordWrap(true);
    footnote->setObjectName(QStringLiteral("footnote"));
    stack->addWidget(footnote);
    // Takes up the height left over by a short list, so the groups stay together at the top.
    stack->addStretch(1);
    // The scroll area takes ownership of the column here; its layout has to be in place before
    // this call.
    setWidget(column);
}

ShortcutsView& ShortcutsView::open()
{
    // Becomes null by itself when closing deletes the window, so the next call builds a new one; a
    // plain pointer would dangle. The returned reference is likewise good only until the window
    // closes.
    static QPointer<ShortcutsView> window;
    if (!window) {
        window = new ShortcutsView(keyboardShortcutGroups());
        window->setAttribute(Qt::WA_DeleteOnClose);
        // Has to come before show(), as the placing is meant for a window not yet shown; a window
        // already open stays where the person moved it.
        placeBesideMainWindow(*window);
    }
    window->show();
    window->raise();
    window->activateWindow();
    return *window;
}

} // namespace quillmar
