#pragma once

// Highlights outside the library: the one Markdown form of an article's
// highlights, and the folder the user chose to keep them in, one file per
// highlighted article, rewritten whenever that article's highlights change.
//
// Main thread only. On Linux there is no security-scoped access to open or
// close: the stored reference to the folder (`highlightsFolderBookmark`) is
// the folder's path as UTF-8 bytes, and the access steps do nothing.

#include "store/article.h"

#include <QList>
#include <QString>

#include <optional>

namespace quillmar {

// The articles' highlights as Markdown, in the given order: per article with
// highlights a "## " title, a source line, then one quote block per highlight
// (its note in italics below), blocks separated by blank lines, ending with
// one line feed. "\n" when no article has a highlight.
QString highlightsMarkdown(const QList<Article>& articles);

// The name of an article's highlights file, without ".md": the title with
// the characters file systems refuse turned into spaces, trimmed, at most 80
// characters and at most 252 UTF-8 bytes (so the name with ".md" fits a
// 255-byte file name), cut between characters; the id when nothing is left.
QString highlightsFileName(const Article& article);

// `highlightsFolder` when it holds a path.
std::optional<QString> highlightsFolderPath();
// The chosen folder, once its stored reference resolves; cached.
std::optional<QString> highlightsFolderURL();
// True when a path is stored but no reference to reach it.
bool highlightsFolderNeedsChoosing();

// Writes the article's file in the folder, or removes it when the article
// has no highlight left. Nothing without a folder; failures are ignored.
void writeHighlightsFile(const Article& article);
// writeHighlightsFile for every article that has highlights.
void writeHighlightsFiles(const QList<Article>& articles);

// Remembers a folder the user chose (not cached until next resolved).
void setHighlightsFolder(const QString& folder);
// Forgets the folder; files written stay.
void clearHighlightsFolder();

} // namespace quillmar
