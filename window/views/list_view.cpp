/*
 * Shows the flat list of rows in a scroll area and turns mouse, keys, paste and drops into calls
 * on ContentView. refresh() takes a new set of rows, while selectionMoved() changes the marks in
 * the rows at hand; both end in settle(). Tops, heights and snippets are held by row index beside
 * the rows, so they must be renewed whenever the rows are replaced. A point in the viewport
 * becomes a row by adding the scroll offset, with the pinned header asked as well where it can lie
 * over a row. The search and add-link fields are real widgets, moved along with their rows by
 * placeFields().
 */
#include "window/views/list_view.h"

#include "list/row_text.h"
#include "list/runs.h"
#include "window/content_view.h"
#include "window/link_intake.h"
#include "window/views/column_menus.h"
#include "window/views/field_rows.h"
#include "window/window_settings.h"
#include "window/window_state.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScopedValueRollback>
#include <QScrollBar>

#include <algorithm>

namespace quillmar {
namespace {

// keyPressEvent() asks only for the four arrows, so other is never sent from there.
ContentView::MoveDirection directionOf(int key)
{
    switch (key) {
    case Qt::Key_Up:
        return ContentView::MoveDirection::up;
    case Qt::Key_Down:
        return ContentView::MoveDirection::down;
    case Qt::Key_Left:
        return ContentView::MoveDirection::left;
    case Qt::Key_Right:
        return ContentView::MoveDirection::right;
    default:
        return ContentView::MoveDirection::other;
    }
}

} // namespace

ListView::ListView(WindowState& state, ContentView& content, QWidget* parent)
    : QAbstractScrollArea(parent), m_state(state), m_content(content)
{
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    // Without tracking, moves arrive only while a button is down and hovering would not show.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setSingleStep(20);

    m_search = new SearchRow(state, content, viewport());
    m_addLink = new AddLinkRow(state, content, viewport());
    // Hidden explicitly, because placeFields() reads isHidden() to notice that a field's row has
    // just appeared.
    m_search->hide();
    m_addLink->hide();
    // The filter lets the list scroll to a field that gets the focus or a key while its row is out
    // of view.
    m_search->field()->installEventFilter(this);
    m_addLink->field()->installEventFilter(this);

    connect(&m_snippetStore, &SearchSnippets::made, this, &ListView::takeSnippet);

    m_scroll.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_scroll, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) { scrollTo(value.toInt()); });
    connect(&m_scroll, &QAbstractAnimation::finished, this, &ListView::settle);
    // The person's own scroll (the wheel, the bar, a drag) lets the row go.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        // Code that moves the bar for the view itself has to have m_ownScroll set, or the followed
        // row is dropped at the first step.
        if (!m_ownScroll)
            m_following.reset();
    });
    connect(&content, &ContentView::scrollRequested, this,
            [this](const QString& id) { scrollToKey(id, m_animated); });
    connect(this, &ListView::articleClicked, &content, [this](const QString& id) {
        m_state.update([&](WindowFields& f) { f.selection = id; });
    });
    // A learned pace may bring "Latest" to the headers.
    connect(&content, &ContentView::paceLearned, this, &ListView::refresh);
    setUpMotions();
    m_spinner.setInterval(80);
    connect(&m_spinner, &QTimer::timeout, this, &ListView::tickSpinner);
    // Rows say how long ago an article was saved ("1 minute ago"): painted
    // again as the minutes pass, with the time read at each paint.
    m_minute.setInterval(60 * 1000);
    connect(&m_minute, &QTimer::timeout, viewport(), qOverload<>(&QWidget::update));
    // Runs for as long as the view lives and only repaints; no row is measured again for it.
    m_minute.start();
    m_ringTick.setInterval(16);
    connect(&m_ringTick, &QTimer::timeout, this, &ListView::tickRings);
}

