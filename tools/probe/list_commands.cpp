// The reading list as the main window would show it: one JSON object per row.
#include "tools/probe/probe.h"

#include "list/list_rows.h"
#include "platform/defaults.h"
#include "follows/pace.h"
#include "follows/state/follows.h"
#include "saving/save_link.h"
#include "suggestions/daily_shelf.h"
#include "store/library.h"
#include "window/content_view.h"
#include "window/window_state.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace quillmar::probe {
namespace {

// Prints, as JSON lines or plain text, what the reading list holds for a library folder, without
// putting a window on screen. Each command checks its arguments, builds a Library, a WindowState
// over it and a ContentView over both, drives the view and prints what it answers. Settings have
// to reach Defaults before the library is built, and a search has to be finished before rows are
// read. Copied text comes back through a service function that writes to a local variable.
QString kindName(ListRowKind kind)
{
    switch (kind) {
    case ListRowKind::searchField:
        return QStringLiteral("searchField");
    case ListRowKind::addLinkField:
        return QStringLiteral("addLinkField");
    case ListRowKind::failedSave:
        return QStringLiteral("failedSave");
    case ListRowKind::runHeader:
        return QStringLiteral("runHeader");
    case ListRowKind::article:
        return QStringLiteral("article");
    case ListRowKind::dailyShelf:
        return QStringLiteral("dailyShelf");
    case ListRowKind::dailyRow:
        return QStringLiteral("dailyRow");
    case ListRowKind::publicationHeader:
        return QStringLiteral("publicationHeader");
    case ListRowKind::highlightsHeading:
        return QStringLiteral("highlightsHeading");
    case ListRowKind::highlightGroup:
        return QStringLiteral("highlightGroup");
    case ListRowKind::highlight:
        return QStringLiteral("highlight");
    }
    // Reached only by a value with no case above. With no default label, compilers that check enum
    // switches can point out a kind added later.
    return {};
}

// The blocks test separate parts of the row and are not exclusive, so one row can pass through
// several. Inserting a key again replaces its value: a run header's title would win over an
// article's. QJsonObject keeps its keys sorted, so the order of the inserts does not show in the
// output.
QJsonObject rowObject(const ListRow& row, const ListRows& rows)
{
    QJsonObject o;
    o.insert("kind", kindName(row.kind));
    o.insert("id", row.key());
    // The title goes out for any row that carries an article, but the details only for the article
    // kind. Those are worked out with the current time, so they may differ from one run to the
    // next.
    if (row.article) {
        o.insert("title", row.article->title);
        if (row.kind == ListRowKind::article)
            o.insert("details",
                     detailsText(*row.article, row.form, rows.wordsPerMinute, QDateTime::currentDateTime()));
    }
    if (const std::optional<QString> snippet = rowSnippet(row, rows.query))
        o.insert("snippet", *snippet);
    // The header is read without a check, so a row of this kind must carry one. Count, fresh and
    // line are optional, and a missing one leaves its key out instead of writing null.
    if (row.kind == ListRowKind::runHeader) {
        o.insert("title", row.header->title);
        if (row.header->count)
            o.insert("count", *row.header->count);
        if (row.header->fresh)
            o.insert("fresh", *row.header->fresh);
        if (row.header->line)
            o.insert("line", *row.header->line);
        o.insert("open", row.header->open);
    }
    if (row.publication) {
        const PublicationHeaderRow& header = *row.publication;
        o.insert("name", header.name);
        o.insert("open", header.open);
        o.insert("help", headerHelp(header));
        const HeaderTrailing trailing = headerTrailing(header);
        // Trailing is text in each case: a count of 12 comes out as the string "12", and a header
        // with neither form gives an empty string.
        o.insert("trailing", trailing == HeaderTrailing::latest  ? QStringLiteral("Latest")
                             : trailing == HeaderTrailing::count ? QString::number(header.count)
                                                                 : QString());
        if (const std::optional<QString> line = headerSecondLine(header, rows.wordsPerMinute))
            o.insert("line", *line);
        if (header.source)
            o.insert("source", header.source->toString());
        if (header.mark)
            o.insert("mark", *header.mark);
        o.insert("followed", showsFollowMark(header));
    }
    if (row.daily) {
        const DailyRowValues& daily = *row.daily;
        // Indexed by the number behind dailyMark's result, so the names must stay in the order of
        // that enum and cover all its values. A value added in the middle of the enum would shift
        // the names after it.
        static const char* const marks[] = {"none", "progress", "ring", "checkmark", "praised"};
        o.insert("title", daily.item.title);
        o.insert("url", daily.item.url.toString());
        o.insert("details", dailyDetails(daily, rows.wordsPerMinute));
        o.insert("mark", QString::fromLatin1(marks[int(dailyMark(daily))]));
        o.insert("selected", daily.selected);
    }
    // Rows of this kind must have their pending save set. One without an error still gets the key,
    // with empty text.
    if (row.kind == ListRowKind::failedSave) {
        o.insert("url", row.pending->url.toString());
        o.insert("error", row.pending->error.value_or(QString()));
    }
    // A group and a single highlight share this key and the array form, so a reader handles both
    // alike.
    if (row.kind == ListRowKind::highlightGroup || row.kind == ListRowKind::highlight) {
        QJsonArray passages;
        for (const Highlight& h : row.highlights)
            passages.append(h.t);
        o.insert("highlights", passages);
    }
    if (row.run)
        o.insert("run", *row.run);
    if (row.kind == ListRowKind::article) {
        o.insert("selected", row.form.selected);
        o.insert("compact", row.form.compact);
        o.insert("inArchive", row.form.inArchive);
        // The check on the article comes first, so a row without one gives false and is never
        // dereferenced.
        o.insert("faded", row.article && isFadedRow(*row.article, row.form));
    }
    return o;
}

int listRowsCommand(const QStringList& args)
{
    QString folder;
    std::optional<QString> search;
    std::optional<QString> select;
    QStringList settings{QStringLiteral("quillmar-probe")};
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // Each option needs a value, and a last word on its own is refused before its name is
        // looked at. The value is taken whatever it looks like, so "--search -x" searches for
        // "-x".
        if (i + 1 >= args.size())
            return 2;
        const QString value = args[++i];
        if (a == QLatin1String("--library"))
            folder = value;
        else if (a == QLatin1String("--search"))
            search = value;
        else if (a == QLatin1String("--select"))
            select = value;
        else if (a.startsWith(u'-') && !a.startsWith(QLatin1String("--")))
            settings << a << value;
        else
            return 2;
    }
    if (folder.isEmpty())
        return 2;
    // Set before the library and the view exist, so that anything they read from Defaults while
    // being built already sees the "-key value" pairs.
    Defaults::shared().setArguments(settings);
    // Loaded as it is: no start, so nothing is repaired or fetched.
    Library library(folder);
    // The view works on this state and library by reference and pointer. Locals are destroyed in
    // reverse order, so both must stay declared before it.
    WindowState state(&library);
    ContentView::Services services;
    services.libraryStatus = [&library] { return statusText(library); };
    ContentView content(state, &library, services);
    library.daily().load();
    PublicationServices follows;
    follows.isFollowing = [&library](const QString& name) { return library.follows().isFollowing(name); };
    // The pace is read once per call, and both functions share that reading through the shared
    // pointer. It lives as long as either function does, and the two answer from the same data.
    follows.readPace = [] {
        auto pace = std::make_shared<const PublisherPace>(PublisherPace::read());
        return PublicationServices::Pace{[pace](const QUrl& url) { return pace->isFast(url); },
                                         [pace](const QUrl& url) { return pace->isPaced(url); }};
    };
    content.setPublicationServices(follows);
    DailyShelfOperations daily;
    daily.findPreview = [&library](const QUrl& url) { return findPreview(library, url); };
    content.setDailyOperations(daily);
    // An option that was given but is empty still starts a search, with an empty query. Leaving
    // the option out starts none.
    if (search) {
        content.startSearch();
        content.setQuery(*search);
        // A library of more text than a search folds at once is folded on a
        // worker, and the list answers again once it is in: the rows are
        // read when the search has looked through every article.
        while (state.list().searching())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    // Has to come before the rows are built, because the selected flags printed for them are part
    // of what listRows returns.
    if (select)
        state.update([&](WindowFields& f) { f.selection = *select; });
    const ListRows rows = content.listRows();
    for (const ListRow& row : rows.rows)
        out(QString::fromUtf8(QJsonDocument(rowObject(row, rows)).toJson(QJsonDocument::Compact)) +
            u'\n');
    // Under the rows: the footer's line, then the empty state when it shows.
    out(QString::fromUtf8(QJsonDocument(QJsonObject{{"kind", "status"}, {"text", content.statusLine()}})
                              .toJson(QJsonDocument::Compact)) +
        u'\n');
    if (const std::optional<EmptyState> empty = content.emptyState()) {
        // The kind of line is printed in each case, but its text only when there is a line, so
        // "none" comes without a text key.
        const QString line = empty->line == EmptyState::Line::button ? QStringLiteral("button")
                             : empty->line == EmptyState::Line::hint ? QStringLiteral("hint")
                                                                     : QStringLiteral("none");
        QJsonObject o{{"kind", "emptyState"}, {"message", empty->message}, {"line", line}};
        if (empty->line != EmptyState::Line::none)
            o.insert("text", empty->lineText);
        out(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)) + u'\n');
    }
    return 0;
}

