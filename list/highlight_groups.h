#pragma once

#include "list/article_refs.h"

#include <QList>
#include <QString>

namespace quillmar {

// One article with the highlights the list shows of it.
struct HighlightGroup {
    const Article* article = nullptr; // points into the list it came from
    QList<Highlight> highlights;
};

// Every article with highlights, in library order (archived ones too), with
// the highlights a search lets through: all of them when the search text
// (trimmed of spaces and tabs) is empty or the title holds it, else those
// whose text holds it. Matching ignores letter case as the list's search
// does. Articles left with none are not listed.
QList<HighlightGroup> highlightGroups(const QList<Article>& articles, const QString& query);

// The (article id, highlight text) pairs of the groups, in order: what
// moving the selection steps through on the Highlights tab.
struct HighlightStop {
    QString articleID;
    QString text;
    bool operator==(const HighlightStop&) const = default;
};
QList<HighlightStop> highlightStops(const QList<HighlightGroup>& groups);

} // namespace quillmar
