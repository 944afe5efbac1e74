#include "reader/saved_link.h"

#include <QUrlQuery>

namespace quillmar {
namespace {

// The scheme and host as the text writes them.
bool writtenSchemeAndHost(const QString& link, QStringView scheme, QStringView host)
{
    const QString prefix = scheme.toString() + QStringLiteral("://");
    if (!link.startsWith(prefix))
        return false;
    const QStringView rest = QStringView(link).mid(prefix.size());
    qsizetype end = 0;
    while (end < rest.size() && rest[end] != u'/' && rest[end] != u'?' && rest[end] != u'#')
        ++end;
    QStringView authority = rest.left(end);
    if (const qsizetype at = authority.lastIndexOf(u'@'); at >= 0)
        authority = authority.mid(at + 1);
    if (const qsizetype colon = authority.lastIndexOf(u':'); colon >= 0)
        authority = authority.left(colon);
    return authority == host;
}

} // namespace

std::optional<QUrl> savedLinkURL(const QString& link)
{
    if (!writtenSchemeAndHost(link, u"quillmar", u"save"))
        return std::nullopt;
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    // The first "u" item only, even when a later one holds an address.
    const QUrlQuery query(url);
    std::optional<QString> value;
    for (const auto& [name, itemValue] : query.queryItems(QUrl::FullyDecoded)) {
        if (name == QLatin1String("u")) {
            value = itemValue;
            break;
        }
    }
    if (!value || value->isEmpty())
        return std::nullopt;
    const QUrl address(*value, QUrl::StrictMode);
    if (!address.isValid() || address.scheme().isEmpty())
        return std::nullopt;
    // The address's scheme as written must begin "http" ("HTTPS:" does not).
    if (!value->left(address.scheme().size()).startsWith(QLatin1String("http")))
        return std::nullopt;
    return address;
}

} // namespace quillmar
