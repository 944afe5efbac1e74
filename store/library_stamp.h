#pragma once

#include "store/folder_scan.h"

#include <QString>

#include <optional>

namespace quillmar {

// A file's modification date and size, taken as the folder scan takes them
// (to the millisecond, a link followed); none when there is no such file.
// Any thread.
std::optional<LibraryRead> libraryFileStamp(const QString& path);

} // namespace quillmar
