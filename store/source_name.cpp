#include "store/source_name.h"

#include "platform/text.h"

namespace quillmar {
namespace {

// The host as the address's text writes it: QUrl lower-cases hosts, and the
// name shows a host in its own letter case ("WWW.Example.org" keeps both its
// capitals and its "WWW."). The text counts only while its host is the one
// QUrl read, letter case aside; otherwise, and for an article made here with
// no text, QUrl's host.
QString hostAsWritten(const Article& article)
{
    const QString host = article.url.host();
    QStringView text = article.urlText;
    const qsizetype slashes = text.indexOf(u"://");
    if (host.isEmpty() || slashes < 0)
        return host;
    QStringView authority = text.mid(slashes + 3);
    for (const QChar end : {u'/', u'?', u'#'}) {
        const qsizetype at = authority.indexOf(end);
        if (at >= 0)
            authority = authority.left(at);
    }
    authority = authority.mid(authority.lastIndexOf(u'@') + 1); // no user name
    const QStringView written = authority.left(host.size());
    const bool sameHost = written.compare(host, Qt::CaseInsensitive) == 0
        && (authority.size() == host.size() || authority[host.size()] == u':');
    return sameHost ? written.toString() : host;
}

} // namespace

QString sourceName(const Article& article)
{
    if (article.url.scheme() == u"quillmar-file")
        return QStringLiteral("PDFs");
    if (article.site) {
        const QStringView site = trimBlanks(*article.site);
        if (!site.isEmpty())
            return site.toString();
    }
    QString host = hostAsWritten(article);
    if (host.startsWith(QLatin1String("www.")))
        host.remove(0, 4);
    return host.isEmpty() ? QStringLiteral("Other") : host;
}

} // namespace quillmar
