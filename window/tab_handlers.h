#pragma once

// What follows a change of the list's tab flags: leaving or entering the
// Archive or Starred tab clears the selection (and the Archive flag is kept
// for the menus); opening the Highlights tab is remembered, leaving it stops
// the reader seeking a highlight.
//
// They run as soon as the flags change, inside the change's announcement and
// before any view reads it, so a caller that switches the tab in one update
// and selects in the next keeps its selection.

#include <QObject>

namespace quillmar {

class WindowState;

class TabHandlers final : public QObject {
    Q_OBJECT
public:
    // Make it before anything else listens to `state`.
    explicit TabHandlers(WindowState& state, QObject* parent = nullptr);

private:
    void check();

    WindowState& m_state;
    bool m_showArchive;
    bool m_showStarred;
    bool m_showHighlights;
};

} // namespace quillmar
