#include "store/source_name.h"

namespace quillmar {
namespace {

// Only spaces and tabs: a line break is text of its own and stays.
QString trimSpacesAndTabs(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(text.at(start)))
        ++start;
    while (end > start && blank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

} // namespace

QString sourceName(const Article& article)
{
    if (article.url.scheme() == u"quillmar-file")
        return QStringLiteral("PDFs");
    if (article.site) {
        QString site = trimSpacesAndTabs(*article.site);
        if (!site.isEmpty())
            return site;
    }
    // QUrl keeps hosts lower-cased, so "WWW." never survives parsing; the
    // prefix test is exact all the same.
    QString host = article.url.host();
    if (host.startsWith(QLatin1String("www.")))
        host.remove(0, 4);
    return host.isEmpty() ? QStringLiteral("Other") : host;
}

} // namespace quillmar