// Reads everything again in a fixed order: the old state is noted before the rows are replaced,
// the heights are estimated for the new rows, and only then do motions, unfolding and scrolling
// follow, since they work on the new layout.
void ListView::refresh()
{
    Before was = m_animated ? before() : Before{};
    m_rows = m_content.listRows();
    m_rowsSelection = m_state.fields().selection;
    // Kept by row index, so an entry left here could show up under another row.
    m_snippets.clear();
    const double scale = m_state.fields().listScale;
    // A typed character gives every row of the search a new snippet, so no
    // height sized before can serve; dropping them also spares looking up
    // every row of a large library at each keystroke.
    if (m_sizedWidth != viewport()->width() || m_sizedScale != scale || m_sizedSpeed != m_rows.wordsPerMinute ||
        m_sizedQuery != m_rows.query) {
        // Sized heights are kept by row key and so outlive a refresh, but only for the same width,
        // scale, reading pace and query. The values noted below are what the next refresh compares
        // with.
        m_sized.clear();
        m_sizedWidth = viewport()->width();
        m_sizedScale = scale;
        m_sizedSpeed = m_rows.wordsPerMinute;
        m_sizedQuery = m_rows.query;
    }
    noteRings();
    m_search->refresh();
    m_addLink->refresh();
    styleScrollBar(RowLook::current());
    estimate();
    if (m_animated)
        startMotions(std::move(was));
    unfoldForSelection();
    keepSelectionInView();
    settle();
    // The mini spinner turns while a suggestion is being fetched or saved.
    const bool spinning = std::any_of(m_rows.rows.begin(), m_rows.rows.end(), [](const ListRow& row) {
        return row.daily && (row.daily->fetching || row.daily->saving);
    });
    // Starting a running QTimer begins its interval anew, so refreshes coming faster than every 80
    // ms would keep it from ever firing. Hence the isActive() test.
    if (spinning && !m_spinner.isActive() && m_animated)
        m_spinner.start();
    else if (!spinning)
        m_spinner.stop();
}

// Moves the selected mark without reading the rows again. Going from one article to another, only
// the rows of those two are measured anew, however long the list is. It falls back to refresh()
// when the old or the new selection is a preview, or when heights and rows differ in number.
void ListView::selectionMoved()
{
    const std::optional<QString> selection = m_state.fields().selection;
    // A suggestion of the Daily shelf marks its own row, made with the rows.
    const auto preview = [](const std::optional<QString>& id) { return id && id->startsWith(u"preview-"); };
    if (preview(selection) || preview(m_rowsSelection) || m_heights.size() != size_t(m_rows.rows.size())) {
        refresh();
        return;
    }
    m_rowsSelection = selection;
    const qsizetype first = rowAt(verticalScrollBar()->value());
    int shift = 0;
    bool changed = false;
    // Goes through all rows without stopping at a match, as several may need their mark changed:
    // at least the one losing it and the one gaining it.
    for (qsizetype i = 0; i < m_rows.rows.size(); ++i) {
        ListRow& row = m_rows.rows[i];
        if (row.kind != ListRowKind::article || !row.article)
            continue;
        const bool selected = selection && row.article->id == *selection;
        if (row.form.selected == selected)
            continue;
        row.form.selected = selected;
        // Zero marks the row as not measured, so the height it had with the old mark is not taken
        // as current.
        m_measured[i] = 0;
        // sizeRow() stands left of the || on purpose: the other way round it would be skipped once
        // changed is true. One shift goes through all these calls and is handed to takeHeights()
        // once.
        changed = sizeRow(i, first, shift) || changed;
    }
    if (changed)
        takeHeights(shift);
    if (m_animated) {
        // Copied before m_selectedKeys is replaced, as the motion needs the keys from before and
        // after.
        const QSet<QString> selectedBefore = m_selectedKeys;
        m_selectedKeys = selectedKeys();
        startSelectionMotion(selectedBefore);
    }
    unfoldForSelection();
    keepSelectionInView();
    settle();
    viewport()->update();
}

