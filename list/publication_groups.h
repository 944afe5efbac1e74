#pragma once

#include "list/article_refs.h"

#include <QSet>
#include <QString>
#include <QStringList>

namespace quillmar {

// One publication of a grouped list: the name as the first of its articles
// writes it, and its articles in list order.
struct PublicationGroup {
    QString name;
    ArticleRefs articles;
};

// The key a publication is grouped and folded by: its lower-cased name.
QString publicationKey(const Article& article);

// Each article's publication name and key, worked out once for a list of
// articles (by position in it): a grouping is made again at every change of
// the list's state, and naming every article is most of its cost.
struct PublicationNames {
    const Article* first = nullptr;
    QStringList names;
    QStringList keys;
    static PublicationNames of(const QList<Article>& articles);
};

// `articles` cut into publications. Publications named in `order` (lower-cased
// keys, normally the library's publication order) come first in that order;
// the rest follow in order of first appearance, "pdfs" last among them.
// `names`, when given, names the articles it covers.
QList<PublicationGroup> groupedBySource(const ArticleRefs& articles, const QStringList& order,
                                        const PublicationNames* names = nullptr);

// A run's web articles cut into publications, and its library files.
struct RunGroups {
    QList<PublicationGroup> groups;
    ArticleRefs files;
};
RunGroups runGroupsOf(const ArticleRefs& articles, const QStringList& order, const PublicationNames* names = nullptr);
// The run as it is shown grouped: the open publications' articles, then
// the files.
ArticleRefs inPublicationOrder(const RunGroups& run, const QString& closedPublications);

// One run of the reading list as it is shown: unchanged unless grouping by
// publication is on; then the web articles publication after publication
// (folded publications left out), followed by the files kept in the library.
ArticleRefs inPublicationOrder(const ArticleRefs& articles, bool groupByPublication,
                               const QStringList& order, const QString& closedPublications);

// The non-empty lines of a text split at line feeds.
QSet<QString> lineSet(const QString& text);

// The folded-publications text with `name` (lower-cased) added or removed,
// sorted, one name per line.
QString toggledLine(const QString& name, const QString& text);

} // namespace quillmar
