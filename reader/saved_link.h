#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace quillmar {

// The web address inside the application's own save link,
// "quillmar://save?u=<address>", as the system hands it over: the scheme
// written exactly "quillmar" and the host exactly "save" (QUrl would
// lower-case both, so the text is read as given), the first "u" query item
// holding an address whose scheme begins "http". None for anything else;
// the window then ignores the link.
std::optional<QUrl> savedLinkURL(const QString& link);

} // namespace quillmar
