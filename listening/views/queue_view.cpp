/*
 * Shows the listening queue: what plays now, the waiting articles as a list that can be reordered,
 * and a button that adds or removes the current article. Any change in the library, queue,
 * speaker, player or audio maker leads to refresh(), which gathers the inputs, lets showQueue
 * decide what to show and copies the result into the widgets and the list model. The delegate
 * paints rows from the model, and the list turns mouse actions into signals with row numbers or
 * ids. QueueView acts on the queue, library or maker, whose change signals bring the view up to
 * date.
 */
#include "listening/views/queue_view.h"

#include "listening/audio_duration.h"
#include "listening/audio_maker.h"
#include "listening/audio_player.h"
#include "listening/speaker.h"
#include "listening/state/listen_queue.h"
#include "listening/views/listen_look.h"
#include "platform/look/appearance.h"
#include "platform/look/fonts.h"
#include "platform/look/symbols.h"
#include "store/library.h"

#include <QDrag>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace quillmar {

// A title of outside text: plain, at most two lines, cut with an ellipsis.
class ClampedTitle final : public QWidget {
public:
    explicit ClampedTitle(QWidget* parent) : QWidget(parent)
    {
        // The height depends on the width, because a title may need one line or two; the layout
        // has to ask for it.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    void setTitle(const QString& text, const QFont& font, const QColor& ink)
    {
        // refresh() calls this often with the same title, and going on would lay out and paint
        // again for nothing.
        if (text == m_text && font == m_font && ink == m_ink)
            return;
        m_text = text;
        m_font = font;
        m_ink = ink;
        // A new text or font can change the number of lines, so the layout must be told as well as
        // the painter.
        updateGeometry();
        update();
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        return int(std::ceil(listen::clampedTextHeight(m_text, m_font, width, 2)));
    }
    // A width of 0 would leave nothing to wrap in, so 200 is used until there is a real one.
    QSize sizeHint() const override { return {200, heightForWidth(width() > 0 ? width() : 200)}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // drawClampedText leaves the pen to its caller.
        painter.setPen(m_ink);
        listen::drawClampedText(painter, rect(), m_text, m_font, 2);
    }

private:
    QString m_text;
    QFont m_font;
    QColor m_ink;
};

namespace {

// The side margin of the view's own widgets and of the painted rows, which keeps the two in line.
constexpr int inset = 16;

QFont titleFont()
{
    return serifFont(14);
}

QFont smallFont()
{
    return systemFont(11.5);
}

QLabel* plainLabel(QWidget* parent, const QFont& font, bool wrap = false)
{
    auto* label = new QLabel(parent);
    // QLabel would otherwise guess the format and could render a text with tags in it as rich
    // text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setWordWrap(wrap);
    return label;
}

// A row of one widget inside the view's margins.
QWidget* padded(QWidget* parent, QWidget* content, QMargins margins)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(margins);
    layout->setSpacing(0);
    // The row takes over the content as its child; the stretch after it keeps the content at its
    // own width on the left.
    content->setParent(row);
    layout->addWidget(content);
    layout->addStretch(1);
    return row;
}

} // namespace

// ---- QueueModel ----

void QueueModel::setRows(QList<QueueRowShown> rows)
{
    // Compares ids in order. The same ids mean that texts or numbers changed at most, so changed
    // rows are reported one by one and selection, hover and scroll position survive. An id added,
    // removed or moved, as from a, b to b, a, resets the model.
    const bool sameIds = rows.size() == m_rows.size()
                         && std::equal(rows.cbegin(), rows.cend(), m_rows.cbegin(),
                                       [](const QueueRowShown& a, const QueueRowShown& b) { return a.id == b.id; });
    if (!sameIds) {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
        return;
    }
    for (int i = 0; i < rows.size(); ++i) {
        // Skipping equal rows avoids repainting the list at every refresh during playback.
        if (rows[i] == m_rows[i])
            continue;
        m_rows[i] = std::move(rows[i]);
        emit dataChanged(index(i), index(i));
    }
}

int QueueModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: the rows themselves have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant QueueModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const QueueRowShown& row = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return row.title;
    case Qt::AccessibleDescriptionRole:
        // A failed row is described as its meta line, a full stop and the reason, so the failure
        // is not conveyed by paint alone.
        return row.failure.isEmpty() ? row.meta : row.meta + QStringLiteral(". ") + row.failure;
    default:
        return {};
    }
}

