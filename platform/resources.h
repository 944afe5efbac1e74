#pragma once

#include <QString>

namespace quillmar {

// The folder of bundle resources (web/, voice/, seed/): QUILLMAR_RESOURCE_DIR
// when set, else "resources" beside the executable, else the installed share
// folder.
QString resourceFolder();
QString resourcePath(const QString& relative);

} // namespace quillmar
