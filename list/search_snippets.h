#pragma once

#include "store/article.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <optional>

namespace quillmar {

// The body snippets a search's rows show (see searchSnippet), kept by
// article while its title, excerpt and body and the search stay the same,
// so a change elsewhere in the library cuts none again. A snippet of a long
// body is cut on a worker thread: the row shows none until it is made, and
// `made` tells the view to size and paint it again.
//
// Main thread only.
class SearchSnippets final : public QObject {
    Q_OBJECT
public:
    // Bodies up to this many characters are cut at once, on the caller's
    // thread: a few paragraphs take well under a millisecond.
    static constexpr qsizetype kCutHereCharacters = 16'000;

    explicit SearchSnippets(QObject* parent = nullptr) : QObject(parent) {}

    // The snippet of `article` for the search `query`, when it is made.
    std::optional<QString> of(const Article& article, const QString& query);
    // Snippets still being cut.
    qsizetype pendingCount() const { return m_pending; }

signals:
    void made(const QString& articleID);

private:
    struct Entry {
        QString title;
        QString excerpt;
        QString body;
        QString query;
        std::optional<QString> snippet;
        bool pending = false;
    };
    static bool serves(const Entry& entry, const Article& article, const QString& query);

    QHash<QString, Entry> m_entries; // by article id
    qsizetype m_pending = 0;
};

} // namespace quillmar
