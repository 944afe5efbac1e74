#include "store/library_file_link.h"

#include "platform/files.h"

#include <QDir>
#include <QFileInfo>

namespace quillmar {
namespace detail {

std::optional<QString> strictPercentDecode(const QString& text)
{
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    const QByteArray in = text.toUtf8();
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in.at(i) != '%') {
            out.append(in.at(i));
            continue;
        }
        if (i + 2 >= in.size())
            return std::nullopt;
        const int high = hex(in.at(i + 1));
        const int low = hex(in.at(i + 2));
        if (high < 0 || low < 0)
            return std::nullopt;
        out.append(char(high * 16 + low));
        i += 2;
    }
    if (!isValidUtf8(out))
        return std::nullopt;
    return QString::fromUtf8(out);
}

} // namespace detail

namespace {

// The nearest path at or above `path` that is there (a link counts even when
// it leads nowhere), resolved; empty when it cannot be resolved.
QString resolvedExistingAncestor(QString path)
{
    for (;;) {
        const QFileInfo info(path);
        if (info.exists() || info.isSymLink())
            return info.canonicalFilePath(); // empty for a link that leads nowhere
        const QString parent = QFileInfo(path).path();
        if (parent == path)
            return {};
        path = parent;
    }
}

bool isUnder(const QString& path, const QString& root)
{
    return path == root || path.startsWith(root + u'/');
}

} // namespace

std::optional<QString> libraryFilePath(const QString& folder, const QUrl& link)
{
    const QString full = link.toString(QUrl::FullyEncoded);
    const QString rest = full.mid(14); // after "quillmar-file:"
    const QString relative = detail::strictPercentDecode(rest).value_or(rest);

    if (relative.isEmpty() || relative.startsWith(u'/') || relative.contains(QChar(0)))
        return std::nullopt;
    // Only a whole ".." component climbs; "a..b.jpg" is an ordinary name.
    for (const QStringView component : QStringView(relative).split(u'/')) {
        if (component == u"..")
            return std::nullopt;
    }

    const QString root = QDir::cleanPath(folder);
    const QString candidate = QDir::cleanPath(root + u'/' + relative);
    if (candidate == root || !isUnder(candidate, root))
        return std::nullopt;

    // A symbolic link inside the folder may point anywhere: follow what exists.
    const QString realRoot = QFileInfo(root).canonicalFilePath();
    const QString realTarget = resolvedExistingAncestor(candidate);
    if (realRoot.isEmpty() || realTarget.isEmpty() || !isUnder(realTarget, realRoot))
        return std::nullopt;
    // A link inside the folder that leads back to the folder itself names no file.
    if (realTarget == realRoot && QFileInfo::exists(candidate))
        return std::nullopt;
    return candidate;
}

std::optional<QString> originalFilePath(const QString& folder, const QUrl& link)
{
    const std::optional<QString> path = libraryFilePath(folder, link);
    if (!path)
        return std::nullopt;
    const QFileInfo info(*path);
    if (info.path() != QDir::cleanPath(folder) + QStringLiteral("/Originals"))
        return std::nullopt;
    if (info.isSymLink() || !info.isFile())
        return std::nullopt;
    return path;
}

} // namespace quillmar
