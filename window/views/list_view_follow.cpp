// Following a target: the selected row (or a field that has the keys) is
// scrolled into view and followed, as rows above it are sized or come and
// go, until the person scrolls.
#include "window/content_view.h"
#include "window/views/field_rows.h"
#include "window/views/list_view.h"
#include "window/window_settings.h"
#include "window/window_state.h"

#include <QScopedValueRollback>
#include <QScrollBar>

#include <algorithm>

namespace quillmar {

void ListView::scrollTo(int value)
{
    const QScopedValueRollback own(m_ownScroll, true);
    verticalScrollBar()->setValue(value);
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
    QString made;
    for (const ListRow& row : std::as_const(m_rows.rows)) {
        const QString& rowKey = row.key(made);
        if (row.kind == ListRowKind::article && selection && rowKey == *selection) {
            key = rowKey;
            break;
        }
        above = qHash(rowKey, above);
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

} // namespace quillmar
