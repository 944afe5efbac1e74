#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace quillmar {

class Library;
class TagEditor;
class TagSense;

// Opens the tag editor over the main window when "quillmar.editTags" names an
// article, and hands the tag of "quillmar.showTag" to `onShow`. Objects that
// are not texts are ignored.
class TagSheet final : public QObject {
    Q_OBJECT
public:
    TagSheet(QWidget* window, Library& library, std::function<void(const QString&)> onShow);

    // The article whose tags are being edited; none while no editor is open.
    const std::optional<QString>& editing() const { return m_editing; }
    TagEditor* editor() const;
    // Opens the editor for the article, with `typed` in its field; an editor
    // already open closes first, keeping its edits.
    void edit(const QString& id, const QString& typed = {});
    // Tests and screenshots: the engine the editors ask (the shared one unless set).
    void setSense(TagSense& sense) { m_sense = &sense; }

signals:
    // What the field of the editor for the article `id` holds, at each
    // change: empty once it is added or cleared, and when the editor closes
    // (Done adds what is typed; Cancel and a close by the frame drop it). A
    // quit closes the editor with nothing said: what was typed last stays.
    void typedChanged(const QString& id, const QString& text);

private:
    QWidget* m_window;
    QPointer<Library> m_library;
    std::function<void(const QString&)> m_onShow;
    TagSense* m_sense;
    std::optional<QString> m_editing;
    QPointer<TagEditor> m_editor;
};

} // namespace quillmar
