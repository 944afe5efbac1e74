#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace quillmar {

// Turns a link or picture address of the page into a file or web address;
// the window passes the library's fileURL, which makes a `quillmar-file:`
// address the file at that path inside the library folder.
using LinkResolver = std::function<QUrl(const QUrl&)>;

// The library-relative path of a `quillmar-file:` address, percent-decoded,
// or none when it could leave the library: empty, absolute, or holding a
// ".." step. Article text comes from outside, and the resolver joins the
// path to the library folder as it is.
std::optional<QString> libraryRelativePath(const QUrl& url);

// The local file a `quillmar-file:` address stands for, or none when the
// address is not confined to the library or the resolver gives no local file.
std::optional<QString> libraryFileFor(const QUrl& url, const LinkResolver& resolve);

// Library files a link may open outside: documents and pictures.
bool isOpenableLibraryFile(const QString& path);

// True for a file address inside `folder` (the page's own resource folder).
bool isInsideFolder(const QUrl& url, const QString& folder);

struct LinkDecision {
    enum class Kind { allow, ignore, openOutside } kind = Kind::ignore;
    QUrl target; // for openOutside

    bool operator==(const LinkDecision&) const = default;
};

// What the reader does with a navigation of its page. A link the user
// activated opens outside when it is a web or mail address, or a library
// document or picture; a file address stays in the page only inside its own
// resource folder; every other address is ignored. Navigations the user did
// not make stay inside the resource folder.
LinkDecision decideLink(const QUrl& url, bool userActivated, const QString& resourceFolder, const LinkResolver& resolve);

} // namespace quillmar
