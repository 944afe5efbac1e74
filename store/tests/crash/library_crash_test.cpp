// The library killed at any moment, and two libraries writing one folder as
// two computers on one synced folder do. Both drive the writer program in
// child processes.
#include "store/article_file.h"
#include "store/tests/support/library_fixtures.h"
#include "platform/testing/ci.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <csignal>
#include <optional>

#include <gtest/gtest.h>

using namespace quillmar;
using namespace quillmar::testing;

namespace {

const QString writer = QStringLiteral(QUILLMAR_LIBRARY_WRITER);

// One acknowledged operation. The id and value stay empty where the writer prints none: order has
// neither, delete has no value. The number counts operations in a random run; in a shared run the
// writer leaves it at 0.
struct Ack {
    int operation = 0;
    QString kind;
    QString id;
    QString value;
};

QList<Ack> acks(QByteArray output)
{
    QList<Ack> list;
    for (const QByteArray& line : output.split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() < 3 || parts.at(0) != "ack")
            continue;
        Ack ack;
        ack.operation = parts.at(1).toInt();
        ack.kind = QString::fromUtf8(parts.at(2));
        ack.id = parts.size() > 3 ? QString::fromUtf8(parts.at(3)) : QString();
        // A title holds spaces, so the value is the rest of the line and not one part: "ack 3
        // title x Renamed 3" gives "Renamed 3". The search starts after the id, because in "ack 12
        // body x 12" the value would otherwise be found in the operation number.
        ack.value = parts.size() > 4 ? QString::fromUtf8(line.mid(line.indexOf(parts.at(4), line.indexOf(parts.at(3)) + parts.at(3).size()))) : QString();
        list << ack;
    }
    return list;
}

