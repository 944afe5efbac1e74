#pragma once

// Links of the form `quillmar-file:<relative path>` name a file inside the
// library folder (kept pictures, imported PDFs). Article files come from
// other Macs, bridges and imports, so a link is outside input: it may name
// only a path under the folder.

#include <QString>
#include <QUrl>

#include <optional>

namespace quillmar {

// The file a link names: the library folder with the link's percent-decoded
// path appended. None when the path is absolute, has a ".." component, holds
// a NUL, names the folder itself, or leads outside the folder once symbolic
// links are resolved as far as the path exists. The file need not exist.
std::optional<QString> libraryFilePath(const QString& folder, const QUrl& link);

// The original an imported article's address names: only a regular file
// directly inside the folder's Originals (the importers put `<id>.pdf`,
// `<id>.epub` and `<id>.md` there). None for anything else the address may
// name once it has come from elsewhere: Originals itself, an article file of
// the library, a file further down, a link, a folder or a FIFO. A delete
// moves this file to the Bin, so it must never be another article's.
std::optional<QString> originalFilePath(const QString& folder, const QUrl& link);

namespace detail {
// Percent-decoding that fails on a malformed escape or on bytes that are not
// UTF-8, as the link's decoding rule wants (the text is then kept as it was).
std::optional<QString> strictPercentDecode(const QString& text);
} // namespace detail

} // namespace quillmar
