#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace quillmar {

// The one test that turns typed, pasted or given text into a web address:
// the text trimmed, holding no white space inside, "https://" put in front
// when it names no scheme, a host with a dot, and the scheme written exactly
// "http" or "https" (so "HTTP://X.COM" is refused). Text that starts with
// another scheme, such as "mailto:", is refused rather than read as a host
// with a user name.
std::optional<QUrl> webLinkURL(const QString& text);

// The add-link row's pre-fill from the clipboard: the copied text trimmed,
// when it is one address whose scheme is written exactly "http" or "https".
// Unlike webLinkURL the host needs no dot.
std::optional<QString> copiedWebAddress(const QString& copied);

// The scheme as the text writes it (QUrl lower-cases it), or none when the
// text does not start with one.
std::optional<QString> writtenScheme(const QString& text);

} // namespace quillmar
