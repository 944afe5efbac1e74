#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <vector>

#include "store/article.h"

namespace quillmar {

// One possible suggestion of the daily shelf.
struct Candidate {
    QUrl url;
    QString text;    // what its vector is made from
    QString title;   // empty for a link until its page is read
    QString summary; // likewise
    QString site;    // at first the host
    QString why;
    int pool = 1;    // 1 a link in what the user read, 3 an item of a site linked often
    double score = 0;
    std::vector<double> vec;
};

// How much an article says about the user's taste: -0.5 (archived unread),
// 0, 0.5, 1 or 1.5.
double articleTasteWeight(const Article& article);

// The host lower-cased without one leading "www."; empty without a host.
QString dailyHostKey(const QUrl& url);

// Social networks, video and audio, shorteners, reference, code, shops and
// stores and the like: never suggested, never counted.
const QStringList& skippedLinkHosts();
// General news: counted, never suggested, never a source.
const QStringList& newsHosts();

// The articles that lend their taste and links: the first 300.
inline constexpr int dailyTasteArticles = 300;
inline constexpr int dailyLinkCandidates = 400;
inline constexpr int dailySourceHosts = 12;

// The link pool and the sources, from the bodies of the articles that take
// part (in library order). Counts every eligible link host; suggests the links
// not in the library, not seen and not on news or library hosts.
struct LinkPool {
    QList<Candidate> candidates; // at most 400, in body order
    QStringList sources;         // at most 12 hosts, most linked first
};
LinkPool gatherLinkPool(const QList<Article>& articles, bool anyPositive, const QSet<QString>& libraryKeys,
                        const QSet<QString>& seenKeys);

} // namespace quillmar
