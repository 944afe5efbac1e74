// Feeds from the command line:
//   feed FILE-OR-URL [--base URL]  the wanted items of a feed as a JSON array
//                                  of {title, url, date, summary} (dates ISO 8601
//                                  UTC or null), newest first; a file's relative
//                                  links resolve against --base (default
//                                  http://localhost/). Nothing gives [] and status 1.
//   discover URL                   the items feed discovery finds for a page's
//                                  publication, in the same form.
//   follow NAME URL --library FOLDER   follows a site in that library; prints
//                                  true or false.
//   follow-check --library FOLDER [--force]   one sweep of the library's
//                                  follows with the real page extractor; prints
//                                  the ids it saved, one per line.
//   site-name URL                  the name a site typed by its address is
//                                  followed under.
#include "tools/probe/probe.h"

#include "follows/discovery.h"
#include "follows/follow.h"
#include "follows/state/follows.h"
#include "follows/suggestions.h"
#include "store/library.h"
#include "follows/feed_fetch.h"
#include "follows/feed_reader.h"
#include "platform/address.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

namespace quillmar::probe {
namespace {

using namespace std::chrono_literals;

// The timeout the application uses when a source is followed.
constexpr auto ProbeTimeout = 12s;

QString jsonString(const QString& text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

QString jsonDate(const std::optional<QDateTime>& date)
{
    if (!date)
        return QStringLiteral("null");
    const QDateTime utc = date->toUTC();
    return jsonString(utc.toString(utc.time().msec() ? Qt::ISODateWithMs : Qt::ISODate));
}

int printItems(const std::optional<QList<FeedItem>>& items)
{
    if (!items || items->isEmpty()) {
        out(QStringLiteral("[]\n"));
        return 1;
    }
    QString text = QStringLiteral("[\n");
    for (qsizetype i = 0; i < items->size(); ++i) {
        const FeedItem& item = items->at(i);
        text += QStringLiteral("  {\"title\": %1, \"url\": %2, \"date\": %3, \"summary\": %4}")
                    .arg(jsonString(item.title), jsonString(item.url.toString(QUrl::FullyEncoded)),
                         jsonDate(item.date), jsonString(item.summary));
        text += i + 1 < items->size() ? QStringLiteral(",\n") : QStringLiteral("\n");
    }
    out(text + QStringLiteral("]\n"));
    return 0;
}

int feedCommand(const QStringList& args)
{
    QString source;
    QUrl base(QStringLiteral("http://localhost/"));
    bool wrong = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == u"--base" && i + 1 < args.size())
            base = QUrl(args[++i]);
        else if (source.isEmpty())
            source = args[i];
        else
            wrong = true;
    }
    if (source.isEmpty() || wrong) {
        err(QStringLiteral("usage: quillmar-probe feed FILE-OR-URL [--base URL]\n"));
        return 2;
    }
    const QUrl address(source);
    if (isWebAddress(address))
        return printItems(QCoro::waitFor(fetchFeedItems(address, ProbeTimeout)));
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly)) {
        err(QStringLiteral("cannot read %1\n").arg(source));
        return 2;
    }
    return printItems(readFeedBody(file.readAll(), base));
}

int discoverCommand(const QStringList& args)
{
    if (args.size() != 1) {
        err(QStringLiteral("usage: quillmar-probe discover URL\n"));
        return 2;
    }
    // The probe changes no settings: the newsletter mark is only reported.
    const auto mark = [](const std::optional<QString>& host) {
        err(QStringLiteral("newsletter platform: %1\n").arg(host.value_or(QString())));
    };
    return printItems(QCoro::waitFor(discoverFeed(QUrl(args.first()), ProbeTimeout, mark)));
}

// The library folder after "--library" (removed from `args`), or empty.
QString takeLibrary(QStringList& args)
{
    const qsizetype flag = args.indexOf(QStringLiteral("--library"));
    if (flag < 0 || flag == args.size() - 1)
        return {};
    const QString folder = QDir(args.at(flag + 1)).absolutePath();
    args.remove(flag, 2);
    return folder;
}

int followCommand(const QStringList& given)
{
    QStringList args = given;
    const QString folder = takeLibrary(args);
    if (folder.isEmpty() || args.size() != 2) {
        err(QStringLiteral("usage: quillmar-probe follow NAME URL --library FOLDER\n"));
        return 2;
    }
    Library library(folder);
    const bool followed =
        QCoro::waitFor(followSource(library.follows(), args.at(0), QUrl::fromUserInput(args.at(1))));
    out(followed ? QStringLiteral("true\n") : QStringLiteral("false\n"));
    return followed ? 0 : 1;
}

int followCheckCommand(const QStringList& given)
{
    QStringList args = given;
    const QString folder = takeLibrary(args);
    const bool force = args.removeAll(QStringLiteral("--force")) > 0;
    if (folder.isEmpty() || !args.isEmpty()) {
        err(QStringLiteral("usage: quillmar-probe follow-check --library FOLDER [--force]\n"));
        return 2;
    }
    Library library(folder);
    QStringList saved;
    // The application's own saver, guard and all: what the probe saves is
    // what the app would.
    const SaveFollowedItem guarded = guardedFollowSaver(library);
    const SaveFollowedItem save = [&guarded, &saved](QUrl url, QSet<QString> admitted) -> QCoro::Task<std::optional<Article>> {
        auto saving = guarded(std::move(url), std::move(admitted));
        const std::optional<Article> article = co_await saving;
        if (article)
            saved << article->id;
        co_return article;
    };
    auto run = [&]() -> QCoro::Task<> {
        // Inside the event loop, so the exit below is not asked before it runs.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        co_await checkFollows(library, force, save);
        library.flushWrites();
        for (const QString& id : std::as_const(saved))
            out(id + u'\n');
        QCoreApplication::exit(0);
    };
    auto task = run();
    return QCoreApplication::exec();
}

int siteNameCommand(const QStringList& args)
{
    if (args.size() != 1) {
        err(QStringLiteral("usage: quillmar-probe site-name URL\n"));
        return 2;
    }
    out(QCoro::waitFor(siteDisplayName(QUrl::fromUserInput(args.first()))) + u'\n');
    return 0;
}

const Registration feed{{"feed", "FILE-OR-URL [--base URL]", feedCommand}};
const Registration discover{{"discover", "URL", discoverCommand}};
const Registration follow{{"follow", "NAME URL --library FOLDER", followCommand}};
const Registration followCheck{{"follow-check", "--library FOLDER [--force]", followCheckCommand, true}};
const Registration siteName{{"site-name", "URL", siteNameCommand}};

} // namespace
} // namespace quillmar::probe