Qt::ItemFlags QueueModel::flags(const QModelIndex& index) const
{
    // Drops land between rows only.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    // Rows lack the drop flag, so the view does not offer to drop one row onto another.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QStringList QueueModel::mimeTypes() const
{
    return {QString::fromLatin1(mimeType)};
}

QMimeData* QueueModel::mimeData(const QModelIndexList& indexes) const
{
    // Ids travel rather than row numbers, because the rows can change while a drag is under way.
    // They are joined by line breaks, which QueueList::dropEvent splits again.
    QStringList ids;
    for (const QModelIndex& index : indexes) {
        if (index.isValid() && index.row() < m_rows.size())
            ids << m_rows[index.row()].id;
    }
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(mimeType), ids.join(u'\n').toUtf8());
    return mime;
}

// ---- QueueRow ----

namespace {

// The places of a row's parts. Painting, the size hint and the hit test for "Try Again" take them
// from the same function, so they cannot drift apart.
struct RowGeometry {
    QRectF number;
    QRectF title;
    QRectF meta;
    // A failed row's reason and its "Try Again"; empty otherwise.
    QRectF failure;
    QRectF retry;
    qreal bottom() const { return retry.isEmpty() ? meta.bottom() : retry.bottom(); }
};

const QString tryAgain = QStringLiteral("Try Again");

QFont retryFont()
{
    return systemFont(11.5, QFont::Medium);
}

// Works out the parts from the top down, since the title's height sets where the rest goes. In a
// row 340 wide from x 0, the number starts at 16 and the text runs from 44 to 296, 252 wide. The
// 18 on the right is the remove button's column.
RowGeometry rowGeometry(const QRect& rect, const QString& title, const QString& failure)
{
    const qreal left = rect.left() + inset;
    const qreal textLeft = left + 18 + 10;
    // QRect::right() is the last pixel inside, one less than left plus width; hence the + 1.
    const qreal textRight = rect.right() + 1 - inset - 18 - 10;
    // Keeps a width to wrap in even when the row is narrower than its margins.
    const qreal width = std::max<qreal>(textRight - textLeft, 20);
    const qreal titleHeight = listen::clampedTextHeight(title, titleFont(), width, 2);
    const qreal top = rect.top() + 5;
    const QFontMetricsF small(smallFont());
    RowGeometry g;
    g.number = QRectF(left, top + 2, 18, small.height());
    g.title = QRectF(textLeft, top, width, titleHeight);
    g.meta = QRectF(textLeft, top + titleHeight + 2, width, small.height());
    // Without a failure both boxes stay empty, which bottom() and the hit test rely on.
    if (!failure.isEmpty()) {
        g.failure = QRectF(textLeft, g.meta.bottom() + 2, width, listen::clampedTextHeight(failure, smallFont(), width, 2));
        const QFontMetricsF strong(retryFont());
        g.retry = QRectF(textLeft, g.failure.bottom() + 4, strong.horizontalAdvance(tryAgain) + 2, strong.height() + 2);
    }
    return g;
}

} // namespace

QRect QueueRow::removeBox(const QRect& row)
{
    // In a row 340 wide this starts at x 306, 10 past the end of the text, and level with the
    // row's number.
    return QRect(row.right() + 1 - inset - 18, row.top() + 5 + 2, 18, 18);
}

QRect QueueRow::retryBox(const QRect& row, const QueueRowShown& shown)
{
    // Rounds outwards to whole pixels, so the clickable box covers all of the drawn one.
    return rowGeometry(row, shown.title, shown.failure).retry.toAlignedRect();
}

QSize QueueRow::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The failure has no role of its own in data(), so it is read from the model's rows. With
    // another kind of model the cast gives null and the row is measured as one without a failure.
    const auto* model = qobject_cast<const QueueModel*>(index.model());
    const QString failure =
        model && index.row() < model->rows().size() ? model->rows()[index.row()].failure : QString();
    // Falls back to the width QueueView fixes for itself. The height of 100 passed below has no
    // effect: the geometry reads the left, right and top edges.
    const int width = option.rect.width() > 0 ? option.rect.width() : 340;
    const RowGeometry g = rowGeometry(QRect(0, 0, width, 100), index.data(Qt::DisplayRole).toString(), failure);
    // The 5 below matches the 5 that rowGeometry leaves above.
    return QSize(width, int(std::ceil(g.bottom())) + 5);
}

