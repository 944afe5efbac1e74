#pragma once

#include "follows/follow.h"

namespace quillmar {

class Library;

// The one library of the process, made the first time a window's content
// needs it (Settings may come first): its services are connected and the
// temporary files a crash left in the Inbox and the library are swept, once.
Library& appLibrary();

// Wires the library to the subsystems above it (saving, the reader's
// highlights folder, the page extractor's cookies) through the library's
// hooks, and saving's requests for audio to the audio maker, once at start.
void connectServices(Library& library);

// Lets the listening controller reach the reader page on screen.
void connectListening();

// How the follow check saves an item: quietly, through saving, as "follow".
SaveFollowedItem followSaver(Library& library);

} // namespace quillmar
