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

constexpr int kTopMargin = 2;
constexpr int kBottomMargin = 12;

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
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setSingleStep(20);

    m_search = new SearchRow(state, content, viewport());
    m_addLink = new AddLinkRow(state, content, viewport());
    m_search->hide();
    m_addLink->hide();
    m_search->field()->installEventFilter(this);
    m_addLink->field()->installEventFilter(this);

    connect(&m_snippetStore, &SearchSnippets::made, this, &ListView::takeSnippet);

    m_scroll.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_scroll, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) { scrollTo(value.toInt()); });
    connect(&m_scroll, &QAbstractAnimation::finished, this, &ListView::settle);
    // The person's own scroll (the wheel, the bar, a drag) lets the row go.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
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
    m_minute.start();
    m_ringTick.setInterval(16);
    connect(&m_ringTick, &QTimer::timeout, this, &ListView::tickRings);
}

std::pair<double, double> ListView::ringNow(const RingMotion& motion)
{
    static const QEasingCurve easeOut(QEasingCurve::OutQuad);
    const double elapsed = double(motion.clock.elapsed());
    const double fill = easeOut.valueForProgress(std::clamp(elapsed / 250.0, 0.0, 1.0));
    const double mark = easeOut.valueForProgress(std::clamp(elapsed / 200.0, 0.0, 1.0));
    return {motion.from.first + (motion.to.first - motion.from.first) * fill,
            motion.from.second + (motion.to.second - motion.from.second) * mark};
}

// A ring whose reading changed moves from what it showed to the new one.
void ListView::noteRings()
{
    for (const ListRow& row : std::as_const(m_rows.rows)) {
        if (row.kind != ListRowKind::article || !row.article)
            continue;
        const RingFill fill = ringFill(row.article->progress, row.article->isRead());
        const std::pair<double, double> to{fill.fraction, fill.done ? 1.0 : 0.0};
        const auto shown = m_rings.find(row.article->id);
        if (shown == m_rings.end()) {
            m_rings.insert(row.article->id, to);
            continue;
        }
        if (*shown == to)
            continue;
        if (m_animated) {
            const auto moving = m_ringMotions.constFind(row.article->id);
            RingMotion motion;
            motion.from = moving != m_ringMotions.constEnd() ? ringNow(*moving) : *shown;
            motion.to = to;
            motion.clock.start();
            m_ringMotions.insert(row.article->id, motion);
        }
        *shown = to;
    }
    if (!m_ringMotions.isEmpty() && !m_ringTick.isActive())
        m_ringTick.start();
}

void ListView::tickRings()
{
    m_ringMotions.removeIf([](const auto& motion) { return motion.value().clock.elapsed() >= 250; });
    if (m_ringMotions.isEmpty())
        m_ringTick.stop();
    viewport()->update();
}

RowContext ListView::context() const
{
    RowContext c;
    c.listScale = m_state.fields().listScale;
    c.wordsPerMinute = m_rows.wordsPerMinute;
    c.now = QDateTime::currentDateTime();
    c.look = RowLook::current();
    c.hoveredRow = m_hovered;
    c.hoveredAction = m_hoveredAction;
    c.addLinkHeight = m_addLink->rowHeight();
    c.selection = m_state.fields().selection;
    c.jumpTo = m_state.fields().jumpTo;
    c.latestOpen = m_latestOpen;
    c.dropTarget = m_state.fields().dropTarget;
    c.spinnerPhase = m_spinnerPhase;
    for (auto turning = m_turning.constBegin(); turning != m_turning.constEnd(); ++turning)
        c.turning.insert(turning.key(), *chevronOpenAmount(turning.key()));
    for (auto ring = m_ringMotions.constBegin(); ring != m_ringMotions.constEnd(); ++ring)
        c.rings.insert(ring.key(), ringNow(ring.value()));
    if (m_select.state() == QAbstractAnimation::Running) {
        c.selectionLeaving = m_selectionLeaving;
        c.selectionArriving = m_selectionArriving;
        c.selectionAmount = m_select.currentValue().toDouble();
    }
    return c;
}