// Lays the two field widgets over their rows, shows or hides them as their rows come and go, and
// settles who has the focus. It runs at every scroll, so each step must be harmless when repeated.
void ListView::placeFields()
{
    const int offset = verticalScrollBar()->value();
    bool search = false;
    bool adding = false;
    for (qsizetype i = 0; i < m_rows.rows.size(); ++i) {
        const ListRowKind kind = m_rows.rows[i].kind;
        QWidget* widget = kind == ListRowKind::searchField    ? static_cast<QWidget*>(m_search)
                          : kind == ListRowKind::addLinkField ? static_cast<QWidget*>(m_addLink)
                                                              : nullptr;
        if (!widget)
            continue;
        // Viewport position is the row's top less the offset: a row at 50 with the list scrolled
        // by 30 sits at 20.
        widget->setGeometry(0, m_tops[i] - offset, viewport()->width(), m_heights[i]);
        (kind == ListRowKind::searchField ? search : adding) = true;
    }
    // These four are read before setVisible() changes them. isVisible() is also false while a
    // parent is hidden, so the focus is tried again until the field is really on screen;
    // isHidden() tells only of the widget's own state, so a row that has just appeared is noticed
    // once.
    const bool focusSearch = search && !m_search->isVisible();
    const bool focusLink = adding && !m_addLink->isVisible();
    const bool searchOpens = search && m_search->isHidden();
    const bool linkOpens = adding && m_addLink->isHidden();
    m_search->setVisible(search);
    m_addLink->setVisible(adding);
    // Bringing the row into view may scroll and so come back into this method. The field is no
    // longer hidden by then, so its opening is not seen a second time.
    if (searchOpens)
        bringIntoView(ListRowKind::searchField);
    if (linkOpens)
        bringIntoView(ListRowKind::addLinkField);
    // A field that asked for the keys before it was shown takes them now.
    if (focusSearch)
        m_search->refresh();
    if (focusLink)
        m_addLink->refresh();
    // The list takes the keys it was given, also from a field that still
    // holds the focus but no longer the keys (a search submitted with Return).
    const WindowFields& f = m_state.fields();
    // A field counts as holding the keys only if it has the focus and the state says so too;
    // either alone lets the list take them.
    const bool fieldHolds = (m_search->field()->hasFocus() && f.findFocused) ||
                            (m_addLink->field()->hasFocus() && f.linkFocused);
    if (f.listFocused && !hasFocus() && !fieldHolds && isVisible())
        setFocus(Qt::OtherFocusReason);
}

// Only looks on: the event is passed to the base class and still reaches the field.
bool ListView::eventFilter(QObject* watched, QEvent* event)
{
    if ((event->type() == QEvent::FocusIn || event->type() == QEvent::KeyPress) &&
        (watched == m_search->field() || watched == m_addLink->field()))
        bringIntoView(watched == m_search->field() ? ListRowKind::searchField : ListRowKind::addLinkField);
    return QAbstractScrollArea::eventFilter(watched, event);
}

void ListView::showEvent(QShowEvent* event)
{
    QAbstractScrollArea::showEvent(event);
    catchUpRuns();
    keepSelectionInView();
}

void ListView::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    // The window coming back to the front shows the list again.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        catchUpRuns();
}

// Made at the first request and then kept by index, a missing snippet included, so rows without
// one are not worked out again. An index outside the list gives none. The reference points into
// m_snippets, so use it before that container changes.
const std::optional<QString>& ListView::snippet(qsizetype index)
{
    auto made = m_snippets.find(index);
    if (made == m_snippets.end()) {
        const bool inList = index >= 0 && index < m_rows.rows.size();
        const ListRow* row = inList ? &m_rows.rows[index] : nullptr;
        const bool shows = row && row->kind == ListRowKind::article && row->article && m_rows.query;
        made = m_snippets.insert(index, shows ? m_snippetStore.of(*row->article, *m_rows.query) : std::nullopt);
    }
    return *made;
}

