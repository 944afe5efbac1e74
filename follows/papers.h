#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>
#include <utility>

namespace quillmar {

// One followable section of a paper.
struct PaperSection {
    QString name;
    QString slug;       // the path segment of the paper's article addresses for this section
    QUrl feed;          // its RSS or Atom feed
    bool whole = false; // the feed brings a whole issue at a time

    bool operator==(const PaperSection&) const = default;
};

inline size_t qHash(const PaperSection& section, size_t seed = 0)
{
    return qHashMulti(seed, section.name, section.slug, section.feed, section.whole);
}

// One paper of the built-in catalogue.
struct Paper {
    QString name;
    QString host;                  // web domain, lower case, without "www."
    std::optional<QString> prefix; // path prefix telling it apart from another paper on its host
    QList<PaperSection> sections;  // in display order
    bool paid = false;             // whole articles only for subscribers

    bool operator==(const Paper&) const = default;
};

// The catalogue: twenty papers, 151 sections, in display order.
const QList<Paper>& allPapers();

// Host → the papers with that host, in catalogue order; also BBC News's
// second domain. No key is a sub-domain of another.
const QHash<QString, QList<Paper>>& papersByHost();

// The paper an address belongs to (its host or a sub-domain of it, and its
// prefix where the paper has one).
std::optional<Paper> paperForURL(const QUrl& url);

// The first section of the address's paper whose slug is one of the
// address's path segments (compared lower-cased).
std::optional<PaperSection> sectionForArticle(const QUrl& url);

// (paper name, section name) of the catalogue section with exactly this feed.
std::optional<std::pair<QString, QString>> paperAndSectionForFeed(const QUrl& feed);

// The paper's home page: "https://www." + host + prefix (or "/").
QUrl paperHomeURL(const Paper& paper);

} // namespace quillmar
