/*
 * Flattens the list model's values into one sequence of rows, top to bottom. listRows decides
 * which sections appear and appends them through a RowMaker, whose helpers nest: a run's header is
 * followed by its body, which may add publication headers, which add article rows. Folding is
 * applied here, so a closed section contributes its header and nothing below it. Article and
 * highlight rows point into the model's articles, so rows have to be made again once the model
 * announces a change.
 */
#include "list/list_rows.h"

#include "list/list_model.h"
#include "list/publication_groups.h"
#include "list/runs.h"
#include "list/search_text.h"

namespace quillmar {
namespace {

const QString kVoiceNone = QStringLiteral("none");
const QString kFollowPrefix = QStringLiteral("follow:");

// Appends rows for one listRows call. It keeps references to the model and the inputs, so both
// must outlive it, and the model's state must not change meanwhile, because the values worked out
// in the constructor would no longer match it.
class RowMaker {
public:
    RowMaker(ListModel& model, const ListRowInputs& in)
        : m_model(model), m_in(in), m_searching(model.trimmedQuery().has_value()),
          m_compact(isCompactList(in.compactList, in.sidebarWidth)),
          m_audioShown(in.voiceEngine != kVoiceNone && !in.audio.isEmpty()),
          m_closed(lineSet(model.state().closedPublications)),
          m_countAll(model.state().showArchive || model.state().showStarred)
    {
    }

    QList<ListRow> rows;

