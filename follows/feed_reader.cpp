#include "follows/feed_reader.h"

#include "follows/feed_date.h"
#include "follows/feed_encoding.h"

#include <QTextBoundaryFinder>
#include <QXmlStreamReader>

#include <algorithm>

namespace quillmar {
namespace {

constexpr int SummaryLength = 300;

bool isLowerEntityChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '#';
}

// The first `count` user-perceived characters.
QString firstCharacters(const QString& text, int count)
{
    if (text.size() <= count)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (int i = 0; i < count; ++i) {
        if (finder.toNextBoundary() < 0)
            return text;
    }
    return text.left(finder.position());
}

} // namespace

namespace detail {

QString cleanSummary(QStringView text)
{
    // Written out by hand rather than as the patterns "<[^>]+>" and
    // "&[a-z#0-9]+;": a regular expression retries from every "<" of a tag
    // that never closes, which is quadratic on a crafted description.
    QString untagged;
    untagged.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (text[i] == u'<' && i + 1 < n && text[i + 1] != u'>') {
            const qsizetype close = text.indexOf(u'>', i + 1);
            if (close < 0) {
                untagged += text.mid(i); // no tag can close after this point
                break;
            }
            untagged += u' ';
            i = close;
            continue;
        }
        untagged += text[i];
    }

    QString plain;
    plain.reserve(untagged.size());
    const qsizetype m = untagged.size();
    for (qsizetype i = 0; i < m; ++i) {
        if (untagged[i] == u'&') {
            qsizetype j = i + 1;
            while (j < m && isLowerEntityChar(untagged[j]))
                ++j;
            if (j > i + 1 && j < m && untagged[j] == u';') {
                plain += u' ';
                i = j;
                continue;
            }
            plain += QStringView(untagged).mid(i, j - i);
            i = j - 1;
            continue;
        }
        plain += untagged[i];
    }

    QString collapsed;
    collapsed.reserve(plain.size());
    bool space = false;
    for (QChar c : std::as_const(plain)) {
        if (c.isSpace()) {
            space = true;
            continue;
        }
        if (space && !collapsed.isEmpty())
            collapsed += u' ';
        space = false;
        collapsed += c;
    }
    return firstCharacters(collapsed, SummaryLength);
}

FeedDocument readFeedDocument(const QByteArray& data, const QUrl& base)
{
    FeedReader reader(base);
    QXmlStreamReader xml;
    // Names as written: with namespaces on, an undeclared prefix such as
    // "dc:" stops the reader and loses every item after it.
    xml.setNamespaceProcessing(false);
    // Entities declared in a document's own header expand, but never into
    // more than this many characters each (no "billion laughs").
    xml.setEntityExpansionLimit(4096);
    if (const std::optional<QString> text = decodeForeignXml(data))
        xml.addData(*text);
    else
        xml.addData(data);
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            reader.startElement(xml.qualifiedName(), xml.attributes());
            break;
        case QXmlStreamReader::Characters:
            reader.characters(xml.text());
            break;
        case QXmlStreamReader::EndElement:
            reader.endElement(xml.qualifiedName());
            break;
        default:
            break;
        }
    }
    return FeedDocument{reader.found(), xml.hasError() ? xml.errorString() : QString()};
}

} // namespace detail

FeedReader::FeedReader(QUrl base)
    : m_base(std::move(base))
{
}

void FeedReader::startElement(QStringView name, const QXmlStreamAttributes& attributes)
{
    const QString lower = name.toString().toLower();
    if (lower == u"item" || lower == u"entry") {
        m_inItem = true;
        m_title.clear();
        m_link.clear();
        m_date.clear();
        m_summary.clear();
    }
    if (!m_inItem)
        return;
    m_field = lower;
    m_text.clear();
    if (lower == u"link" && attributes.hasAttribute(QStringLiteral("href"))) {
        const QString relation = attributes.hasAttribute(QStringLiteral("rel"))
            ? attributes.value(QStringLiteral("rel")).toString()
            : QStringLiteral("alternate");
        if (relation == u"alternate" && m_link.isEmpty())
            m_link = attributes.value(QStringLiteral("href")).toString();
    }
}

void FeedReader::characters(QStringView text)
{
    if (m_inItem)
        m_text += text;
}

void FeedReader::endElement(QStringView name)
{
    if (!m_inItem)
        return;
    const QString lower = name.toString().toLower();
    const QString value = m_text.trimmed();
    if (lower == u"title") {
        if (m_title.isEmpty())
            m_title = value;
    } else if (lower == u"link") {
        if (m_link.isEmpty())
            m_link = value;
    } else if (lower == u"description" || lower == u"summary") {
        if (m_summary.isEmpty())
            m_summary = detail::cleanSummary(value);
    } else if (lower == u"pubdate" || lower == u"published" || lower == u"dc:date" || lower == u"updated") {
        if (m_date.isEmpty())
            m_date = value;
    } else if (lower == u"item" || lower == u"entry") {
        m_inItem = false;
        complete();
    }
    m_text.clear();
}

void FeedReader::complete()
{
    if (m_title.isEmpty() || m_link.trimmed().isEmpty())
        return;
    const QUrl link(m_link, QUrl::TolerantMode);
    if (!link.isValid())
        return;
    const QUrl address = m_base.resolved(link);
    // Only web addresses leave the reader: "begins with http" would also let
    // through made-up schemes such as "httpx:".
    const QString scheme = address.scheme().toLower();
    if ((scheme != u"http" && scheme != u"https") || address.host().isEmpty())
        return;
    m_found.append(FeedItem{m_title, address, parseFeedDate(m_date), m_summary});
}

bool isWantedFeedItem(const FeedItem& item)
{
    const QString path = item.url.path(QUrl::FullyDecoded).toLower();
    static const char16_t* const paths[] = {u"/audio/", u"/podcast", u"/video/", u"/videos/",
                                            u"/live/", u"/gallery/", u"/picture/"};
    for (const char16_t* part : paths) {
        if (path.contains(QStringView(part)))
            return false;
    }
    QStringView title = item.title;
    while (!title.isEmpty() && (title.front() == u' ' || title.front() == u'\t'))
        title = title.mid(1);
    while (!title.isEmpty() && (title.back() == u' ' || title.back() == u'\t'))
        title.chop(1);
    const QString lower = title.toString().toLower();
    static const char16_t* const endings[] = {u"podcast", u"\u2013 video", u"- video", u"\u2013 as it happened"};
    for (const char16_t* ending : endings) {
        if (lower.endsWith(QStringView(ending)))
            return false;
    }
    return !lower.startsWith(u"listen:") && !lower.startsWith(u"watch:");
}

void sortFeedItems(QList<FeedItem>& items)
{
    std::stable_sort(items.begin(), items.end(), [](const FeedItem& a, const FeedItem& b) {
        return a.date && (!b.date || *a.date > *b.date);
    });
}

std::optional<QList<FeedItem>> readFeedBody(const QByteArray& data, const QUrl& base)
{
    if (data.size() > MaxFeedBytes)
        return std::nullopt;
    QList<FeedItem> items = detail::readFeedDocument(data, base).items;
    items.removeIf([](const FeedItem& item) { return !isWantedFeedItem(item); });
    if (items.isEmpty())
        return std::nullopt;
    sortFeedItems(items);
    if (items.size() > MaxFeedItems)
        items.resize(MaxFeedItems);
    return items;
}

} // namespace quillmar
