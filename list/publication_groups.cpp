/*
 * Cuts a list of articles into publications and flattens such groups back into a list. Articles
 * belong together when their source names match in lower case, and that same key is used for the
 * stored order and for folding. groupedBySource does the cutting, with names worked out beforehand
 * by PublicationNames where it can; runGroupsOf sets library files apart first, and
 * inPublicationOrder joins the open groups again. The folded names travel as one text, which
 * lineSet reads and toggledLine rewrites.
 */
#include "list/publication_groups.h"

#include "store/source_name.h"

#include <QHash>

#include <algorithm>

namespace quillmar {
namespace {

// Compared with keys, so it has to stay in lower case.
const QString kLibraryFilesKey = QStringLiteral("pdfs");

// Texts in the order of their Unicode scalars, canonically equal texts side
// by side; raw UTF-16 order would put characters beyond the first plane
// before some of the plane's own.
bool scalarLess(const QString& a, const QString& b)
{
    const QList<uint> x = a.normalized(QString::NormalizationForm_C).toUcs4();
    const QList<uint> y = b.normalized(QString::NormalizationForm_C).toUcs4();
    if (x != y)
        return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end());
    // Reached only by texts that are equal once normalized, such as an "é" written as one
    // character or as two. The raw comparison still sets them apart, so two different names never
    // tie and the sorted result is always the same.
    return a < b;
}

} // namespace

QString publicationKey(const Article& article)
{
    return sourceName(article).toLower();
}

PublicationNames PublicationNames::of(const QList<Article>& articles)
{
    PublicationNames names;
    // Points into the list's own storage, by which an article's position is found later. The names
    // are usable only while that list is alive and its articles have not moved.
    names.first = articles.isEmpty() ? nullptr : articles.data();
    names.names.reserve(articles.size());
    names.keys.reserve(articles.size());
    for (const Article& article : articles) {
        names.names.append(sourceName(article));
        names.keys.append(names.names.last().toLower());
    }
    return names;
}

QList<PublicationGroup> groupedBySource(const ArticleRefs& articles, const QStringList& order,
                                        const PublicationNames* names)
{
    QStringList keys;
    QHash<QString, qsizetype> groupOf;
    QList<PublicationGroup> groups;
    // std::less orders any two pointers, while a plain < promises nothing for pointers into
    // different arrays, and an article may come from outside the named list.
    const std::less<const Article*> before;
    const Article* first = names ? names->first : nullptr;
    const Article* end = first ? first + names->names.size() : nullptr;
    for (const Article* article : articles) {
        QString name;
        QString key;
        // Inside the named range the distance from the first article is its position: the third
        // article lies at first + 2 and takes names.at(2). Any other article is named on the spot.
        if (first && !before(article, first) && before(article, end)) {
            name = names->names.at(article - first);
            key = names->keys.at(article - first);
        } else {
            name = sourceName(*article);
            key = name.toLower();
        }
        auto found = groupOf.constFind(key);
        if (found == groupOf.constEnd()) {
            // The group's index is taken before the group is appended, so it is the new group's
            // place. The first spelling stays: "The Post" followed by "the post" gives one group
            // called "The Post".
            found = groupOf.insert(key, groups.size());
            keys.append(key);
            groups.append(PublicationGroup{name, {}});
        }
        groups[*found].articles.append(article);
    }

    // Done before the stored order is applied, so an order that names this key can still bring it
    // forward.
    if (const qsizetype pdfs = keys.indexOf(kLibraryFilesKey); pdfs >= 0)
        keys.move(pdfs, keys.size() - 1);

    if (!order.isEmpty()) {
        // An order side file edited by hand may name a publication twice: its
        // first place counts.
        QHash<QString, qsizetype> firstPlace;
        // Walking backwards lets the earliest place overwrite later ones: for a, b, a the entry
        // for a is first 2 and ends as 0.
        for (qsizetype i = order.size() - 1; i >= 0; --i)
            firstPlace.insert(order.at(i), i);
        QStringList placed;
        QStringList rest;
        for (const QString& key : std::as_const(keys))
            (firstPlace.contains(key) ? placed : rest).append(key);
        std::stable_sort(placed.begin(), placed.end(), [&](const QString& a, const QString& b) {
            return firstPlace.value(a) < firstPlace.value(b);
        });
        keys = placed + rest;
    }

    QList<PublicationGroup> ordered;
    ordered.reserve(keys.size());
    // Each key stands once in `keys`, so no group is moved from twice.
    for (const QString& key : std::as_const(keys))
        ordered.append(std::move(groups[groupOf.value(key)]));
    return ordered;
}

RunGroups runGroupsOf(const ArticleRefs& articles, const QStringList& order, const PublicationNames* names)
{
    RunGroups run;
    ArticleRefs web;
    for (const Article* article : articles)
        (isLibraryFile(*article) ? run.files : web).append(article);
    run.groups = groupedBySource(web, order, names);
    return run;
}

ArticleRefs inPublicationOrder(const RunGroups& run, const QString& closedPublications)
{
    const QSet<QString> closed = lineSet(closedPublications);
    ArticleRefs result;
    // Folding leaves out whole groups, but the files have no group to fold by and are added
    // whatever is closed.
    for (const PublicationGroup& group : run.groups) {
        if (!closed.contains(group.name.toLower()))
            result.append(group.articles);
    }
    result.append(run.files);
    return result;
}

ArticleRefs inPublicationOrder(const ArticleRefs& articles, bool groupByPublication,
                               const QStringList& order, const QString& closedPublications)
{
    if (!groupByPublication)
        return articles;
    return inPublicationOrder(runGroupsOf(articles, order), closedPublications);
}

// Lines are taken as they stand, neither trimmed nor lowered, so a name written with capitals
// would not match a key. An empty text gives an empty set.
QSet<QString> lineSet(const QString& text)
{
    QSet<QString> lines;
    for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts))
        lines.insert(line);
    return lines;
}

QString toggledLine(const QString& name, const QString& text)
{
    QSet<QString> lines = lineSet(text);
    const QString key = name.toLower();
    // remove tells whether the name was there, which makes this a toggle: with "a" and "b" stored,
    // "A" leaves "b", and "C" after that gives "b" and "c". A set has no fixed order, so the sort
    // below is what keeps the text stable.
    if (!lines.remove(key))
        lines.insert(key);
    QStringList sorted(lines.begin(), lines.end());
    std::sort(sorted.begin(), sorted.end(), scalarLess);
    return sorted.join(u'\n');
}

} // namespace quillmar