// A snippet arriving later makes three things stale: the kept snippet, the height kept under the
// row's key, and the measured mark. All are dropped here, and the new text is fetched when the row
// next asks for it. The loop does not stop at the first match, as an article may have more than
// one row.
void ListView::takeSnippet(const QString& articleID)
{
    for (qsizetype i = 0; i < m_rows.rows.size(); ++i) {
        const ListRow& row = m_rows.rows[i];
        if (row.kind != ListRowKind::article || !row.article || row.article->id != articleID)
            continue;
        m_snippets.remove(i);
        m_sized.remove(row.key());
        // The bounds test is needed because m_measured may be shorter than the rows.
        if (size_t(i) < m_measured.size())
            m_measured[size_t(i)] = 0;
    }
    viewport()->update();
}

// Makes and compares keys from the top until one fits, so the cost grows with the list; -1 means
// no such row.
qsizetype ListView::indexOfKey(const QString& key) const
{
    for (qsizetype i = 0; i < m_rows.rows.size(); ++i)
        if (m_rows.rows[i].key() == key)
            return i;
    return -1;
}

void ListView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // A new width sizes rows anew as they come into view; the rows
    // themselves stay.
    if (viewport()->width() != m_sizedWidth) {
        // Text wraps differently at another width, so no sized height can stay. A change of height
        // alone keeps them and only lays the rows out again.
        m_sized.clear();
        // Noted here so that the next refresh() does not drop the sizes a second time.
        m_sizedWidth = viewport()->width();
        estimate();
    } else {
        relayout();
    }
    settle();
}

// The base class is not called: the viewport is painted anew at the new offset, and the field
// widgets have to be moved by hand.
void ListView::scrollContentsBy(int, int)
{
    placeFields();
    viewport()->update();
}

std::optional<Article> ListView::articleAt(const QPoint& point)
{
    const int top = verticalScrollBar()->value();
    const qsizetype index = rowAt(point.y() + top);
    // The last entry of m_tops is the bottom of the last row, so this turns away points in the
    // empty space below. The index is tested first, which keeps back() from being called on an
    // empty list.
    if (index < 0 || index >= m_rows.rows.size() || point.y() + top >= m_tops.back())
        return std::nullopt;
    const ListRow& row = m_rows.rows[index];
    if (row.kind != ListRowKind::article || !row.article)
        return std::nullopt;
    return *row.article;
}

void ListView::mousePressEvent(QMouseEvent* event)
{
    // Comes before the button test, so a right click gives the list the focus too.
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint point = event->position().toPoint();
    const int top = verticalScrollBar()->value();
    qsizetype index = rowAt(point.y() + top);
    // The pinned header covers the rows scrolled beneath it, so inside its rect it wins over the
    // row found by offset.
    if (const std::optional<qsizetype> header = pinnedHeader(); header && pinnedRect().contains(point))
        index = *header;
    if (index < 0 || index >= m_rows.rows.size() || point.y() + top >= m_tops.back())
        return;
    const ListRow& row = m_rows.rows[index];
    switch (row.kind) {
    case ListRowKind::article:
        if (row.article)
            m_content.tapArticle(*row.article);
        break;
    case ListRowKind::highlight:
        if (row.article && !row.highlights.isEmpty())
            m_content.openHighlight(row.highlights.first(), *row.article);
        break;
    case ListRowKind::runHeader:
        if (row.run)
            m_content.toggleRun(*row.run);
        break;
    case ListRowKind::publicationHeader:
    case ListRowKind::dailyShelf:
    case ListRowKind::dailyRow:
        // The point is passed relative to the row's top: y 30 in a list scrolled by 200, on a row
        // starting at 210, gives 20.
        pressHeaderOrShelf(row, index, QPoint(point.x(), point.y() + top - m_tops[index]));
        break;
    case ListRowKind::failedSave: {
        const QPoint local(point.x(), point.y() + top - m_tops[index]);
        // Built from the same value the painter gets, so the areas that react match what is drawn.
        // A press beside them gives no action and does nothing.
        if (const std::optional<PendingAction> action =
                PendingRowPainter::actionAt(ListRowDelegate::pendingRow(row, context(), -1), viewport()->width(), local))
            emit pendingAction(*row.pending, *action);
        break;
    }
    default:
        break;
    }
}

