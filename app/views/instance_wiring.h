#pragma once

// Connects the running instance to this process's main window: links to
// open, activations, desktop actions and the three intents.

#include <QString>
#include <QVariantMap>

namespace quillmar {

class Intents;
class MainScene;
class MainWindow;
class QuitAfterSaves;
class RunningInstance;

// Each request raises the main window, made again if it was closed. A link
// another program waits on is waited for by `quit` too, and answered when
// Quillmar quits before it was saved.
void wireRunningInstance(RunningInstance& instance, MainScene& scene, Intents& intents,
                         QuitAfterSaves* quit = nullptr);
// A desktop action ("save-link", "read-latest", "unread-count"), once the
// library has started.
void runDesktopAction(const QString& name, Intents& intents);
// Brings the main window up front, with the launch's activation token, and
// activates it or the modal window up over it.
void raiseMainWindow(MainWindow& window, const QVariantMap& platformData);

} // namespace quillmar
