#include "follows/feed_reader.h"

#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include "follows/feed_date.h"
#include "follows/feed_encoding.h"
#include "platform/background_work.h"
#include "platform/html_entities.h"
#include "platform/text.h"
#include "platform/xml_limits.h"

#include <QBuffer>
#include <QXmlStreamReader>

#include <algorithm>

namespace quillmar {
namespace {

constexpr int SummaryLength = 300;

// Feeds written from HTML use its named entities ("Caf&eacute;"). The reader
// asks for the ones no document type of the feed declares; the answer is a
// single character, never markup.
class HtmlEntities final : public QXmlStreamEntityResolver {
public:
    QString resolveUndeclaredEntity(const QString& name) override
    {
        const std::optional<QChar> character = detail::htmlEntity(name);
        return character ? QString(*character) : QString();
    }
};

// Element names compare lower-cased; `lower` is already.
bool isNamed(QStringView name, QStringView lower)
{
    return name.size() == lower.size() && name.compare(lower, Qt::CaseInsensitive) == 0;
}

} // namespace

namespace detail {

QString cleanSummary(QStringView text)
{
    // Written out by hand rather than as the patterns "<[^>]+>",
    // "&[a-z#0-9]+;" and "\s+": a regular expression retries from every "<"
    // of a tag that never closes, which is quadratic on a crafted description.
    // Each pass writes into a buffer no longer than its input.
    const qsizetype n = text.size();
    const char16_t* in = text.utf16();
    QString buffer(n, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(buffer.data());

    // Tags become one space.
    qsizetype length = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (in[i] == u'<' && i + 1 < n && in[i + 1] != u'>') {
            const char16_t* close = std::char_traits<char16_t>::find(in + i + 1, size_t(n - i - 1), u'>');
            if (close) {
                out[length++] = u' ';
                i = close - in;
                continue;
            }
            // No tag can close after this point.
            std::copy(in + i, in + n, out + length);
            length += n - i;
            break;
        }
        out[length++] = in[i];
    }

    // Character references are read once, as a browser reads the markup
    // the description holds ("Caf&eacute;" is "Café", "&amp;lt;" is "&lt;");
    // one that names nothing stays as written. A reference is never shorter
    // than what it stands for, so the text fits the buffer.
    const QString decoded = detail::decodeHtmlText(QStringView(out, length));
    std::copy(decoded.utf16(), decoded.utf16() + decoded.size(), out);

    // Runs of white space become one space; none at either end.
    const qsizetype m = decoded.size();
    length = 0;
    bool space = false;
    for (qsizetype i = 0; i < m; ++i) {
        const char16_t c = out[i];
        if (c == u' ' || c == u'\n' || c == u'\t' || c == u'\r' || (c > 0x7f && QChar(c).isSpace())
            || c == u'\f' || c == u'\v') {
            space = true;
            continue;
        }
        if (space && length > 0)
            out[length++] = u' ';
        space = false;
        out[length++] = c;
    }
    buffer.truncate(length);
    buffer.truncate(firstCharacters(buffer, SummaryLength).size());
    return buffer;
}

FeedDocument readFeedDocument(const QByteArray& data, const QUrl& base)
{
    FeedReader reader(base);
    QXmlStreamReader xml;
    // Bytes go in through a device: in this Qt the reader decodes a byte
    // array handed to it three times slower than the same bytes read from a
    // device.
    QByteArray bytes = data;
    QBuffer device(&bytes);
    // The document's own entities may add only so much text: past that the
    // reader sees the document end, and keeps the items it completed.
    bool cut = false;
    if (std::optional<QString> text = decodeForeignXml(data)) {
        const qsizetype head = xmlExpansionCut(*text);
        cut = head < text->size();
        text->truncate(head);
        xml.addData(*text);
    } else {
        if (std::optional<QByteArray> repaired = repairedUtf8Xml(data))
            bytes = std::move(*repaired);
        const qsizetype head = xmlExpansionCut(bytes);
        cut = head < bytes.size();
        bytes.truncate(head);
        device.open(QIODevice::ReadOnly);
        xml.setDevice(&device);
    }
    HtmlEntities entities;
    xml.setEntityResolver(&entities);
    // Set after the input, which resets the reader. Names as written: with
    // namespaces on, an undeclared prefix such as "dc:" stops the reader and
    // loses every item after it.
    xml.setNamespaceProcessing(false);
    // Entities declared in a document's own header expand, but never into
    // more than this many characters each (no "billion laughs").
    xml.setEntityExpansionLimit(4096);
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
    if (cut)
        return FeedDocument{reader.found(), QStringLiteral("the document's entities expand to too much text")};
    return FeedDocument{reader.found(), xml.hasError() ? xml.errorString() : QString()};
}

} // namespace detail

FeedReader::FeedReader(QUrl base)
    : m_base(std::move(base))
{
}

void FeedReader::startElement(QStringView name, const QXmlStreamAttributes& attributes)
{
    if (isNamed(name, u"item") || isNamed(name, u"entry")) {
        m_inItem = true;
        m_title.clear();
        m_link.clear();
        m_date.clear();
        m_summary.clear();
    }
    if (!m_inItem)
        return;
    m_text.truncate(0); // keeps its buffer for the next element
    if (isNamed(name, u"link") && attributes.hasAttribute(QStringLiteral("href"))) {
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
    if (isNamed(name, u"title")) {
        // A title is HTML's text: its references are read once, so one the
        // feed escaped twice ("AT&amp;amp;T") reads as the site shows it.
        if (m_title.isEmpty())
            m_title = detail::decodeHtmlText(QStringView(m_text).trimmed()).trimmed();
    } else if (isNamed(name, u"link")) {
        if (m_link.isEmpty())
            m_link = m_text.trimmed();
    } else if (isNamed(name, u"description") || isNamed(name, u"summary")) {
        if (m_summary.isEmpty())
            m_summary = detail::cleanSummary(QStringView(m_text).trimmed());
    } else if (isNamed(name, u"pubdate") || isNamed(name, u"published") || isNamed(name, u"dc:date")
               || isNamed(name, u"updated")) {
        if (m_date.isEmpty())
            m_date = m_text.trimmed();
    } else if (isNamed(name, u"item") || isNamed(name, u"entry")) {
        m_inItem = false;
        complete();
    }
    m_text.truncate(0); // keeps its buffer for the next element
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
    const QString lower = trimBlanks(item.title).toString().toLower();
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

QCoro::Task<std::optional<QList<FeedItem>>> readFeedBodyAside(QByteArray data, QUrl base)
{
    QFuture<std::optional<QList<FeedItem>>> reading =
        QtConcurrent::run(&backgroundPool(), [data = std::move(data), base = std::move(base)] { return readFeedBody(data, base); });
    co_return co_await reading;
}

} // namespace quillmar
