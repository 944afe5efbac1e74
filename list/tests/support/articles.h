#pragma once

#include "list/article_refs.h"
#include "store/article.h"

#include <QDateTime>
#include <QStringList>

#include <ostream>

namespace quillmar::testing {

// A fixed "now" for the list's tests.
QDateTime testNow();

// Builds one article for a table of cases:
//   ArticleMaker("a").site("Blog").progress(0.4).savedMinutesAgo(5)
class ArticleMaker {
public:
    explicit ArticleMaker(const QString& id);

    ArticleMaker& title(const QString& title);
    ArticleMaker& url(const QString& url);
    ArticleMaker& site(const QString& site);
    ArticleMaker& byline(const QString& byline);
    ArticleMaker& excerpt(const QString& excerpt);
    ArticleMaker& body(const QString& body);
    ArticleMaker& words(int count);
    ArticleMaker& progress(double progress);
    ArticleMaker& read();
    ArticleMaker& archivedMinutesAgo(int minutes);
    ArticleMaker& savedMinutesAgo(int minutes);
    ArticleMaker& savedAt(const QDateTime& when);
    ArticleMaker& via(const QString& via);
    ArticleMaker& starred();
    ArticleMaker& tags(const QStringList& tags);

    operator Article() const { return m_article; }
    Article article() const { return m_article; }

private:
    Article m_article;
};

// A library list: the articles given, saved one minute apart with the first
// the newest (the library's own order), unless they say when.
QList<Article> libraryOf(const QList<ArticleMaker>& makers);

} // namespace quillmar::testing

// Readable failure messages for the texts and lists the tests compare.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList& list, std::ostream* out)
{
    *out << '[' << list.join(QStringLiteral(", ")).toStdString() << ']';
}