// A row keeps its measured height across rebuilds while what sizes it
// stays: a hash of those inputs rather than a text, as it is taken for every
// row at every change. Everything a row draws goes in, since the painters
// size a row by its texts (a fold, an excerpt that arrives, a suggestion
// being saved); a stale height lets one row's text run over the next. The
// search is left out: the snippets it sizes rows with are not known until
// the rows come into view, so a new search starts the heights afresh (see
// refresh).
namespace {

// No row shows more than the start of a text (see TextBlock).
QStringView shownPart(const QString& text)
{
    return QStringView(text).left(4096);
}

} // namespace

size_t ListView::cacheKey(const ListRow& row) const
{
    size_t seed = qHashMulti(0, int(row.kind), row.form.compact, row.form.selected, row.form.inArchive,
                             row.form.grouped, row.hasAudio, bool(row.run), row.firstInRun, row.lastInRun);
    seed = qHash(row.key(), seed);
    if (const Article* article = row.article) {
        seed = qHashMulti(seed, shownPart(article->title), shownPart(article->excerpt),
                          shownPart(article->site.value_or(QString())), article->progress,
                          article->tags.size(), article->isRead(), article->arriving, article->starred,
                          article->wordCount);
    }
    if (row.header)
        seed = qHashMulti(seed, row.header->title, row.header->line.value_or(QString()),
                          row.header->count.value_or(QString()), row.header->fresh.value_or(QString()),
                          row.header->open);
    if (row.pending)
        seed = qHash(row.pending->error.value_or(QString()), seed);
    if (const PublicationHeaderRow* header = row.publication.get()) {
        seed = qHashMulti(seed, header->name, header->count, header->open, header->mark.value_or(QString()),
                          header->followMark, header->followed, header->paced, header->hasLibrary);
        if (header->newest)
            seed = qHashMulti(seed, shownPart(header->newest->title), header->newest->progress, header->newest->wordCount);
    }
    if (const DailyRowValues* daily = row.daily.get())
        seed = qHashMulti(seed, daily->item, daily->article.has_value(), daily->praised, daily->selected,
                          daily->saving, daily->fetching);
    if (row.kind == ListRowKind::highlightGroup)
        seed = qHashMulti(seed, row.highlights.size(), row.firstGroup);
    if (row.kind == ListRowKind::highlight && !row.highlights.isEmpty())
        seed = qHashMulti(seed, shownPart(row.highlights.first().t),
                          shownPart(row.highlights.first().note.value_or(QString())),
                          row.highlights.first().note.has_value());
    return seed;
}

void ListView::refresh()
{
    Before was = m_animated ? before() : Before{};
    m_rows = m_content.listRows();
    m_rowsSelection = m_state.fields().selection;
    m_snippets.clear();
    const double scale = m_state.fields().listScale;
    // A typed character gives every row of the search a new snippet, so no
    // height sized before can serve; dropping them also spares looking up
    // every row of a large library at each keystroke.
    if (m_sizedWidth != viewport()->width() || m_sizedScale != scale || m_sizedSpeed != m_rows.wordsPerMinute ||
        m_sizedQuery != m_rows.query) {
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
    if (spinning && !m_spinner.isActive() && m_animated)
        m_spinner.start();
    else if (!spinning)
        m_spinner.stop();
}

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
    for (qsizetype i = 0; i < m_rows.rows.size(); ++i) {
        ListRow& row = m_rows.rows[i];
        if (row.kind != ListRowKind::article || !row.article)
            continue;
        const bool selected = selection && row.article->id == *selection;
        if (row.form.selected == selected)
            continue;
        row.form.selected = selected;
        m_measured[i] = 0;
        changed = sizeRow(i, first, shift) || changed;
    }
    if (changed)
        takeHeights(shift);
    if (m_animated) {
        const QSet<QString> selectedBefore = m_selectedKeys;
        m_selectedKeys = selectedKeys();
        startSelectionMotion(selectedBefore);
    }
    unfoldForSelection();
    keepSelectionInView();
    settle();
    viewport()->update();
}

