#pragma once

// Connects the running instance to this process's main window: links to
// open, activations, desktop actions and the three intents.

#include <QString>
#include <QVariantMap>

namespace quillmar {

class Intents;
class MainWindow;
class RunningInstance;

void wireRunningInstance(RunningInstance& instance, MainWindow& window, Intents& intents);
// A desktop action ("save-link", "read-latest", "unread-count"), once the
// library has started.
void runDesktopAction(const QString& name, MainWindow& window, Intents& intents);
// Brings the main window up front, with the launch's activation token.
void raiseMainWindow(MainWindow& window, const QVariantMap& platformData);

} // namespace quillmar