void QueueRow::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const QueueModel*>(index.model());
    if (!model || index.row() >= model->rows().size())
        return;
    const QueueRowShown& row = model->rows()[index.row()];
    painter->save();
    // Covers the whole row and does not call the base class, so a selected row looks like the
    // others.
    painter->fillRect(option.rect, listen::color(listen::panel));
    const RowGeometry g = rowGeometry(option.rect, row.title, row.failure);
    painter->setPen(listen::color(listen::faintInk));
    painter->setFont(smallFont());
    painter->drawText(g.number, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, QString::number(row.number));
    painter->setPen(listen::color(listen::titleInk));
    listen::drawClampedText(*painter, g.title, row.title, titleFont(), 2);
    // Drawing the title changed the painter's font and used another ink, so both are set again.
    painter->setPen(listen::color(listen::faintInk));
    painter->setFont(smallFont());
    const QString meta = QFontMetricsF(smallFont()).elidedText(row.meta, Qt::ElideRight, g.meta.width());
    painter->drawText(g.meta, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, meta);
    if (!row.failure.isEmpty()) {
        painter->setPen(listen::color(listen::secondaryInk));
        listen::drawClampedText(*painter, g.failure, row.failure, smallFont(), 2);
        // The accent colour sets the action apart from the reason above it.
        painter->setPen(listen::accent());
        painter->setFont(retryFont());
        painter->drawText(g.retry, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, tryAgain);
    }
    painter->restore();
}

// ---- QueueList ----

QueueList::QueueList(QueueModel& model, QWidget* parent) : QListView(parent), m_model(model)
{
    setModel(&model);
    // A view does not own its delegate; making the list its parent gets it deleted.
    setItemDelegate(new QueueRow(this));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::InternalMove);
    setDefaultDropAction(Qt::MoveAction);
    // Without tracking, moves arrive only while a button is held, and hovering would go unnoticed.
    setMouseTracking(true);
    // Titles of one or two lines and failed rows differ in height, so one row's size cannot serve
    // for the rest.
    setUniformItemSizes(false);
    setContextMenuPolicy(Qt::CustomContextMenu);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);

    // One button serves the whole list and is moved to the hovered row. As a child of the viewport
    // it shares the coordinates that visualRect returns.
    m_remove = new QToolButton(viewport());
    m_remove->setAutoRaise(true);
    m_remove->setFixedSize(18, 18);
    m_remove->setIconSize(QSize(10, 10));
    m_remove->setToolTip(QStringLiteral("Remove from the queue. The article stays in your list."));
    m_remove->setAccessibleName(QStringLiteral("Remove from Queue"));
    m_remove->setCursor(Qt::PointingHandCursor);
    m_remove->hide();
    connect(m_remove, &QToolButton::clicked, this, [this] {
        if (m_hover >= 0)
            emit removeRow(m_hover);
    });
    // A press on "Try Again" is kept from the base class, so it does not end up here and start
    // playback.
    connect(this, &QListView::clicked, this, [this](const QModelIndex& index) { emit playRow(index.row()); });
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = indexAt(at);
        if (!index.isValid())
            return;
        QMenu menu(this);
        // The open menu runs its own event loop, in which the model may be reset. The persistent
        // index then turns invalid and nothing is removed, where a plain row number could hit
        // another article.
        const QPersistentModelIndex kept(index);
        menu.addAction(QStringLiteral("Remove from Queue"), this, [this, kept] {
            if (kept.isValid())
                emit removeRow(kept.row());
        });
        menu.exec(viewport()->mapToGlobal(at));
    });
    // After a reset the old row number may belong to another article, so the button must not stay
    // there.
    connect(&model, &QAbstractItemModel::modelReset, this, [this] { hover(-1); });
}

void QueueList::setScrolls(bool scrolls)
{
    m_scrolls = scrolls;
    setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // Goes back to the top, because without scrolling a list left halfway down could not be moved
    // again.
    if (!scrolls)
        verticalScrollBar()->setValue(0);
}

