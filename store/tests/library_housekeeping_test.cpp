/*
 * Checks the library's upkeep: binning old archived articles, archiving untouched arrivals,
 * keeping the audio set and queue in step, giving up kept pictures and audio, and handing articles
 * over for picture repair. The tests mostly fill a folder on disk, open a library on it, set a
 * fake clock and run one task, then compare the list with the files. Ages are counted back from
 * one fixed moment, so cases can sit right at a limit. Where a task writes or removes files in the
 * background, finishWritesBehind must come before the files are looked at.
 */
#include "store/library.h"

#include "listening/state/listen_queue.h"
#include "platform/clock.h"
#include "store/article_file.h"
#include "store/tests/support/library_fixtures.h"

#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace quillmar {
namespace {

using testing::LibraryFolder;
using testing::fileArticle;
using testing::idsOf;
using testing::onMayDay;
using testing::plainArticle;

constexpr qint64 kDay = 86400;

// The one moment that the tests' ages and the fake clock share; if the two differed, the cases at
// a limit would no longer test it.
QDateTime now()
{
    return onMayDay(12);
}

// Counts back in seconds, not calendar days: daysAgo(30) is 2,592,000 seconds before now(). Any
// fraction of a second is cut off.
QDateTime daysAgo(double days)
{
    return now().addSecs(qint64(-days * kDay));
}

TEST(LibraryHousekeeping, OldArchivedArticlesGoToTheBinButBooksNever)
{
    struct Case {
        const char* id;
        double archivedDaysAgo;
        const char* site;
        const char* url;
        bool goes;
    };
    const std::vector<Case> cases = {
        {"archived-31", 31, nullptr, "https://example.org/31", true},
        {"archived-29", 29, nullptr, "https://example.org/29", false},
        {"archived-30-exactly", 30, nullptr, "https://example.org/30", false},
        {"libby-book", 365, "Libby", "https://share.libbyapp.com/title/1", false},
        {"libby-elsewhere", 365, "Libby", "https://example.org/libby", true},
        {"libby-domain-itself", 365, "Libby", "https://LibbyApp.com/title/1", false},
        {"libby-lookalike", 365, "Libby", "https://notlibbyapp.com/title/1", true},
        {"kindle-book", 365, "Kindle", "https://read.amazon.co.uk/notebook?asin=1", false},
        {"kindle-elsewhere", 365, "Kindle", "https://kindle.example.org/1", true},
    };
    LibraryFolder folder;
    for (const Case& c : cases) {
        Article article = plainArticle(QLatin1String(c.id), onMayDay(1));
        article.archivedAt = daysAgo(c.archivedDaysAgo);
        // Without a site in the case, the article keeps the one that plainArticle gave it.
        if (c.site)
            article.site = QLatin1String(c.site);
        article.url = QUrl(QLatin1String(c.url));
        folder.put(article);
    }
    // Old but never archived, so it shows that age alone doesn't send an article to the Bin.
    folder.put(plainArticle(QStringLiteral("unarchived"), daysAgo(400)));
    auto library = folder.open();
    FakeClock clock(now());

    // Zero days turns the purge off; it doesn't mean "everything archived before now".
    EXPECT_EQ(library->purgeOldArchived(0), 0);
    EXPECT_EQ(library->articles().size(), qsizetype(cases.size() + 1));

    // The four are archived-31, libby-elsewhere, libby-lookalike and kindle-elsewhere.
    EXPECT_EQ(library->purgeOldArchived(30), 4);
    // The files go to the Bin in the background.
    library->finishWritesBehind();
    for (const Case& c : cases) {
        // An article that goes must vanish from the list and the folder alike; one left on disk
        // would come back at the next load.
        EXPECT_EQ(!library->article(QLatin1String(c.id)).has_value(), c.goes) << c.id;
        EXPECT_EQ(!folder.has(QLatin1String(c.id) + QStringLiteral(".md")), c.goes) << c.id;
    }
    EXPECT_TRUE(library->article(QStringLiteral("unarchived")));
}

// Saved 15 days ago against a limit of 14, each article is old enough unless its case says
// otherwise, so a single touch decides the outcome. Progress of 0.01 still counts as untouched and
// 0.02 doesn't; a highlight alone doesn't save an article either.
TEST(LibraryHousekeeping, UntouchedFollowArrivalsAreArchivedUnreadWithTheirAudio)
{
    struct Case {
        const char* id;
        std::function<void(Article&)> touch;
        bool archived;
    };
    const std::vector<Case> cases = {
        {"untouched", [](Article&) {}, true},
        {"barely-started", [](Article& a) { a.progress = 0.01; }, true},
        {"highlighted-only", [](Article& a) { a.highlights = {{QStringLiteral("x"), 0, std::nullopt}}; }, true},
        {"progress", [](Article& a) { a.progress = 0.02; }, false},
        {"tagged", [](Article& a) { a.tags = {QStringLiteral("t")}; }, false},
        {"starred", [](Article& a) { a.starred = true; }, false},
        {"read", [](Article& a) { a.readAt = daysAgo(1); }, false},
        {"saved-by-hand", [](Article& a) { a.via.reset(); }, false},
        {"fresh", [](Article& a) { a.savedAt = daysAgo(13); }, false},
    };
    LibraryFolder folder;
    for (const Case& c : cases) {
        Article article = plainArticle(QLatin1String(c.id), daysAgo(15));
        article.via = QStringLiteral("follow");
        // Runs after the defaults are set, because some cases replace the saved date or clear via.
        c.touch(article);
        folder.put(article);
    }
    folder.putBytes(QStringLiteral("Audio/untouched.m4a"), "aac");
    folder.putBytes(QStringLiteral("queue.json"), R"(["untouched"])");
    auto library = folder.open();
    FakeClock clock(now());

    // As with the purge, zero days means off.
    EXPECT_EQ(library->archiveOldFollowArrivals(0), 0);
    EXPECT_EQ(library->archiveOldFollowArrivals(14), 3);
    // A change of many articles writes their files in the background.
    library->finishWritesBehind();
    for (const Case& c : cases) {
        // Read back from disk, not from the library, so the check also covers the background
        // write.
        const std::optional<Article> file = fileArticle(folder, QLatin1String(c.id));
        EXPECT_EQ(file->archivedAt.has_value(), c.archived) << c.id;
        if (c.archived) {
            EXPECT_EQ(file->archivedAt, now()) << c.id;
            // Archiving here mustn't pass for reading: the article stays unread.
            EXPECT_EQ(file->readAt, std::nullopt) << c.id;
        }
    }
    // Archiving leaves the audio file, the audio set and the place in the queue alone.
    EXPECT_TRUE(folder.has(QStringLiteral("Audio/untouched.m4a")));
    EXPECT_TRUE(library->audio().contains(QStringLiteral("untouched")));
    EXPECT_EQ(library->queue().ids(), QStringList{QStringLiteral("untouched")});
}

// With no articles loaded, an id unknown to the list proves nothing, so the queue keeps it. Once
// there is an article, ids without one are dropped.
TEST(LibraryHousekeeping, AudioSetFollowsTheFolderAndQueueKeepsIdsWhileTheListIsEmpty)
{
    LibraryFolder folder;
    folder.putBytes(QStringLiteral("Audio/gone.m4a"), "aac");
    folder.putBytes(QStringLiteral("queue.json"), R"(["gone","later"])");
    auto library = folder.open();
    EXPECT_EQ(library->audio(), QSet<QString>{QStringLiteral("gone")});
    EXPECT_EQ(library->queue().ids(), (QStringList{"gone", "later"}));

    // Put there behind the library's back, so the set changes only when refreshAudio looks at the
    // folder again.
    folder.putBytes(QStringLiteral("Audio/later.m4a"), "aac");
    QSignalSpy changed(library.get(), &Library::changed);
    library->refreshAudio();
    EXPECT_EQ(library->audio(), (QSet<QString>{"gone", "later"}));
    EXPECT_GE(changed.count(), 1);
    // Starts the count afresh, so the next check sees only the second refresh.
    changed.clear();
    library->refreshAudio();
    EXPECT_EQ(changed.count(), 0); // nothing new, nothing announced

    // With articles, the queue keeps only theirs.
    library->add(plainArticle(QStringLiteral("later"), onMayDay(1)));
    library->refreshAudio();
    EXPECT_EQ(library->queue().ids(), QStringList{QStringLiteral("later")});
}

TEST(LibraryHousekeeping, CleanUpGivesBackKeptPicturesOfLongArchivedArticles)
{
    LibraryFolder folder;
    // The kept form holds the local file as the link and the picture's web address as its title.
    // That title is what lets the clean-up restore the link after the file is gone.
    const QString kept = QStringLiteral("![A](quillmar-file:Originals/%1-i1.jpg \"https://example.org/a.jpg\")");
    // 31 and 29 days lie on either side of the limit, so one article gives its picture back and
    // the other must stay as it was.
    for (const auto& [id, days] : {std::pair{QStringLiteral("old"), 31}, std::pair{QStringLiteral("recent"), 29}}) {
        Article article = plainArticle(id, onMayDay(1));
        article.archivedAt = daysAgo(days);
        article.body = QStringLiteral("Text\n\n") + kept.arg(id);
        folder.put(article);
        folder.putBytes(QStringLiteral("Originals/") + id + QStringLiteral("-i1.jpg"), "jpeg");
    }
    auto library = folder.open();
    FakeClock clock(now());
    library->cleanUp();
    library->finishWritesBehind();

    EXPECT_EQ(fileArticle(folder, QStringLiteral("old"))->body, QStringLiteral("Text\n\n![A](https://example.org/a.jpg)"));
    // The list has to carry the new body too, or it would still link to a picture that has been
    // removed.
    EXPECT_EQ(library->article(QStringLiteral("old"))->body, QStringLiteral("Text\n\n![A](https://example.org/a.jpg)"));
    EXPECT_FALSE(folder.has(QStringLiteral("Originals/old-i1.jpg")));
    EXPECT_EQ(fileArticle(folder, QStringLiteral("recent"))->body, QStringLiteral("Text\n\n") + kept.arg(QStringLiteral("recent")));
    EXPECT_TRUE(folder.has(QStringLiteral("Originals/recent-i1.jpg")));
}

TEST(LibraryHousekeeping, CleanUpRemovesOnlyTheArticlesOwnKeptPictures)
{
    // An imported PDF archived long ago whose body, synced from elsewhere,
    // links files of Originals in the kept form. Every link gets its web
    // address back; only its own `<id>-i<n>.jpg` files are removed.
    const QString id = QStringLiteral("2025-05-01-old");
    const QString other = QStringLiteral("2025-05-01-other");
    struct Case {
        QString name;
        bool removed;
    };
    // The pattern is the id, then -i, a number and .jpg, with nothing in between. Comparing only
    // the beginning would wrongly take the -paris- file, whose name also starts with this id.
    const std::vector<Case> cases = {
        {id + "-i1.jpg", true},
        {id + "-i12.jpg", true},
        {other + "-i1.jpg", false},      // another article's kept picture
        {other + ".pdf", false},         // another article's original
        {id + "-paris-i1.jpg", false},   // an id that merely begins with this one
        {id + ".pdf", false},            // its own original
        {id + "-p1.jpg", false},         // its own PDF figure
        {id + "-i1.png", false},         // no name a kept picture has
    };
    Article pdf = plainArticle(id, onMayDay(1));
    pdf.url = QUrl(QStringLiteral("quillmar-file:Originals/") + id + QStringLiteral(".pdf"));
    pdf.archivedAt = daysAgo(31);
    Article theirs = plainArticle(other, onMayDay(2));
    theirs.url = QUrl(QStringLiteral("quillmar-file:Originals/") + other + QStringLiteral(".pdf"));
    QStringList linked;
    QStringList restored;
    for (size_t i = 0; i < cases.size(); ++i) {
        const QString web = QStringLiteral("https://example.org/%1.jpg").arg(i);
        linked << QStringLiteral("![%1](quillmar-file:Originals/%2 \"%3\")").arg(i).arg(cases[i].name, web);
        restored << QStringLiteral("![%1](%2)").arg(i).arg(web);
    }
    pdf.body = linked.join(u'\n');
    LibraryFolder folder;
    folder.put(pdf);
    folder.put(theirs);
    // Every linked file really exists, so one missing afterwards was removed by the clean-up.
    for (const Case& c : cases)
        folder.putBytes(QStringLiteral("Originals/") + c.name, "picture");
    auto library = folder.open();
    FakeClock clock(now());
    library->cleanUp();
    library->finishWritesBehind();

    EXPECT_EQ(fileArticle(folder, id)->body, restored.join(u'\n'));
    for (const Case& c : cases)
        EXPECT_EQ(folder.has(QStringLiteral("Originals/") + c.name), !c.removed) << c.name.toStdString();
    EXPECT_TRUE(fileArticle(folder, other));
}

// Heard audio goes somewhere between 6 and 8 days after it was heard, unheard audio between 59 and
// 61 days after it was made, and an archived article's audio at once. Audio without an article
// stays, however old it is.
TEST(LibraryHousekeeping, CleanUpRemovesAudioNobodyWillHear)
{
    struct Case {
        const char* id;
        std::optional<double> heardDaysAgo;
        double madeDaysAgo;
        bool archived;
        bool hasArticle;
        bool stays;
    };
    const std::vector<Case> cases = {
        {"heard-8", 8.0, 20, false, true, false},
        {"heard-6", 6.0, 20, false, true, true},
        {"made-61", std::nullopt, 61, false, true, false},
        {"made-59", std::nullopt, 59, false, true, true},
        {"archived", 1.0, 1, true, true, false},
        {"orphan", 100.0, 100, false, false, true},
    };
    LibraryFolder folder;
    for (const Case& c : cases) {
        const QString id = QLatin1String(c.id);
        if (c.hasArticle) {
            Article article = plainArticle(id, onMayDay(1));
            if (c.archived)
                article.archivedAt = now();
            folder.put(article);
        }
        folder.putBytes(QStringLiteral("Audio/") + id + QStringLiteral(".m4a"), "aac");
        // The time of hearing lies in a small file beside the audio, as a date in text. Without
        // that file, the audio counts as unheard and its own age decides.
        if (c.heardDaysAgo)
            folder.putBytes(QStringLiteral("Audio/") + id + QStringLiteral(".heard"),
                            formatHeaderDate(daysAgo(*c.heardDaysAgo)).toUtf8());
        // The audio's age is its modification time, so it is set back after the bytes are written;
        // a later write would bring it up to date again.
        QFile file(folder.file(QStringLiteral("Audio/") + id + QStringLiteral(".m4a")));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(daysAgo(c.madeDaysAgo), QFileDevice::FileModificationTime));
    }
    auto library = folder.open();
    FakeClock clock(now());
    library->cleanUp();
    for (const Case& c : cases) {
        const QString id = QLatin1String(c.id);
        EXPECT_EQ(folder.has(QStringLiteral("Audio/") + id + QStringLiteral(".m4a")), c.stays) << c.id;
        // The set in memory has to agree with the folder, or the library would offer audio that is
        // gone.
        EXPECT_EQ(library->audio().contains(id), c.stays) << c.id;
    }
}