void ListView::mouseMoveEvent(QMouseEvent* event)
{
    // While a noted press is held, moves belong to a possible header drag and leave the hover as
    // it is.
    if (m_pressAt && (event->buttons() & Qt::LeftButton)) {
        startHeaderDrag(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    const int top = verticalScrollBar()->value();
    qsizetype index = rowAt(point.y() + top);
    if (const std::optional<qsizetype> header = pinnedHeader(); header && pinnedRect().contains(point))
        index = *header;
    std::optional<PendingAction> action;
    if (index >= 0 && index < m_rows.rows.size() && m_rows.rows[index].kind == ListRowKind::failedSave) {
        const QPoint local(point.x(), point.y() + top - m_tops[index]);
        action = PendingRowPainter::actionAt(ListRowDelegate::pendingRow(m_rows.rows[index], context(), -1),
                                             viewport()->width(), local);
    }
    viewport()->setCursor(action ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Moves within the same row and action repaint nothing.
    if (int(index) != m_hovered || action != m_hoveredAction) {
        m_hovered = int(index);
        m_hoveredAction = action;
        viewport()->update();
    }
}

// Gives a row only for points inside the viewport and above the end of the rows, with the pinned
// header put first as for a press.
std::optional<qsizetype> ListView::rowUnder(const QPoint& point)
{
    if (!viewport()->rect().contains(point))
        return std::nullopt;
    const int top = verticalScrollBar()->value();
    qsizetype index = rowAt(point.y() + top);
    if (const std::optional<qsizetype> header = pinnedHeader(); header && pinnedRect().contains(point))
        index = *header;
    if (index < 0 || index >= m_rows.rows.size() || point.y() + top >= m_tops.back())
        return std::nullopt;
    return index;
}

// In viewport coordinates: rows 900 high, scrolled by 300, end at 600. Without any rows laid out
// it is 0.
int ListView::rowsBottom() const
{
    return m_tops.empty() ? 0 : m_tops.back() - verticalScrollBar()->value();
}

void ListView::contextMenuEvent(QContextMenuEvent* event)
{
    // No menu for a place means no popup. popup() returns at once, so nothing after it may count
    // on a choice having been made.
    if (QMenu* menu = menuAt(event->pos()))
        menu->popup(event->globalPos());
}

void ListView::leaveEvent(QEvent* event)
{
    QAbstractScrollArea::leaveEvent(event);
    m_hovered = -1;
    m_hoveredAction.reset();
    viewport()->update();
}

void ListView::keyPressEvent(QKeyEvent* event)
{
    // Keys a field of the list passed on (a line edit lets Return go to its
    // parents after submitting) are the field's: Return in the add-link
    // field must not also open the selected article.
    if (QWidget* focused = QApplication::focusWidget(); focused && focused != this && isAncestorOf(focused)) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // A paste ends here even when nothing in the clipboard could be used.
    if (event->matches(QKeySequence::Paste)) {
        takeItems(QApplication::clipboard()->mimeData());
        return;
    }
    // The named keys are asked before plain text because Return, Space, Escape and Backspace carry
    // text as well and would otherwise end up in handleListKey(). Page Down passes 1 and Page Up
    // -1.
    const int key = event->key();
    bool taken = false;
    if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right)
        taken = m_content.handleMoveCommand(directionOf(key));
    else if (key == Qt::Key_Delete || key == Qt::Key_Backspace)
        taken = m_content.handleDeleteCommand();
    else if (key == Qt::Key_Return || key == Qt::Key_Enter)
        taken = m_content.handleReturnKey();
    else if (key == Qt::Key_Escape)
        taken = m_content.handleCancelCommand();
    else if (key == Qt::Key_Space)
        taken = m_content.handleSpaceKey(event->modifiers());
    else if (key == Qt::Key_PageDown || key == Qt::Key_PageUp)
        taken = m_content.handlePageKey(key == Qt::Key_PageDown ? 1 : -1, event->modifiers());
    else if (!event->text().isEmpty())
        taken = m_content.handleListKey(event->text(), event->modifiers());
    // A key nobody took goes to the base class, which scrolls with arrows and page keys and lets
    // the rest go on to the parent.
    if (!taken)
        QAbstractScrollArea::keyPressEvent(event);
}

void ListView::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    // When placeFields() moved the focus here the state already says so, and the test saves a
    // needless update.
    if (!m_state.fields().listFocused)
        m_content.setListFocused(true);
}

// The list gives up the keys only if neither field took the focus and no popup caused the change,
// so opening a context menu leaves the list focused.
void ListView::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    // The focus moving inside the window to a field is the field's to say.
    if (m_state.fields().listFocused && !m_search->isAncestorOf(QApplication::focusWidget()) &&
        !m_addLink->isAncestorOf(QApplication::focusWidget()) && event->reason() != Qt::PopupFocusReason)
        m_content.setListFocused(false);
}