// Heights for every row: those sized before at this width, else a guess.
void ListView::estimate()
{
    const RowContext c = context();
    const qsizetype count = m_rows.rows.size();
    m_heights.assign(count, 0);
    m_measured.assign(count, 0);
    // Nothing sized yet at this width (the first paint, a new width): the
    // guesses stand without looking anything up.
    const bool anySized = !m_sized.isEmpty();
    for (qsizetype i = 0; i < count; ++i) {
        const ListRow& row = m_rows.rows[i];
        if (!anySized) {
            m_heights[i] = ListRowDelegate::estimatedHeight(row, c);
            continue;
        }
        const auto known = m_sized.constFind(cacheKey(row));
        if (known != m_sized.constEnd()) {
            m_heights[i] = *known;
            m_measured[i] = 1;
        } else {
            m_heights[i] = ListRowDelegate::estimatedHeight(row, c);
        }
    }
    // Fields are widgets: always sized from their widget.
    for (qsizetype i = 0; i < count; ++i) {
        if (m_rows.rows[i].kind == ListRowKind::addLinkField) {
            m_heights[i] = c.addLinkHeight;
            m_measured[i] = 1;
        }
    }
    relayout();
}

// A slim bar in the rule colour, like the list's own lines, rather than the
// platform's boxed bar with arrows.
void ListView::styleScrollBar(const RowLook& look)
{
    const QString sheet = QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 9px; margin: 2px 2px 2px 0; }"
        "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
        .arg(look.color(colors::faint).name(QColor::HexArgb).replace(QLatin1String("#ff"), QLatin1String("#80")));
    if (verticalScrollBar()->styleSheet() != sheet)
        verticalScrollBar()->setStyleSheet(sheet);
}

void ListView::recomputeTops()
{
    m_tops.resize(m_heights.size() + 1);
    int y = kTopMargin;
    for (size_t i = 0; i < m_heights.size(); ++i) {
        m_tops[i] = y;
        y += m_heights[i];
    }
    m_tops[m_heights.size()] = y;
}

int ListView::measure(qsizetype index)
{
    const ListRow& row = m_rows.rows[index];
    const int height = ListRowDelegate::height(row, snippet(index), viewport()->width(), context());
    m_sized.insert(cacheKey(row), height);
    m_measured[index] = 1;
    return height;
}

bool ListView::measureRange(int y0, int y1)
{
    bool changed = false;
    qsizetype i = rowAt(y0);
    while (i >= 0 && i < m_rows.rows.size() && m_tops[i] < y1) {
        if (!m_measured[i]) {
            const int height = measure(i);
            if (height != m_heights[i]) {
                const int delta = height - m_heights[i];
                m_heights[i] = height;
                for (size_t j = i + 1; j < m_tops.size(); ++j)
                    m_tops[j] += delta;
                changed = true;
            }
        }
        ++i;
    }
    return changed;
}

qsizetype ListView::rowAt(int contentY) const
{
    if (m_rows.rows.isEmpty())
        return -1;
    auto it = std::upper_bound(m_tops.begin(), m_tops.end() - 1, contentY);
    return std::max<qsizetype>(0, (it - m_tops.begin()) - 1);
}

void ListView::relayout()
{
    recomputeTops();
    const int top = verticalScrollBar()->value();
    measureRange(top, top + viewport()->height());
    updateScrollBar();
    placeFields();
    viewport()->update();
}

void ListView::updateScrollBar()
{
    const int total = m_tops.empty() ? 0 : m_tops.back() + kBottomMargin;
    const QScopedValueRollback own(m_ownScroll, true);
    verticalScrollBar()->setRange(0, std::max(0, total - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
}

void ListView::scrollTo(int value)
{
    const QScopedValueRollback own(m_ownScroll, true);
    verticalScrollBar()->setValue(value);
}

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
        widget->setGeometry(0, m_tops[i] - offset, viewport()->width(), m_heights[i]);
        (kind == ListRowKind::searchField ? search : adding) = true;
    }
    const bool focusSearch = search && !m_search->isVisible();
    const bool focusLink = adding && !m_addLink->isVisible();
    const bool searchOpens = search && m_search->isHidden();
    const bool linkOpens = adding && m_addLink->isHidden();
    m_search->setVisible(search);
    m_addLink->setVisible(adding);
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
    const bool fieldHolds = (m_search->field()->hasFocus() && f.findFocused) ||
                            (m_addLink->field()->hasFocus() && f.linkFocused);
    if (f.listFocused && !hasFocus() && !fieldHolds && isVisible())
        setFocus(Qt::OtherFocusReason);
}

