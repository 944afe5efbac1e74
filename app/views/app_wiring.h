#pragma once

// What the application hands the main window: its menu bar, the mail routes
// and the few windows of its own.

class QMainWindow;

namespace quillmar {

class Library;
class MainWindow;
class MenuBarView;

// Gives the window its menu bar, its mail and the browser nudge; answers
// the menu bar.
MenuBarView* wireMainWindow(MainWindow& window, Library& library);

// The update check's stand-in: says how Quillmar is updated.
void checkForUpdates(QMainWindow* window);
// The acknowledgements sheet over a window.
void showAcknowledgements(QMainWindow* window);

} // namespace quillmar
