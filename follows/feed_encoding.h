#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace quillmar::detail {

// The encoding an XML document declares in its first line ("big5" in
// <?xml version="1.0" encoding="big5"?>), or empty.
QByteArray declaredXmlEncoding(const QByteArray& data);

// The document as text when it declares an encoding the XML reader cannot
// decode itself (it knows only the Unicode forms and ISO Latin 1): Big5,
// EUC-KR, Windows-1252, KOI8-R and the rest go through the system's iconv.
// Text stops at the first byte sequence that is not valid in the encoding, so
// the reader keeps what came before, as with any broken document. Nothing
// when the reader can take the bytes as they are, or the encoding is unknown
// here too (the reader then reports it and the feed gives nothing).
std::optional<QString> decodeForeignXml(const QByteArray& data);

// A document the reader takes as UTF-8 (it declares UTF-8, or no encoding)
// whose bytes are not all valid UTF-8, made readable: the reader stops at the
// first bad byte and loses every item after it, and one Windows-1252 quote in
// a title is common. Each invalid sequence becomes U+FFFD; a CDATA block
// holding one is emptied, since its text cannot be told apart from markup
// gone wrong. Nothing when the bytes are valid or in another encoding.
std::optional<QByteArray> repairedUtf8Xml(const QByteArray& data);

} // namespace quillmar::detail