// The reader shows the selected article, so its row stays on screen as the
// selection moves and as rows come, go or move above it (a search closed,
// files copied in, a run catching up). A row the list no longer shows is
// left alone, and a field that has the keys keeps itself in view instead.
void ListView::keepSelectionInView()
{
    const WindowFields& f = m_state.fields();
    // A hidden list is looked at again when it shows.
    if (f.findFocused || f.linkFocused || !isVisible())
        return;
    const std::optional<QString> selection = f.selection;
    size_t above = 0;
    std::optional<QString> key;
    for (const ListRow& row : std::as_const(m_rows.rows)) {
        if (row.kind == ListRowKind::article && selection && row.key() == *selection) {
            key = row.key();
            break;
        }
        above = qHash(row.key(), above);
    }
    // Whether the row is listed at all goes in: without it a row that comes
    // back at the list's end has the same rows above it as every row had
    // while it was away.
    above = qHashMulti(above, setting::compactList.get(), key.has_value());
    const bool moved = selection != m_keptSelection || above != m_keptAbove;
    m_keptSelection = selection;
    m_keptAbove = above;
    if (moved && !key)
        m_following.reset();
    if (key && moved)
        scrollToKey(*key, m_animated);
}

void ListView::bringIntoView(ListRowKind field)
{
    for (const ListRow& row : std::as_const(m_rows.rows)) {
        if (row.kind == field) {
            scrollToKey(row.key(), m_animated);
            return;
        }
    }
}

bool ListView::eventFilter(QObject* watched, QEvent* event)
{
    if ((event->type() == QEvent::FocusIn || event->type() == QEvent::KeyPress) &&
        (watched == m_search->field() || watched == m_addLink->field()))
        bringIntoView(watched == m_search->field() ? ListRowKind::searchField : ListRowKind::addLinkField);
    return QAbstractScrollArea::eventFilter(watched, event);
}

void ListView::settle()
{
    if (!m_following || !isVisible())
        return;
    const qsizetype index = indexOfKey(*m_following);
    if (index < 0) {
        m_following.reset();
        return;
    }
    // A field that has the keys keeps itself in view instead.
    const WindowFields& f = m_state.fields();
    if ((f.findFocused || f.linkFocused) && m_rows.rows[index].kind == ListRowKind::article)
        return;
    if (m_scroll.state() == QAbstractAnimation::Running) {
        const int target = targetFor(index);
        if (target != m_scroll.endValue().toInt())
            m_scroll.setEndValue(target);
        return;
    }
    const int target = targetFor(index);
    if (target != verticalScrollBar()->value())
        scrollTo(target);
}

void ListView::unfoldForSelection()
{
    const std::optional<QString> selection = m_state.fields().selection;
    const std::optional<Runs>& runs = m_state.list().runs();
    std::optional<std::pair<QString, QString>> seen;
    if (selection && runs) {
        const std::pair<const QString&, const ArticleRefs&> all[] = {
            {run::carry, runs->carry}, {run::saved, runs->saved}, {run::follow, runs->follow}};
        for (const auto& [name, articles] : all) {
            if (std::any_of(articles.begin(), articles.end(), [&](const Article* a) { return a->id == *selection; })) {
                seen = std::pair{*selection, name};
                break;
            }
        }
    }
    const bool arrived = seen && seen != m_selectionRun;
    m_selectionRun = seen;
    const QStringList folded = commaItems(setting::foldedRuns.get());
    const QStringList foldedBefore = std::exchange(m_foldedSeen, folded);
    if (!seen || !folded.contains(seen->second))
        return;
    const ArticleRefs& order = m_state.list().listOrder();
    if (std::any_of(order.begin(), order.end(), [&](const Article* a) { return a->id == seen->first; }))
        return;
    // The run was folded with the article already in it, by this change: the
    // person folded it over the article, and it stays so.
    if (seen == m_foldedOver || (!arrived && !foldedBefore.contains(seen->second))) {
        m_foldedOver = seen;
        return;
    }
    // After this change has been drawn through: unfolding reads the rows again.
    QMetaObject::invokeMethod(
        this,
        [this, name = seen->second] {
            if (commaItems(setting::foldedRuns.get()).contains(name))
                m_content.toggleRun(name);
        },
        Qt::QueuedConnection);
}

