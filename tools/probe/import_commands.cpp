// `import-items FILE`: the links a list file gives, as
//   {"reader": "plist" | "csv" | "html" | "plain", "items": [{"url", "title",
//    "date", "archived", "starred"}, ...]}
// with dates in ISO 8601 UTC and absent titles and dates as null. A file that
// cannot be read prints its error and exits with status 1.
//
// `import FILE --library FOLDER`: queues the file's links into a library
// folder and saves them with the real page extractor; once the import has
// ended, prints a JSON array with, for each link of the file, its "url" and
// the "id", "title", "savedAt", "archived" and "starred" of the library's
// article for it (null when there is none).
#include "tools/probe/probe.h"

#include "imports/import_queue.h"
#include "imports/link_lists.h"
#include "store/library.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

namespace quillmar::probe {
namespace {

// A JSON value written alone, so the keys keep the documented order.
QString json(const QJsonValue& value)
{
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

QJsonValue dateValue(const std::optional<QDateTime>& date)
{
    if (!date)
        return QJsonValue::Null;
    const QDateTime moment = date->toUTC();
    return moment.toString(moment.time().msec() ? Qt::ISODateWithMs : Qt::ISODate);
}

QString object(const QList<std::pair<const char*, QJsonValue>>& fields)
{
    QStringList parts;
    for (const auto& [key, value] : fields)
        parts << json(QString::fromLatin1(key)) + QStringLiteral(": ") + json(value);
    return u'{' + parts.join(QStringLiteral(", ")) + u'}';
}

int importItemsCommand(const QStringList& args)
{
    if (args.size() != 1) {
        err(QStringLiteral("usage: quillmar-probe import-items FILE\n"));
        return 2;
    }
    const auto list = readLinkListFile(args.first());
    if (!list) {
        err(list.error().text + u'\n');
        return 1;
    }
    QStringList items;
    for (const ImportItem& item : list->items) {
        items << object({{"url", item.url.toString(QUrl::FullyEncoded)},
                         {"title", item.title ? QJsonValue(*item.title) : QJsonValue(QJsonValue::Null)},
                         {"date", dateValue(item.date)},
                         {"archived", item.archived},
                         {"starred", item.starred}});
    }
    out(QStringLiteral("{\"reader\": %1, \"items\": [%2]}\n")
            .arg(json(linkReaderName(list->reader)), items.join(QStringLiteral(",\n"))));
    return 0;
}

QString articlesFor(const Library& library, const QList<ImportItem>& items)
{
    QStringList elements;
    for (const ImportItem& item : items) {
        const std::optional<Article> article = library.articleForURL(item.url);
        const QJsonValue none(QJsonValue::Null);
        elements << object({{"url", item.url.toString(QUrl::FullyEncoded)},
                            {"id", article ? QJsonValue(article->id) : none},
                            {"title", article ? QJsonValue(article->title) : none},
                            {"savedAt", article ? dateValue(article->savedAt) : none},
                            {"archived", article ? QJsonValue(article->isArchived()) : none},
                            {"starred", article ? QJsonValue(article->starred) : none}});
    }
    return u'[' + elements.join(QStringLiteral(",\n")) + QStringLiteral("]\n");
}

int importCommand(const QStringList& args)
{
    const qsizetype flag = args.indexOf(QStringLiteral("--library"));
    if (args.size() != 3 || flag < 0 || flag == args.size() - 1) {
        err(QStringLiteral("usage: quillmar-probe import FILE --library FOLDER\n"));
        return 2;
    }
    const QString path = args.at(flag == 0 ? 2 : 0);
    const auto items = importItems(QUrl::fromLocalFile(QDir(path).absolutePath()));
    if (!items) {
        err(items.error().text + u'\n');
        return 1;
    }
    Library library(QDir(args.at(flag + 1)).absolutePath());
    library.hooks().keepPictures = [](const QList<Article>&, const QString&, const Library::KeptBody&) {};
    bool finished = false;
    auto finish = [&] {
        if (finished)
            return;
        finished = true;
        library.flushWrites();
        out(articlesFor(library, items.value()));
        QCoreApplication::exit(0);
    };
    QObject::connect(&library, &Library::changed, &library, [&] {
        if (!importRunning(library) && !library.importing())
            finish();
    });
    // Started inside the event loop, so an import with nothing to save still
    // reaches the exit.
    QTimer::singleShot(0, &library, [&] {
        startImport(library, items.value());
        if (!importRunning(library))
            finish();
    });
    return QCoreApplication::exec();
}

const Registration importItemsRegistration{{"import-items", "FILE", importItemsCommand}};
const Registration importRegistration{{"import", "FILE --library FOLDER", importCommand, true}};

} // namespace
} // namespace quillmar::probe
