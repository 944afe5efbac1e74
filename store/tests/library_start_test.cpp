/*
 * Starts a library on a folder and checks what that leaves in the folder, in the list and in the
 * shared defaults. The seeding and starter flags kept there carry the folder's path, so each
 * folder is judged by itself, and they outlast changes to the list. Seeding comes first in these
 * tests, then the offer of the starter links, and only after the offer are any links left to try.
 * Follows have to be loaded before arrivals can be marked. Work that goes on behind a start is
 * waited for before its result is checked.
 */
#include "store/library.h"

#include "follows/state/follows.h"
#include "platform/clock.h"
#include "platform/defaults.h"
#include "platform/testing/held_workers.h"
#include "store/article_file.h"
#include "store/tests/support/library_fixtures.h"

#include <QCoroTask>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace quillmar {
namespace {

using testing::LibraryFolder;
using testing::fileArticle;
using testing::idsOf;
using testing::onMayDay;
using testing::plainArticle;

TEST(LibraryStart, ABrandNewLibraryGetsTheWelcomeArticleAndStartersOnce)
{
    LibraryFolder folder;
    auto library = folder.open();
    // The quarter second is there on purpose: the saved date in the file has whole seconds, so
    // 09:30:15.250 must come out as 09:30:15Z.
    FakeClock clock(QDateTime(QDate(2025, 3, 1), QTime(9, 30, 15, 250), Qt::UTC));
    int cookieChecks = 0;
    library->hooks().checkNewsletterSession = [&] { ++cookieChecks; };

    // waitFor runs the event loop until the coroutine has ended, so the lines below see a finished
    // start.
    QCoro::waitFor(library->start());
    EXPECT_EQ(cookieChecks, 1);
    ASSERT_TRUE(folder.has(QStringLiteral("welcome.md")));
    const QString text = QString::fromUtf8(folder.bytes(QStringLiteral("welcome.md")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nsaved: 2025-03-01T09:30:15Z\n")));
    EXPECT_FALSE(text.contains(QStringLiteral("SEED")));
    EXPECT_EQ(idsOf(library->articles()), QStringList{QStringLiteral("welcome")});
    EXPECT_EQ(library->articles().first().site, QStringLiteral("Quillmar"));
    EXPECT_EQ(library->writes(), 0); // no change of the user's

    // Asking uses the offer up: the first call answers true and records it for this folder, so the
    // second answers false with nothing else changed in between.
    EXPECT_TRUE(library->shouldSaveStarters());
    EXPECT_FALSE(library->shouldSaveStarters());
    EXPECT_EQ(library->starterLinks().size(), 5);
    for (const QUrl& link : library->starterLinks())
        EXPECT_EQ(link.scheme(), u"https") << link.toString().toStdString();

    // A second start finds the folder seeded.
    library->deleteArticle(QStringLiteral("welcome"));
    // The folder holds no article again at this point, so being empty is not enough to be seeded.
    // The hook still runs at each start, seeded or not, hence the count of two.
    QCoro::waitFor(library->start());
    EXPECT_TRUE(library->articles().isEmpty());
    EXPECT_FALSE(folder.has(QStringLiteral("welcome.md")));
    EXPECT_EQ(cookieChecks, 2);
}

TEST(LibraryStart, FoldersThatAreNotKnownToBeEmptyAreNotSeeded)
{
    {
        LibraryFolder folder;
        // Nothing here can be listed as an article, yet the hidden name stands for one still in
        // the cloud, so the folder does not count as empty.
        folder.putBytes(QStringLiteral(".2025-01-01-cloud.md.icloud"), "placeholder");
        auto library = folder.open();
        library->seedWelcome();
        EXPECT_FALSE(folder.has(QStringLiteral("welcome.md")));
    }
    {
        // Out of reach: a library that cannot be listed may hold anything.
        LibraryFolder folder;
        // Opened while the folder is still in place; only then is the folder moved away, so that
        // it is the seeding that meets the missing path.
        auto library = folder.open();
        const QString away = folder.path() + QStringLiteral("-away");
        ASSERT_TRUE(QDir().rename(folder.path(), away));
        library->seedWelcome();
        EXPECT_TRUE(library->articles().isEmpty());
        // A failed listing decides nothing, so the flag stays unset and seeding remains open for
        // this folder.
        EXPECT_FALSE(Defaults::shared().boolean(QStringLiteral("seeded-") + folder.path()));
        ASSERT_TRUE(QDir().rename(away, folder.path()));
        EXPECT_FALSE(folder.has(QStringLiteral("welcome.md")));
    }
}

TEST(LibraryStart, AnUnreadableWelcomeFileFlagsTheFolderWithoutSeeding)
{
    LibraryFolder folder;
    auto library = folder.open();
    QTemporaryDir emptyResources;
    // The variable belongs to the whole process. It is put back straight after the one call that
    // needs it, so that the second seeding below and later tests read the real resources.
    const QByteArray resources = qgetenv("QUILLMAR_RESOURCE_DIR");
    qputenv("QUILLMAR_RESOURCE_DIR", emptyResources.path().toUtf8());
    library->seedWelcome();
    qputenv("QUILLMAR_RESOURCE_DIR", resources);
    EXPECT_TRUE(library->articles().isEmpty());
    EXPECT_TRUE(Defaults::shared().boolean(QStringLiteral("seeded-") + folder.path()));
    // The welcome file can be read again now, so the flag set by the failed attempt is all that
    // holds this call back.
    library->seedWelcome();
    EXPECT_FALSE(folder.has(QStringLiteral("welcome.md")));
}

TEST(LibraryStart, StartersAreNotOfferedOnceTheWelcomeArticleWasRead)
{
    LibraryFolder folder;
    auto library = folder.open();
    library->seedWelcome();
    ASSERT_EQ(library->articles().size(), 1);
    // Progress of 0.3 already counts as having read the welcome article; it need not be finished.
    library->setProgress(QStringLiteral("welcome"), std::nullopt, 0.3);
    EXPECT_FALSE(library->shouldSaveStarters());
    // A refusal is not recorded as an offer made.
    EXPECT_FALSE(Defaults::shared().boolean(QStringLiteral("starters-") + folder.path()));
}

// The starter links a start could not save stay left for later starts:
// crossed off once saved or found in the library, and given up after six
// tries or two weeks. Only the starter links themselves are ever named.
TEST(LibraryStart, StartersLeftAreTriedAgainUntilSavedOrALimitPasses)
{
    const QList<QUrl>& links = Library::starterLinks();
    {
        SCOPED_TRACE("saved, or in the library already");
        LibraryFolder folder;
        auto library = folder.open();
        EXPECT_TRUE(library->startersLeft().isEmpty()) << "nothing was offered";
        library->seedWelcome();
        ASSERT_TRUE(library->shouldSaveStarters());
        EXPECT_EQ(library->startersLeft(), links);
        // The first link is crossed off by name, the second because an article with its address is
        // in the library. Of five links three remain.
        library->starterSaved(links[0]);
        Article saved = plainArticle(QStringLiteral("saved-by-hand"), onMayDay(1));
        saved.url = links[1];
        library->add(saved);
        EXPECT_EQ(library->startersLeft(), links.mid(2));
        // A deleted starter is not named again.
        library->deleteArticle(QStringLiteral("saved-by-hand"));
        // The crossing off is recorded, not worked out anew from the list. This is the third call
        // since the offer, well short of the six tries that would empty the answer for another
        // reason.
        EXPECT_EQ(library->startersLeft(), links.mid(2));
        for (const QUrl& link : links.mid(2))
            library->starterSaved(link);
        EXPECT_TRUE(library->startersLeft().isEmpty());
        // Crossing off the last link removes the whole record, so nothing about starters lingers
        // in the defaults.
        EXPECT_FALSE(Defaults::shared().contains(QStringLiteral("startersLeft-") + folder.path()));
    }
    {
        SCOPED_TRACE("six tries");
        LibraryFolder folder;
        auto library = folder.open();
        library->seedWelcome();
        ASSERT_TRUE(library->shouldSaveStarters());
        // Each call of startersLeft counts as a try. Calls one to six name all the links; the
        // seventh finds the limit reached, names none and drops the record.
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(library->startersLeft().size(), links.size()) << i;
        EXPECT_TRUE(library->startersLeft().isEmpty());
        EXPECT_FALSE(Defaults::shared().contains(QStringLiteral("startersLeft-") + folder.path()));
    }
    {
        SCOPED_TRACE("two weeks, and a record naming other addresses");
        // Set before the offer, because the two weeks are counted from the time the clock gives
        // then.
        FakeClock clock(onMayDay(9));
        LibraryFolder folder;
        auto library = folder.open();
        library->seedWelcome();
        ASSERT_TRUE(library->shouldSaveStarters());
        const QString left = QStringLiteral("startersLeft-") + folder.path();
        // The stored map is read, changed in one key and put back, so whatever else the record
        // holds, such as its age, stays as the offer wrote it.
        QVariantMap record = Defaults::shared().map(left);
        record.insert(QStringLiteral("links"), QStringList{QStringLiteral("https://elsewhere.example/a"), links[2].toString()});
        Defaults::shared().setValue(left, record);
        // Thirteen days are within the two weeks; the two added below make fifteen. Only two calls
        // are made in all, so the limit on tries plays no part.
        clock.advance(qint64(13) * 24 * 3600 * 1000);
        EXPECT_EQ(library->startersLeft(), QList<QUrl>{links[2]});
        clock.advance(qint64(2) * 24 * 3600 * 1000);
        EXPECT_TRUE(library->startersLeft().isEmpty());
    }
}

TEST(LibraryStart, FollowArrivalsAreMarkedOnceSomethingIsFollowed)
{
    LibraryFolder folder;
    const auto article = [](const char* id, const char* address) {
        Article a = plainArticle(QLatin1String(id), onMayDay(1));
        a.url = QUrl(QLatin1String(address));
        return a;
    };
    folder.put(article("seen", "https://www.news.example/story?utm=1"));
    Article starred = article("starred", "https://news.example/story-2");
    // This article and the next two are in the seen list as well, but a star, a highlight or a
    // reading date keeps each of them from being marked.
    starred.starred = true;
    folder.put(starred);
    Article highlighted = article("highlighted", "https://news.example/story-3");
    highlighted.highlights = {{QStringLiteral("x"), 0, std::nullopt}};
    folder.put(highlighted);
    Article read = article("read", "https://news.example/story-4");
    read.readAt = onMayDay(2);
    folder.put(read);
    Article named = article("by-name", "https://blog.example/post");
    // The blog follow below lists no seen address, so this article has to be tied to it by
    // something else; they share the name The Blog.
    named.site = QStringLiteral("The Blog");
    folder.put(named);
    folder.put(article("unrelated", "https://other.example/post"));
    auto library = folder.open();

    // Nothing followed now, but the follow file says something was: the
    // pass runs again at a later start.
    folder.putBytes(QStringLiteral("follows.json"), followsJSON({}));
    library->loadSettings();
    library->markFollowArrivals();
    EXPECT_FALSE(Defaults::shared().boolean(QStringLiteral("followArrivalsMarked2")));

    FollowState news;
    news.source = QUrl(QStringLiteral("https://news.example"));
    news.seen = {articleURLKey(QUrl(QStringLiteral("https://news.example/story"))),
                 articleURLKey(QUrl(QStringLiteral("https://news.example/story-2"))),
                 articleURLKey(QUrl(QStringLiteral("https://news.example/story-3"))),
                 articleURLKey(QUrl(QStringLiteral("https://news.example/story-4")))};
    FollowState blog;
    blog.source = QUrl(QStringLiteral("https://blog.example"));
    blog.name = QStringLiteral("The Blog");
    // Follows in the file are complete ones: a state without `checked` is a
    // follow being set up elsewhere and is not taken from the file.
    news.checked = blog.checked = onMayDay(1);
    folder.putBytes(QStringLiteral("follows.json"), followsJSON({{QStringLiteral("news"), news}, {QStringLiteral("blog"), blog}}));
    library->loadSettings();
    ASSERT_EQ(library->follows().states().size(), 2);

    // Works on the follows loaded just above, and its changes to the articles are written behind
    // it. Without the wait on the next line the files could be read too early.
    library->markFollowArrivals();
    library->finishWritesBehind();
    EXPECT_TRUE(Defaults::shared().boolean(QStringLiteral("followArrivalsMarked2")));
    for (const char* id : {"seen", "by-name"})
        EXPECT_EQ(fileArticle(folder, QLatin1String(id))->via, QStringLiteral("follow")) << id;
    for (const char* id : {"starred", "highlighted", "read", "unrelated"})
        EXPECT_EQ(fileArticle(folder, QLatin1String(id))->via, std::nullopt) << id;
}

TEST(LibraryStart, PicturesToKeepAreFoundWhileTheWindowGoesOnAndDoneForTheArticlesAsTheyStandThen)
{
    LibraryFolder folder;
    for (const char* id : {"kept-a", "kept-b", "gone"}) {
        Article article = plainArticle(QString::fromLatin1(id), onMayDay(20));
        article.body = QStringLiteral("Words.\n\n![](https://example.org/%1.jpg)").arg(article.id);
        folder.put(article);
    }
    auto library = folder.open();
    QList<QStringList> handed;
    library->hooks().keepPictures = [&](const QList<Article>& articles, const QString&, const Library::KeptBody&) {
        handed << idsOf(articles);
    };

    // The background threads are held busy, so the bodies are still being
    // read when the start hands the window back: nothing is handed yet, and
    // what the person does meanwhile counts.
    testing::HeldWorkers held;
    // The start returns although no worker is free, which shows that it does not wait for the
    // bodies to be read.
    QCoro::waitFor(library->start());
    EXPECT_TRUE(handed.isEmpty());
    library->deleteArticle(QStringLiteral("gone"));
    held.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !handed.isEmpty(); }, 10000));
    // Both articles come in a single call. They share one saved date, so the ids are sorted to
    // keep their order out of the check.
    ASSERT_EQ(handed.size(), 1);
    QStringList ids = handed.first();
    ids.sort();
    EXPECT_EQ(ids, (QStringList{QStringLiteral("kept-a"), QStringLiteral("kept-b")}));
}

} // namespace
} // namespace quillmar
