// The daily shelf's previews from the command line:
//   preview URL --library FOLDER [--allow-local]   makes the address's preview
//       with the real page extractor, as the shelf does, and prints it as
//       article-read does with "cache", the file written (null when the
//       library already held the address). A failure prints "none" with
//       status 1. Local hosts are refused unless --allow-local is given.
#include "tools/probe/probe.h"

#include "platform/address.h"
#include "store/library.h"
#include "suggestions/daily_previews.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <QCoro/QCoroTask>

namespace quillmar::probe {
namespace {

int previewCommand(const QStringList& given)
{
    QStringList args = given;
    const bool allowLocal = args.removeAll(QStringLiteral("--allow-local")) > 0;
    const qsizetype flag = args.indexOf(QStringLiteral("--library"));
    if (flag < 0 || flag + 1 >= args.size() || args.size() != 3) {
        err(QStringLiteral("usage: quillmar-probe preview URL --library FOLDER [--allow-local]\n"));
        return 2;
    }
    const QString folder = QDir(args.at(flag + 1)).absolutePath();
    args.remove(flag, 2);
    const QUrl address = QUrl::fromUserInput(args.first());

    Library library(folder);
    library.loadNow();
    AddressTest allowed;
    if (allowLocal)
        allowed = [](const QUrl& url) { return isWebAddress(url); };
    int status = 1;
    auto run = [&]() -> QCoro::Task<> {
        auto fetching = fetchPreview(library, address, PageSource::shared(), allowed);
        const std::optional<Article> article = co_await fetching;
        if (article) {
            const QString file = previewCacheFolder() + QLatin1Char('/') + article->id + QStringLiteral(".md");
            const QString cache = library.previews().contains(article->id) && QFileInfo::exists(file)
                                      ? u'"' + file + u'"'
                                      : QStringLiteral("null");
            QString json = articleJSON(*article);
            json.chop(1);
            out(json + QStringLiteral(",\"cache\":") + cache + QStringLiteral("}\n"));
            status = 0;
        } else {
            out(QStringLiteral("none\n"));
        }
        QCoreApplication::exit(status);
    };
    auto task = run();
    // An address already held answers without waiting, before the loop runs.
    if (!task.isReady())
        QCoreApplication::exec();
    return status;
}

const Registration preview{{"preview", "URL --library FOLDER [--allow-local]", previewCommand, true}};

} // namespace
} // namespace quillmar::probe
