/*
 * Turns JSON arrays of strings into string lists, all or nothing: the byte reader parses a
 * document and hands its array to the value reader.
 */
#include "platform/json_values.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace quillmar {

std::optional<QStringList> jsonStringArray(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    QStringList list;
    for (const QJsonValue& element : value.toArray()) {
        if (!element.isString())
            return std::nullopt;
        list.append(element.toString());
    }
    return list;
}

std::optional<QStringList> parseJsonStringArray(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    // An empty array gets this far and gives an empty list, which differs from none.
    return jsonStringArray(document.array());
}

} // namespace quillmar