void QueueList::hover(int row)
{
    // A row past the end counts as no row, which hides the button.
    if (row >= m_model.rowCount())
        row = -1;
    m_hover = row;
    placeRemoveButton();
}

void QueueList::placeRemoveButton()
{
    if (m_hover < 0) {
        m_remove->hide();
        return;
    }
    const QColor ink = listen::color(listen::secondaryInk);
    // Made at each placing, so the cross takes the ink of the current appearance.
    m_remove->setIcon(QIcon(symbolPixmap(QStringLiteral("xmark"), 10, ink, QFont::DemiBold, devicePixelRatioF())));
    // visualRect already allows for the scroll position.
    m_remove->setGeometry(QueueRow::removeBox(visualRect(m_model.index(m_hover))));
    m_remove->show();
    m_remove->raise();
}

void QueueList::mouseMoveEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    const int row = index.isValid() ? index.row() : -1;
    // Going on at every move within a row would draw the same icon over and over.
    if (row != m_hover)
        hover(row);
    QListView::mouseMoveEvent(event);
}

void QueueList::leaveEvent(QEvent* event)
{
    // Moving onto the remove button keeps its row hovered.
    if (!m_remove->underMouse())
        hover(-1);
    QListView::leaveEvent(event);
}

// The row whose "Try Again" box holds the point, in viewport coordinates, or -1. Press and release
// both ask it.
int QueueList::retryRowAt(const QPoint& at) const
{
    const QModelIndex index = indexAt(at);
    if (!index.isValid() || index.row() >= m_model.rows().size())
        return -1;
    const QueueRowShown& row = m_model.rows()[index.row()];
    if (row.failure.isEmpty() || !QueueRow::retryBox(visualRect(index), row).contains(at))
        return -1;
    return index.row();
}

void QueueList::mousePressEvent(QMouseEvent* event)
{
    // "Try Again" asks for the row's audio; it neither plays nor drags.
    m_retryPressed = event->button() == Qt::LeftButton ? retryRowAt(event->position().toPoint()) : -1;
    // Returning before the base class keeps the press from selecting the row, starting a drag or
    // becoming a click.
    if (m_retryPressed >= 0) {
        event->accept();
        return;
    }
    QListView::mousePressEvent(event);
}

void QueueList::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_retryPressed >= 0) {
        // Cleared before the signal goes out, so the next press starts fresh whatever the receiver
        // does. Releasing outside the box, or over another row's, cancels the retry.
        const int pressed = std::exchange(m_retryPressed, -1);
        event->accept();
        if (retryRowAt(event->position().toPoint()) == pressed)
            emit retryRow(pressed);
        return;
    }
    QListView::mouseReleaseEvent(event);
}

void QueueList::wheelEvent(QWheelEvent* event)
{
    // An ignored event goes on to the parent widget, so a list without scrolling does not swallow
    // the wheel.
    if (m_scrolls)
        QListView::wheelEvent(event);
    else
        event->ignore();
}

void QueueList::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    // Row heights follow the width the titles wrap in.
    scheduleDelayedItemsLayout();
    // The button sits by the right edge, which has just moved.
    placeRemoveButton();
}

void QueueList::startDrag(Qt::DropActions)
{
    // Single selection means that at most one row is carried.
    const QModelIndexList indexes = selectedIndexes();
    if (indexes.isEmpty())
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(m_model.mimeData(indexes));
    // The drop writes the new order itself: nothing is removed afterwards,
    // whatever the drop answers.
    drag->exec(Qt::MoveAction);
}

