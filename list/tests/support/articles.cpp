/*
 * Supplies ready-made articles for tests, with times counted back from one fixed moment so that
 * results do not depend on the real clock. A maker starts from plain defaults, its setters change
 * the article it holds and return the maker for chaining, and libraryOf turns a list of makers
 * into articles, filling in missing save times.
 */
#include "list/tests/support/articles.h"

namespace quillmar::testing {

QDateTime testNow()
{
    return QDateTime(QDate(2026, 3, 10), QTime(9, 0), Qt::UTC);
}

// The save time is left alone here; libraryOf takes an invalid one as its cue to supply a time.
ArticleMaker::ArticleMaker(const QString& id)
{
    m_article.id = id;
    m_article.title = QStringLiteral("Title of ") + id;
    m_article.url = QUrl(QStringLiteral("https://example.com/") + id);
    m_article.wordCount = 1000;
}

ArticleMaker& ArticleMaker::title(const QString& title) { m_article.title = title; return *this; }
ArticleMaker& ArticleMaker::url(const QString& url) { m_article.url = QUrl(url); return *this; }
ArticleMaker& ArticleMaker::site(const QString& site) { m_article.site = site; return *this; }
ArticleMaker& ArticleMaker::byline(const QString& byline) { m_article.byline = byline; return *this; }
ArticleMaker& ArticleMaker::excerpt(const QString& excerpt) { m_article.excerpt = excerpt; return *this; }
ArticleMaker& ArticleMaker::body(const QString& body) { m_article.body = body; return *this; }
ArticleMaker& ArticleMaker::words(int count) { m_article.wordCount = count; return *this; }
ArticleMaker& ArticleMaker::progress(double progress) { m_article.progress = progress; return *this; }
ArticleMaker& ArticleMaker::read() { m_article.readAt = testNow().addDays(-1); return *this; }
ArticleMaker& ArticleMaker::via(const QString& via) { m_article.via = via; return *this; }
ArticleMaker& ArticleMaker::starred() { m_article.starred = true; return *this; }
ArticleMaker& ArticleMaker::tags(const QStringList& tags) { m_article.tags = tags; return *this; }

ArticleMaker& ArticleMaker::archivedMinutesAgo(int minutes)
{
    m_article.archivedAt = testNow().addSecs(-60 * minutes);
    return *this;
}

ArticleMaker& ArticleMaker::savedMinutesAgo(int minutes)
{
    // A count of 5 gives 08:55, as testNow() is at 09:00; a negative count would land after it.
    m_article.savedAt = testNow().addSecs(-60 * minutes);
    return *this;
}

ArticleMaker& ArticleMaker::savedAt(const QDateTime& when)
{
    m_article.savedAt = when;
    return *this;
}

QList<Article> libraryOf(const QList<ArticleMaker>& makers)
{
    QList<Article> articles;
    for (qsizetype i = 0; i < makers.size(); ++i) {
        Article article = makers.at(i);
        // The first gets one minute ago, the third three. Times already given stay, and the list
        // is not sorted by them, so a mix keeps the makers' order.
        if (!article.savedAt.isValid())
            article.savedAt = testNow().addSecs(-60 * (i + 1));
        articles.append(article);
    }
    return articles;
}

} // namespace quillmar::testing
