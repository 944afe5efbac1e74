/*
 * Builds, from one ListRow and the frame's RowContext, the plain value a row painter takes, and
 * has that painter either size or draw it. height() and paint() share the same builder functions
 * and contentRect(), so a row is measured at the width it is later drawn in. No state is kept
 * between calls: what moves (selection, chevrons, rings, the spinner) comes in with the context.
 * Some builders read optional parts of the row without a test, so the switch on the row's kind has
 * to come before the builder.
 */
#include "window/views/list_row_delegate.h"

#include "list/column_rules.h"
#include "list/views/article_row.h"
#include "platform/look/fonts.h"

#include <QFontMetricsF>
#include <QPainter>

namespace quillmar {
namespace {

ArticleRow articleRow(const ListRow& row, const std::optional<QString>& snippet, const RowContext& context)
{
    ArticleRow out;
    out.listScale = context.listScale;
    out.article = row.article;
    out.form = row.form;
    out.snippet = snippet;
    out.hasAudio = row.hasAudio;
    out.wordsPerMinute = context.wordsPerMinute;
    out.now = context.now;
    // Empty at rest and for rows outside the move; the form copied above then says whether the row
    // is selected.
    out.selectionAmount = context.selectionOf(row);
    // Rings are looked up only while some ring moves, and an id that is not among them leaves
    // ringMotion as it was made.
    if (row.article && !context.rings.isEmpty()) {
        if (const auto ring = context.rings.constFind(row.article->id); ring != context.rings.constEnd())
            out.ringMotion = *ring;
    }
    return out;
}

} // namespace

// The two sides of a move add up to 1: at a selectionAmount of 0.25 an arriving row gives 0.25 and
// a leaving one 0.75. A key in both sets counts as arriving, since that set is asked first.
std::optional<double> RowContext::selectionOf(const ListRow& row) const
{
    // Tested before row.key(), so a frame at rest makes no keys here.
    if (selectionLeaving.isEmpty() && selectionArriving.isEmpty())
        return std::nullopt;
    const QString key = row.key();
    if (selectionArriving.contains(key))
        return selectionAmount;
    if (selectionLeaving.contains(key))
        return 1 - selectionAmount;
    return std::nullopt;
}

std::optional<double> RowContext::turnOf(const ListRow& row) const
{
    if (turning.isEmpty())
        return std::nullopt;
    const auto turned = turning.constFind(row.key());
    return turned != turning.constEnd() ? std::optional<double>(*turned) : std::nullopt;
}

// The casts cut off the fraction: at a listScale of 1.25 a full article row is 120 and a compact
// one 50, while a daily row of 107.5 becomes 107. The search row ignores the scale. For the two
// field rows height() returns this value as the real height, so for them it is more than a guess.
int ListRowDelegate::estimatedHeight(const ListRow& row, const RowContext& context)
{
    const double s = context.listScale;
    switch (row.kind) {
    case ListRowKind::searchField:
        return kSearchRowHeight;
    case ListRowKind::addLinkField:
        return context.addLinkHeight;
    case ListRowKind::failedSave:
        return int(90 * s);
    case ListRowKind::runHeader:
        // A run header row must carry its header: it is read without a test, here and in
        // runHeader().
        return int(row.header->line ? 52 * s : 36 * s);
    case ListRowKind::article:
        return int(row.form.compact ? 40 * s : 96 * s);
    case ListRowKind::dailyShelf:
    case ListRowKind::publicationHeader:
        return int(40 * s);
    case ListRowKind::dailyRow:
        return int(86 * s);
    case ListRowKind::highlightsHeading:
        return int(36 * s);
    case ListRowKind::highlightGroup:
        return int((row.firstGroup ? 54 : 64) * s);
    case ListRowKind::highlight:
        return int(40 * s);
    }
    return 0;
}

// height() takes its width from here and paint() its rect, so a change to the inset reaches both
// and text wraps the same way in each.
QRect ListRowDelegate::contentRect(const ListRow& row, const QRect& rect)
{
    if ((row.kind == ListRowKind::article || row.kind == ListRowKind::publicationHeader) && row.run)
        return RunBodyPainter::contentRect(rect);
    return rect;
}

// The row must have its pending save set. ListView builds the same value to find the action under
// the pointer.
PendingRow ListRowDelegate::pendingRow(const ListRow& row, const RowContext& context, int index)
{
    PendingRow out;
    out.listScale = context.listScale;
    out.pending = *row.pending;
    // hoveredAction does not say which row it belongs to, so it goes only to the row whose index
    // matches.
    if (index == context.hoveredRow)
        out.hovered = context.hoveredAction;
    return out;
}

RunHeader ListRowDelegate::runHeader(const ListRow& row, const RowContext& context, int index)
{
    RunHeader out;
    out.listScale = context.listScale;
    out.title = row.header->title;
    out.count = row.header->count;
    out.fresh = row.header->fresh;
    out.line = row.header->line;
    out.open = row.header->open;
    out.canToggle = true;
    out.hovering = index == context.hoveredRow;
    out.openAmount = context.turnOf(row);
    return out;
}

// Takes only the first of the row's highlights; with none, text and note keep their defaults and
// the row is not on.
HighlightRow ListRowDelegate::highlightRow(const ListRow& row, const RowContext& context, int index)
{
    HighlightRow out;
    out.listScale = context.listScale;
    if (!row.highlights.isEmpty()) {
        const Highlight& highlight = row.highlights.first();
        out.text = highlight.t;
        out.note = highlight.note;
        // Both have to match, since the same words may be highlighted in another article too.
        out.on = row.article && context.selection == row.article->id && context.jumpTo == highlight.t;
    }
    out.hovering = index == context.hoveredRow;
    return out;
}

HighlightSection ListRowDelegate::highlightSection(const ListRow& row, const RowContext& context)
{
    HighlightSection out;
    out.listScale = context.listScale;
    if (row.article) {
        out.title = row.article->title;
        out.details = highlightDetails(*row.article, row.highlights.size());
    }
    out.first = row.firstGroup;
    return out;
}

// Serves the Daily shelf's row as well. Without a publication the default one stays, and the test
// before the key keeps showingLatest false.
PublicationHeader ListRowDelegate::publicationHeader(const ListRow& row, const RowContext& context, int index)
{
    PublicationHeader out;
    out.listScale = context.listScale;
    if (row.publication)
        out.row = *row.publication;
    out.wordsPerMinute = context.wordsPerMinute;
    out.hovering = index == context.hoveredRow;
    out.showingLatest = row.publication && context.latestOpen == row.publication->key;
    out.openAmount = context.turnOf(row);
    return out;
}

DailyRow ListRowDelegate::dailyRow(const ListRow& row, const RowContext& context, int index)
{
    DailyRow out;
    out.listScale = context.listScale;
    if (row.daily)
        out.values = *row.daily;
    out.wordsPerMinute = context.wordsPerMinute;
    out.hovering = index == context.hoveredRow;
    out.spinnerPhase = context.spinnerPhase;
    out.selectionAmount = context.selectionOf(row);
    return out;
}

int ListRowDelegate::height(const ListRow& row, const std::optional<QString>& snippet, int width,
                            const RowContext& context)
{
    switch (row.kind) {
    case ListRowKind::failedSave:
        return PendingRowPainter::height(pendingRow(row, context, -1), width);
    case ListRowKind::runHeader:
        return RunHeaderPainter::height(runHeader(row, context, -1), width);
    case ListRowKind::article:
        // A row without its article takes no room, and paint() draws nothing for it.
        if (!row.article)
            return 0;
        // Only the rect's width is used, so its height of 1 is a filler.
        return ArticleRowPainter::height(articleRow(row, snippet, context),
                                         contentRect(row, QRect(0, 0, width, 1)).width());
    case ListRowKind::highlightsHeading:
        return HighlightsHeadingPainter::height(context.listScale);
    case ListRowKind::highlightGroup:
        return HighlightSectionPainter::height(highlightSection(row, context), width);
    case ListRowKind::highlight:
        return HighlightRowPainter::height(highlightRow(row, context, -1), width);
    case ListRowKind::dailyShelf:
    case ListRowKind::publicationHeader:
        return PublicationHeaderPainter::height(publicationHeader(row, context, -1),
                                                contentRect(row, QRect(0, 0, width, 1)).width());
    case ListRowKind::dailyRow:
        return DailyRowPainter::height(dailyRow(row, context, -1), width);
    // Reached by the search and add-link rows.
    default:
        return estimatedHeight(row, context);
    }
}

void ListRowDelegate::paint(QPainter& painter, const QRect& rect, const ListRow& row,
                            const std::optional<QString>& snippet, int index, const RowContext& context)
{
    const RowLook& look = context.look;
    switch (row.kind) {
    case ListRowKind::failedSave:
        PendingRowPainter::paint(painter, rect, pendingRow(row, context, index), look);
        return;
    case ListRowKind::runHeader:
        RunHeaderPainter::paint(painter, rect, runHeader(row, context, index), look);
        return;
    case ListRowKind::article:
        if (!row.article)
            return;
        // The rule gets the full rect and is painted first; the article then goes over it in the
        // inner part.
        if (row.run)
            RunBodyPainter::paintRule(painter, rect, row.firstInRun, row.lastInRun, look);
        ArticleRowPainter::paint(painter, contentRect(row, rect), articleRow(row, snippet, context), look);
        return;
    case ListRowKind::highlightsHeading:
        HighlightsHeadingPainter::paint(painter, rect, context.listScale, look);
        return;
    case ListRowKind::highlightGroup:
        HighlightSectionPainter::paint(painter, rect, highlightSection(row, context), look);
        return;
    case ListRowKind::highlight:
        HighlightRowPainter::paint(painter, rect, highlightRow(row, context, index), look);
        return;
    case ListRowKind::dailyShelf:
    case ListRowKind::publicationHeader: {
        if (row.run)
            RunBodyPainter::paintRule(painter, rect, row.firstInRun, row.lastInRun, look);
        // Used for the header and for the drop line, which stands in 14 on each side: a content
        // width of 300 gives a line of 272.
        const QRect content = contentRect(row, rect);
        PublicationHeaderPainter::paint(painter, content, publicationHeader(row, context, index), look);
        // A dragged publication goes before this header: a line along its top.
        if (row.publication && row.kind == ListRowKind::publicationHeader &&
            context.dropTarget == row.publication->name)
            painter.fillRect(QRect(content.left() + 14, content.top(), content.width() - 28, 2), look.accentColor());
        return;
    }
    case ListRowKind::dailyRow:
        DailyRowPainter::paint(painter, rect, dailyRow(row, context, index), look);
        return;
    // Each kind is named and there is no default, so a compiler can warn when a new kind is left
    // out.
    case ListRowKind::searchField:
    case ListRowKind::addLinkField:
        return;
    }
}

} // namespace quillmar
