/*
 * Reduces the head of a page to its title, description, site name and date, and holds the checks
 * that judge a link by its text, path or host. Bytes and fetched pages both end in
 * parsePageMetadataText, which asks one prepared MetaTags for each group of keys and turns to
 * regular expressions for a title or date the tags lack. The checks do not call that parser and
 * keep nothing between calls beyond their constant patterns and lists.
 */
#include "suggestions/page_metadata.h"

#include <QDate>
#include <QTimeZone>

#include "follows/page_text.h"
#include "follows/suggestions.h"
#include "platform/icu_regex.h"
#include "store/article_file.h"
#include "suggestions/meta_scan.h"

namespace quillmar {
namespace {

using namespace std::chrono_literals;

const QStringList titleKeys{QStringLiteral("og:title"), QStringLiteral("twitter:title")};
// Order is preference: the first key that yields a value wins, wherever its tag stands in the
// page.
const QStringList dateKeys{QStringLiteral("article:published_time"), QStringLiteral("og:published_time"),
                           QStringLiteral("datePublished"),          QStringLiteral("date"),
                           QStringLiteral("pubdate"),                QStringLiteral("publish_date"),
                           QStringLiteral("sailthru.date")};
// Kept apart from dateKeys because these tell when a page was changed, which may be long after it
// was published. They are asked only after the structured data has given nothing either.
const QStringList lastResortDateKeys{QStringLiteral("article:modified_time"), QStringLiteral("og:updated_time"),
                                     QStringLiteral("dateModified")};
const QStringList descriptionKeys{QStringLiteral("og:description"), QStringLiteral("description"),
                                  QStringLiteral("twitter:description")};
const QStringList siteNameKeys{QStringLiteral("og:site_name")};

// A pass that fails (or hits its limit on a crafted text) counts as no match.
std::optional<IcuMatch> firstMatch(const IcuRegex& regex, const QString& text)
{
    auto all = regex.findAll(text);
    if (!all.ok() || all.value().empty())
        return std::nullopt;
    return all.value().front();
}

bool matches(const IcuRegex& regex, const QString& text)
{
    auto found = regex.contains(text);
    return found.ok() && found.value();
}

// The JSON field is tried before the time element, and only the first match of each counts. The
// day pattern then runs over the whole match, which strips the name and the quotes:
// "datePublished": "2024-05-03T10:00" gives 2024-05-03T10:00. A value without a four-two-two digit
// day falls through to the next pattern, and an empty string means neither had one.
QString dateFromStructuredData(const QString& html)
{
    static const IcuRegex structured(QStringLiteral(R"re("datePublished"\s*:\s*"([^"]+)")re"),
                                     IcuRegex::Case::Insensitive);
    static const IcuRegex timeElement(QStringLiteral(R"(<time[^>]+datetime=["']([^"']+)["'])"),
                                      IcuRegex::Case::Insensitive);
    static const IcuRegex day(QStringLiteral(R"(\d{4}-\d{2}-\d{2}[^"']*)"));
    for (const IcuRegex* regex : {&structured, &timeElement}) {
        const std::optional<IcuMatch> match = firstMatch(*regex, html);
        if (!match)
            continue;
        if (const std::optional<IcuMatch> date = firstMatch(day, match->group(0)))
            return date->group(0);
    }
    return {};
}

} // namespace

std::optional<PageMetadata> parsePageMetadata(const QByteArray& data)
{
    // Follows' page reading decodes the same way: a cut inside a character
    // leaves the text UTF-8 rather than turning it to Latin 1.
    const bool cut = data.size() > MaxPageTextBytes;
    return parsePageMetadataText(detail::decodePageText(data.left(MaxPageTextBytes), cut));
}

// A title is the one thing required; a missing description, site name or date leaves that field
// empty or unset.
std::optional<PageMetadata> parsePageMetadataText(const QString& html)
{
    // Scanned once here and shared by the five lookups below; metaContent would scan the whole
    // page again for each.
    const MetaTags tags(html);
    QString title = tags.content(titleKeys);
    if (title.isEmpty()) {
        // The title element's text; it holds no "<", so removing the tags
        // around it leaves exactly that.
        if (const std::optional<QString> text = detail::titleText(html))
            title = decodeHTMLEntities(*text);
    }
    // This runs before the trimming below, so a title made only of spaces still yields metadata,
    // with an empty title.
    if (title.isEmpty())
        return std::nullopt;

    QString dateText = tags.content(dateKeys);
    if (dateText.isEmpty())
        dateText = dateFromStructuredData(html);
    if (dateText.isEmpty())
        dateText = tags.content(lastResortDateKeys);

    PageMetadata metadata;
    metadata.title = title.trimmed();
    metadata.description = tags.content(descriptionKeys);
    metadata.siteName = tags.content(siteNameKeys);
    if (!dateText.isEmpty())
        metadata.published = parseHeaderDate(dateText);
    return metadata;
}

// Replacements run in table order, each over the result of the ones before. With "&amp;" first,
// "&amp;#8217;" becomes "&#8217;" and then a typographic apostrophe; moving that pair to the end
// would leave the second step undone. Entities outside the table stay as they are.
QString decodeHTMLEntities(QString text)
{
    static const std::pair<const char16_t*, const char16_t*> entities[] = {
        {u"&amp;", u"&"},        {u"&quot;", u"\""},      {u"&#39;", u"\u2019"},   {u"&#x27;", u"\u2019"},
        {u"&apos;", u"\u2019"},  {u"&lt;", u"<"},         {u"&gt;", u">"},         {u"&nbsp;", u" "},
        {u"&#8217;", u"\u2019"}, {u"&#8216;", u"\u2018"}, {u"&#8220;", u"\u201C"}, {u"&#8221;", u"\u201D"},
        {u"&#8211;", u"\u2013"}, {u"&#8212;", u"\u2014"},
    };
    if (!text.contains(u'&'))
        return text;
    for (const auto& [entity, replacement] : entities)
        text.replace(QString::fromUtf16(entity), QString::fromUtf16(replacement));
    return text;
}

// Each pattern is tied to one field: filings, podcasts and announcements to the title, press rooms
// to the site name, marketing phrases to the summary. The patterns are written in lower case, so
// the fields are lowered first.
bool looksLikeJunk(const QString& title, const QString& summary, const QString& site)
{
    static const IcuRegex filings(QStringLiteral(
        R"(\b(earnings|conference) call\b|\btranscript\b|\bq[1-4] (19|20)\d\d results\b|\b(10-k|10-q|8-k|annual report)\b)"));
    static const IcuRegex podcast(QStringLiteral(R"(\bpodcast\b|\bepisodes?\b)"));
    static const IcuRegex pressRoom(
        QStringLiteral(R"(\b(newsroom|press room|press releases?|investor relations)\b)"));
    static const IcuRegex announcement(
        QStringLiteral(R"(^(introducing|announcing|now available|meet the new)\b|\bis now (available|live|inside|in)\b)"));
    static const IcuRegex marketing(QStringLiteral(
        R"(\b(no code|no setup|free trial|get started( for free)?|start (your )?free|sign up (for )?free|book a demo|request a demo|pricing plans?)\b)"));
    const QString t = title.toLower();
    const QString s = summary.toLower();
    const QString w = site.toLower();
    if (matches(filings, t))
        return true;
    // The word alone does not condemn a title. It must also have at most 59 characters and no
    // colon, so "The Morning Podcast" is junk while "Why the podcast boom ended: a history" passes
    // this test.
    if (matches(podcast, t) && t.size() <= 59 && !t.contains(u':'))
        return true;
    return matches(pressRoom, w) || matches(announcement, t) || matches(marketing, s);
}

// Only the path is judged, in lower case; host and query play no part. Refusals come first, and a
// path that survives them must still contain a hyphen or a digit.
bool looksLikeArticleURL(const QUrl& url)
{
    static const QStringList fileEndings{
        QStringLiteral(".pdf"), QStringLiteral(".png"), QStringLiteral(".jpg"), QStringLiteral(".jpeg"),
        QStringLiteral(".gif"), QStringLiteral(".webp"), QStringLiteral(".zip"), QStringLiteral(".mp3"),
        QStringLiteral(".mp4"), QStringLiteral(".csv"), QStringLiteral(".xlsx")};
    static const QStringList fragments = QStringLiteral(
        "/tag/ /tags/ /category/ /author/ /about /subscribe /search /login /account /product /shop /chat "
        "/podcast /video /events /signup /books/ /book/ /dp/ /store/ /isbn /buy /cart /pricing /profile /jobs "
        "/careers /contact /episode /listen /member/ /members/ /newsroom /press/ /press-release /pressroom "
        "/news-release /media-centre /media-center /investor /symbol/ /quote/ /filings/")
                                              .split(u' ');
    static const IcuRegex forumPath(QStringLiteral(R"(^/c/\d+/\d+/\d+)"));
    const QString path = url.path().toLower();
    // "/2024/05/abc" has 12 characters and is refused here although it has digits.
    if (path.size() < 13)
        return false;
    for (const QString& ending : fileEndings)
        if (path.endsWith(ending))
            return false;
    if (matches(forumPath, path))
        return false;
    // Found anywhere in the path, not just at its start, and without a closing slash most also
    // catch longer words: "/video" refuses "/news/videos/some-story" too. A new fragment needs its
    // own slash at the end if it must match a whole segment.
    for (const QString& fragment : fragments)
        if (path.contains(fragment))
            return false;
    // "/news/some-story" passes here, while "/world/europe/politics" has neither hyphen nor digit
    // and is refused.
    if (path.contains(u'-'))
        return true;
    for (const QChar c : path)
        if (c.isDigit())
            return true;
    return false;
}

// The order of the three passes matters. Links are reduced to their label first, since the second
// pass removes the brackets that the link pattern needs. Marks become spaces rather than nothing,
// so words do not run together, and the last pass folds the runs this leaves: "[the map](x) # now"
// becomes "the map # now" and then "the map now".
QString snippetText(const QString& text)
{
    static const IcuRegex links(QStringLiteral(R"(!?\[([^\]]*)\]\([^)]*\))"));
    static const IcuRegex marks(QStringLiteral(R"([#>*_`\[\]]|https?://\S+)"));
    static const IcuRegex spaces(QStringLiteral(R"(\s+)"));
    QString out = orUnchanged(links.replaceAll(text, IcuTemplate(QStringLiteral("$1"))), text);
    out = orUnchanged(marks.replaceAll(out, IcuTemplate::literal(QStringLiteral(" "))), out);
    out = orUnchanged(spaces.replaceAll(out, IcuTemplate::literal(QStringLiteral(" "))), out);
    qsizetype start = 0;
    qsizetype end = out.size();
    while (start < end && (out[start] == u' ' || out[start] == u'\t'))
        ++start;
    while (end > start && (out[end - 1] == u' ' || out[end - 1] == u'\t'))
        --end;
    return out.mid(start, end - start);
}

// A path without a year and month between slashes counts as not too old, so an undated address is
// never refused for its age here.
bool urlDateTooOld(const QUrl& url, const QDateTime& now)
{
    static const IcuRegex yearMonth(QStringLiteral(R"(/(19|20)\d{2}/(0?[1-9]|1[0-2])(/|$))"));
    const std::optional<IcuMatch> match = firstMatch(yearMonth, url.path());
    if (!match)
        return false;
    QList<int> numbers;
    for (const QString& piece : match->group(0).split(u'/', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int number = piece.toInt(&ok);
        if (ok)
            numbers.append(number);
    }
    if (numbers.size() != 2)
        return false;
    // The 28th exists in every month and lies near its end, so a story gets almost the full
    // benefit of the doubt about its day. "/2024/01/" reads as 28 January 2024 and becomes too old
    // about 27 May, 120 days (10,368,000 seconds) later.
    const QDateTime day(QDate(numbers[0], numbers[1], 28), QTime(0, 0), QTimeZone::systemTimeZone());
    return day < now.addSecs(-10'368'000);
}

bool hostMatchesList(const QString& host, const QStringList& list)
{
    for (const QString& entry : list) {
        if (host == entry)
            return true;
        // The character before the suffix must be a dot: the entry "a.org" covers "b.a.org" but
        // not "ba.org". The size test keeps that index from going below zero.
        if (host.size() > entry.size() && host.endsWith(entry) && host[host.size() - entry.size() - 1] == u'.')
            return true;
    }
    return false;
}

// The address is taken by value so that the coroutine keeps its own copy while suspended. A failed
// read and a page without a title both come back as none, and the caller cannot tell them apart.
QCoro::Task<std::optional<PageMetadata>> fetchPageMetadata(QUrl url)
{
    auto read = fetchPageText(url, 8s);
    const std::optional<QString> page = co_await read;
    if (!page)
        co_return std::nullopt;
    co_return parsePageMetadataText(*page);
}

} // namespace quillmar
