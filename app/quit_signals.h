#pragma once

class QCoreApplication;

namespace quillmar {

// SIGTERM (logout, shutdown, `kill`), SIGINT (Ctrl+C in a terminal) and
// SIGHUP (the terminal closed) quit the application the way its Quit command
// does: the event loop ends, and everything that waits for the quit (the
// settings, reading progress, queued writes, the window's state) is written
// first. A second signal while the quit waits for the pages being saved acts
// as a second Quit does: their links are kept, then the application quits.
// A signal while the event loop has not answered an earlier one for seconds
// ends the process at once, as it would have without this; one after the
// event loop has ended does so once the shutdown has had seconds to write
// what waited for the quit. Called again for a later event loop, it takes the signals back.
void quitOnTerminationSignals(QCoreApplication& application);

// Lets a quit signal that came and that the event loop has not read yet act
// now, on the main thread, as the loop would have: a request from a later
// launch that the loop takes after the signal came is then taken after the
// quit too (which turns it back, or answers the launch that Quillmar quits).
void actOnUnreadQuitSignals();

// Holds the quit signals back from the start of a launch until what it was
// handed (a link to save) is written down and the signals quit as above: a
// signal in between waits, blocked, and acts once they are let go. Threads
// started meanwhile keep them blocked, so they still come to the main thread.
void holdQuitSignals();
// Lets the held signals go (as they were before the hold); one that came
// meanwhile acts now. Once only; later calls do nothing.
void releaseQuitSignals();

} // namespace quillmar
