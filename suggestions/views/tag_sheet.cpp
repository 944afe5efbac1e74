/*
 * Turns two notifications from the shared center into work on one window: one opens a tag editor,
 * the other passes its text to a callback. One editor at a time is current. Opening another
 * dismisses it first, and what each editor's field holds is signalled under the id that editor was
 * opened for.
 */
#include "suggestions/views/tag_sheet.h"

#include "platform/notification_center.h"
#include "store/library.h"
#include "suggestions/tag_sense.h"
#include "suggestions/views/tag_editor.h"

#include <QLineEdit>
#include <QWidget>

namespace quillmar {

TagSheet::TagSheet(QWidget* window, Library& library, std::function<void(const QString&)> onShow)
    : QObject(window), m_window(window), m_library(&library), m_onShow(std::move(onShow)), m_sense(&TagSense::shared())
{
    NotificationCenter& center = NotificationCenter::shared();
    center.observe(QStringLiteral("quillmar.editTags"), this, [this](const QVariant& object, const QVariantMap&) {
        if (object.typeId() == QMetaType::QString)
            edit(object.toString());
    });
    center.observe(QStringLiteral("quillmar.showTag"), this, [this](const QVariant& object, const QVariantMap&) {
        if (object.typeId() == QMetaType::QString && m_onShow)
            m_onShow(object.toString());
    });
}

TagEditor* TagSheet::editor() const
{
    return m_editor;
}

void TagSheet::edit(const QString& id, const QString& typed)
{
    if (!m_library)
        return;
    if (m_editor) {
        // Closed as by the system: its edits stand.
        TagEditor* old = m_editor;
        // Cleared before dismiss(), so the old editor's finished handler no longer matches
        // m_editor and leaves m_editing alone, even if it runs once the new editor is in place.
        m_editor = nullptr;
        old->dismiss();
    }
    m_editing = id;
    auto* editor = new TagEditor(*m_library, *m_sense, id, m_window);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    m_editor = editor;
    connect(editor->field(), &QLineEdit::textChanged, this, [this, id](const QString& text) { emit typedChanged(id, text); });
    // An editor that has been replaced still reports its text as empty here, under its own id,
    // unless it was left for a quit.
    connect(editor, &QDialog::finished, this, [this, editor, id] {
        if (m_editor == editor) {
            m_editor = nullptr;
            m_editing.reset();
        }
        if (!editor->leftForQuit())
            emit typedChanged(id, QString());
    });
    editor->open();
    // Once shown: the dialog's first focus selects the whole field, and the
    // next key would then replace what was typed before.
    editor->setTyped(typed);
}

} // namespace quillmar