void ListView::catchUpRuns()
{
    if (!m_state.list().catchUp())
        return;
    refresh();
    if (const std::optional<QString> selection = m_state.fields().selection)
        scrollToKey(*selection, false);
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

QRect ListView::rowRect(qsizetype index)
{
    if (index < 0 || index >= m_rows.rows.size())
        return {};
    // Sized here, the row moves the rows below it as drawing it would.
    int shift = 0;
    if (sizeRow(index, rowAt(verticalScrollBar()->value()), shift)) {
        takeHeights(shift);
        settle();
    }
    return QRect(0, m_tops[index], viewport()->width(), m_heights[index]);
}

qsizetype ListView::measuredCount() const
{
    return std::count(m_measured.begin(), m_measured.end(), 1);
}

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

void ListView::takeSnippet(const QString& articleID)
{
    for (qsizetype i = 0; i < m_rows.rows.size(); ++i) {
        const ListRow& row = m_rows.rows[i];
        if (row.kind != ListRowKind::article || !row.article || row.article->id != articleID)
            continue;
        m_snippets.remove(i);
        m_sized.remove(cacheKey(row));
        if (size_t(i) < m_measured.size())
            m_measured[size_t(i)] = 0;
    }
    viewport()->update();
}

qsizetype ListView::indexOfKey(const QString& key) const
{
    for (qsizetype i = 0; i < m_rows.rows.size(); ++i)
        if (m_rows.rows[i].key() == key)
            return i;
    return -1;
}

bool ListView::sizeRow(qsizetype index, qsizetype first, int& shift)
{
    if (m_measured[index])
        return false;
    const int was = m_heights[index];
    m_heights[index] = measure(index);
    // Rows above the view move what it shows: the view goes with them.
    if (index < first)
        shift += m_heights[index] - was;
    return m_heights[index] != was;
}

void ListView::takeHeights(int shift)
{
    const int top = verticalScrollBar()->value();
    recomputeTops();
    updateScrollBar();
    if (shift)
        scrollTo(top + shift);
    placeFields();
    viewport()->update();
}

void ListView::measureAround(qsizetype index)
{
    const qsizetype first = rowAt(verticalScrollBar()->value());
    const int height = viewport()->height();
    int shift = 0;
    bool changed = false;
    const auto size = [&](qsizetype i) { changed = sizeRow(i, first, shift) || changed; };
    const qsizetype count = m_rows.rows.size();
    int span = 0;
    for (qsizetype i = index; i >= 0 && span < height; --i) {
        size(i);
        span += i == index ? 0 : m_heights[i];
    }
    span = 0;
    for (qsizetype i = index; i < count && span < height; ++i) {
        size(i);
        span += i == index ? 0 : m_heights[i];
    }
    if (const std::optional<QString>& run = m_rows.rows[index].run) {
        for (qsizetype i = index - 1; i >= 0; --i) {
            if (m_rows.rows[i].kind == ListRowKind::runHeader && m_rows.rows[i].run == run) {
                size(i);
                break;
            }
        }
    }
    if (changed)
        takeHeights(shift);
}

int ListView::targetFor(qsizetype index)
{
    measureAround(index);
    const QRect rect = rowRect(index);
    const int top = verticalScrollBar()->value();
    const int height = viewport()->height();
    // With the row at the top of the view its run's header is pinned over
    // it, whichever header is pinned where the view stands now.
    int covered = 0;
    if (const ListRow& row = m_rows.rows[index]; row.run && row.kind != ListRowKind::runHeader) {
        for (qsizetype i = index - 1; i >= 0; --i) {
            if (m_rows.rows[i].kind == ListRowKind::runHeader && m_rows.rows[i].run == row.run) {
                covered = m_heights[i];
                break;
            }
        }
    }
    int target = top;
    if (rect.top() < top + covered)
        target = rect.top() - covered;
    else if (rect.bottom() >= top + height)
        target = rect.bottom() - height + 1;
    return std::clamp(target, 0, verticalScrollBar()->maximum());
}

// The rows around the target are sized before the target is taken, and the
// row is followed until the person scrolls (settle): rows drawn on the way
// or sized later cannot leave it out of view.
void ListView::scrollToKey(const QString& key, bool animated)
{
    const qsizetype index = indexOfKey(key);
    if (index < 0)
        return;
    m_following = key;
    const int target = targetFor(index);
    const int top = verticalScrollBar()->value();
    m_scroll.stop();
    if (target == top)
        return;
    if (!animated) {
        scrollTo(target);
        return;
    }
    m_scroll.setDuration(150);
    m_scroll.setStartValue(top);
    m_scroll.setEndValue(target);
    m_scroll.start();
}

std::optional<qsizetype> ListView::pinnedHeader()
{
    const int top = verticalScrollBar()->value();
    const qsizetype first = rowAt(top);
    if (first < 0)
        return std::nullopt;
    const std::optional<QString> run = m_rows.rows[first].run;
    if (!run)
        return std::nullopt;
    for (qsizetype i = first; i >= 0; --i) {
        const ListRow& row = m_rows.rows[i];
        if (row.kind == ListRowKind::runHeader && row.run == run) {
            // A folded run has no rows for its header to stay over: it
            // scrolls away with the rows.
            const bool open = i + 1 < m_rows.rows.size() && m_rows.rows[i + 1].run == run;
            return m_tops[i] < top && open ? std::optional<qsizetype>(i) : std::nullopt;
        }
        if (row.run != run)
            return std::nullopt;
    }
    return std::nullopt;
}

QRect ListView::pinnedRect()
{
    const std::optional<qsizetype> header = pinnedHeader();
    if (!header)
        return {};
    // The first row after the run (the next run's header, the shelf, a
    // heading) pushes the pinned header up as it arrives.
    const int top = verticalScrollBar()->value();
    const int height = m_heights[*header];
    const std::optional<QString>& run = m_rows.rows[*header].run;
    int y = 0;
    for (qsizetype i = *header + 1; i < m_rows.rows.size() && m_tops[i] < top + height; ++i) {
        if (m_rows.rows[i].run != run) {
            y = std::min(0, m_tops[i] - top - height);
            break;
        }
    }
    return QRect(0, y, viewport()->width(), height);
}

void ListView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    const RowContext c = context();
    painter.fillRect(viewport()->rect(), c.look.color(colors::windowBackground));
    // Rows sized as they come into view may move the row kept in view: it
    // is put back before anything is drawn (a few rounds at most, as each
    // sizes the rows that then show).
    for (int round = 0; round < 4; ++round) {
        const int shown = verticalScrollBar()->value();
        if (!measureRange(shown, shown + viewport()->height()))
            break;
        updateScrollBar();
        placeFields();
        settle();
    }
    const int top = verticalScrollBar()->value();
    const int bottom = top + viewport()->height();
    const int width = viewport()->width();
    const std::vector<qsizetype> painted = paintedRows(top, bottom);
    paintFading(painter, c);
    for (const qsizetype i : painted) {
        const auto [y, opacity] = placeNow(i);
        const QRect rect(0, qRound(y), width, m_heights[i]);
        if (rect.height() <= 0 || opacity <= 0)
            continue;
        painter.setOpacity(opacity);
        ListRowDelegate::paint(painter, rect, m_rows.rows[i], snippet(i), int(i), c);
    }
    painter.setOpacity(1);
    if (m_animated)
        keepShown(painted);
    if (const std::optional<qsizetype> header = pinnedHeader()) {
        const QRect rect = pinnedRect();
        painter.fillRect(rect, c.look.color(colors::windowBackground));
        ListRowDelegate::paint(painter, rect, m_rows.rows[*header], snippet(*header), int(*header), c);
    }
    if (m_state.fields().dropping)
        paintDropHighlight(painter);
    noteShownHeaders(top, bottom);
    if (!m_rows.rows.isEmpty())
        emit rowsPainted();
}

