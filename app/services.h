#pragma once

namespace quillmar {

class Library;

// Wires the library to the subsystems above it (saving, the reader's
// highlights folder, the page extractor's cookies) through the library's
// hooks, once at start.
void connectServices(Library& library);

// The library's start, then one Inbox drain and the Inbox watcher. Runs on
// the main thread; the window shows the library as it changes.
void startLibrary(Library& library);

} // namespace quillmar
