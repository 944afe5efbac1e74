#pragma once

class QCoreApplication;

namespace quillmar {

// SIGTERM (logout, shutdown, `kill`), SIGINT (Ctrl+C in a terminal) and
// SIGHUP (the terminal closed) quit the application the way its Quit command
// does: the event loop ends, and everything that waits for the quit (the
// settings, reading progress, queued writes, the window's state) is written
// first. A second signal while the quit is still under way ends the process
// at once, as it would have without this.
void quitOnTerminationSignals(QCoreApplication& application);

} // namespace quillmar
