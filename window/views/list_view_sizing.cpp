// Row sizing: every row's height guessed at once and measured as it comes
// into view, kept across rebuilds by what sizes it, and the tops and the
// scroll range the heights make.
#include "window/content_view.h"
#include "window/views/field_rows.h"
#include "window/views/list_view.h"
#include "window/window_state.h"

#include <QScopedValueRollback>
#include <QScrollBar>

#include <algorithm>

namespace quillmar {
namespace {

constexpr int kTopMargin = 2;
constexpr int kBottomMargin = 12;

} // namespace

// A row keeps its measured height across rebuilds while what sizes it
// stays: a hash of those inputs rather than a text, taken for every row
// measured before at every change. Everything a row draws goes in, since the painters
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
        // Looked up by the row first: only the few rows measured before
        // have what sizes them hashed, not every row of a large library.
        QString made;
        const auto known = m_sized.constFind(row.key(made));
        if (known != m_sized.constEnd() && known->look == cacheKey(row)) {
            m_heights[i] = known->height;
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
    m_sized.insert(row.key(), Sized{cacheKey(row), height});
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

qsizetype ListView::measuredCount() const
{
    return std::count(m_measured.begin(), m_measured.end(), 1);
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

} // namespace quillmar
