/*
 * Tests how articles are weighed for the daily picks and how candidate links are gathered from
 * their bodies. Articles are built in memory by the helper below and handed straight to the
 * functions under test. The link tests share one path: Markdown links in a body, a gatherLinkPool
 * call, then checks on the candidates and sources it returns.
 */
#include "suggestions/daily_candidates.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace quillmar {
namespace {

Article article(const QString& id, const QString& url, const QString& body = {})
{
    Article a;
    a.id = id;
    a.url = QUrl(url);
    a.title = id;
    a.body = body;
    return a;
}

TEST(DailyCandidatesTest, TasteWeights)
{
    const QDateTime when(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    struct Case {
        const char* name;
        std::optional<QDateTime> readAt;
        double progress;
        bool highlight;
        std::optional<QDateTime> archivedAt;
        const char* url;
        double weight;
    };
    // A read article weighs 1 and a highlight adds 0.5, making 1.5. Archiving gives -0.5 at
    // progress 0.05 but 0 at 0.2. The file row is read, finished and highlighted, and still weighs
    // 0.
    const Case cases[] = {
        {"read", when, 0, false, {}, "https://a.org/x", 1},
        {"read with highlight", when, 0, true, {}, "https://a.org/x", 1.5},
        {"nearly finished", {}, 0.95, false, {}, "https://a.org/x", 1},
        {"half read", {}, 0.5, false, {}, "https://a.org/x", 0.5},
        {"highlight only", {}, 0, true, {}, "https://a.org/x", 0.5},
        {"untouched", {}, 0, false, {}, "https://a.org/x", 0},
        {"archived unread", {}, 0.05, false, when, "https://a.org/x", -0.5},
        {"archived a third read", {}, 0.2, false, when, "https://a.org/x", 0},
        {"a file", when, 1, true, {}, "quillmar-file:notes.md", 0},
    };
    for (const Case& c : cases) {
        Article a = article(QStringLiteral("id"), QString::fromUtf8(c.url));
        a.readAt = c.readAt;
        a.progress = c.progress;
        a.archivedAt = c.archivedAt;
        if (c.highlight)
            a.highlights.append(Highlight{});
        EXPECT_EQ(articleTasteWeight(a), c.weight) << c.name;
    }
    // The address and read date are those of the first row, which weighs 1; the id alone brings
    // this to 0.
    Article welcome = article(QStringLiteral("welcome"), QStringLiteral("https://a.org/x"));
    welcome.readAt = when;
    EXPECT_EQ(articleTasteWeight(welcome), 0);
}

TEST(DailyCandidatesTest, HostKeysAndListSizes)
{
    EXPECT_EQ(dailyHostKey(QUrl(QStringLiteral("https://WWW.Example.org/a"))), QStringLiteral("example.org"));
    EXPECT_EQ(dailyHostKey(QUrl(QStringLiteral("https://www.www.example.org/a"))), QStringLiteral("www.example.org"));
    EXPECT_EQ(dailyHostKey(QUrl(QStringLiteral("quillmar-file:a.pdf"))), QString());
    EXPECT_EQ(skippedLinkHosts().size(), 80);
    EXPECT_EQ(newsHosts().size(), 34);
    // A set drops repeats, so a size equal to the list's shows that no host is listed twice.
    EXPECT_EQ(QSet<QString>(skippedLinkHosts().begin(), skippedLinkHosts().end()).size(), 80);
}

TEST(DailyCandidatesTest, LinkPoolSkipsAndCounts)
{
    // Of these twelve links three are kept. The others are skipped for differing reasons, such as
    // the article's own host, a tag page, an address already seen or a link text of one letter.
    // substack.com itself is skipped, while a writer's subdomain stays.
    const QString body = QStringLiteral(
        "Intro text. [A river essay](https://essays.example.net/rivers-and-tides) and "
        "[again](https://essays.example.net/second-look-at-tides) "
        "[video](https://m.youtube.com/watch-this-thing-now) "
        "[platform](https://substack.com/some-long-post) [a letter](https://writer.substack.com/p/a-letter-here) "
        "[news](https://www.nytimes.com/2026/01/01/story) [news2](https://nytimes.com/2026/01/02/story) "
        "[own](https://home.example.org/own-story-here) [tag](https://blog.example.com/tag/rivers) "
        "[seen](https://seen.example.com/seen-story) [library](https://saved.example.com/x/a-saved-one) "
        "[x](https://one.example.com/one-letter-text)");
    QList<Article> articles{article(QStringLiteral("a1"), QStringLiteral("https://home.example.org/a"), body),
                            article(QStringLiteral("a2"), QStringLiteral("https://saved.example.com/b"))};
    // Left empty, so the saved.example.com link has to drop out without an address match; a2 is on
    // that host.
    const QSet<QString> libraryKeys;
    const QSet<QString> seenKeys{articleURLKey(QUrl(QStringLiteral("https://seen.example.com/seen-story")))};
    const LinkPool pool = gatherLinkPool(articles, false, libraryKeys, seenKeys);

    QStringList urls;
    for (const Candidate& c : pool.candidates)
        urls.append(c.url.toString());
    EXPECT_EQ(urls, QStringList({QStringLiteral("https://essays.example.net/rivers-and-tides"),
                                 QStringLiteral("https://essays.example.net/second-look-at-tides"),
                                 QStringLiteral("https://writer.substack.com/p/a-letter-here")}));
    ASSERT_FALSE(pool.candidates.isEmpty());
    const Candidate& first = pool.candidates.front();
    EXPECT_EQ(first.site, QStringLiteral("essays.example.net"));
    EXPECT_EQ(first.why, QStringLiteral("via home.example.org"));
    EXPECT_EQ(first.pool, 1);
    EXPECT_TRUE(first.title.isEmpty());
    // The candidate's text is the passage around the link, with link texts kept and targets
    // removed.
    EXPECT_TRUE(first.text.startsWith(QStringLiteral("Intro text. A river essay and again")));
    // News is counted but never a source; a library host never a source.
    EXPECT_EQ(pool.sources, QStringList({QStringLiteral("essays.example.net")}));
}

TEST(DailyCandidatesTest, OnlyValuedArticlesLendLinksOnceAnyIs)
{
    const QString link = QStringLiteral("see [this story](https://far.example.net/a-long-story-here)");
    QList<Article> articles{article(QStringLiteral("untouched"), QStringLiteral("https://a.example.org/1"), link)};
    // Neither read nor highlighted, the article has no weight: it lends its link while the flag is
    // false, but not when it is true. Under the id "welcome" it lends none even with false.
    EXPECT_EQ(gatherLinkPool(articles, false, {}, {}).candidates.size(), 1);
    EXPECT_EQ(gatherLinkPool(articles, true, {}, {}).candidates.size(), 0);
    articles.front().id = QStringLiteral("welcome");
    EXPECT_EQ(gatherLinkPool(articles, false, {}, {}).candidates.size(), 0);
}

TEST(DailyCandidatesTest, LinkPoolKeepsFourHundredAndTwelveSources)
{
    // Host h gets 25 + h links, from 25 for h0 to 44 for h19. That makes 690, so the limit of 400
    // cuts. The twelve sources run from h19 with 44 links down to h8 with 33.
    QString body;
    for (int host = 0; host < 20; ++host)
        for (int i = 0; i < 25 + host; ++i)
            body += QStringLiteral("[link %1](https://h%2.example.net/stories/story-%1) ").arg(i).arg(host);
    const LinkPool pool =
        gatherLinkPool({article(QStringLiteral("a"), QStringLiteral("https://me.example.org/a"), body)}, false, {}, {});
    EXPECT_EQ(pool.candidates.size(), 400);
    ASSERT_EQ(pool.sources.size(), 12);
    EXPECT_EQ(pool.sources.front(), QStringLiteral("h19.example.net"));
    EXPECT_EQ(pool.sources.back(), QStringLiteral("h8.example.net"));
}

TEST(DailyCandidatesTest, LocalHostsAreNeitherSuggestedNorSources)
{
    QString body;
    const char* hosts[] = {"localhost", "printer.local", "db.internal.", "intranet", "127.0.0.1", "2130706433",
                           "127.1", "0x7f.1", "10.0.0.2", "169.254.169.254", "[::1]", "[fd00::5]", "0.0.0.0"};
    // Two links per host, since two made essays.example.net a source in the earlier test; with one
    // each, the check for empty sources would prove little.
    for (const char* host : hosts)
        for (int i = 0; i < 2; ++i)
            body += QStringLiteral("[a local link](http://%1/a-story-%2) ").arg(QString::fromUtf8(host)).arg(i);
    body += QStringLiteral("[one far away](https://far.example.net/a-story-here)");
    const LinkPool pool =
        gatherLinkPool({article(QStringLiteral("a"), QStringLiteral("https://me.example.org/a"), body)}, false, {}, {});
    ASSERT_EQ(pool.candidates.size(), 1);
    EXPECT_EQ(pool.candidates.front().url.host(), QStringLiteral("far.example.net"));
    EXPECT_TRUE(pool.sources.isEmpty());
}

TEST(DailyCandidatesTest, CraftedRunOfBracketsStillReadsTheLinkAfterIt)
{
    // The run holds 50000 openers with no closer before the real link, so a reader that gave up
    // inside it would return no candidate.
    const QString body = QString(50000, u'[') + QStringLiteral(" [the story](https://far.example.net/a-long-story-here)");
    const LinkPool pool =
        gatherLinkPool({article(QStringLiteral("a"), QStringLiteral("https://me.example.org/a"), body)}, false, {}, {});
    ASSERT_EQ(pool.candidates.size(), 1);
    EXPECT_EQ(pool.candidates.front().url, QUrl(QStringLiteral("https://far.example.net/a-long-story-here")));
}

} // namespace
} // namespace quillmar
