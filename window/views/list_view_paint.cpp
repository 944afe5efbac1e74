// The list's painting: the rows drawn at their places (where a motion has
// them), the run header pinned over the top, the drop highlight, the
// reading rings moving to a new reading, and the scroll bar's look.
#include "window/views/field_rows.h"
#include "window/views/list_view.h"
#include "window/window_state.h"

#include <QPainter>
#include <QScrollBar>

#include <cstdint>

namespace quillmar {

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
    const ListModel& list = m_state.list();
    const QList<Article>& articles = list.articles();
    if (m_ringArticles != list.articlesRevision()) {
        // Other articles: each is looked up by its id once.
        m_ringArticles = list.articlesRevision();
        m_ringBase = articles.constData();
        m_ringAt.assign(size_t(articles.size()), {});
        m_ringNoted.assign(size_t(articles.size()), 0);
    }
    for (const ListRow& row : std::as_const(m_rows.rows)) {
        if (row.kind != ListRowKind::article || !row.article)
            continue;
        const RingFill fill = ringFill(row.article->progress, row.article->isRead());
        const std::pair<double, double> to{fill.fraction, fill.done ? 1.0 : 0.0};
        // A row may show an article of another list (a suggestion): only
        // addresses inside this one have a place in it.
        const auto address = reinterpret_cast<std::uintptr_t>(row.article);
        const auto base = reinterpret_cast<std::uintptr_t>(m_ringBase);
        const std::uintptr_t offset = address - base;
        const bool placed = address >= base && offset < m_ringAt.size() * sizeof(Article) && offset % sizeof(Article) == 0;
        if (placed) {
            const size_t at = offset / sizeof(Article);
            if (m_ringNoted[at] && m_ringAt[at] == to)
                continue;
            m_ringAt[at] = to;
            m_ringNoted[at] = 1;
        }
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
    restyle(verticalScrollBar(), sheet);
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
    m_drawn.clear();
    m_drawnPinned = QRect();
    for (const qsizetype i : painted) {
        const auto [y, opacity] = placeNow(i);
        const QRect rect(0, qRound(y), width, m_heights[i]);
        if (rect.height() <= 0 || opacity <= 0)
            continue;
        m_drawn.insert(m_rows.rows[i].key(), rect);
        painter.setOpacity(opacity);
        ListRowDelegate::paint(painter, rect, m_rows.rows[i], snippet(i), int(i), c);
    }
    painter.setOpacity(1);
    if (m_animated)
        keepShown(painted);
    if (const std::optional<qsizetype> header = pinnedHeader()) {
        const QRect rect = pinnedRect();
        m_drawnPinned = rect;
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

} // namespace quillmar
