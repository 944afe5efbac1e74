// The Follows window's lists and the latest-items popup from the command line:
//   following --library FOLDER   the window's lists as one JSON object: rows
//                                (key, name, activity, waiting), papersInUse and
//                                morePapers (name, followed, sections) and
//                                suggestions (name, count, source).
//   latest URL --library FOLDER  the popup's rows for a publication address,
//                                one JSON object a line (title, date, mark:
//                                saved, saving, asked or none); or "too fast"
//                                or "none found".
#include "tools/probe/probe.h"

#include "follows/following.h"
#include "follows/latest.h"
#include "store/library.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <qcoro/qcorotask.h>

namespace quillmar::probe {
namespace {

// Takes the flag and its value out of `args`, leaving the positional arguments for the caller to
// count: URL --library lib becomes just URL. An empty result means that the flag is missing or has
// no value, and `args` is then unchanged. Only the first flag is taken, so a repeated one stays
// behind and fails the caller's count.
QString takeLibraryFolder(QStringList& args)
{
    const qsizetype flag = args.indexOf(QStringLiteral("--library"));
    if (flag < 0 || flag == args.size() - 1)
        return {};
    const QString folder = QDir(args.at(flag + 1)).absolutePath();
    args.remove(flag, 2);
    return folder;
}

QJsonArray paperList(const FollowingView& view, const QList<Paper>& papers)
{
    QJsonArray out;
    for (const Paper& paper : papers) {
        // Followed sections are counted through the view, one by one: a paper with five sections
        // of which two are followed gives followed 2 and sections 5.
        const auto followed = std::count_if(paper.sections.cbegin(), paper.sections.cend(),
                                            [&](const PaperSection& section) { return view.isFollowed(paper, section); });
        out.append(QJsonObject{{"name", paper.name}, {"followed", int(followed)}, {"sections", int(paper.sections.size())}});
    }
    return out;
}

int followingCommand(const QStringList& given)
{
    QStringList args = given;
    const QString folder = takeLibraryFolder(args);
    if (folder.isEmpty() || !args.isEmpty()) {
        err(QStringLiteral("usage: quillmar-probe following --library FOLDER\n"));
        return 2;
    }
    Library library(folder);
    FollowingView view(library);
    QJsonArray rows;
    for (const FollowingView::Row& row : view.rows())
        rows.append(QJsonObject{{"key", row.key}, {"name", row.name}, {"activity", row.activity}, {"waiting", row.waiting}});
    QJsonArray suggestions;
    for (const FollowSuggestion& suggestion : view.suggestions())
        suggestions.append(QJsonObject{
            {"name", suggestion.name}, {"count", suggestion.count}, {"source", suggestion.source.toString()}});
    // QJsonObject sorts its keys, so the output starts with morePapers and ends with suggestions,
    // whatever the order here.
    const QJsonObject all{{"rows", rows},
                          {"papersInUse", paperList(view, view.papersInUse())},
                          {"morePapers", paperList(view, view.morePapers())},
                          {"suggestions", suggestions}};
    out(QString::fromUtf8(QJsonDocument(all).toJson(QJsonDocument::Indented)));
    return 0;
}

int latestCommand(const QStringList& given)
{
    QStringList args = given;
    const QString folder = takeLibraryFolder(args);
    if (folder.isEmpty() || args.size() != 1) {
        err(QStringLiteral("usage: quillmar-probe latest URL --library FOLDER\n"));
        return 2;
    }
    Library library(folder);
    LatestView view(QString(), QUrl::fromUserInput(args.first()), library, LatestServices::network());
    // Runs a nested event loop until the load has finished, so the command can go on in plain
    // sequence without starting the application's loop.
    QCoro::waitFor(view.load());
    // Tested before the items, so a load that was too fast is not reported as finding nothing. It
    // also ends with status 0, while an empty result ends with 1.
    if (view.tooFast()) {
        out(QStringLiteral("too fast\n"));
        return 0;
    }
    if (!view.items() || view.items()->isEmpty()) {
        out(QStringLiteral("none found\n"));
        return 1;
    }
    // Indexed by the numeric value of view.mark(), so the order must follow that enum: value 1
    // prints "saved". A new enum value needs its word here too, or the index runs past the array.
    static const char* const marks[] = {"none", "saved", "saving", "asked"};
    for (const FeedItem& item : view.rows()) {
        // An item without a date gets a default QJsonValue, which prints as null, so each row has
        // the same three keys.
        const QJsonObject row{{"title", item.title},
                              {"date", item.date ? latestDate(*item.date) : QJsonValue()},
                              {"mark", marks[int(view.mark(item))]}};
        out(QString::fromUtf8(QJsonDocument(row).toJson(QJsonDocument::Compact)) + u'\n');
    }
    return 0;
}

const Registration following{{"following", "--library FOLDER", followingCommand}};
const Registration latest{{"latest", "URL --library FOLDER", latestCommand}};

} // namespace
} // namespace quillmar::probe
