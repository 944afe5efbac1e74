#pragma once

// The reading list: one scrolling list over the flat rows of the window's
// list. Rows are sized only as they come into view (the others keep a guess
// by kind until then), since sizing ten thousand rows of varying height up
// front costs a visible pause at every change. The header of the run the
// top of the view is in stays pinned over the list. Keys, paste and drop go
// to the window's handlers. Main thread only.

#include "list/list_motion.h"
#include "list/list_rows.h"
#include "list/search_snippets.h"
#include "window/views/list_row_delegate.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QPointer>
#include <QTimer>
#include <QEasingCurve>
#include <QVariantAnimation>

#include <functional>
#include <memory>

class QMenu;
class QMimeData;

#include <optional>
#include <vector>

namespace quillmar {

class AddLinkRow;
class ContentView;
class SearchRow;
class WindowState;

// The type a publication header's drag carries: the publication's name.
inline const QString publicationDragType = QStringLiteral("application/x-quillmar-publication");

class ListView final : public QAbstractScrollArea {
    Q_OBJECT
public:
    ListView(WindowState& state, ContentView& content, QWidget* parent = nullptr);

    // Reads the rows and the fields again.
    void refresh();
    // Only the selection moved since the rows were read (a step of j or k):
    // the rows stay, and those that gained or lost it are drawn and sized
    // again.
    void selectionMoved();
    const QList<ListRow>& rows() const { return m_rows.rows; }
    // The row's place in the content (before scrolling), sizing rows on the way.
    QRect rowRect(qsizetype index);
    // Brings the row of `key` into view, at the nearest edge.
    void scrollToKey(const QString& key, bool animated);
    // No animations (screenshots, benchmarks).
    void setAnimated(bool animated);
    // Rows sized so far (the others hold a guess).
    qsizetype measuredCount() const;
    // The search snippet row `index` shows, made when first asked for.
    const std::optional<QString>& snippet(qsizetype index);
    // Snippets made since the rows were last read.
    qsizetype snippetCount() const { return m_snippets.size(); }
    // Snippets of long bodies being cut on a worker; their rows show none
    // until they are made.
    qsizetype snippetsPending() const { return m_snippetStore.pendingCount(); }
    // Where the rows end in the viewport (the empty state starts there).
    int rowsBottom() const;
    // The index of the header drawn pinned at the top, if any.
    std::optional<qsizetype> pinnedHeader();
    // Where that header is drawn in the viewport, pushed up by the next
    // header as it arrives; empty when none is pinned.
    QRect pinnedRect();
    // What the last paint drew, in the viewport, read without sizing or
    // moving anything: the rectangle of the row of `key` (empty when it was
    // not drawn), and of the header pinned over the top (empty when none).
    QRect drawnRect(const QString& key) const { return m_drawn.value(key); }
    QRect drawnPinnedRect() const { return m_drawnPinned; }

    SearchRow* searchRow() const { return m_search; }
    // The article of the article row at a point of the viewport, if any.
    std::optional<Article> articleAt(const QPoint& point);
    AddLinkRow* addLinkRow() const { return m_addLink; }

