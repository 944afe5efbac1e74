#pragma once

// The reading list: one scrolling list over the flat rows of the window's
// list. Rows are sized only as they come into view (the others keep a guess
// by kind until then), since sizing ten thousand rows of varying height up
// front costs a visible pause at every change. The header of the run the
// top of the view is in stays pinned over the list. Keys, paste and drop go
// to the window's handlers. Main thread only.

#include "list/list_rows.h"
#include "window/views/list_row_delegate.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>

#include <functional>

class QMenu;
class QMimeData;

#include <optional>
#include <vector>

namespace quillmar {

class AddLinkRow;
class ContentView;
class SearchRow;
class WindowState;

class ListView final : public QAbstractScrollArea {
    Q_OBJECT
public:
    ListView(WindowState& state, ContentView& content, QWidget* parent = nullptr);

    // Reads the rows and the fields again.
    void refresh();
    const QList<ListRow>& rows() const { return m_rows.rows; }
    // The row's place in the content (before scrolling), sizing rows on the way.
    QRect rowRect(qsizetype index);
    // Brings the row of `key` into view, at the nearest edge.
    void scrollToKey(const QString& key, bool animated);
    // No animations (screenshots, benchmarks).
    void setAnimated(bool animated) { m_animated = animated; }
    // Rows sized so far (the others hold a guess).
    qsizetype measuredCount() const;
    // The search snippet row `index` shows, made when first asked for.
    const std::optional<QString>& snippet(qsizetype index);
    // Snippets made since the rows were last read.
    qsizetype snippetCount() const { return m_snippets.size(); }
    // Where the rows end in the viewport (the empty state starts there).
    int rowsBottom() const;
    // The index of the header drawn pinned at the top, if any.
    std::optional<qsizetype> pinnedHeader();

    SearchRow* searchRow() const { return m_search; }
    // The article of the article row at a point of the viewport, if any.
    std::optional<Article> articleAt(const QPoint& point);
    AddLinkRow* addLinkRow() const { return m_addLink; }

    // Publication headers and the Daily shelf (list_view_headers.cpp).
    // The chevron's turn of the header last folded or opened: 0.15 s, from
    // how open it was to how open it is now.
    QVariantAnimation& chevronTurn() { return m_turn; }
    const std::optional<QString>& turningHeader() const { return m_turningHeader; }
    // The window's menus and the latest-items popover.
    std::function<QMenu*(const Article&)> articleMenu;
    std::function<void(QMenu&, const PublicationHeaderRow&)> publicationMenu;
    std::function<QWidget*(const PublicationHeaderRow&, const QPoint& globalAt)> openLatest;
    // The menu at a point of the viewport, when a header or a suggestion
    // is there; false elsewhere.
    bool showsMenuAt(const QPoint& point, const QPoint& globalAt);
    // The sources of the publication headers on screen.
    QList<QUrl> shownSources() const { return m_shownSources; }

signals:
    void articleClicked(const QString& id);
    void pendingAction(const PendingSave& pending, PendingAction action);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    RowContext context() const;
    size_t cacheKey(const ListRow& row) const;
    void estimate();
    int measure(qsizetype index);
    void relayout();
    void recomputeTops();
    // Sizes the rows between content y0 and y1; true when any height changed.
    bool measureRange(int y0, int y1);
    qsizetype rowAt(int contentY) const;
    // The row under a point of the viewport (a pinned header first), if any.
    std::optional<qsizetype> rowUnder(const QPoint& point);
    void placeFields();
    void updateScrollBar();
    void paintDropHighlight(QPainter& painter);
    void styleScrollBar(const RowLook& look);
    bool takeItems(const QMimeData* mime);
    // Publication headers and the Daily shelf (list_view_headers.cpp).
    bool pressHeaderOrShelf(const ListRow& row, qsizetype index, const QPoint& point);
    void startHeaderDrag(QMouseEvent* event);
    // The header under a drag, and the drop target it leaves or enters.
    const PublicationHeaderRow* headerUnder(const QPoint& point);
    void trackDropTarget(const QPoint& point);
    void noteShownHeaders(int top, int bottom);
    void tickSpinner();
    QString helpAt(const QPoint& point);

    WindowState& m_state;
    ContentView& m_content;
    ListRows m_rows;
    std::vector<int> m_heights;
    std::vector<char> m_measured;
    std::vector<int> m_tops; // size rows + 1
    QHash<size_t, int> m_sized; // measured heights by what sizes the row, at one width
    // Snippets of the rows sized or painted so far, by row; made again
    // after each rebuild, as the article behind a row may have changed.
    QHash<qsizetype, std::optional<QString>> m_snippets;
    int m_sizedWidth = -1;
    double m_sizedScale = 0;
    double m_sizedSpeed = -1;
    std::optional<QString> m_sizedQuery;
    int m_hovered = -1;
    std::optional<PendingAction> m_hoveredAction;
    SearchRow* m_search = nullptr;
    AddLinkRow* m_addLink = nullptr;
    QVariantAnimation m_scroll;
    bool m_animated = true;
    bool m_focusing = false;
    std::optional<QString> m_latestOpen;   // key of the header whose popover is open
    std::optional<QPoint> m_pressAt;       // a press on a header, which may start a drag
    std::optional<QString> m_pressedHeader;
    std::optional<QString> m_pressedKey;   // that header's row key
    bool m_pressedOpen = true;
    QVariantAnimation m_turn;
    std::optional<QString> m_turningHeader;
    std::optional<QString> m_dragOver;     // the header a drag hovers over
    QList<QUrl> m_shownSources;
    QTimer m_spinner;
    double m_spinnerPhase = 0;
};

} // namespace quillmar
