#pragma once

// The Follows window: follow a site by its address, see and unfollow what is
// followed, follow the sections of the papers, and the sites often saved
// from. Thin over FollowingView.

#include "follows/following.h"

#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace quillmar {

class Library;

class FollowingWindow final : public QWidget {
    Q_OBJECT
public:
    static inline const QString identifier = QStringLiteral("following");
    static constexpr QSize defaultSize{520, 640};

    explicit FollowingWindow(Library& library, FollowingServices services = {}, QWidget* parent = nullptr);

    // The one window for the library: made on first use, raised after.
    static FollowingWindow& open(Library& library);

    FollowingView& view() { return m_view; }
    // Puts an address the person typed before into the field, not yet followed.
    void setTyped(const QString& text);

signals:
    // What the address field holds as it changes: at each key typed, and
    // empty once the address is followed or cleared.
    void typedChanged(const QString& text);

private:
    void refresh();
    void scheduleRefresh();
    void rebuildLists();
    QWidget* followedSection();
    QWidget* papersSection();
    QWidget* paperGroup(const Paper& paper);
    QWidget* suggestionsSection();

    Library& m_library;
    FollowingView m_view;
    QLineEdit* m_field = nullptr;
    QProgressBar* m_busy = nullptr;
    QPushButton* m_follow = nullptr;
    QLabel* m_note = nullptr;
    QWidget* m_lists = nullptr;
    QVBoxLayout* m_listsLayout = nullptr;
    bool m_refreshQueued = false;
    QString m_typed;
};

// Tells of each Follows window as open() makes it, before it shows.
class FollowingWindows final : public QObject {
    Q_OBJECT
public:
    static FollowingWindows& shared();

signals:
    void made(FollowingWindow& window);
};

// The services the application gives the window: the network, the site's
// own name and the sign-in store.
FollowingServices followingServices();

} // namespace quillmar
