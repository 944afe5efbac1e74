// A program that writes a library the way the application does, for the tests
// that kill it at random moments or run two of it on one folder. After each
// operation has returned it prints one "ack" line, flushed: what it printed is
// what the library told its caller was done.
//
//   library-writer FOLDER random SEED   random operations until killed
//   library-writer FOLDER shared NAME   40 new articles (half of them with
//                                       titles the other writer uses too),
//                                       then a change to each of the 40
//                                       articles already there
#include "store/library.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QRandomGenerator>

#include <cstdio>

using namespace quillmar;

namespace {

// Each line: "ack <operation number> <operation> <id> <value>".
int operation = 0;

void ack(const QString& line)
{
    std::fprintf(stdout, "ack %d %s\n", operation, qPrintable(line));
    std::fflush(stdout);
}

Article newArticle(Library& library, const QString& title, int n)
{
    Article article;
    article.savedAt = QDateTime::fromSecsSinceEpoch(1735725600 + n, Qt::UTC);
    article.id = library.makeArticleID(title, article.savedAt);
    article.title = title;
    article.url = QUrl(QStringLiteral("https://example.com/") + QString::number(n));
    article.body = QStringLiteral("Body of ") + title;
    article.wordCount = 3;
    return article;
}

int randomRun(Library& library, quint32 seed)
{
    QRandomGenerator random(seed);
    QStringList ids;
    for (int n = 0;; ++n) {
        operation = n;
        const int op = ids.isEmpty() ? 0 : random.bounded(8);
        const QString id = ids.isEmpty() ? QString() : ids.at(random.bounded(ids.size()));
        switch (op) {
        case 0: {
            const QString title = QStringLiteral("Written %1 %2").arg(seed).arg(n);
            const QString added = library.add(newArticle(library, title, n));
            ids << added;
            ack(QStringLiteral("add %1 %2").arg(added, title));
            break;
        }
        case 1:
            library.toggleStar(id);
            ack(QStringLiteral("star %1 %2").arg(id).arg(library.article(id)->starred ? 1 : 0));
            break;
        case 2: {
            const QString tag = QStringLiteral("t%1").arg(n);
            library.addTag(id, tag);
            ack(QStringLiteral("tag %1 %2").arg(id, tag));
            break;
        }
        case 3: {
            const QString title = QStringLiteral("Renamed %1").arg(n);
            library.rename(id, title);
            ack(QStringLiteral("title %1 %2").arg(id, title));
            break;
        }
        case 4:
            library.setProgress(id, QStringLiteral("%1:0").arg(n), double(n % 100) / 100.0);
            library.flushWrites();
            ack(QStringLiteral("progress %1 %2").arg(id).arg(n % 100));
            break;
        case 5: {
            Article article = *library.article(id);
            article.body = QStringLiteral("Rewritten body %1 ").arg(n).repeated(200 + n % 50);
            library.add(article);
            ack(QStringLiteral("body %1 %2").arg(id).arg(n));
            break;
        }
        case 6:
            library.setHighlights(id, {Highlight{QStringLiteral("Body"), 1, QStringLiteral("note %1").arg(n)}});
            ack(QStringLiteral("highlight %1 %2").arg(id).arg(n));
            break;
        case 7:
            if (ids.size() > 3 && n % 5 == 0) {
                library.deleteArticle(id);
                ids.removeAll(id);
                ack(QStringLiteral("delete %1").arg(id));
            } else {
                library.movePublication(QStringLiteral("B"), QStringLiteral("A"), {QStringLiteral("A"), QStringLiteral("B")});
                ack(QStringLiteral("order"));
            }
            break;
        }
    }
}

int sharedRun(Library& library, const QString& name)
{
    for (int i = 0; i < 40; ++i) {
        const QString title = i % 2 == 0 ? QStringLiteral("Shared %1").arg(i) : QStringLiteral("%1 %2").arg(name).arg(i);
        const QString id = library.add(newArticle(library, title, i));
        ack(QStringLiteral("add %1 %2").arg(id, title));
    }
    for (int i = 0; i < 40; ++i) {
        const QString id = QStringLiteral("2025-01-01-base-%1").arg(i);
        if (name == u"a")
            library.toggleStar(id);
        else
            library.addTag(id, QStringLiteral("from-b"));
        ack(QStringLiteral("change %1").arg(id));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 4)
        return 2;
    Library library(arguments.at(1));
    library.loadNow();
    if (arguments.at(2) == u"random")
        return randomRun(library, arguments.at(3).toUInt());
    if (arguments.at(2) == u"shared")
        return sharedRun(library, arguments.at(3));
    return 2;
}