void QueueList::dropEvent(QDropEvent* event)
{
    const QByteArray bytes = event->mimeData()->data(QString::fromLatin1(QueueModel::mimeType));
    // Accepts drags that began in this very list; another list's ids may carry the same type but
    // are refused.
    if (event->source() != this || bytes.isEmpty()) {
        event->ignore();
        return;
    }
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    // A drop below the last row goes to the end.
    int drop = m_model.rowCount();
    if (index.isValid()) {
        const QRect rect = visualRect(index);
        // The upper half of a row means before it and the lower half after it: over row 2, the
        // result is 2 or 3. It counts gaps between rows as they stand before the move.
        drop = at.y() < rect.center().y() ? index.row() : index.row() + 1;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
    // The base class is not called, so the end of the drag is handled here: automatic scrolling
    // stops, the view leaves its dragging state and the drop indicator is painted away.
    stopAutoScroll();
    setState(NoState);
    viewport()->update();
    // Sent last, since the receiver changes the queue and may thereby reset the model under this
    // function.
    emit moveIds(QString::fromUtf8(bytes).split(u'\n', Qt::SkipEmptyParts), drop);
}

// ---- Scrubber ----

Scrubber::Scrubber(AudioPlayer& player, QWidget* parent) : QWidget(parent), m_player(player)
{
    // Taller than the line it draws, which gives the mouse more to hit.
    setFixedHeight(14);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("Position"));
}

void Scrubber::setFill(double fill)
{
    if (fill == m_fill)
        return;
    m_fill = fill;
    update();
}

void Scrubber::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Centres the 2 pixel line: at a height of 14 it covers 6 to 8.
    const qreal y = height() / 2.0 - 1;
    painter.fillRect(QRectF(0, y, width(), 2), listen::color(listen::rule));
    // `m_fill` is a share of the width: 0.25 of 200 pixels paints 50.
    painter.fillRect(QRectF(0, y, width() * m_fill, 2), listen::accent());
}

void Scrubber::seekTo(double x)
{
    // Turns the place into a share of the file, so 50 of 200 pixels asks for 0.25, and avoids
    // dividing by zero. The fill is not set here; it follows from the player through
    // QueueView::refresh.
    if (width() > 0)
        m_player.seek(x / width());
}

void Scrubber::mousePressEvent(QMouseEvent* event)
{
    seekTo(event->position().x());
}

void Scrubber::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        seekTo(event->position().x());
}

// ---- QueueView ----

