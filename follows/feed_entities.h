#pragma once

#include <QChar>
#include <QStringView>

#include <optional>

namespace quillmar::detail {

// The character an HTML named entity stands for ("eacute" gives "é"); names
// are case-sensitive ("Eacute" is "É"). Nothing for a name HTML does not know.
std::optional<QChar> htmlEntity(QStringView name);

} // namespace quillmar::detail