void ListView::paintDropHighlight(QPainter& painter)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(RowLook::current().accentColor(), 2));
    painter.setBrush(Qt::NoBrush);
    // Stroked inside its bounds, which lie 6 in from the list's edges.
    painter.drawRoundedRect(QRectF(viewport()->rect()).adjusted(7, 7, -7, -7), 6, 6);
    painter.restore();
}

void ListView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // A new width sizes rows anew as they come into view; the rows
    // themselves stay.
    if (viewport()->width() != m_sizedWidth) {
        m_sized.clear();
        m_sizedWidth = viewport()->width();
        estimate();
    } else {
        relayout();
    }
    settle();
}

void ListView::scrollContentsBy(int, int)
{
    placeFields();
    viewport()->update();
}

std::optional<Article> ListView::articleAt(const QPoint& point)
{
    const int top = verticalScrollBar()->value();
    const qsizetype index = rowAt(point.y() + top);
    if (index < 0 || index >= m_rows.rows.size() || point.y() + top >= m_tops.back())
        return std::nullopt;
    const ListRow& row = m_rows.rows[index];
    if (row.kind != ListRowKind::article || !row.article)
        return std::nullopt;
    return *row.article;
}

void ListView::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint point = event->position().toPoint();
    const int top = verticalScrollBar()->value();
    qsizetype index = rowAt(point.y() + top);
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
        pressHeaderOrShelf(row, index, QPoint(point.x(), point.y() + top - m_tops[index]));
        break;
    case ListRowKind::failedSave: {
        const QPoint local(point.x(), point.y() + top - m_tops[index]);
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
    if (int(index) != m_hovered || action != m_hoveredAction) {
        m_hovered = int(index);
        m_hoveredAction = action;
        viewport()->update();
    }
}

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

