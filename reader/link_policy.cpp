/*
 * Decides what becomes of a page's navigation, from its address, whether the user activated it and
 * the page's own folder. decideLink settles empty and file addresses first, then drops whatever
 * the user did not activate, and only then goes by scheme. A library address passes through
 * libraryFileFor, which checks the path before it calls the resolver, and the ending of the
 * resolved file is checked last. No state is kept between calls.
 */
#include "reader/link_policy.h"

#include "platform/web_engine.h"

#include <QDir>
#include <QFileInfo>

namespace quillmar {

std::optional<QString> libraryRelativePath(const QUrl& url)
{
    if (url.scheme() != QLatin1String(LibraryFileScheme))
        return std::nullopt;
    // Decode fully: "%2e%2e" is a ".." step too, and so is one spelled with a
    // backslash once a file system sees it.
    const QString path = QUrl::fromPercentEncoding(url.path(QUrl::FullyEncoded).toUtf8());
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || path.contains(QChar(0)))
        return std::nullopt;
    // Only the check uses this copy; the caller gets the path with its backslashes as they were.
    const QString unified = QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Whole steps are compared, so "a/../b" is refused while "a..b/c" passes.
    for (const QString& step : unified.split(QLatin1Char('/')))
        if (step == QLatin1String(".."))
            return std::nullopt;
    return path;
}

std::optional<QString> libraryFileFor(const QUrl& url, const LinkResolver& resolve)
{
    // Calling an empty std::function throws, so a missing resolver counts as no file.
    if (!libraryRelativePath(url) || !resolve)
        return std::nullopt;
    const QUrl resolved = resolve(url);
    if (!resolved.isLocalFile())
        return std::nullopt;
    return resolved.toLocalFile();
}

bool isOpenableLibraryFile(const QString& path)
{
    static const QStringList kinds = {
        QStringLiteral("pdf"),  QStringLiteral("epub"), QStringLiteral("md"),   QStringLiteral("markdown"),
        QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("png"),  QStringLiteral("gif"),
        QStringLiteral("webp"), QStringLiteral("heic"), QStringLiteral("tif"),  QStringLiteral("tiff"),
    };
    // The suffix is what follows the last dot: "notes.pdf.sh" gives "sh" and is refused.
    return kinds.contains(QFileInfo(path).suffix().toLower());
}

bool isInsideFolder(const QUrl& url, const QString& folder)
{
    if (!url.isLocalFile() || folder.isEmpty())
        return false;
    // Folds ".." steps before the comparison: "/a/res/../x" becomes "/a/x", which is outside
    // "/a/res".
    const QString file = QDir::cleanPath(url.toLocalFile());
    const QString root = QDir::cleanPath(folder);
    // Without the added slash, a sibling such as "/a/res2/x" would count as inside "/a/res".
    return file.startsWith(root + QLatin1Char('/'));
}

LinkDecision decideLink(const QUrl& url, bool userActivated, const QString& resourceFolder, const LinkResolver& resolve)
{
    const LinkDecision allow{LinkDecision::Kind::allow, {}};
    const LinkDecision ignore{LinkDecision::Kind::ignore, {}};
    if (url.isEmpty())
        return userActivated ? allow : ignore;
    if (url.isLocalFile() || url.scheme() == QLatin1String("file"))
        return isInsideFolder(url, resourceFolder) ? allow : ignore;
    if (!userActivated)
        return ignore;

    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        if (url.host().isEmpty())
            return ignore;
        return {LinkDecision::Kind::openOutside, url};
    }
    if (scheme == QLatin1String("mailto"))
        return {LinkDecision::Kind::openOutside, url};
    if (scheme == QLatin1String(LibraryFileScheme)) {
        const auto file = libraryFileFor(url, resolve);
        if (!file || !isOpenableLibraryFile(*file))
            return ignore;
        // The target is the resolved file, since programs outside do not know the library's own
        // scheme.
        return {LinkDecision::Kind::openOutside, QUrl::fromLocalFile(*file)};
    }
    return ignore;
}

} // namespace quillmar
