#pragma once

// The window-modal pieces over the main window, each shown while its field
// of the window's state holds a value and cleared when it closes: the quote
// share sheet, the sign-in sheet, the voice sheet and the "Rename" alert (the
// tag editor has a sheet of its own). The sign-in opener turns
// "quillmar.signInTo" into a sign-in request here too.

#include "window/content_view.h"
#include "window/speaker.h"
#include "window/window_state.h"

#include <QObject>
#include <QPointer>

class QDialog;
class QWidget;

namespace quillmar {

class Library;

class WindowSheets final : public QObject {
    Q_OBJECT
public:
    WindowSheets(QWidget& window, WindowState& state, ContentView& content, Speaker& speaker, Library* library,
                 std::function<void(const QString&)> copyText);

    void refresh();
    // The open piece of each kind, if any (tests, screenshots).
    QDialog* sheet(const QString& name) const;
    // A window-modal alert with one OK button.
    void alert(const QString& text);
    // How a quote card is mailed, under the quote's title; none offers no
    // "Email…" on the share sheet.
    void setMailCard(std::function<void(const QString& subject, const QString& file)> mail);

signals:
    // What the "Rename" alert's field for the article `id` holds, at each
    // key typed into it, and empty once the alert closes (Rename renames the
    // article to it; Cancel, Escape and the frame's close drop it). A quit
    // closes the alert with nothing said: what was typed last stays.
    void renameTyped(const QString& id, const QString& text);

private:
    QWidget& m_window;
    WindowState& m_state;
    ContentView& m_content;
    Speaker& m_speaker;
    QPointer<Library> m_library;
    std::function<void(const QString&)> m_copyText;
    std::function<void(const QString&, const QString&)> m_mailCard;
    QPointer<QDialog> m_share;
    QUuid m_shareID;
    QPointer<QDialog> m_signIn;
    QUuid m_signInID;
    QPointer<QDialog> m_voice;
    QPointer<QDialog> m_rename;
};

} // namespace quillmar