QueueView::QueueView(Library& library, ListenQueue& queue, Speaker& speaker, AudioPlayer& player,
                     std::optional<Article> current, Play play, QWidget* parent, AudioMaker* maker)
    : QWidget(parent), m_library(&library), m_queue(&queue), m_speaker(speaker), m_player(player),
      m_maker(maker ? maker : &AudioMaker::shared()), m_current(std::move(current)), m_play(std::move(play))
{
    setFixedWidth(340);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Header.
    auto* header = new QWidget(this);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(inset, 14, inset, 8);
    m_title = plainLabel(header, systemFont(12.5, QFont::Medium));
    m_title->setText(QStringLiteral("Queue"));
    m_summary = plainLabel(header, smallFont());
    headerLayout->addWidget(m_title, 0, Qt::AlignBottom);
    headerLayout->addStretch(1);
    headerLayout->addWidget(m_summary, 0, Qt::AlignBottom);
    layout->addWidget(header);

    // The now-playing block.
    m_playing = new QWidget(this);
    auto* playingLayout = new QHBoxLayout(m_playing);
    playingLayout->setContentsMargins(inset, 0, inset, 12);
    playingLayout->setSpacing(10);
    m_playingSymbol = new QLabel(m_playing);
    m_playingSymbol->setFixedWidth(18);
    m_playingSymbol->setContentsMargins(0, 3, 0, 0);
    m_playingSymbol->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    playingLayout->addWidget(m_playingSymbol, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    m_playingTitle = new ClampedTitle(m_playing);
    m_playingLine = plainLabel(m_playing, smallFont());
    m_scrubber = new Scrubber(player, m_playing);
    column->addWidget(m_playingTitle);
    column->addWidget(m_playingLine);
    column->addSpacing(-1);
    column->addWidget(m_scrubber);
    playingLayout->addLayout(column, 1);
    layout->addWidget(m_playing);

    // Play from the top.
    m_playFromTop = new QToolButton(this);
    m_playFromTopRow = padded(this, m_playFromTop, QMargins(inset - 4, 0, inset, 10));
    connect(m_playFromTop, &QToolButton::clicked, this, [this] {
        // Reads the queue as last shown at the moment of the click, not as it was when the button
        // was made.
        if (!m_shown.queued.isEmpty() && m_play)
            m_play(m_shown.queued.first());
    });
    layout->addWidget(m_playFromTopRow);

    // The caption and the list, or the hint.
    m_caption = plainLabel(this, smallFont());
    m_caption->setContentsMargins(inset, 0, inset, 2);
    layout->addWidget(m_caption);
    m_list = new QueueList(m_model, this);
    layout->addWidget(m_list);
    m_hint = plainLabel(this, systemFont(13), true);
    m_hint->setText(QStringLiteral("Add articles and play them one after another."));
    m_hint->setContentsMargins(inset, 0, inset, 14);
    layout->addWidget(m_hint);
    connect(m_list, &QueueList::playRow, this, [this](int row) {
        if (row < 0 || row >= m_model.rows().size() || !m_play || !m_library)
            return;
        // Rows hold no article, so it is looked up by id; one that the library no longer has
        // starts nothing.
        if (const std::optional<Article> article = m_library->article(m_model.rows()[row].id))
            m_play(*article);
    });
    connect(m_list, &QueueList::removeRow, this, [this](int row) {
        // Takes the id out of the queue; the article in the library is not touched.
        if (row >= 0 && row < m_model.rows().size() && m_queue)
            m_queue->remove(m_model.rows()[row].id);
    });
    connect(m_list, &QueueList::moveIds, this, &QueueView::moveIds);
    connect(m_list, &QueueList::retryRow, this, [this](int row) {
        if (row < 0 || row >= m_model.rows().size() || !m_library || !m_maker)
            return;
        // Queues the audio again. The maker's change signal then refreshes the row.
        if (const std::optional<Article> article = m_library->article(m_model.rows()[row].id))
            m_maker->enqueue(*article, m_library->folder());
    });

    // The add-or-remove button, or a small space.
    m_toggleRow = new QWidget(this);
    auto* toggleLayout = new QVBoxLayout(m_toggleRow);
    toggleLayout->setContentsMargins(0, 6, 0, 0);
    toggleLayout->setSpacing(0);
    m_rule = new QWidget(m_toggleRow);
    m_rule->setFixedHeight(1);
    auto* ruleRow = new QHBoxLayout;
    ruleRow->setContentsMargins(inset, 0, inset, 0);
    ruleRow->addWidget(m_rule);
    toggleLayout->addLayout(ruleRow);
    m_toggle = new QToolButton(m_toggleRow);
    toggleLayout->addWidget(padded(m_toggleRow, m_toggle, QMargins(inset - 4, 10, inset, 10)));
    connect(m_toggle, &QToolButton::clicked, this, [this] {
        if (!m_shown.toggle || !m_queue || !m_library)
            return;
        // Acts on what the button last showed, so the click does what its label says.
        if (m_shown.toggle->removes)
            m_queue->remove(m_shown.toggle->id);
        else
            m_queue->add(m_shown.toggle->id, m_library->audio(),
                         [library = m_library](const QString& id) {
                             // The callback holds a guarded pointer to the library and nothing of
                             // the view, so it does not depend on the view still being there.
                             if (library)
                                 library->hooks().makeAudio(id);
                         });
    });
    layout->addWidget(m_toggleRow);
    m_space = new QWidget(this);
    m_space->setFixedHeight(6);
    layout->addWidget(m_space);
    layout->addStretch(1);

    // The sources share one slot that rebuilds from scratch, so the order in which their signals
    // arrive does not matter.
    connect(&library, &Library::changed, this, &QueueView::refresh);
    connect(&queue, &ListenQueue::changed, this, &QueueView::refresh);
    connect(&speaker, &Speaker::changed, this, &QueueView::refresh);
    connect(&player, &AudioPlayer::changed, this, &QueueView::refresh);
    connect(m_maker, &AudioMaker::changed, this, &QueueView::refresh);
    // The colours are set on the widgets, not looked up as they paint: an open
    // queue sets them again when the appearance changes.
    connect(&SystemAppearance::shared(), &SystemAppearance::changed, this, [this] {
        // Covers the fixed colours. The playing title gets its ink in refresh(), and the emptied
        // label makes refresh() style the toggle again.
        restyle();
        m_toggle->setText(QString()); // styled again only with a new label
        refresh();
    });
    restyle();
    refresh();
}

// Gathers a snapshot for showQueue. The library and queue are guarded pointers: once one is gone
// its part stays empty, and the view shows less instead of failing.
QueueInputs QueueView::inputs() const
{
    QueueInputs in;
    if (m_queue)
        in.ids = m_queue->ids();
    if (m_library) {
        in.articles = m_library->articles();
        in.withAudio = m_library->audio();
        if (m_maker)
            in.audioFailures = m_maker->failures();
        // Passed as a function, so a duration is looked up when it is asked for. It copies the
        // folder and holds no pointer to the library.
        in.duration = [folder = m_library->folder()](const QString& id) { return audioDuration(id, folder); };
    }
    in.queuePlaying = m_speaker.queuePlaying();
    in.speakerArticle = m_speaker.article;
    in.current = m_current;
    in.elapsed = m_player.elapsed();
    in.total = m_player.total();
    return in;
}

void QueueView::restyle()
{
    listen::paintPanel(*this);
    listen::setTextColor(*m_title, listen::color(listen::secondaryInk));
    listen::setTextColor(*m_summary, listen::color(listen::faintInk));
    listen::setTextColor(*m_playingLine, listen::color(listen::faintInk));
    listen::setTextColor(*m_caption, listen::color(listen::faintInk));
    listen::setTextColor(*m_hint, listen::color(listen::secondaryInk));
    // The pixmap has the accent colour drawn in, so it has to be made again and not just
    // repainted.
    m_playingSymbol->setPixmap(symbolPixmap(QStringLiteral("speaker.wave.2"), 12, listen::accent(), QFont::Normal,
                                            devicePixelRatioF()));
    m_rule->setAutoFillBackground(true);
    QPalette rulePalette = m_rule->palette();
    rulePalette.setColor(QPalette::Window, listen::color(listen::rule));
    m_rule->setPalette(rulePalette);
    listen::styleFlatButton(*m_playFromTop, QStringLiteral("Play from the top"), QStringLiteral("play.fill"),
                            listen::accent(), systemFont(13, QFont::Medium), 13);
}

void QueueView::refresh()
{
    // The decisions are made in showQueue; what follows copies them. The result is kept because
    // the click handlers read it later.
    m_shown = showQueue(inputs());
    const QueueShown& s = m_shown;

    m_summary->setText(s.summary);
    m_summary->setVisible(!s.summary.isEmpty());

    m_playing->setVisible(s.block == QueueBlock::nowPlaying);
    // With nothing playing the old title and fill stay in the widgets, which is harmless as the
    // block is hidden.
    if (s.playing) {
        m_playingTitle->setTitle(s.playing->title, titleFont(), listen::color(listen::titleInk));
        m_playingLine->setText(s.nowPlaying);
        m_scrubber->setFill(s.fill);
    }
    m_playFromTopRow->setVisible(s.block == QueueBlock::playFromTop);

    m_caption->setText(s.caption);
    m_caption->setVisible(!s.caption.isEmpty());
    m_model.setRows(s.rows);
    m_list->setVisible(!s.rows.isEmpty());
    // The height comes from showQueue along with `scrolls`, so the two must be applied together.
    m_list->setFixedHeight(s.listHeight);
    m_list->setScrolls(s.scrolls);
    m_hint->setVisible(s.hint);

    // Either the button's row or the small space is shown, so the view does not end flush with the
    // list.
    m_toggleRow->setVisible(s.toggle.has_value());
    m_space->setVisible(!s.toggle);
    // Drawn again only when it changes: the view refreshes twice a second
    // while a file plays.
    if (s.toggle && m_toggle->text() != s.toggle->label)
        listen::styleFlatButton(*m_toggle, s.toggle->label, s.toggle->symbol, listen::accent(), systemFont(12.5), 13);
}

void QueueView::moveIds(const QStringList& ids, int drop)
{
    if (!m_queue)
        return;
    // Turns the dragged ids back into the row numbers they have now. An id that left the queue
    // during the drag matches no row and drops out. With rows a, b, c and c dropped at the top,
    // `moved` is [2] and `drop` is 0.
    QList<int> moved;
    const QList<QueueRowShown>& rows = m_model.rows();
    for (int k = 0; k < rows.size(); ++k) {
        if (ids.contains(rows[k].id))
            moved << k;
    }
    // The new order must be set before save() is called, or the old one would be saved.
    m_queue->setIds(reorderQueue(m_queue->ids(), rows, moved, drop));
    m_queue->save();
}

} // namespace quillmar