    // Made for every article of the list at each change: what is the same
    // for every row is worked out once.
    void article(const Article& article, const std::optional<QString>& run = {})
    {
        const ListState& state = m_model.state();
        // This reference holds only until the next row is appended, as the list may then
        // reallocate; every field is therefore set before anything else is added.
        ListRow& row = rows.emplace_back();
        row.kind = ListRowKind::article;
        row.article = &article;
        row.form.selected = state.selection == article.id;
        // In the archive each row is marked; elsewhere an archived article is marked only during a
        // search, so one listed there without a search is not.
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
    void run(const QString& id, RunHeaderRow header, const std::function<void()>& body)
    {
        // Whatever the caller left in open is overwritten from the comma-separated fold state. A
        // search makes no difference here, whereas it opens publications.
        header.open = !commaItems(m_model.state().foldedRuns).contains(id);
        ListRow row;
        row.kind = ListRowKind::runHeader;
        row.run = id;
        row.header = std::make_shared<const RunHeaderRow>(header);
        rows.append(std::move(row));
        if (!header.open)
            return;
        // An index rather than a reference, because the body appends and may move the rows. The
        // body runs before this method returns, so callers can pass lambdas that capture their
        // locals by reference.
        const qsizetype first = rows.size();
        body();
        // With the header at index 4 and a body of three rows, first is 5 and rows 5 and 7 get the
        // edge marks. A single row gets both marks, an empty body none. The marked row may be a
        // publication header instead of an article.
        if (rows.size() > first) {
            rows[first].firstInRun = true;
            rows.last().lastInRun = true;
        }
    }

    void runArticles(const ArticleRefs& articles, const std::optional<QString>& run)
    {
        rows.reserve(rows.size() + articles.size());
        for (const Article* a : articles)
            article(*a, run);
    }

    // The contents of one run: grouped, its web articles publication by
    // publication and then the library's files as plain rows.
    // `groups` is the run's grouping as the model made it, when it did.
    void runBody(const ArticleRefs& articles, const QString& prefix, const std::optional<QString>& run,
                 const RunGroups* groups)
    {
        if (!m_model.state().groupByPublication) {
            runArticles(articles, run);
            return;
        }
        // Holds the grouping only when the caller passed none; shown then refers to it, so it has
        // to live until the loop and the files below are done.
        const RunGroups made = groups ? RunGroups{} : runGroupsOf(articles, m_model.publicationOrder());
        const RunGroups& shown = groups ? *groups : made;
        // Arrivals are followed already: their headers show no mark.
        for (const PublicationGroup& group : shown.groups)
            publication(prefix + group.name, group.name, group.articles, prefix != kFollowPrefix, run);
        runArticles(shown.files, run);
    }

    // A publication's header, then its rows while it is open. A search
    // opens every publication.
    void publication(const QString& key, const QString& name, const ArticleRefs& articles, bool followMark,
                     const std::optional<QString>& run = {})
    {
        auto header = std::make_shared<PublicationHeaderRow>();
        header->key = key;
        header->name = name;
        // Fold state goes by lower-cased name while the key keeps the run's prefix. A publication
        // present in both runs thus has two keys, such as "saved:Name" and "follow:Name", but
        // closes in both at once.
        header->open = m_searching || !m_closed.contains(name.toLower());
        header->count = publicationCount(articles, m_countAll);
        header->source = publicationSource(articles, m_in.isFastPublisher);
        // Takes the first article as the newest, which relies on the order the caller passes. An
        // empty group leaves the field unset.
        if (!articles.isEmpty())
            header->newest = *articles.first();
        header->followMark = followMark;
        // The callbacks are optional, and calling an empty std::function throws, so each is tested
        // before its call. Without a follow mark the question is not asked.
        header->followed = followMark && m_in.isFollowing && m_in.isFollowing(name);
        // Needs a known source, and fast wins over paced: a source that both callbacks accept is
        // not shown as paced.
        header->paced = header->source && m_in.isPacedPublisher && m_in.isPacedPublisher(*header->source) &&
                        !(m_in.isFastPublisher && m_in.isFastPublisher(*header->source));
        ListRow row;
        row.kind = ListRowKind::publicationHeader;
        row.run = run;
        row.publication = std::move(header);
        // Read before the row is moved into the list, since the move leaves row.publication null.
        const bool open = row.publication->open;
        rows.append(std::move(row));
        if (open)
            runArticles(articles, run);
    }

    // The shelf's header, titled like a publication's but with no source:
    // no follow mark, no "Latest", nothing to learn.
    void shelf(const QList<DailyRowValues>& daily, bool folded)
    {
        auto header = std::make_shared<PublicationHeaderRow>();
        header->key = QStringLiteral("daily");
        header->name = QStringLiteral("Daily Reads");
        // Counts all suggestions even when folded, so the header still tells how many are hidden.
        header->count = int(daily.size());
        header->open = !folded;
        header->hasLibrary = false;
        header->mark = QStringLiteral("sun.max");
        ListRow row;
        row.kind = ListRowKind::dailyShelf;
        row.publication = std::move(header);
        rows.append(std::move(row));
        if (folded)
            return;
        for (const DailyRowValues& values : daily) {
            ListRow item;
            item.kind = ListRowKind::dailyRow;
            // The row owns a copy, so it does not depend on the input list staying alive.
            item.daily = std::make_shared<const DailyRowValues>(values);
            rows.append(std::move(item));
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
            // The groups may be temporary, but this pointer reaches past them into the model's
            // articles and stays usable after they are gone.
            row.article = group.article;
            row.highlights = group.highlights;
            row.firstGroup = first;
            first = false;
            rows.append(std::move(row));
            for (const Highlight& highlight : group.highlights) {
                ListRow passage;
                passage.kind = ListRowKind::highlight;
                passage.article = group.article;
                // Exactly one passage per row, which is what key() relies on when it builds the
                // key from the first highlight.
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
    // Looked up with lower-cased names, so its entries have to be lower-case too.
    const QSet<QString> m_closed;
    const bool m_countAll;
};

} // namespace

// Spares a string copy for article rows by returning the article's own id. Other rows write their
// key into made, so the result lives only as long as the article or made does.
const QString& ListRow::key(QString& made) const
{
    if (kind == ListRowKind::article && article)
        return article->id;
    made = key();
    return made;
}

// Article rows use their bare id; the other kinds use a fixed word or prefix to stay apart from
// ids and each other. The shelf is "daily" while a suggestion is "daily:" plus its address. A row
// whose payload is missing still gets its prefix alone.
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
    case ListRowKind::dailyRow:
        return QStringLiteral("daily:") + (daily ? daily->item.url.toString() : QString());
    case ListRowKind::publicationHeader:
        return QStringLiteral("publication:") + (publication ? publication->key : QString());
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

// The model makes its groups on demand, so this also works while the list is not grouped by
// publication.
QStringList shownPublicationNames(ListModel& model)
{
    QStringList names;
    for (const PublicationGroup& group : model.publicationGroups())
        names.append(group.name);
    return names;
}

bool isCompactList(bool compactList, double sidebarWidth)
{
    // A narrow column forces the compact form whatever the setting: 271.5 is compact, while
    // exactly 272 follows the setting.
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

    // Refers into the model's cached values, as the bodies below do. Further reads of the model
    // keep it valid; a change to the model's state or articles in between would not.
    const std::optional<Runs>& runs = model.runs();
    if (runs && !runs->carry.isEmpty()) {
        const std::optional<QString> summary = runSummaryLine(runs->carry, in.wordsPerMinute);
        // The carry-on run is never grouped by publication.
        make.run(run::carry, {QStringLiteral("Carry on reading"), {}, {}, *summary + QStringLiteral(" left")},
                 [&] { make.runArticles(runs->carry, run::carry); });
    }

    // A chosen tag or a budget leaves the shelf in place; a search hides it.
    if (in.dailyReadsTry && !state.showArchive && !state.showHighlights && !state.showStarred && !query)
        make.shelf(in.daily, in.dailyFolded);

    if (state.showHighlights) {
        // Passes the raw search text, which highlightGroups trims itself. Returning right after
        // keeps the matching highlights from being added a second time by the search section at
        // the end.
        make.highlights(highlightGroups(model.articles(), state.query));
        return {make.rows, in.wordsPerMinute, query};
    }

    if (runs) {
        if (runs->follow.isEmpty()) {
            // Nothing to tell apart: the saved articles without a header,
            // and nothing folds them as a run.
            make.runBody(runs->saved, QString(), std::nullopt, model.runGroups(run::saved));
        } else {
            // The "saved:" prefix keeps these publication keys apart from those of the Following
            // run. The headerless case above uses an empty prefix, so there the key is the plain
            // name.
            make.run(run::saved,
                     {QStringLiteral("Saved by you"), QString::number(runs->saved.size()), {},
                      runSummaryLine(runs->saved, in.wordsPerMinute)},
                     [&] { make.runBody(runs->saved, QStringLiteral("saved:"), run::saved, model.runGroups(run::saved)); });
            const FollowRunHeader follow = followRunLine(runs->follow, in.listSeen, in.wordsPerMinute);
            make.run(run::follow, {QStringLiteral("Following"), follow.count, follow.fresh, follow.line},
                     [&] { make.runBody(runs->follow, kFollowPrefix, run::follow, model.runGroups(run::follow)); });
        }
    } else if (state.groupByPublication) {
        for (const PublicationGroup& group : model.publicationGroups())
            make.publication(group.name, group.name, group.articles, true);
    } else {
        make.articles(model.listOrder());
    }

    if (query) {
        const QList<HighlightGroup> groups = highlightGroups(model.articles(), state.query);
        // The heading appears only when something matched, so a search without matching highlights
        // ends with its articles.
        if (!groups.isEmpty()) {
            make.place(ListRowKind::highlightsHeading);
            make.highlights(groups);
        }
    }
    return {make.rows, in.wordsPerMinute, query};
}

// Finds the article's own row, passing over highlight rows that point at the same article. An
// article inside a folded run or closed publication has no row, so the result is then empty.
std::optional<qsizetype> rowOfArticle(const QList<ListRow>& rows, const QString& id)
{
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows[i].kind == ListRowKind::article && rows[i].article && rows[i].article->id == id)
            return i;
    }
    return std::nullopt;
}

} // namespace quillmar
