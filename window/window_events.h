#pragma once

// What the main window does on events that do not come from its own
// controls: the read-latest request, the application becoming active, a
// link handed to the application, a change of selection, a new audio file,
// and the tab switch several of them use. Main thread only.

#include "window/speaker.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace quillmar {

class Library;
class Timers;
class WindowState;

class WindowEvents final : public QObject {
    Q_OBJECT
public:
    struct Services {
        Timers* timers = nullptr;
        // Saves a link as the user asked for it.
        std::function<QCoro::Task<std::optional<Article>>(QUrl)> saveLink;
        // Each starts a task and returns at once (a trigger while a check
        // runs joins it).
        std::function<void()> checkFollows;
        std::function<void()> refreshDaily;
    };

    static constexpr int kListenAfterReadOnOpen = 1500; // ms

    WindowEvents(WindowState& state, Library* library, Speaker& speaker, Services services, QObject* parent = nullptr);

    // "Reading" or any title naming no tab shows the reading list without a tag.
    void showTab(const QString& title);
    // The id given, else the stored "readOnOpen": switch to the reading list,
    // then select it, then listen 1.5 s later while it is still selected.
    void openReadOnOpen(const std::optional<QString>& id);
    // The application's own save link (as written: its scheme and host are
    // compared exactly): its address is saved and selected. Ends when the
    // save has ended, with the article it made or found (a page that moved
    // is saved under the address it moved to), or none.
    QCoro::Task<std::optional<Article>> openURL(QString link);
    void selectionChanged();
    void audioMade();
    // The three handlers of the application becoming active. The follow
    // check passes over the window's first activation, which comes with its
    // start: the start-up task makes the start's one check.
    void refreshListScale();
    void checkFollowsWhenActive();
    void becameActive();

private:
    QCoro::Task<std::optional<Article>> saveAndSelect(QUrl address);

    WindowState& m_state;
    QPointer<Library> m_library;
    Speaker& m_speaker;
    Services m_services;
    std::optional<QString> m_selection;
    bool m_activated = false;
};

} // namespace quillmar