// Shared by paste and drop. True only if there were items and ContentView accepted them;
// dropEvent() uses that to answer the drag.
bool ListView::takeItems(const QMimeData* mime)
{
    // A header's own drag carries a publication's name, never a link.
    if (!mime || mime->hasFormat(publicationDragType))
        return false;
    const QList<DroppedItem> items = droppedItemsOf(*mime);
    return !items.isEmpty() && m_content.acceptItems(items);
}

void ListView::dragEnterEvent(QDragEnterEvent* event)
{
    const QMimeData* mime = event->mimeData();
    const bool header = mime->hasFormat(publicationDragType);
    if (!header && !mime->hasUrls() && !mime->hasText())
        return;
    // Without accepting here, Qt sends no moves and no drop for this drag.
    event->acceptProposedAction();
    // A header dragged within the list moves a publication: no outline.
    if (!header)
        m_state.update([](WindowFields& f) { f.dropping = true; });
    else
        trackDropTarget(event->position().toPoint());
}

void ListView::dragMoveEvent(QDragMoveEvent* event)
{
    // The target is tracked before m_dragOver is read, so the answer fits the present position.
    const bool header = event->mimeData()->hasFormat(publicationDragType);
    if (header)
        trackDropTarget(event->position().toPoint());
    // A header goes only onto another header.
    if (header && !m_dragOver)
        event->ignore();
    else
        event->acceptProposedAction();
}

void ListView::dragLeaveEvent(QDragLeaveEvent*)
{
    m_state.update([](WindowFields& f) { f.dropping = false; });
    clearDropTarget();
}

void ListView::dropEvent(QDropEvent* event)
{
    // A drop is not followed by a leave event, so the outline has to be ended here too.
    m_state.update([](WindowFields& f) { f.dropping = false; });
    const QMimeData* mime = event->mimeData();
    if (mime->hasFormat(publicationDragType)) {
        // Only a drop on a header moves a publication; elsewhere it does
        // nothing.
        const PublicationHeaderRow* header = headerUnder(event->position().toPoint());
        // The name is copied while the header is at hand; after clearDropTarget() the pointer is
        // only tested for null, not read.
        const QString target = header ? header->name : QString();
        clearDropTarget();
        const QString dragged = QString::fromUtf8(mime->data(publicationDragType));
        if (header && m_content.dropPublication({dragged}, target))
            event->acceptProposedAction();
        else
            event->ignore();
        return;
    }
    clearDropTarget();
    // Accepted only if the items were taken, so the source learns when the drop came to nothing.
    if (takeItems(mime))
        event->acceptProposedAction();
}

} // namespace quillmar
