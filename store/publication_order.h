#pragma once

// The user's order of publication groups and the folder assignments: the
// rules and the bytes of order.json and folders.json.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace quillmar {

// The order after dropping `moved` on the header of `before`, built from the
// order the list shows now: lower-cased, the moved name once, directly before
// the target (last when the target is not shown). None when the two names
// are the same publication: nothing changes.
std::optional<QStringList> movedPublicationOrder(const QString& moved, const QString& before,
                                                 const QStringList& shown);

// order.json, byte for byte as every copy of the library writes it: a JSON
// array, one element per line indented by two spaces, non-ASCII written as
// UTF-8, "/" escaped as "\/", no line feed after the closing bracket; the
// empty list is "[", an empty line and "]".
QByteArray publicationOrderJSON(const QStringList& order);

// A JSON array of strings; none when the bytes are anything else.
std::optional<QStringList> parseStringArray(const QByteArray& bytes);
// folders.json: an object whose every value is a string; none otherwise.
std::optional<QMap<QString, QString>> parseFolderAssignments(const QByteArray& bytes);

} // namespace quillmar
