// The list's motions: rows sliding, fading in and out when a change runs
// inside a motion, chevrons turning when a header's fold changes, and the
// selection's card moving between rows. Only painting follows them: the
// layout that scrolling, clicks and hover use is the new one at once.
#include "window/content_view.h"
#include "window/views/list_view.h"

#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

namespace quillmar {
namespace {

// Both in milliseconds and set once in setUpMotions. The row motion has no constant here because
// its duration comes with the ListMotion that arms it.
constexpr int kTurnMilliseconds = 150;
constexpr int kSelectionMilliseconds = 120;
// An opacity below which a fading row is no longer painted.
constexpr double kUnseen = 0.01;

// The cubic curves of the platform's ease-out and ease-in-out.
QEasingCurve curveOf(ListMotion::Curve curve)
{
    // A BezierSpline curve starts at (0, 0), and each segment gives two control points and an end
    // point. The end must be (1, 1) for the curve to cover the whole progress.
    QEasingCurve out(QEasingCurve::BezierSpline);
    if (curve == ListMotion::Curve::easeOut)
        out.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    else
        out.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    return out;
}

double lerp(double from, double to, double amount)
{
    return from + (to - from) * amount;
}

// Empty for a row that does not fold, or whose header or publication data is absent. Such rows
// never get an entry in the turning map.
std::optional<bool> headerOpen(const ListRow& row)
{
    if (row.kind == ListRowKind::runHeader && row.header)
        return row.header->open;
    if ((row.kind == ListRowKind::publicationHeader || row.kind == ListRowKind::dailyShelf) && row.publication)
        return row.publication->open;
    return std::nullopt;
}

// The search and add-link rows are widgets laid over their place.
bool isField(const ListRow& row)
{
    return row.kind == ListRowKind::searchField || row.kind == ListRowKind::addLinkField;
}

// One key per row in row order, so keys[i] belongs to rows[i]. The motion code relies on that to
// go from an index to a key and back.
std::vector<QString> keysOf(const QList<ListRow>& rows)
{
    std::vector<QString> keys;
    keys.reserve(size_t(rows.size()));
    for (const ListRow& row : rows)
        keys.push_back(row.key());
    return keys;
}

} // namespace

// Each animation only runs an amount from 0 to 1. The real start and end values sit in m_moving,
// m_fading, m_turning and the selection sets, and are blended when painting. The connections are
// made here, so a second call would double them.
void ListView::setUpMotions()
{
    for (QVariantAnimation* animation : {&m_motion, &m_turn, &m_select}) {
        animation->setStartValue(0.0);
        animation->setEndValue(1.0);
        animation->setEasingCurve(curveOf(ListMotion::Curve::easeOut));
        connect(animation, &QVariantAnimation::valueChanged, viewport(), qOverload<>(&QWidget::update));
    }
    m_turn.setDuration(kTurnMilliseconds);
    m_select.setDuration(kSelectionMilliseconds);
    // Qt emits finished when an animation reaches its end, not when stop() cuts it short. Code
    // that stops one early therefore has to clear or replace its maps itself.
    connect(&m_motion, &QVariantAnimation::finished, this, [this] {
        m_moving.clear();
        m_fading.clear();
        viewport()->update();
    });
    connect(&m_turn, &QVariantAnimation::finished, this, [this] {
        m_turning.clear();
        m_ringMotions.clear();
        m_ringTick.stop();
        viewport()->update();
    });
    connect(&m_select, &QVariantAnimation::finished, this, [this] {
        m_selectionLeaving.clear();
        m_selectionArriving.clear();
        viewport()->update();
    });
    connect(&m_content, &ContentView::motion, this, &ListView::armMotion);
}

void ListView::setAnimated(bool animated)
{
    m_animated = animated;
    // Keys are kept only while animated: the next rebuild compares with them.
    m_keys = animated ? keysOf(m_rows.rows) : std::vector<QString>();
    m_selectedKeys = animated ? selectedKeys() : QSet<QString>();
    if (!animated) {
        for (QVariantAnimation* animation : {&m_motion, &m_turn, &m_select})
            animation->stop();
        m_moving.clear();
        m_fading.clear();
        m_shown.clear();
        m_turning.clear();
        m_selectionLeaving.clear();
        m_selectionArriving.clear();
    }
}

// Every rebuild until control returns to the event loop runs inside the
// motion: Fold All changes two settings, and each rebuilds the list.
void ListView::armMotion(const ListMotion& motion)
{
    // The first motion wins: others that arrive while one is armed are dropped, so all rebuilds of
    // one change share its duration and curve.
    if (!motion.movesRows || !m_animated || m_armed)
        return;
    m_armed = motion;
    // A zero timer fires once the event loop runs again, after the rebuilds made in the same call.
    // With this as its context it is dropped if the list is destroyed first.
    QTimer::singleShot(0, this, [this] { m_armed.reset(); });
}

double ListView::motionProgress() const
{
    // A motion that is not running counts as complete, so an entry still in m_moving is read as
    // being at its new place.
    return m_motion.state() == QAbstractAnimation::Running ? m_motion.currentValue().toDouble() : 1.0;
}

// Gives the row's y in the viewport, not in the content, and its opacity. The index must be a row
// of the current list. A row without an entry in m_moving stands at its layout place, fully
// opaque.
std::pair<double, double> ListView::placeNow(qsizetype index) const
{
    const int scroll = verticalScrollBar()->value();
    const double to = m_tops[size_t(index)] - scroll;
    const auto from = m_moving.constFind(index);
    if (from == m_moving.constEnd())
        return {to, 1.0};
    const double p = motionProgress();
    // The start was noted at scroll m_motionScroll, so scrolling since then is taken off it. Noted
    // at y 200 with scroll 100, the start becomes 170 at scroll 130; towards a new place of 270
    // the row is at 220 halfway.
    return {lerp(from->first - (scroll - m_motionScroll), to, p), lerp(from->second, 1.0, p)};
}

// Takes the view's edges in content coordinates and returns row indexes in ascending order: the
// rows the new layout puts in view, plus moving rows that still cross it.
std::vector<qsizetype> ListView::paintedRows(int top, int bottom) const
{
    std::vector<qsizetype> rows;
    for (qsizetype i = rowAt(top); i >= 0 && i < m_rows.rows.size() && m_tops[size_t(i)] < bottom; ++i)
        rows.push_back(i);
    if (m_moving.isEmpty())
        return rows;
    // Rows sliding in from outside or out of the view.
    const int height = bottom - top;
    // Only this first part is searched for duplicates. The rows added below come from distinct
    // keys of m_moving and cannot repeat each other.
    const size_t inView = rows.size();
    for (auto it = m_moving.constBegin(); it != m_moving.constEnd(); ++it) {
        if (it.key() >= m_rows.rows.size() || std::find(rows.begin(), rows.begin() + inView, it.key()) != rows.begin() + inView)
            continue;
        const double y = placeNow(it.key()).first;
        if (y < height && y + m_heights[size_t(it.key())] > 0)
            rows.push_back(it.key());
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Where a key is drawn at this moment, in viewport coordinates. Live rows are tried before fading
// ones, and a row that is neither gives nothing.
std::optional<ListView::Painted> ListView::paintedPlace(const QString& key)
{
    const int width = viewport()->width();
    const int top = verticalScrollBar()->value();
    for (const qsizetype i : paintedRows(top, top + viewport()->height())) {
        if (m_rows.rows[i].key() != key)
            continue;
        const auto [y, opacity] = placeNow(i);
        return Painted{QRect(0, qRound(y), width, m_heights[size_t(i)]), opacity};
    }
    const double p = motionProgress();
    for (const Shown& gone : m_fading) {
        if (gone.key == key)
            return Painted{QRect(0, qRound(gone.y - (top - m_motionScroll)), width, gone.height),
                           lerp(gone.opacity, 0.0, p)};
    }
    return std::nullopt;
}

// Empty when the header is not turning, which leaves the caller to use its settled state.
// Otherwise 0 is folded and 1 is open, so a header closing from 1 is at 0.25 when the amount
// reaches 0.75.
std::optional<double> ListView::chevronOpenAmount(const QString& key) const
{
    const auto turning = m_turning.constFind(key);
    if (turning == m_turning.constEnd())
        return std::nullopt;
    return lerp(turning->first, turning->second, m_turn.currentValue().toDouble());
}

QSet<QString> ListView::selectedKeys() const
{
    QSet<QString> keys;
    for (const ListRow& row : m_rows.rows) {
        if ((row.kind == ListRowKind::article && row.form.selected) ||
            (row.kind == ListRowKind::dailyRow && row.daily && row.daily->selected))
            keys.insert(row.key());
    }
    return keys;
}

// Takes down what is on screen while m_rows, m_tops and m_keys still describe the old list. If the
// keys do not match the rows in number, or there are no rows, any stays false and startMotions
// starts no motion.
ListView::Before ListView::before()
{
    Before b;
    if (m_keys.size() != size_t(m_rows.rows.size()) || m_rows.rows.isEmpty())
        return b;
    b.any = true;
    b.keys = std::move(m_keys);
    // A moved-from vector has no promised content. Emptied here, it makes a second call fail the
    // size check until startMotions fills it again.
    m_keys.clear();
    b.tops = m_tops;
    b.scroll = verticalScrollBar()->value();
    for (const qsizetype i : paintedRows(b.scroll, b.scroll + viewport()->height())) {
        if (!isField(m_rows.rows[i]))
            b.places.insert(b.keys[size_t(i)], placeNow(i));
    }
    for (qsizetype i = 0; i < m_rows.rows.size(); ++i) {
        if (const std::optional<bool> open = headerOpen(m_rows.rows[i])) {
            const QString& key = b.keys[size_t(i)];
            // A chevron caught in mid-turn gives its partial amount, so folding back starts from
            // the angle shown rather than jumping.
            b.open.insert(key, chevronOpenAmount(key).value_or(*open ? 1.0 : 0.0));
        }
    }
    const double p = motionProgress();
    for (Shown gone : m_fading) {
        // Rebased from the scroll the motion started at to the present one, since startRowMotion
        // will make that the new base.
        gone.y -= b.scroll - m_motionScroll;
        gone.opacity = lerp(gone.opacity, 0.0, p);
        // Faded out already: motions started one after another must not
        // pile up rows no one sees.
        if (gone.opacity >= kUnseen)
            b.fading.push_back(std::move(gone));
    }
    return b;
}

// Runs once the new rows and tops are in place. The keys are renewed first, as the steps below
// look up new rows by index in m_keys; the selection is renewed before the early return so that
// the next rebuild compares with the right one.
void ListView::startMotions(Before before)
{
    m_keys = keysOf(m_rows.rows);
    const QSet<QString> selectedBefore = m_selectedKeys;
    m_selectedKeys = selectedKeys();
    if (!before.any) {
        // Nothing to start from: what moved refers to rows that are gone.
        m_motion.stop();
        m_moving.clear();
        m_fading.clear();
        return;
    }

    if (m_armed)
        startRowMotion(before, m_armed->milliseconds, curveOf(m_armed->curve));
    else if (m_motion.state() == QAbstractAnimation::Running)
        // A rebuild while rows move carries on from where they are.
        startRowMotion(before, std::max(1, m_motion.duration() - m_motion.currentTime()), m_motion.easingCurve());

    QHash<QString, std::pair<double, double>> turning;
    for (qsizetype i = 0; i < m_rows.rows.size(); ++i) {
        const std::optional<bool> open = headerOpen(m_rows.rows[i]);
        if (!open)
            continue;
        const auto was = before.open.constFind(m_keys[size_t(i)]);
        const double now = *open ? 1.0 : 0.0;
        if (was != before.open.constEnd() && *was != now)
            turning.insert(m_keys[size_t(i)], {*was, now});
    }
    // Replacing the whole map loses no header that is still listed: one in mid-turn has a partial
    // amount, which differs from 0 and 1, so it is inserted again and gets a full new turn.
    if (!turning.isEmpty()) {
        m_turn.stop();
        m_turning = std::move(turning);
        m_turn.start();
    }

    startSelectionMotion(selectedBefore);
}

void ListView::startSelectionMotion(const QSet<QString>& selectedBefore)
{
    // An unchanged selection returns before the stop, so a rebuild in the middle of a selection
    // motion does not cut it off.
    if (m_selectedKeys == selectedBefore)
        return;
    m_select.stop();
    // Rows selected both before and after are in neither set. From A and B to B and C, A leaves
    // and C arrives.
    m_selectionLeaving = selectedBefore - m_selectedKeys;
    m_selectionArriving = m_selectedKeys - selectedBefore;
    m_select.start();
}

void ListView::startRowMotion(Before& before, int milliseconds, const QEasingCurve& curve)
{
    const int scroll = verticalScrollBar()->value();
    // From new row index to the y in the viewport and the opacity the row starts with. The end is
    // not stored, since placeNow reads it from the layout.
    QHash<qsizetype, std::pair<double, double>> moving;
    QSet<QString> kept;
    for (qsizetype i = 0; i < m_rows.rows.size(); ++i) {
        const auto place = before.places.constFind(m_keys[size_t(i)]);
        if (place == before.places.constEnd())
            continue;
        moving.insert(i, *place);
        kept.insert(place.key());
    }
    // Rows now in view that were not on screen: from their place outside
    // it, or fading in where they are. Looked for among the old rows in one
    // pass, rather than indexing ten thousand keys for a screenful.
    QHash<QString, qsizetype> offScreen;
    const int bottom = scroll + viewport()->height();
    for (qsizetype i = rowAt(scroll); i >= 0 && i < m_rows.rows.size() && m_tops[size_t(i)] < bottom; ++i) {
        if (moving.contains(i) || isField(m_rows.rows[i]))
            continue;
        offScreen.insert(m_keys[size_t(i)], i);
        // Assumed to be new: it starts at its final place with opacity 0. The pass below
        // overwrites this if the key was in the old list.
        moving.insert(i, {m_tops[size_t(i)] - scroll, 0.0});
    }
    for (size_t j = 0; j < before.keys.size() && !offScreen.isEmpty(); ++j) {
        const auto was = offScreen.constFind(before.keys[j]);
        if (was == offScreen.constEnd())
            continue;
        // An old top of 900 at scroll 300 starts the row at y 600, fully opaque. The insert reads
        // the iterator, so it has to come before the erase.
        moving.insert(*was, {before.tops[j] - before.scroll, 1.0});
        offScreen.erase(was);
    }
    std::vector<Shown> fading;
    // A row that went and comes back is painted once, where it is now.
    QSet<QString> stillGone;
    for (const Shown& gone : before.fading)
        stillGone.insert(gone.key);
    if (!stillGone.isEmpty()) {
        for (const QString& key : m_keys)
            stillGone.remove(key);
        for (Shown& gone : before.fading)
            if (stillGone.contains(gone.key))
                fading.push_back(std::move(gone));
    }
    for (auto place = before.places.constBegin(); place != before.places.constEnd(); ++place) {
        if (kept.contains(place.key()))
            continue;
        const auto shown = m_shown.constFind(place.key());
        if (shown == m_shown.constEnd())
            continue; // never painted: it just goes
        // The old row itself is gone by now, so its look comes from the copy keepShown made at the
        // last paint, while its place and opacity come from before, which knows how far a motion
        // had got.
        Shown gone = *shown;
        gone.y = place->first;
        gone.opacity = place->second;
        fading.push_back(std::move(gone));
    }
    // Nothing moves: no motion to run.
    bool still = fading.empty();
    for (auto it = moving.constBegin(); still && it != moving.constEnd(); ++it)
        still = it->first == m_tops[size_t(it.key())] - scroll && it->second == 1.0;
    // Stopped first because start() does nothing on a running animation, and the new motion has to
    // begin at 0.
    m_motion.stop();
    m_moving.clear();
    m_fading.clear();
    if (still)
        return;
    m_moving = std::move(moving);
    m_fading = std::move(fading);
    // Belongs with the places just stored: placeNow and paintFading measure later scrolling from
    // it.
    m_motionScroll = scroll;
    m_motion.setDuration(milliseconds);
    m_motion.setEasingCurve(curve);
    m_motion.start();
}

// A gone row has no index in the list, so -1 is passed for it. paintEvent calls this before
// drawing the live rows, which therefore cover the fading ones.
void ListView::paintFading(QPainter& painter, const RowContext& context)
{
    if (m_fading.empty())
        return;
    const double p = motionProgress();
    const int shift = verticalScrollBar()->value() - m_motionScroll;
    for (const Shown& gone : m_fading) {
        const QRect rect(0, qRound(gone.y - shift), viewport()->width(), gone.height);
        const double opacity = lerp(gone.opacity, 0.0, p);
        if (!rect.intersects(viewport()->rect()) || opacity < kUnseen)
            continue;
        painter.setOpacity(opacity);
        ListRowDelegate::paint(painter, rect, gone.row, gone.snippet, -1, context);
    }
    // Put back because the painter goes on to draw other things after this.
    painter.setOpacity(1);
}

// Called after each paint while animated, so m_shown holds just the rows of the latest paint.
void ListView::keepShown(const std::vector<qsizetype>& painted)
{
    m_shown.clear();
    for (const qsizetype i : painted) {
        const ListRow& row = m_rows.rows[i];
        if (isField(row) || size_t(i) >= m_keys.size())
            continue;
        Shown shown;
        shown.key = m_keys[size_t(i)];
        shown.row = row;
        if (row.article) {
            // row.article is a plain pointer into data a rebuild may replace. The copy is owned by
            // the Shown and the row is pointed at it; being shared, it keeps its address when the
            // Shown is copied or moved.
            shown.article = std::make_shared<const Article>(*row.article);
            shown.row.article = shown.article.get();
        }
        shown.snippet = snippet(i);
        shown.height = m_heights[size_t(i)];
        m_shown.insert(shown.key, std::move(shown));
    }
}

} // namespace quillmar
