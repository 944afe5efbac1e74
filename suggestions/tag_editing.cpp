/*
 * Works out what the tag editor shows and carries its changes to the library. Each call looks the
 * article up anew by id, so one deleted while the editor is open yields empty values instead of a
 * stale pointer. Typed text passes through normalizeTag both for filtering and for adding.
 */
#include "suggestions/tag_editing.h"

#include "store/library.h"
#include "suggestions/state/tags.h"
#include "suggestions/tag_sense.h"

namespace quillmar {

namespace {

// The pointer leads into the library's own list, so use it before that list changes.
const Article* findArticle(const Library& library, const QString& id)
{
    for (const Article& article : library.articles()) {
        if (article.id == id)
            return &article;
    }
    return nullptr;
}

} // namespace

TagEditorValues tagEditorValues(const Library& library, TagSense& sense, const QString& id, const QString& typed)
{
    TagEditorValues values;
    const Article* article = findArticle(library, id);
    if (article) {
        values.article = *article;
        values.suggestions = sense.suggest(*article, library.articles(), loadDeclinedTags(id));
    }
    // Typed text that normalises to nothing leaves this empty, and then no tag is filtered out.
    const QString wanted = normalizeTag(typed).value_or(QString());
    for (const auto& [tag, count] : library.countTags()) {
        if (article && article->tags.contains(tag))
            continue;
        if (!wanted.isEmpty() && !tag.contains(wanted))
            continue;
        values.libraryTags.append(tag);
        if (values.libraryTags.size() == offeredLibraryTags)
            break;
    }
    return values;
}

QString libraryTagsHeading(const QString& typed)
{
    return typed.isEmpty() ? QStringLiteral("Your tags") : QStringLiteral("Matching tags");
}

bool addTypedTag(Library& library, const QString& id, const QString& typed)
{
    const std::optional<QString> tag = normalizeTag(typed);
    if (!tag || tag->isEmpty())
        return false;
    library.addTag(id, *tag);
    return true;
}

QStringList currentTags(const Library& library, const QString& id)
{
    const Article* article = findArticle(library, id);
    return article ? article->tags : QStringList();
}

void restoreTags(Library& library, const QString& id, const QStringList& before)
{
    // Order counts in this comparison, so the same tags in another order are written back.
    if (before != currentTags(library, id))
        library.setTags(id, before);
}

} // namespace quillmar
