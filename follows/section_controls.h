#pragma once

// What the section follow controls show: the "Follow Sections" menu of a
// publication and the one button for an article's own section.

#include "follows/follow.h"
#include "follows/papers.h"
#include "store/article.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace quillmar {

class Follows;

struct SectionToggle {
    PaperSection section;
    bool on = false;
};

// One toggle per section of the paper `source` belongs to, in catalogue
// order; none at all when it belongs to no paper. `publication` is the paper
// name of every follow key.
std::optional<QList<SectionToggle>> sectionMenuToggles(const QString& publication, const QUrl& source,
                                                       const Follows& follows);
QString sectionMenuTitle();

struct SectionButton {
    QString name; // the article's site, else its host without "www."
    PaperSection section;
    bool following = false;
    QString title;
};

// The button for the article's section; none when the address names no
// section of a paper.
std::optional<SectionButton> thisSectionButton(const Article& article, const Follows& follows);

// "The Economist’s Leaders": what a failed follow hands to its owner.
QString sectionFollowText(const QString& name, const QString& sectionName);
// The alert's title for that text.
QString cannotFollowTitle(const QString& text);

// Turning on awaits the follow and, when it fails, calls `cannot` once with
// the name and section; turning off is at once.
QCoro::Task<> setSectionToggle(Follows& follows, QString name, PaperSection section, bool on,
                               std::function<void(QString)> cannot, FeedReads reads = FeedReads::network());

} // namespace quillmar
