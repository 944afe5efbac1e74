#pragma once

// A publication's newest items in a popup under what opened it: one click
// saves an item, its menu opens it or turns it down.

#include "follows/latest.h"

#include <QFrame>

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

    // Shown below `anchor`, with the network and saving.
    static LatestPopup* open(const QString& name, const QUrl& source, Library& library, QWidget* anchor);
    // Shown at a point of the screen, over `parent`.
    static LatestPopup* openAt(const QString& name, const QUrl& source, Library& library, QWidget* parent,
                               const QPoint& at);
    // The network's discovery and saving's saveLink.
    static LatestServices services(Library& library);

    LatestView& view() { return m_view; }
    int listHeight() const;

private:
    void refresh();
    // An item's context menu, open over the popup until chosen or closed.
    void showMenu(const FeedItem& item, const QPoint& at);

    Library& m_library;
    LatestView m_view;
    QLabel* m_heading = nullptr;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_bodyLayout = nullptr;
    QScrollArea* m_scroll = nullptr;
};

} // namespace quillmar
