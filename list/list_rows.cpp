#include "list/list_rows.h"

#include "list/list_model.h"
#include "list/runs.h"
#include "list/search_text.h"

namespace quillmar {
namespace {

const QString kVoiceNone = QStringLiteral("none");

class RowMaker {
public:
    RowMaker(ListModel& model, const ListRowInputs& in)
        : m_model(model), m_in(in), m_searching(model.trimmedQuery().has_value()),
          m_compact(isCompactList(in.compactList, in.sidebarWidth)),
          m_audioShown(in.voiceEngine != kVoiceNone && !in.audio.isEmpty())
    {
    }

    QList<ListRow> rows;

    // Made for every article of the list at each change: what is the same
    // for every row is worked out once.
    void article(const Article& article, const std::optional<QString>& run = {})
    {
        const ListState& state = m_model.state();
        ListRow& row = rows.emplace_back();
        row.kind = ListRowKind::article;
        row.article = &article;
        row.form.selected = state.selection == article.id;
        row.form.inArchive = state.showArchive || (m_searching && article.isArchived());
        row.form.compact = m_compact;
        row.form.grouped = state.groupByPublication;
        row.hasAudio = m_audioShown && m_in.audio.contains(article.id);
        row.run = run;
    }

    void articles(const ArticleRefs& articles)
    {
        rows.reserve(rows.size() + articles.size());
        for (const Article* a : articles)
            article(*a);
    }

    // A run's header, then its rows while it is open, inside the run's body.
    void run(const QString& id, RunHeaderRow header, const ArticleRefs& articles)
    {
        header.open = !commaItems(m_model.state().foldedRuns).contains(id);
        ListRow row;
        row.kind = ListRowKind::runHeader;
        row.run = id;
        row.header = std::make_shared<const RunHeaderRow>(header);
        rows.append(std::move(row));
        if (!header.open)
            return;
        const qsizetype first = rows.size();
        rows.reserve(first + articles.size());
        for (const Article* a : articles)
            article(*a, id);
        if (rows.size() > first) {
            rows[first].firstInRun = true;
            rows.last().lastInRun = true;
        }
    }

    void place(ListRowKind kind)
    {
        ListRow row;
        row.kind = kind;
        rows.append(std::move(row));
    }

    void highlights(const QList<HighlightGroup>& groups)
    {
        bool first = true;
        for (const HighlightGroup& group : groups) {
            ListRow row;
            row.kind = ListRowKind::highlightGroup;
            row.article = group.article;
            row.highlights = group.highlights;
            row.firstGroup = first;
            first = false;
            rows.append(std::move(row));
            for (const Highlight& highlight : group.highlights) {
                ListRow passage;
                passage.kind = ListRowKind::highlight;
                passage.article = group.article;
                passage.highlights = {highlight};
                rows.append(std::move(passage));
            }
        }
    }

private:
    ListModel& m_model;
    const ListRowInputs& m_in;
    const bool m_searching;
    const bool m_compact;
    const bool m_audioShown;
};

} // namespace

QString ListRow::key() const
{
    switch (kind) {
    case ListRowKind::searchField:
        return QStringLiteral("search");
    case ListRowKind::addLinkField:
        return QStringLiteral("add-link");
    case ListRowKind::failedSave:
        return QStringLiteral("pending:") + (pending ? pending->id : QString());
    case ListRowKind::runHeader:
        return QStringLiteral("run:") + run.value_or(QString());
    case ListRowKind::article:
        return article ? article->id : QString();
    case ListRowKind::dailyShelf:
        return QStringLiteral("daily");
    case ListRowKind::highlightsHeading:
        return QStringLiteral("highlights");
    case ListRowKind::highlightGroup:
        return QStringLiteral("highlights:") + (article ? article->id : QString());
    case ListRowKind::highlight:
        // Two equal passages of one article are one stop of the reader.
        return QStringLiteral("highlight:") + (article ? article->id : QString()) + u':' +
               (highlights.isEmpty() ? QString() : highlights.first().t);
    }
    return {};
}

std::optional<QString> rowSnippet(const ListRow& row, const std::optional<QString>& query)
{
    if (row.kind != ListRowKind::article || !row.article || !query)
        return std::nullopt;
    return searchSnippet(*row.article, *query);
}

bool isCompactList(bool compactList, double sidebarWidth)
{
    return compactList || sidebarWidth < 272;
}

ListRows listRows(ListModel& model, const ListRowInputs& in)
{
    RowMaker make(model, in);
    const ListState& state = model.state();
    const std::optional<QString> query = model.trimmedQuery();

    if (in.finding)
        make.place(ListRowKind::searchField);
    if (in.adding)
        make.place(ListRowKind::addLinkField);
    // Saves under way have no row; the footer says they run.
    for (const PendingSave& pending : in.pending) {
        if (!pending.error)
            continue;
        ListRow row;
        row.kind = ListRowKind::failedSave;
        row.pending = std::make_shared<const PendingSave>(pending);
        make.rows.append(std::move(row));
    }

    const std::optional<Runs>& runs = model.runs();
    if (runs && !runs->carry.isEmpty()) {
        const std::optional<QString> summary = runSummaryLine(runs->carry, in.wordsPerMinute);
        // The carry-on run is never grouped by publication.
        make.run(run::carry, {QStringLiteral("Carry on reading"), {}, {}, *summary + QStringLiteral(" left")},
                 runs->carry);
    }

    // A chosen tag or a budget leaves the shelf in place; a search hides it.
    if (in.dailyReadsTry && !state.showArchive && !state.showHighlights && !state.showStarred && !query)
        make.place(ListRowKind::dailyShelf);

    if (state.showHighlights) {
        make.highlights(highlightGroups(model.articles(), state.query));
        return {make.rows, in.wordsPerMinute, query};
    }

    if (runs) {
        // Grouping shows each run publication after publication, as plain
        // rows until the publication headers are drawn.
        const ArticleRefs saved = model.inPublicationOrder(runs->saved);
        if (runs->follow.isEmpty()) {
            // Nothing to tell apart: the saved articles without a header,
            // and nothing folds them.
            make.articles(saved);
        } else {
            make.run(run::saved,
                     {QStringLiteral("Saved by you"), QString::number(runs->saved.size()), {},
                      runSummaryLine(runs->saved, in.wordsPerMinute)},
                     saved);
            const FollowRunHeader follow = followRunLine(runs->follow, in.listSeen, in.wordsPerMinute);
            make.run(run::follow, {QStringLiteral("Following"), follow.count, follow.fresh, follow.line},
                     model.inPublicationOrder(runs->follow));
        }
    } else {
        // Grouped by publication, the list order already runs publication
        // after publication, folded ones left out.
        make.articles(model.listOrder());
    }

    if (query) {
        const QList<HighlightGroup> groups = highlightGroups(model.articles(), state.query);
        if (!groups.isEmpty()) {
            make.place(ListRowKind::highlightsHeading);
            make.highlights(groups);
        }
    }
    return {make.rows, in.wordsPerMinute, query};
}

std::optional<qsizetype> rowOfArticle(const QList<ListRow>& rows, const QString& id)
{
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows[i].kind == ListRowKind::article && rows[i].article && rows[i].article->id == id)
            return i;
    }
    return std::nullopt;
}

} // namespace quillmar
