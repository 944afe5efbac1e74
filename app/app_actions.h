#pragma once

// The menu bar's direct actions that need no window.

#include <QString>

namespace quillmar {

class Library;

// The library folder in the file manager.
void showLibraryFolder(const Library& library);

// Updates come through the system's package manager: there is nothing to
// download or run here, only this to say.
QString checkForUpdatesText();

} // namespace quillmar
