#pragma once

#include "store/article.h"

#include <optional>

namespace quillmar {

// The article file: a "---" header of `key: value` lines, a blank line and the
// Markdown body. The same bytes are written by the library, the Inbox bridges
// and the preview cache; the reader is lenient and carries unknown lines in
// `extra`.

// The file's text; the caller writes it as UTF-8.
QString writeArticleFile(const Article& article);
// The same file as its UTF-8 bytes, the body encoded straight into them: a
// page of tens of megabytes is never held a second time as UTF-16 on its way
// to the disk.
QByteArray writeArticleFileUtf8(const Article& article);
// The same bytes for an article whose body is held apart as UTF-8: the
// `length` bytes at `from` in `buffer` (`article.body` is not read). The file
// is built in that buffer, so a page read as bytes reaches the disk without a
// second copy of it.
QByteArray writeArticleFileUtf8(const Article& article, QByteArray buffer, qsizetype from, qsizetype length);

// The article in a file's text, or none when the text is no article file.
// `id` is the file name without ".md".
std::optional<Article> readArticleFile(const QString& text, const QString& id);
// The same, keeping the text's own storage as the body instead of copying it
// (the folder scan reads whole libraries of large files).
std::optional<Article> readArticleFile(QString&& text, const QString& id);

// Appends `text` as a JSON string literal in the bytes every copy of the
// library writes: quote, backslash and control characters escaped (the short
// forms where JSON has them, else \u00xx), everything else as it is, and "/"
// escaped as "\/" only when `escapeSlash` asks for it (the tags line and
// order.json). Shared by the article header and the library's side files.
void appendJSONString(QString& out, QStringView text, bool escapeSlash);

// A header value as a JSON string literal. Never fails: a lone surrogate is
// written as U+FFFD.
QString headerQuote(const QString& text);
QString headerUnquote(const QString& raw);

// The header date forms, newest form first; none when nothing parses.
std::optional<QDateTime> parseHeaderDate(const std::optional<QString>& text);
// A header date: UTC, whole seconds, "Z".
QString formatHeaderDate(const QDateTime& date);

std::optional<QString> cleanByline(const QString& text);
QStringList parseTags(const std::optional<QString>& text);

// The stand-in for a cloud file not downloaded yet.
Article placeholderArticle(const QString& id);

// Highlights in their JSON form (the header's highlights line).
QString highlightsJSON(const QList<Highlight>& highlights);
std::optional<QList<Highlight>> parseHighlightsJSON(const QString& json);

} // namespace quillmar
