#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QStringList>

#include <optional>

namespace quillmar {

// Readers for the side files' small JSON values. Each is strict: a value of
// another type gives none, so the caller can refuse the whole file rather
// than keep half of it.

// An array whose every element is a string.
std::optional<QStringList> jsonStringArray(const QJsonValue& value);
// A whole document that is such an array.
std::optional<QStringList> parseJsonStringArray(const QByteArray& bytes);

} // namespace quillmar