TEST(LibraryHousekeeping, PictureRepairHandsOverTheFirstEightUnarchivedWebArticles)
{
    LibraryFolder folder;
    for (int i = 1; i <= 12; ++i) {
        // Two digits, as in web-01, and a time that falls as the number rises: web-01 is the
        // newest and comes first in the list.
        Article article = plainArticle(QStringLiteral("web-%1").arg(i, 2, 10, QLatin1Char('0')), onMayDay(24 - i));
        article.body = QStringLiteral("![](https://example.org/%1.jpg)").arg(article.id);
        folder.put(article);
    }
    // Newer than all the others, it would head the list handed over if archived articles weren't
    // passed over.
    Article archived = plainArticle(QStringLiteral("archived"), onMayDay(23, 30));
    archived.archivedAt = onMayDay(23, 40);
    archived.body = QStringLiteral("![](https://example.org/archived.jpg)");
    folder.put(archived);
    auto library = folder.open();
    QList<QStringList> handed;
    Library::KeptBody apply;
    library->hooks().keepPictures = [&](const QList<Article>& articles, const QString& in, const Library::KeptBody& then) {
        EXPECT_EQ(in, library->folder());
        handed << idsOf(articles);
        // Kept for later, so the test can answer after repairPictures has returned, as a real run
        // would once its pictures are fetched.
        apply = then;
    };

    library->repairPictures();
    QStringList expected;
    for (int i = 1; i <= 8; ++i)
        expected << QStringLiteral("web-%1").arg(i, 2, 10, QLatin1Char('0'));
    // One call with eight ids is expected; the four oldest articles are left out.
    EXPECT_EQ(handed, QList<QStringList>{expected});

    // A run's body is taken while the article still has the body it started
    // from; an older run's answer is dropped.
    ASSERT_TRUE(apply);
    // A copy, so it still holds the first body after the library's own article has changed.
    const Article started = *library->article(QStringLiteral("web-01"));
    apply(started, QStringLiteral("kept body"));
    EXPECT_EQ(fileArticle(folder, QStringLiteral("web-01"))->body, QStringLiteral("kept body"));
    // started carries the body from before the first answer, which no longer matches the
    // article's, so this answer must change nothing.
    apply(started, QStringLiteral("an older run's body"));
    EXPECT_EQ(library->article(QStringLiteral("web-01"))->body, QStringLiteral("kept body"));
}

} // namespace
} // namespace quillmar