int ListView::rowsBottom() const
{
    return m_tops.empty() ? 0 : m_tops.back() - verticalScrollBar()->value();
}

void ListView::contextMenuEvent(QContextMenuEvent* event)
{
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
    if (event->matches(QKeySequence::Paste)) {
        takeItems(QApplication::clipboard()->mimeData());
        return;
    }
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
    if (!taken)
        QAbstractScrollArea::keyPressEvent(event);
}

void ListView::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    if (!m_state.fields().listFocused)
        m_content.setListFocused(true);
}

void ListView::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    // The focus moving inside the window to a field is the field's to say.
    if (m_state.fields().listFocused && !m_search->isAncestorOf(QApplication::focusWidget()) &&
        !m_addLink->isAncestorOf(QApplication::focusWidget()) && event->reason() != Qt::PopupFocusReason)
        m_content.setListFocused(false);
}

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
    event->acceptProposedAction();
    // A header dragged within the list moves a publication: no outline.
    if (!header)
        m_state.update([](WindowFields& f) { f.dropping = true; });
    else
        trackDropTarget(event->position().toPoint());
}

void ListView::dragMoveEvent(QDragMoveEvent* event)
{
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
    m_state.update([](WindowFields& f) { f.dropping = false; });
    const QMimeData* mime = event->mimeData();
    if (mime->hasFormat(publicationDragType)) {
        // Only a drop on a header moves a publication; elsewhere it does
        // nothing.
        const PublicationHeaderRow* header = headerUnder(event->position().toPoint());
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
    if (takeItems(mime))
        event->acceptProposedAction();
}

} // namespace quillmar