    // The list's motions (list_view_motion.cpp). A change the window runs
    // inside a motion that moves rows is animated: kept rows slide from
    // where they were on screen, new rows fade in at their place and rows
    // that went fade out at theirs. Only painting follows the motion;
    // scrolling, clicks and hover use the new layout at once.
    QVariantAnimation& rowMotion() { return m_motion; }
    struct Painted {
        QRect rect; // in the viewport
        double opacity = 1;
    };
    // Where the row of `key` is painted now (a row that went, while it
    // fades); none when it is not painted.
    std::optional<Painted> paintedPlace(const QString& key);
    // Rows that went and still fade.
    qsizetype fadingCount() const { return qsizetype(m_fading.size()); }
    // Every header whose fold changed turns its chevron over 0.15 s,
    // several at once after Fold All. How open the chevron of the header
    // row `key` is drawn, while it turns.
    QVariantAnimation& chevronTurn() { return m_turn; }
    std::optional<double> chevronOpenAmount(const QString& key) const;
    // A new selection moves its card from the row that had it over 0.12 s.
    QVariantAnimation& selectionMotion() { return m_select; }
    // The window's menus and the latest-items popover.
    std::function<QMenu*(const Article&)> articleMenu;
    std::function<void(QMenu&, const PublicationHeaderRow&)> publicationMenu;
    std::function<QWidget*(const PublicationHeaderRow&, const QRect& globalButton)> openLatest;
    // The menu a secondary click at a point of the viewport opens, not yet
    // shown (it deletes itself once closed); none where there is no menu.
    // Every row kind has its own; the background and the run headers offer
    // the list's options.
    QMenu* menuAt(const QPoint& point);
    // Progress rings moving to a new reading, by article id.
    qsizetype movingRings() const { return m_ringMotions.size(); }
    // Repaints the rows once a minute, so their relative dates keep up.
    QTimer& minuteClock() { return m_minute; }
    // The sources of the publication headers on screen.
    QList<QUrl> shownSources() const { return m_shownSources; }

signals:
    void articleClicked(const QString& id);
    void pendingAction(const PendingSave& pending, PendingAction action);
    // Rows were painted (not sent for an empty list).
    void rowsPainted();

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
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    RowContext context() const;
    size_t cacheKey(const ListRow& row) const;
    void estimate();
    int measure(qsizetype index);
    void relayout();
    void recomputeTops();
    // Sizes the rows between content y0 and y1; true when any height changed.
    bool measureRange(int y0, int y1);
    // Takes the real height of row `index` if it holds a guess; true when
    // its height changed. A row above `first`, the row at the top of the
    // view, adds its change to `shift`.
    bool sizeRow(qsizetype index, qsizetype first, int& shift);
    // Once rows took new heights: their places, the scroll bar and the
    // fields follow them, and the view moves by `shift` with the rows above
    // it, so what it shows stays where it is.
    void takeHeights(int shift);
    qsizetype rowAt(int contentY) const;
    // The row under a point of the viewport (a pinned header first), if any.
    std::optional<qsizetype> rowUnder(const QPoint& point);
    void placeFields();
    // Scrolls the row of a field that opens, takes the keys or is typed in
    // into view: it must never take typing out of sight.
    void bringIntoView(ListRowKind field);
    // The list shown again: the carry-on run catches up with the walk that
    // held it, and the selected row stays in view.
    void catchUpRuns();
    // Scrolls the selected row into view when the selection moved or the
    // rows above it changed since the last look.
    void keepSelectionInView();
    // Once rows take their real heights (drawn, or the column resized), the
    // row last brought into view is brought in again, unless the person has
    // scrolled since; a scroll under way is sent to where the row now is.
    void settle();
    // Sizes the rows beside row `index` that the view shows wherever it
    // stands to show that row, and its run's header; what the view shows
    // now stays where it is.
    void measureAround(qsizetype index);
    // Where the view must stand for row `index` to show wholly, below the
    // header pinned over it: the nearest such place to where it stands.
    int targetFor(qsizetype index);
    qsizetype indexOfKey(const QString& key) const;
    // Scrolls without taking it for the person's own scroll.
    void scrollTo(int value);
    // An open article hidden in a folded run (after a restart, finished out
    // of "Carry on reading" into a folded run, or left there when the run it
    // was held in catches up) unfolds that run: only a run the person folds
    // over it stays folded.
    void unfoldForSelection();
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
    void clearDropTarget();
    void noteShownHeaders(int top, int bottom);
    void tickSpinner();
    // A snippet cut on a worker arrived: its rows are sized and painted again.
    void takeSnippet(const QString& articleID);
    QString helpAt(const QPoint& point);
    // The list's motions (list_view_motion.cpp).
    void armMotion(const ListMotion& motion);
    void setUpMotions();
    struct Shown {
        QString key;
        ListRow row;
        std::shared_ptr<const Article> article; // the row's article, kept
        std::optional<QString> snippet;
        int height = 0;
        double y = 0;
        double opacity = 1;
    };
    // What the rows about to be replaced show: their places on screen, how
    // open their headers' chevrons are drawn, the rows still fading.
    struct Before {
        bool any = false;
        std::vector<QString> keys; // of every row
        std::vector<int> tops;
        int scroll = 0;
        QHash<QString, std::pair<double, double>> places; // key -> (y, opacity)
        QHash<QString, double> open;
        std::vector<Shown> fading;
    };
    Before before();
    void startMotions(Before before);
    void startRowMotion(Before& before, int milliseconds, const QEasingCurve& curve);
    // The selection's card moves from the rows that had it (m_selectedKeys
    // already holds the rows that have it now).
    void startSelectionMotion(const QSet<QString>& selectedBefore);
    // The row's place (viewport y) and opacity on screen now.
    std::pair<double, double> placeNow(qsizetype index) const;
    double motionProgress() const;
    // The rows painted while a motion runs, in order.
    std::vector<qsizetype> paintedRows(int top, int bottom) const;
    void paintFading(QPainter& painter, const RowContext& context);
    // Copies of the rows on screen, so that a row that goes can still be
    // painted after the articles it points into are replaced.
    void keepShown(const std::vector<qsizetype>& painted);
    QSet<QString> selectedKeys() const;

