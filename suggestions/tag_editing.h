#pragma once

// What the tag editor shows and does, apart from its widgets.

#include "store/article.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace quillmar {

class Library;
class TagSense;

// At most this many of the library's tags are offered.
inline constexpr int offeredLibraryTags = 12;

// One drawing's values.
struct TagEditorValues {
    std::optional<Article> article; // none once it is deleted
    QStringList suggestions;
    // The library's tags, most used first, without the article's own; only
    // those holding the typed tag when something is typed.
    QStringList libraryTags;
};

TagEditorValues tagEditorValues(const Library& library, TagSense& sense, const QString& id, const QString& typed);

// The heading over the library's tags: "Your tags" with nothing typed,
// "Matching tags" otherwise (even when the typed text is no tag, like "#").
QString libraryTagsHeading(const QString& typed);

// Adds the typed text as a tag. False when it normalises to nothing: the text
// then stays where it was typed.
bool addTypedTag(Library& library, const QString& id, const QString& typed);

// The tags as they were when the editor opened, written back only when they
// differ from the article's now (none for a deleted article).
void restoreTags(Library& library, const QString& id, const QStringList& before);

// The article's tags now, or none for a deleted article.
QStringList currentTags(const Library& library, const QString& id);

} // namespace quillmar
