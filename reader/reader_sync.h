#pragma once

#include "reader/reader_page.h"
#include "store/article.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace quillmar {

// Everything the reader view is asked to show at one moment.
struct ReaderInputs {
    std::optional<Article> article;
    double fontSize = 17;
    bool dark = false;
    ReaderMode mode;
    ShowContext context; // next title, search text, suggested tags, praised
    // Rises when the reader asks for the find's passage (Return in the
    // search, a result's row or a highlight chosen): the article shown with
    // it, or the one already shown, brings the first match into view, and
    // that is the place.
    int findAgain = 0;
    bool findChosen = false; // the find is a passage chosen (a highlight), not a search being typed
};

// How far the window's toolbar items reach over the page, in points.
struct ToolbarOverlap {
    double leading = 0;
    double trailing = 0;
    double top = 0;
    int trailingItems = 0;
    double bottom = 0; // where the items' row ends below the page's top; 0 when unknown
};

// Remembers what the page was last sent, so each update sends only what
// changed: the whole article crosses into the page only when another article
// is shown or the shown one got a new title or text. Pure: it answers the
// script texts to evaluate, in order, and the view evaluates them.
class ReaderSync final {
public:
    // The page loaded (again) and its script object exists. Forgets what was
    // sent, since a fresh page holds nothing.
    void pageReady();
    bool ready() const { return m_ready; }

    // The calls one update makes: theme, size, mode, then one of clear, show,
    // or find and update. Nothing before the page is ready.
    QStringList sync(const ReaderInputs& inputs);

    // The vorrel.buttons( call for a measured overlap, or nothing when the
    // room is unchanged. `voiceEngine` is the stored setting, "" when unset.
    std::optional<QString> placeButtons(const ToolbarOverlap& overlap, const QString& voiceEngine);

    // The tag key of an article: its tags, "|", then the suggestions, so a
    // word moving from the suggestions to the tags changes the key.
    static QStringList readerTags(const Article& article, const QStringList& suggest);

    const std::optional<QString>& shownID() const { return m_shownID; }

private:
    bool m_ready = false;
    std::optional<QString> m_shownID;
    std::optional<std::pair<bool, bool>> m_shownFlags; // read, archived
    std::optional<QString> m_shownNext;
    std::optional<QString> m_shownFind;
    int m_shownFindAgain = 0;
    bool m_shownTyped = false; // the find shown is text typed in the search
    std::optional<QString> m_shownTitle;
    std::optional<int> m_shownWords;
    bool m_shownPraised = false;
    std::optional<QString> m_shownMode;
    std::optional<QString> m_shownTheme;
    std::optional<double> m_shownSize;
    std::optional<QString> m_shownButtons;
    QStringList m_shownTags;
};

} // namespace quillmar
