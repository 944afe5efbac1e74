#pragma once

#include "store/article.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <ostream>

namespace quillmar::testing {

// An article with every field filled, non-ASCII text and characters that need
// escaping, so a round trip exercises the whole format.
Article fullArticle(const QString& id = QStringLiteral("2025-03-07-on-tides"));

// The text of an article file with the given header lines and body.
QString articleFileText(const QStringList& headerLines, const QString& body = QStringLiteral("Body."));

// Writes bytes to a file, replacing it; false on failure.
bool writeBytes(const QString& path, const QByteArray& bytes);
QByteArray readBytes(const QString& path);

} // namespace quillmar::testing

// Readable texts in test failures.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
