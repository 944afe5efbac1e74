#pragma once

// When the main window draws again, and what. A change of the window's state
// (a key, a click, a menu) is drawn at once, so what the person did shows in
// the same turn of the event loop. A change of the library (its articles,
// saves under way, audio, an import's progress, the follows behind the
// headers) is drawn once, at the next turn, however many changes came in
// meanwhile: an operation over many articles rebuilds the list once, never
// once per article. A drawing at once takes in whatever was waiting. Only
// the tool bar, which is cheap and shows the open article's state (its
// star), follows each library change at once. A step of the selection
// alone (j and k) moves the selection over the rows already made.
//
// The list's rows point into the article list they were built from. That
// list is held here until the rows are built again, so the rows of a library
// change still waiting for its drawing never point at freed articles.

#include "store/article.h"
#include "store/pending_save.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <functional>
#include <optional>

namespace quillmar {

class Library;
class WindowState;

class Redraws final : public QObject {
    Q_OBJECT
public:
    struct Draw {
        // The list and its column: rows, footer, tabs, empty state.
        std::function<void()> list;
        // The list's rows as they are, with the selection moved: what a
        // step of the selection alone changes (none: the whole list).
        std::function<void()> selection;
        // The rest of the window: the reader, the toolbar, the layout, the
        // sheets and alerts.
        std::function<void()> rest;
        // The tool bar's items alone.
        std::function<void()> toolbar;
    };
    // Hears the window's state, its list and the library (none in tests).
    Redraws(WindowState& state, Library* library, Draw drawing, QObject* parent);

    // The whole window, now (its first drawing, a new appearance).
    void now();

    // How many times the list was built again, for tests.
    int listRebuilds() const { return m_listRebuilds; }

private:
    // `rowsPart`: the list's rows change with nothing the window's state or
    // its list's revisions tell (saves under way, audio, follows).
    enum Part : int { listPart = 1, restPart = 2, rowsPart = 4 };
    void later(int parts);
    void drawWaiting();
    void draw(int parts);

    // What the list and its footer show of the library besides its articles.
    struct ShownLibrary {
        QList<PendingSave> pending;
        QSet<QString> audio;
        std::optional<ImportProgress> importing;
        std::optional<QString> refetching;
        bool operator==(const ShownLibrary&) const = default;
    };
    static ShownLibrary shownLibraryOf(const Library& library);

    WindowState& m_state;
    QPointer<Library> m_library;
    Draw m_draw;
    ShownLibrary m_shownLibrary;
    int m_waiting = 0;
    bool m_posted = false;
    int m_listRebuilds = 0;
    // The revisions of the window's state and its list the rows were last
    // built at: while both stand, a new drawing only moves the selection.
    std::optional<std::pair<quint64, quint64>> m_builtAt;
    // The articles the list's rows were last built from.
    QList<Article> m_drawnArticles;
};

} // namespace quillmar
