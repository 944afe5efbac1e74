#pragma once

// The small files of the application's own data folder that hold what a
// person typed or handed over and that is not in the library yet. The folder
// is named here rather than by the process: a launch, the running Quillmar
// and its helpers share it. Never the library folder, which holds the
// person's own files.

#include <QByteArray>
#include <QString>

namespace quillmar::appData {

// The file `name` of $XDG_DATA_HOME/Quillmar/Quillmar.
QString path(const QString& name);

// Writes `bytes` as the whole file at once (its folder made first), or
// removes the file for no bytes. True when the file holds them; a failure
// is logged under `area`, and the old file stays as it was.
bool keep(const QString& file, const QByteArray& bytes, const QString& area);

} // namespace quillmar::appData