// Reads the file directly and not through Library, so the checks see what is on disk. A file that
// is missing or cannot be opened gives nothing.
std::optional<Article> readArticle(const QString& folder, const QString& id)
{
    QFile file(folder + u'/' + id + QStringLiteral(".md"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return readArticleFile(QString::fromUtf8(file.readAll()), id);
}

// A missing file passes, since a kill can come before it was first written. An empty one does not,
// as it is no JSON.
bool decodesWhenThere(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QJsonParseError error;
    QJsonDocument::fromJson(file.readAll(), &error);
    return error.error == QJsonParseError::NoError;
}

// What the folder must hold after a kill: every article file reads whole, and
// every acknowledged change is there. The operation running at the kill may
// or may not have reached the disk; it is the only one allowed to differ.
void checkAfterKill(const QString& folder, const QList<Ack>& done, int round)
{
    SCOPED_TRACE(QStringLiteral("round %1").arg(round).toStdString());
    for (const QString& name : QDir(folder).entryList({QStringLiteral("*.md")}, QDir::Files)) {
        const std::optional<Article> article = readArticle(folder, name.chopped(3));
        ASSERT_TRUE(article) << name.toStdString();
        // A body is either the first one or a whole rewrite: never cut short.
        if (article->body.startsWith(u"Rewritten")) {
            // The writer repeats this piece 200 + n % 50 times, so the number in the text tells
            // the full length: "Rewritten body 57 " must stand there 207 times. The two formulas
            // have to change together.
            const QString piece = article->body.section(u' ', 0, 2) + u' ';
            const int n = piece.section(u' ', 2, 2).toInt();
            EXPECT_TRUE(article->body == piece.repeated(200 + n % 50)) << name.toStdString() << " holds " << article->body.size() << " characters of " << piece.repeated(200 + n % 50).size();
        }
    }
    // Taken over all kinds, also those the replay below skips, such as progress and order, so a
    // higher number belongs to an operation that was not acknowledged.
    const int last = done.isEmpty() ? -1 : done.last().operation;
    QHash<QString, bool> alive;
    QHash<QString, QString> title;
    QHash<QString, bool> starred;
    QHash<QString, QStringList> tags;
    QHash<QString, int> body;
    for (const Ack& ack : done) {
        if (ack.kind == u"add") {
            alive[ack.id] = true;
            title[ack.id] = ack.value;
        } else if (ack.kind == u"delete") {
            alive[ack.id] = false;
        } else if (ack.kind == u"title") {
            title[ack.id] = ack.value;
        } else if (ack.kind == u"star") {
            // The line carries the state after the toggle, so the last one wins.
            starred[ack.id] = ack.value == u"1";
        } else if (ack.kind == u"tag") {
            tags[ack.id] << ack.value;
        } else if (ack.kind == u"body") {
            body[ack.id] = ack.value.toInt();
        }
    }
    int unexplained = 0; // the operation under way at the kill
    for (auto it = alive.cbegin(); it != alive.cend(); ++it) {
        const std::optional<Article> article = readArticle(folder, it.key());
        if (!it.value()) {
            EXPECT_FALSE(article) << "deleted " << it.key().toStdString();
            continue;
        }
        // The article was added and its deletion never acknowledged, so a missing file has to be
        // the work of the operation under way.
        if (!article) {
            ++unexplained;
            continue;
        }
        if (article->title != title.value(it.key())) {
            // Only a rename after the last acknowledged operation may show.
            EXPECT_GT(article->title.section(u' ', 1, 1).toInt(), last) << it.key().toStdString();
            ++unexplained;
        }
        // A star carries no operation number to compare with last, so a difference can only be
        // counted.
        if (article->starred != starred.value(it.key(), false))
            ++unexplained;
        for (const QString& tag : tags.value(it.key()))
            EXPECT_TRUE(article->tags.contains(tag)) << it.key().toStdString() << " lost " << tag.toStdString();
        // The blank after the number matters: without it "Rewritten body 57" would pass for 5.
        if (body.contains(it.key()) && !article->body.startsWith(QStringLiteral("Rewritten body %1 ").arg(body.value(it.key())))) {
            EXPECT_GT(article->body.section(u' ', 2, 2).toInt(), last) << it.key().toStdString();
            ++unexplained;
        }
    }
    EXPECT_LE(unexplained, 1);
    for (const char* side : {"order.json", "queue.json", "follows.json"})
        EXPECT_TRUE(decodesWhenThere(folder + u'/' + QLatin1String(side))) << side;
}

TEST(LibraryCrash, AKillAtAnyMomentLosesNothingAcknowledged)
{
    for (const unsigned seed : quillmar::testing::testSeeds({20261214u})) {
        SCOPED_TRACE("QUILLMAR_TEST_SEED=" + std::to_string(seed));
        QRandomGenerator random(seed);
        for (int round = 0; round < 100; ++round) {
            // A fresh folder for each child, declared first so that the process object is gone
            // before the folder is removed.
            QTemporaryDir folder;
            QProcess child;
            // The writer's operations follow a seed of their own, drawn here.
            child.start(writer, {folder.path(), QStringLiteral("random"), QString::number(random.generate())});
            ASSERT_TRUE(child.waitForStarted());
            // Killed after a random number of acknowledged operations, at
            // whatever point of the next one it has reached by then.
            const int wanted = int(random.bounded(1, 60));
            QByteArray output;
            // One read can bring several lines, so more than the wanted number may be done by the
            // kill. Ten seconds without output also end the wait.
            while (output.count("ack ") < wanted && child.state() == QProcess::Running) {
                if (child.waitForReadyRead(10000))
                    output += child.readAllStandardOutput();
                else
                    break;
            }
            ::kill(pid_t(child.processId()), SIGKILL);
            child.waitForFinished();
            // Picks up lines printed between the last read and the kill. Without them last would
            // be too low, and finished operations would count as unexplained.
            output += child.readAllStandardOutput();
            checkAfterKill(folder.path(), acks(output), round);
            // An ASSERT in checkAfterKill leaves only that function, so the loop has to ask here
            // whether to stop.
            if (::testing::Test::HasFailure())
                break;
        }
    }
}

// Writer a stars and writer b tags the same 40 articles, and both add new ones. Those 40 must
// exist before the start, under the ids the writer builds for itself.
TEST(LibraryCrash, TwoWritersOnOneFolderLoseNeithersArticlesNorChanges)
{
    LibraryFolder folder;
    for (int i = 0; i < 40; ++i) {
        Article base = plainArticle(QStringLiteral("2025-01-01-base-%1").arg(i), QDateTime::fromSecsSinceEpoch(1735689600 + i, Qt::UTC));
        base.title = QStringLiteral("Base %1").arg(i);
        folder.put(base);
    }
    QProcess a;
    QProcess b;
    a.start(writer, {folder.path(), QStringLiteral("shared"), QStringLiteral("a")});
    b.start(writer, {folder.path(), QStringLiteral("shared"), QStringLiteral("b")});
    ASSERT_TRUE(a.waitForFinished(60000));
    ASSERT_TRUE(b.waitForFinished(60000));
    ASSERT_EQ(a.exitCode(), 0);
    ASSERT_EQ(b.exitCode(), 0);

    QSet<QString> ids;
    for (QProcess* side : {&a, &b}) {
        for (const Ack& ack : acks(side->readAllStandardOutput())) {
            if (ack.kind != u"add")
                continue;
            ids.insert(ack.id);
            const std::optional<Article> article = readArticle(folder.path(), ack.id);
            ASSERT_TRUE(article) << ack.id.toStdString();
            EXPECT_EQ(article->title, ack.value) << ack.id.toStdString();
        }
    }
    // 40 from each writer. For even i both add "Shared i" with the same time, so both ids are made
    // from equal input; had the writers ended up with one id, the set would be smaller. The title
    // check above cannot tell, as the titles are equal.
    EXPECT_EQ(ids.size(), 80);
    for (int i = 0; i < 40; ++i) {
        const std::optional<Article> base = readArticle(folder.path(), QStringLiteral("2025-01-01-base-%1").arg(i));
        ASSERT_TRUE(base);
        // Both changes went to one file, so a writer saving a stale copy would have dropped the
        // other's.
        EXPECT_TRUE(base->starred) << i;
        EXPECT_TRUE(base->tags.contains(QStringLiteral("from-b"))) << i;
    }
}

} // namespace
