#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace quillmar {

// The one date form of the library's own JSON and marker files: an internet
// date-time to the second ("2025-03-07T09:15:00Z" or with an offset), in UTC.
// Fractions and other ISO forms are refused, as the writers never make them.
std::optional<QDateTime> readStoredDate(const QString& text);

} // namespace quillmar
