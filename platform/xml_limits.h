#pragma once

#include <QByteArrayView>
#include <QStringView>

namespace quillmar {

// The most text the entities a document declares for itself may add to it.
// The XML reader bounds each entity (a "billion laughs" stays small), but not
// how often a document refers to one: a few kilobytes of references to one
// long entity would otherwise expand to gigabytes.
inline constexpr qint64 XmlExpansionLimit = qint64(1) << 20;

// The length of the head of a document that the XML reader may be given: all
// of it, unless the references to the entities of its own DTD would expand
// past `limit` characters in all; then the head ends before the reference that
// crosses it, and the reader stops there as at an error, keeping what it read.
// One pass over the text.
qsizetype xmlExpansionCut(QStringView text, qint64 limit = XmlExpansionLimit);
qsizetype xmlExpansionCut(QByteArrayView bytes, qint64 limit = XmlExpansionLimit);

} // namespace quillmar
