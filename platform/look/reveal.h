#pragma once

#include <QString>

namespace quillmar {

// Shows a folder, or a file inside its folder, in the desktop's file
// manager: through the file-manager interface of the session bus when one
// answers, else by opening the folder with the desktop's default handler.
// Answers false when neither took it.
bool revealInFileManager(const QString& path);

} // namespace quillmar
