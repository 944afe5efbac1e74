/*
 * Settles, for one text field, whether a key is a window shortcut or input. Qt first sends the
 * focused widget a ShortcutOverride event; the filter accepts it for keys that match a standard
 * editing action, and Qt then delivers the key to the field as an ordinary key press instead of
 * running the shortcut.
 */
#include "window/views/editing_keys.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace quillmar {
namespace {

class EditingKeys final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ShortcutOverride)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        static const QKeySequence::StandardKey editing[] = {
            QKeySequence::DeleteStartOfWord, QKeySequence::DeleteEndOfWord, QKeySequence::DeleteEndOfLine,
            QKeySequence::DeleteCompleteLine, QKeySequence::Backspace,       QKeySequence::Delete,
            QKeySequence::Undo,               QKeySequence::Redo,            QKeySequence::Cut,
            QKeySequence::Copy,               QKeySequence::Paste,           QKeySequence::SelectAll,
            QKeySequence::MoveToPreviousWord, QKeySequence::MoveToNextWord,  QKeySequence::SelectPreviousWord,
            QKeySequence::SelectNextWord,     QKeySequence::MoveToStartOfLine, QKeySequence::MoveToEndOfLine,
            QKeySequence::SelectStartOfLine,  QKeySequence::SelectEndOfLine,
        };
        for (QKeySequence::StandardKey standard : editing) {
            // Matched against the platform's own bindings, so no key is spelled out here: where
            // Ctrl+Backspace deletes a word, it matches DeleteStartOfWord.
            if (key->matches(standard)) {
                key->accept();
                // Ends the event here with its accepted mark kept; the key press that follows is
                // not filtered and does the editing.
                return true;
            }
        }
        Q_UNUSED(watched);
        return false;
    }
};

} // namespace

void claimEditingKeys(QLineEdit* field)
{
    if (!field)
        return;
    // The field is the filter's parent and deletes it, so nobody else has to keep the pointer.
    field->installEventFilter(new EditingKeys(field));
}

} // namespace quillmar
