#include "list/search_snippets.h"

#include "list/search_text.h"
#include "platform/background_work.h"

#include <QFutureWatcher>
#include <QtConcurrent>

namespace quillmar {

bool SearchSnippets::serves(const Entry& entry, const Article& article, const QString& query)
{
    return entry.query == query && sameText(entry.body, article.body) && sameText(entry.title, article.title)
        && sameText(entry.excerpt, article.excerpt);
}

std::optional<QString> SearchSnippets::of(const Article& article, const QString& query)
{
    auto found = m_entries.find(article.id);
    if (found != m_entries.end() && serves(*found, article, query))
        return found->snippet;
    Entry entry{article.title, article.excerpt, article.body, query, std::nullopt, false};
    if (article.body.size() <= kCutHereCharacters) {
        entry.snippet = searchSnippet(article, query);
        m_entries.insert(article.id, entry);
        return entry.snippet;
    }
    entry.pending = true;
    ++m_pending;
    m_entries.insert(article.id, entry);
    auto* watcher = new QFutureWatcher<std::optional<QString>>(this);
    connect(watcher, &QFutureWatcher<std::optional<QString>>::finished, this, [this, watcher, article, query] {
        watcher->deleteLater();
        --m_pending;
        // Kept only while the article and the search are still those it was
        // cut for; a newer cut is under way otherwise.
        auto kept = m_entries.find(article.id);
        if (kept == m_entries.end() || !kept->pending || !serves(*kept, article, query))
            return;
        kept->snippet = watcher->result();
        kept->pending = false;
        emit made(article.id);
    });
    // The worker reads its own copy: the strings are shared, never changed.
    watcher->setFuture(QtConcurrent::run(&backgroundPool(), [article, query] { return searchSnippet(article, query); }));
    return std::nullopt;
}

} // namespace quillmar
