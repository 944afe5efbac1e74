#pragma once

// A publication's newest items in a popup under what opened it: one click
// saves an item, its menu opens it or turns it down.

#include "follows/latest.h"

#include <QFrame>
#include <QRect>

#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace quillmar {

class Library;

class LatestPopup final : public QFrame {
    Q_OBJECT
public:
    static constexpr int Width = 340;

    // Loads at once; closes itself when the publisher proves too fast.
    // Deleted on close, which drops a late answer.
    LatestPopup(const QString& name, const QUrl& source, Library& library, LatestServices services,
                QWidget* parent = nullptr);

    // Shown by `anchor`, with the network and saving.
    static LatestPopup* open(const QString& name, const QUrl& source, Library& library, QWidget* anchor);
    // Shown by a button at `anchor` in screen coordinates, over `parent`.
    static LatestPopup* openAt(const QString& name, const QUrl& source, Library& library, QWidget* parent,
                               const QRect& anchor);
    // Keeps the popup by the button at `anchor` (screen coordinates) as its
    // content changes: below it, else above, else shortened on the side with
    // more room, always inside the screen's free area.
    void placeBy(const QRect& anchor);
    // The network's discovery and saving's saveLink.
    static LatestServices services(Library& library);

    LatestView& view() { return m_view; }
    int listHeight() const;

private:
    void refresh();
    void rebuild();
    void place();
    // An item's context menu, open over the popup until chosen or closed.
    void showMenu(const FeedItem& item, const QPoint& at);

    Library& m_library;
    LatestView m_view;
    QLabel* m_heading = nullptr;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_bodyLayout = nullptr;
    QScrollArea* m_scroll = nullptr;
    std::optional<QRect> m_anchor;
};

// Where a popup of `size` goes by a button at `anchor` inside `free`: below
// the button when it fits there, else above it when it fits there, else on
// the side with more room and only as tall as that room; moved sideways to
// stay inside.
QRect latestPopupPlace(const QSize& size, const QRect& anchor, const QRect& free);

} // namespace quillmar
