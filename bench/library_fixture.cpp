/*
 * Generates a reproducible folder of Markdown article files and hands the same one to each caller
 * in the process. libraryFixture looks up the requested size in a static map and, on a miss, has
 * makeFixture write one file per index into a new temporary folder. Each article comes from
 * fixtureArticle, which seeds its own generator from the index, so article 42 is the same in a
 * library of 100 or of 10,000. Within one article the random draws run in a fixed sequence, so
 * adding, removing or moving a draw changes the fields set after it.
 */
#include "bench/library_fixture.h"

#include "store/article_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <random>

namespace quillmar::bench {
namespace {

// Paragraphs mixed into bodies: mostly English, with accented Latin, Cyrillic,
// Japanese and emoji, as saved pages tend to carry.
const QStringList& paragraphs()
{
    // bodyOfSize picks by position, so adding or reordering entries changes the generated bodies.
    // The list must keep at least one entry, or the range of the pick would be invalid.
    static const QStringList list = {
        QStringLiteral("The quiet morning light fell across the harbour as the boats went out, one after "
                       "another, their engines a low murmur under the gulls. Nobody on the quay said much."),
        QStringLiteral("Die Gemeinde hat beschlossen, die alte Brücke über die Förde zu erneuern; die "
                       "Arbeiten beginnen im Frühjahr und dauern voraussichtlich zwei Jahre."),
        QStringLiteral("Le café était presque vide à cette heure-là : deux étudiants, un chien endormi et "
                       "la radio qui annonçait une éclaircie pour l'après-midi."),
        QStringLiteral("Исследователи отмечают, что уровень моря в регионе растёт быстрее, чем "
                       "предполагалось десять лет назад."),
        QStringLiteral("潮の満ち引きは月と太陽の引力によって起こり、一日に二回、海面がゆっくりと上下する。"),
        QStringLiteral("Readers wrote in with questions — “what does this mean for us?” — and a few "
                       "with photographs 📷 of the flooded lanes behind the market 🌊."),
        QStringLiteral("- a list item with a [link](https://example.org/notes/tides?utm=1)\n"
                       "- another item with `inline code` and **bold** words"),
        QStringLiteral("> A quotation that runs over a couple of lines, set apart from the text so the "
                       "reader can find it again."),
    };
    return list;
}

const QStringList& tagPool()
{
    static const QStringList list = {
        QStringLiteral("oceans"), QStringLiteral("climate"), QStringLiteral("cities"), QStringLiteral("food"),
        QStringLiteral("long read"), QStringLiteral("science/space"), QStringLiteral("économie"),
        QStringLiteral("history"), QStringLiteral("to cite"), QStringLiteral("日本"),
    };
    return list;
}

// The size is a floor checked before each paragraph: the last one may run past it, and only the
// closing blank line is trimmed off again.
QString bodyOfSize(std::mt19937& random, int bytes)
{
    QString body;
    int written = 0;
    int section = 1;
    std::uniform_int_distribution<int> pick(0, int(paragraphs().size()) - 1);
    while (written < bytes) {
        // The first pass always writes a heading and, by short circuit, uses no draw for it; later
        // passes have one chance in six.
        if (written == 0 || random() % 6 == 0) {
            const QString heading = QStringLiteral("## Part %1\n\n").arg(section++);
            body += heading;
            written += int(heading.size());
        }
        const QString& paragraph = paragraphs()[pick(random)];
        body += paragraph;
        body += QStringLiteral("\n\n");
        // Counted in UTF-8, as the file stores it: a Japanese character is one QString unit but
        // three bytes. The 2 is the blank line.
        written += int(paragraph.toUtf8().size()) + 2;
    }
    return body.trimmed();
}

// The folder is borrowed: the caller must keep it alive as long as the fixture, because its
// destructor deletes the files.
std::unique_ptr<LibraryFixture> makeFixture(int count, QTemporaryDir* dir)
{
    auto fixture = std::make_unique<LibraryFixture>();
    fixture->folder = dir->path();
    for (int i = 0; i < count; ++i) {
        const Article article = fixtureArticle(i);
        const QByteArray bytes = writeArticleFile(article).toUtf8();
        const QString name = article.id + QStringLiteral(".md");
        // Written plainly: an atomic write's flush to disk would make the
        // fixture take minutes on a busy machine, and nothing reads it half-made.
        QFile file(dir->filePath(name));
        // A short write also ends the process, since benchmarks compare the number of loaded
        // articles with the names listed here.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write the benchmark library in %s", qPrintable(dir->path()));
        fixture->names << name;
        fixture->totalBytes += bytes.size();
    }
    return fixture;
}

} // namespace

Article fixtureArticle(int index)
{
    // The unsigned cast lets the product wrap instead of overflowing an int. The multiplier is
    // odd, so different indexes never share a seed.
    std::mt19937 random(std::uint32_t(index) * 2654435761u + 17);
    // Uses one draw whether it succeeds or not; chance(80) holds for remainders 0 to 79.
    auto chance = [&](int percent) { return int(random() % 100) < percent; };

    Article article;
    const QDateTime start(QDate(2022, 1, 1), QTime(8, 0), Qt::UTC);
    // Steps of 3,700 seconds put indexes 0 to 15 on 1 January and 16 at 00:26:40 the next day.
    // Many ids therefore share a date and differ only by their slug.
    article.savedAt = start.addSecs(qint64(index) * 3700);
    article.title = QStringLiteral("Notes from the harbour, part %1: tides, bridges and cafés").arg(index);
    article.id = article.savedAt.toString(QStringLiteral("yyyy-MM-dd")) + u'-' + titleSlug(article.title);
    article.url = QUrl(QStringLiteral("https://www.example-%1.org/stories/%2/harbour-notes?src=rss")
                           .arg(index % 300)
                           .arg(index));
    article.site = QStringLiteral("Example Weekly %1").arg(index % 300);
    if (chance(80))
        article.byline = QStringLiteral("Márta Øberg");
    article.excerpt = QStringLiteral("What the tide tables do not tell you about living beside the sea — "
                                     "a short account, with pictures.");
    article.lang = chance(10) ? QStringLiteral("ja") : QStringLiteral("en");
    std::uniform_int_distribution<int> size(1024, 30 * 1024);
    article.body = bodyOfSize(random, size(random));
    article.wordCount = countWords(article.body);
    if (chance(40))
        article.publishedAt = article.savedAt.addDays(-2);
    if (chance(35))
        article.readAt = article.savedAt.addDays(1);
    // Drawn apart from readAt, so an article can be archived without having been read.
    if (chance(20))
        article.archivedAt = article.savedAt.addDays(3);
    if (chance(30)) {
        article.progress = double(random() % 1000) / 1000;
        // Padding keeps the fraction right: draws of 12 and 7 give "12:0.007", not "12:0.7".
        article.place = QStringLiteral("%1:0.%2").arg(random() % 60).arg(random() % 1000, 3, 10, QLatin1Char('0'));
    }
    if (chance(10))
        article.via = QStringLiteral("follow");
    if (chance(25)) {
        const int count = 1 + int(random() % 5);
        for (int n = 0; n < count; ++n) {
            Highlight highlight{QStringLiteral("the boats went out, one after another — “n°%1”").arg(n), n * 3,
                                std::nullopt};
            if (n % 2 == 0)
                highlight.note = QStringLiteral("Compare with the piece on harbours/ports.");
            article.highlights << highlight;
        }
    }
    article.starred = chance(8);
    if (chance(40)) {
        const int count = 1 + int(random() % 3);
        for (int n = 0; n < count; ++n) {
            const QString& tag = tagPool()[random() % tagPool().size()];
            // A repeated draw is dropped, so three draws may leave fewer than three tags.
            if (!article.tags.contains(tag))
                article.tags << tag;
        }
    }
    if (chance(5))
        article.extra << QStringLiteral("source: imported");
    return article;
}

const LibraryFixture& libraryFixture(int count)
{
    // Kept for the process's life; the folders go when the process ends.
    static std::map<int, std::pair<std::unique_ptr<QTemporaryDir>, std::unique_ptr<LibraryFixture>>> made;
    // A size not seen before gets an empty pair here, and the null fixture marks it as still to be
    // made.
    auto& entry = made[count];
    if (!entry.second) {
        entry.first = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/quillmar-bench-XXXXXX"));
        if (!entry.first->isValid())
            qFatal("cannot make a temporary folder for the benchmark library");
        entry.second = makeFixture(count, entry.first.get());
    }
    return *entry.second;
}

} // namespace quillmar::bench
