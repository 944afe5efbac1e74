// `save URL --library FOLDER`: saves one link into a library folder with the
// real page extractor, keeps its pictures, and prints the id of the article
// (new or already there). A failed save prints its text on standard error
// and exits with status 1.
#include "tools/probe/probe.h"

#include "saving/save_link.h"
#include "saving/kept_pictures.h"
#include "store/article_pictures.h"
#include "store/library.h"

#include <QCoreApplication>
#include <QDir>
#include <QUrl>

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>

#include <chrono>

namespace quillmar::probe {
namespace {

QString failureText(const Library& library, const QUrl& address)
{
    const auto& pending = library.pending();
    for (auto it = pending.crbegin(); it != pending.crend(); ++it) {
        if (it->url == address && it->error)
            return *it->error;
    }
    return QStringLiteral("The page could not be saved.");
}

int saveCommand(const QStringList& args)
{
    const qsizetype flag = args.indexOf(QStringLiteral("--library"));
    if (args.size() != 3 || flag < 0 || flag == args.size() - 1) {
        err(QStringLiteral("usage: quillmar-probe save URL --library FOLDER\n"));
        return 2;
    }
    const QString folder = QDir(args.at(flag + 1)).absolutePath();
    const QString text = args.at(flag == 0 ? 2 : 0);
    const QUrl address = QUrl::fromUserInput(text);

    Library library(folder);
    // The pictures are kept below, awaited, so the probe exits only when they
    // are on disk; the library starts no run of its own.
    library.hooks().keepPictures = [](const QList<Article>&, const QString&, const Library::KeptBody&) {};
    int status = 1;
    auto run = [&]() -> QCoro::Task<> {
        // Starts inside the event loop: a link already saved answers without
        // waiting, and an exit asked before the loop runs would be lost.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        auto saving = saveLink(library, address);
        const std::optional<Article> saved = co_await saving;
        if (!saved) {
            err(failureText(library, address) + u'\n');
            QCoreApplication::exit(1);
            co_return;
        }
        if (const auto current = library.article(saved->id); current && wantsKeptPictures(*current)) {
            auto keeping = keepPictures(*current, library.folder());
            const std::optional<QString> body = co_await keeping;
            if (body) {
                if (const auto result = keptPicturesResult(library.article(saved->id), *current, *body))
                    library.add(*result);
            }
        }
        library.flushWrites();
        out(saved->id + u'\n');
        status = 0;
        QCoreApplication::exit(0);
    };
    auto task = run();
    QCoreApplication::exec();
    return status;
}

const Registration save{{"save", "URL --library FOLDER", saveCommand, true}};

} // namespace
} // namespace quillmar::probe
