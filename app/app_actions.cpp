/*
 * Opens the library's folder in the file manager, unless its path is empty, and words the answer
 * about updates.
 */
#include "app/app_actions.h"

#include "platform/look/reveal.h"
#include "store/library.h"

namespace quillmar {

void showLibraryFolder(const Library& library)
{
    if (!library.folder().isEmpty())
        revealInFileManager(library.folder());
}

QString checkForUpdatesText()
{
    return QStringLiteral("Quillmar is kept up to date by your system's package manager.");
}

} // namespace quillmar
