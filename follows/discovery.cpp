#include "follows/discovery.h"

#include "follows/feed_fetch.h"
#include "follows/feed_reader.h"
#include "follows/page_text.h"
#include "platform/address.h"

#include <QRegularExpression>

namespace quillmar {
namespace {

// Bytes of a feed looked at for the newsletter platform's generator line.
constexpr qsizetype PlatformCheckBytes = 4000;

bool hasLetter(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return !c.isNumber(); });
}

} // namespace

QList<QUrl> alternateFeedLinks(const QString& html, const QUrl& base)
{
    // PCRE2, not ICU: on a crafted page of "<link" without any ">" ICU's
    // matcher retries for seconds.
    static const QRegularExpression tagPattern(QStringLiteral("<link\\b[^>]*>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression hrefPattern(QStringLiteral("href\\s*=\\s*[\"']([^\"']+)[\"']"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    QList<QUrl> links;
    if (!tagPattern.isValid() || !hrefPattern.isValid())
        return links;
    QRegularExpressionMatchIterator tags = tagPattern.globalMatch(html);
    while (tags.hasNext()) {
        const QString tag = tags.next().captured(0);
        const QString lower = tag.toLower();
        if (!lower.contains(u"application/rss+xml") && !lower.contains(u"application/atom+xml"))
            continue;
        const QRegularExpressionMatch href = hrefPattern.match(tag);
        if (!href.hasMatch())
            continue;
        QString address = href.captured(1);
        address.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        const QUrl relative(address, QUrl::TolerantMode);
        if (!relative.isValid())
            continue;
        links.append(base.resolved(relative));
    }
    return links;
}

namespace detail {

QUrl siteRoot(const QUrl& url)
{
    if (!isWebAddress(url))
        return {};
    QUrl root;
    root.setScheme(url.scheme().toLower());
    root.setHost(url.host());
    // The port stays: a site served on a port of its own has its feeds there
    // too, and dropping it would send the requests to another server.
    root.setPort(url.port());
    root.setPath(QStringLiteral("/"));
    return root.isValid() ? root : QUrl();
}

QList<QUrl> discoveryCandidates(const QUrl& url, const QUrl& root, const std::optional<QString>& rootPage)
{
    QList<QUrl> candidates;
    // A page may announce any number of feeds, and each is a request of up
    // to the whole time limit while the caller waits: the first 8 are tried.
    if (rootPage) {
        for (const QUrl& feed : alternateFeedLinks(*rootPage, root)) {
            if (candidates.size() == MaxAnnouncedFeeds)
                break;
            if (!candidates.contains(feed))
                candidates.append(feed);
        }
    }
    static const char* const paths[] = {"feed", "rss", "feed.xml", "rss.xml", "atom.xml", "index.xml",
                                        "latest/rss.xml", "latest/feed"};
    for (const char* path : paths)
        candidates.append(root.resolved(QUrl(QString::fromLatin1(path))));

    // The section guess: feeds under the first segment of the page's path.
    // The addresses are made by setting the root's path, never by resolving
    // text, so a segment such as "//elsewhere.example" stays a path on the
    // root's own host.
    const QStringList segments = url.path(QUrl::FullyDecoded).split(u'/', Qt::SkipEmptyParts);
    if (!segments.isEmpty() && segments.first().size() >= 2 && hasLetter(segments.first())) {
        for (const char* tail : {"/rss.xml", "/feed", "/rss"}) {
            QUrl guess = root;
            guess.setPath(u'/' + segments.first() + QString::fromLatin1(tail), QUrl::DecodedMode);
            if (guess.isValid())
                candidates.append(guess);
        }
    }
    return candidates;
}

} // namespace detail

QCoro::Task<std::optional<QList<FeedItem>>> discoverFeed(QUrl url, std::chrono::milliseconds timeout,
                                                        NewsletterHostMark markNewsletterHost,
                                                        std::function<bool()> stopped, AddressTest allowed)
{
    auto task = discoverFeedAnswering(std::move(url), timeout, std::move(markNewsletterHost), std::move(stopped),
                                      std::move(allowed));
    co_return (co_await task).items;
}

QCoro::Task<FeedDiscovery> discoverFeedAnswering(QUrl url, std::chrono::milliseconds timeout,
                                                 NewsletterHostMark markNewsletterHost, std::function<bool()> stopped,
                                                 AddressTest allowed)
{
    FeedDiscovery found;
    const auto stop = [&stopped] { return stopped && stopped(); };
    if (url.scheme().isEmpty() || url.host().isEmpty())
        co_return found;
    const QUrl root = detail::siteRoot(url);
    if (root.isEmpty() || stop())
        co_return found;
    const FetchedPage rootPage = co_await fetchPageTextAnswering(root, timeout, allowed);
    found.answered = rootPage.answered;
    const QList<QUrl> candidates = detail::discoveryCandidates(url, root, rootPage.text);

    QList<QUrl> tried;
    for (const QUrl& candidate : candidates) {
        if (tried.contains(candidate))
            continue;
        tried.append(candidate);
        if (stop())
            co_return found;
        const FetchedData fetched = co_await fetchDataAnswering(candidate, timeout, allowed);
        found.answered = found.answered || fetched.answered;
        const std::optional<QByteArray>& body = fetched.body;
        if (!body)
            continue;
        // The mark goes to the publication's own host, even when its feed
        // lives elsewhere, and even when this feed brings nothing we want.
        const QString head = QString::fromUtf8(body->left(PlatformCheckBytes));
        if (markNewsletterHost && head.contains(u"<generator>Substack", Qt::CaseInsensitive))
            markNewsletterHost(url.host());
        // Read aside: a feed near the size cap takes most of a second.
        auto reading = readFeedBodyAside(*body, candidate);
        std::optional<QList<FeedItem>> items = co_await reading;
        if (items) {
            found.items = std::move(items);
            co_return found;
        }
    }
    co_return found;
}

} // namespace quillmar
