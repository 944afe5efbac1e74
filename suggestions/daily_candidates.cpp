#include "suggestions/daily_candidates.h"

#include <algorithm>

#include "platform/address.h"
#include "platform/icu_regex.h"
#include "saving/signed_in.h"
#include "store/source_name.h"
#include "suggestions/page_metadata.h"

namespace quillmar {
namespace {

bool hasWebScheme(const QUrl& url)
{
    return url.scheme().startsWith(QStringLiteral("http"));
}

bool takesPart(const Article& article, bool anyPositive)
{
    return anyPositive ? articleTasteWeight(article) > 0 : article.id != QStringLiteral("welcome");
}

} // namespace

double articleTasteWeight(const Article& article)
{
    if (article.id == QStringLiteral("welcome") || !hasWebScheme(article.url))
        return 0;
    double weight = 0;
    if (article.readAt)
        weight = 1;
    else if (article.progress > 0.9)
        weight = 1;
    else if (article.progress > 0.3)
        weight = 0.5;
    if (!article.highlights.isEmpty())
        weight += 0.5;
    if (weight == 0 && article.archivedAt && article.progress < 0.1)
        return -0.5;
    return weight;
}

QString dailyHostKey(const QUrl& url)
{
    QString host = url.host().toLower();
    if (host.startsWith(QStringLiteral("www.")))
        host.remove(0, 4);
    return host;
}

const QStringList& skippedLinkHosts()
{
    static const QStringList hosts = QStringLiteral(
        // social networks and messaging
        "twitter.com x.com facebook.com instagram.com linkedin.com reddit.com threads.net bsky.app "
        "mastodon.social tiktok.com pinterest.com t.me whatsapp.com discord.com discord.gg quora.com telegram.org "
        // video and audio
        "youtube.com youtu.be vimeo.com twitch.tv spotify.com soundcloud.com podcasts.apple.com dailymotion.com rumble.com "
        // shorteners
        "bit.ly t.co tinyurl.com ow.ly buff.ly lnkd.in "
        // reference and identifiers
        "wikipedia.org wikimedia.org doi.org ncbi.nlm.nih.gov "
        // preprints and web archives
        "arxiv.org biorxiv.org ssrn.com archive.org archive.ph "
        // code hosting
        "github.com gitlab.com bitbucket.org "
        // documents and files
        "docs.google.com drive.google.com dropbox.com scribd.com "
        // a blogging platform, large companies' home sites
        "medium.com google.com apple.com microsoft.com amazon.com "
        // crowdfunding, patronage and tickets
        "kickstarter.com indiegogo.com patreon.com gofundme.com buymeacoffee.com ko-fi.com eventbrite.com "
        // book publishers, sellers and catalogues, audiobooks
        "penguinrandomhouse.com harpercollins.com simonandschuster.com macmillan.com "
        "bookshop.org barnesandnoble.com goodreads.com worldcat.org audible.com "
        // app and e-book stores
        "apps.apple.com play.google.com books.google.com "
        // shops and marketplaces, affiliate redirects
        "ebay.com etsy.com amzn.to aliexpress.com walmart.com shareasale.com awin1.com "
        // the newsletter platform's pictures
        "substackcdn.com")
                                         .split(u' ', Qt::SkipEmptyParts);
    return hosts;
}

const QStringList& newsHosts()
{
    static const QStringList hosts = QStringLiteral(
        "nytimes.com washingtonpost.com wsj.com ft.com bloomberg.com reuters.com apnews.com cnn.com "
        "bbc.com bbc.co.uk theguardian.com foxnews.com nbcnews.com cbsnews.com abcnews.go.com usatoday.com "
        "latimes.com cnbc.com forbes.com businessinsider.com axios.com politico.com npr.org "
        "news.yahoo.com msn.com news.google.com dailymail.co.uk nypost.com thesun.co.uk "
        "independent.co.uk telegraph.co.uk aljazeera.com economist.com time.com")
                                         .split(u' ', Qt::SkipEmptyParts);
    return hosts;
}

LinkPool gatherLinkPool(const QList<Article>& articles, bool anyPositive, const QSet<QString>& libraryKeys,
                        const QSet<QString>& seenKeys)
{
    // Linear in the body, runs of "[" included (about half a second per MB
    // of them, off the main thread), so a long body is read to its end
    // rather than cut off by the engine's time limit.
    static const IcuRegex link = [] {
        IcuRegex regex(QStringLiteral(R"re(\[([^\]]{2,200})\]\((https?://[^)\s]+)\))re"));
        regex.setTimeLimit(0);
        return regex;
    }();
    const QString newsletterHost = QString::fromUtf16(NewsletterDomain);

    QSet<QString> libraryHosts;
    for (const Article& article : articles)
        libraryHosts.insert(dailyHostKey(article.url));

    LinkPool pool;
    // A verdict per host of the skipped list: a few hundred hosts carry
    // thousands of links.
    QHash<QString, bool> skippedHost;
    const auto skipped = [&](const QString& host) {
        auto found = skippedHost.constFind(host);
        if (found == skippedHost.cend())
            found = skippedHost.insert(host, hostMatchesList(host, skippedLinkHosts()));
        return *found;
    };
    QHash<QString, int> counts;
    QList<QString> countedOrder; // first-counted order, so equal counts come out the same each run
    const qsizetype taking = std::min<qsizetype>(articles.size(), dailyTasteArticles);
    for (qsizetype i = 0; i < taking; ++i) {
        const Article& article = articles[i];
        if (!takesPart(article, anyPositive))
            continue;
        const auto matches = link.findAll(article.body);
        if (!matches.ok())
            continue;
        const QString ownHost = dailyHostKey(article.url);
        for (const IcuMatch& match : matches.value()) {
            const QUrl target(match.group(2), QUrl::StrictMode);
            if (!target.isValid())
                continue;
            const QString host = dailyHostKey(target);
            // Addresses of this machine or its network named in saved text
            // are never asked for, nor counted as sources.
            if (host.isEmpty() || host == ownHost || host == newsletterHost || isLocalNetworkHost(target.host()) ||
                skipped(host) || !looksLikeArticleURL(target))
                continue;
            if (!counts.contains(host))
                countedOrder.append(host);
            ++counts[host];
            if (hostMatchesList(host, newsHosts()) || libraryHosts.contains(host))
                continue;
            // Past the pool's limit the links only count their hosts: the
            // snippet of a candidate that would be cut off is not made.
            if (pool.candidates.size() >= dailyLinkCandidates)
                continue;
            const QString key = articleURLKey(target);
            if (libraryKeys.contains(key) || seenKeys.contains(key))
                continue;
            const qsizetype from = std::max<qsizetype>(0, match.start() - 180);
            const qsizetype to = std::min<qsizetype>(article.body.size(), match.end() + 140);
            Candidate candidate;
            candidate.url = target;
            candidate.text = snippetText(article.body.mid(from, to - from));
            candidate.site = host;
            candidate.why = QStringLiteral("via ") + sourceName(article);
            candidate.pool = 1;
            pool.candidates.append(candidate);
        }
    }

    QStringList sources;
    for (const QString& host : countedOrder)
        if (counts.value(host) >= 2 && !libraryHosts.contains(host) && !hostMatchesList(host, newsHosts()))
            sources.append(host);
    std::stable_sort(sources.begin(), sources.end(),
                     [&](const QString& a, const QString& b) { return counts.value(a) > counts.value(b); });
    pool.sources = sources.mid(0, dailySourceHosts);
    return pool;
}

} // namespace quillmar