    WindowState& m_state;
    ContentView& m_content;
    ListRows m_rows;
    std::vector<int> m_heights;
    QHash<QString, QRect> m_drawn;
    QRect m_drawnPinned;
    std::vector<char> m_measured;
    std::vector<int> m_tops; // size rows + 1
    // Measured heights at one width, by row, with a hash of what sized the
    // row: a row's height stands while that hash does.
    struct Sized {
        size_t look = 0;
        int height = 0;
    };
    QHash<QString, Sized> m_sized;
    // Snippets of the rows sized or painted so far, by row, looked up again
    // after each rebuild, as the article behind a row may have changed; the
    // store keeps them by article.
    QHash<qsizetype, std::optional<QString>> m_snippets;
    SearchSnippets m_snippetStore;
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
    // The selection and the rows above it at the last look.
    std::optional<QString> m_keptSelection;
    size_t m_keptAbove = 0;
    // The row the list keeps in view until the person scrolls (see settle).
    std::optional<QString> m_following;
    bool m_ownScroll = false;
    // The selection the rows were read with.
    std::optional<QString> m_rowsSelection;
    // The open article and the run it was last seen in, the runs folded
    // then, and an article with the run the person folded over it (see
    // unfoldForSelection).
    std::optional<std::pair<QString, QString>> m_selectionRun;
    QStringList m_foldedSeen;
    std::optional<std::pair<QString, QString>> m_foldedOver;
    std::optional<QPoint> m_pressAt;       // a press on a header, which may start a drag
    std::optional<QString> m_pressedHeader;
    // The motions: the rows' places they start from (viewport y at
    // m_motionScroll, and opacity) by row index; the rows that went; the
    // chevrons turning (from, to) by row key; the selection's two rows.
    std::vector<QString> m_keys; // of the rows, while animated
    QHash<QString, Shown> m_shown;
    QHash<qsizetype, std::pair<double, double>> m_moving; // index -> (y, opacity)
    std::vector<Shown> m_fading;
    int m_motionScroll = 0;
    QVariantAnimation m_motion;
    std::optional<ListMotion> m_armed;
    QVariantAnimation m_turn;
    QHash<QString, std::pair<double, double>> m_turning;
    QVariantAnimation m_select;
    QSet<QString> m_selectedKeys;
    QSet<QString> m_selectionLeaving;
    QSet<QString> m_selectionArriving;
    std::optional<QString> m_dragOver;     // the header a drag hovers over
    QList<QUrl> m_shownSources;
    QTimer m_spinner;
    QTimer m_minute;
    // Progress rings: the reading each article's ring shows at rest, and
    // the rings moving to a new one (0.25 s for the fill, 0.2 s for the
    // check mark), by article id.
    struct RingMotion {
        std::pair<double, double> from; // fill, check mark
        std::pair<double, double> to;
        QElapsedTimer clock;
    };
    static std::pair<double, double> ringNow(const RingMotion& motion);
    void noteRings();
    void tickRings();
    QHash<QString, std::pair<double, double>> m_rings;
    // The same, by each article's place in the list's articles while those
    // stand: a change of the rows alone (a search, a tab) looks nothing up.
    std::optional<quint64> m_ringArticles; // the list's articles revision they stand for
    const Article* m_ringBase = nullptr;
    std::vector<std::pair<double, double>> m_ringAt;
    std::vector<char> m_ringNoted;
    QHash<QString, RingMotion> m_ringMotions;
    QTimer m_ringTick;
    double m_spinnerPhase = 0;
};

} // namespace quillmar
