#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace quillmar {

// A feed's date: an internet date-time (2024-05-01T08:30:00Z, with or without
// fractional seconds) or one of the mail-style forms feeds use ("Wed, 01 May
// 2024 08:30:00 GMT", "+0200" offsets, no weekday, no seconds). Anything else,
// a bare date included, gives nothing. Answers are in UTC.
std::optional<QDateTime> parseFeedDate(const QString& text);

} // namespace quillmar