const Registration listRows({"list-rows",
                             "--library FOLDER [--search Q] [--select ID] [-key value ...]: the list's rows as JSON, "
                             "then its status line and any empty state",
                             listRowsCommand});

int copyHighlightsCommand(const QStringList& args)
{
    QString folder;
    QString search;
    // Words are taken in pairs, and the loop stops when fewer than two are left. With "--library F
    // --search" it handles the first pair and leaves the third word to the odd-count check below.
    for (qsizetype i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--library"))
            folder = args[i + 1];
        else if (args[i] == QLatin1String("--search"))
            search = args[i + 1];
        else
            return 2;
    }
    if (folder.isEmpty() || args.size() % 2 != 0)
        return 2;
    Library library(folder);
    WindowState state(&library);
    ContentView::Services services;
    QString copied;
    // Stands in for the clipboard: the view hands its text to this function, which keeps it in the
    // local variable. If the view copies nothing, the command prints just an empty line.
    services.copyText = [&copied](const QString& text) { copied = text; };
    ContentView content(state, &library, services);
    // The tab and the query are set before the copy, since both decide what the view has in front
    // of it. Without "--search" the query is set to empty text.
    content.showTab(QStringLiteral("Highlights"));
    content.setQuery(search);
    content.copyAllHighlights();
    out(copied + u'\n');
    return 0;
}

const Registration copyHighlights({"copy-highlights",
                                   "--library FOLDER [--search Q]: the text \"Copy All\" would copy",
                                   copyHighlightsCommand});

} // namespace
} // namespace quillmar::probe
