#include "store/library.h"

#include "platform/clock.h"
#include "store/tests/support/library_fixtures.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

namespace quillmar {
namespace {

using testing::LibraryFolder;
using testing::fileArticle;
using testing::onMayDay;
using testing::plainArticle;

constexpr qint64 kOneDay = 86400;

QDateTime archivingMoment()
{
    return onMayDay(12).addSecs(60 * kOneDay);
}

// Twenty old follow arrivals nobody opened, twenty articles archived long ago.
void putOldArticles(const LibraryFolder& folder)
{
    for (int i = 0; i < 20; ++i) {
        Article arrival = plainArticle(QStringLiteral("arrival-%1").arg(i), onMayDay(1));
        arrival.via = QStringLiteral("follow");
        folder.put(arrival);
        Article archived = plainArticle(QStringLiteral("archived-%1").arg(i), onMayDay(2));
        archived.archivedAt = onMayDay(3);
        folder.put(archived);
    }
}

TEST(LibraryBulk, AnOperationOverManyArticlesIsAnnouncedOnce)
{
    struct Case {
        const char* name;
        std::function<int(Library&)> run;
    };
    const std::vector<Case> cases = {
        {"archiving follow arrivals", [](Library& l) { return l.archiveOldFollowArrivals(14); }},
        {"archived articles to the Bin", [](Library& l) { return l.purgeOldArchived(30); }},
        {"deletes in one batch", [](Library& l) {
             const Library::Batch batch(l);
             for (int i = 0; i < 20; ++i)
                 l.deleteArticle(QStringLiteral("arrival-%1").arg(i));
             return 20;
         }},
    };
    for (const Case& c : cases) {
        LibraryFolder folder;
        putOldArticles(folder);
        auto library = folder.open();
        FakeClock clock(archivingMoment());
        QSignalSpy changed(library.get(), &Library::changed);
        EXPECT_EQ(c.run(*library), 20) << c.name;
        EXPECT_EQ(changed.count(), 1) << c.name;
        library->finishWritesBehind();
        EXPECT_EQ(changed.count(), 1) << c.name << ": the files landing change nothing shown";
    }
}

TEST(LibraryBulk, AChangeMadeWhileItsArticleIsStillBeingWrittenLandsAfterIt)
{
    LibraryFolder folder;
    putOldArticles(folder);
    auto library = folder.open();
    FakeClock clock(archivingMoment());
    ASSERT_EQ(library->archiveOldFollowArrivals(14), 20);
    // At once, before the background writes are taken in.
    library->toggleStar(QStringLiteral("arrival-19"));
    library->deleteArticle(QStringLiteral("arrival-18"));
    library->finishWritesBehind();

    const std::optional<Article> starred = fileArticle(folder, QStringLiteral("arrival-19"));
    ASSERT_TRUE(starred);
    EXPECT_TRUE(starred->starred);
    EXPECT_EQ(starred->archivedAt, archivingMoment());
    EXPECT_FALSE(folder.has(QStringLiteral("arrival-18.md"))) << "a late write brought a deleted article back";
    EXPECT_EQ(fileArticle(folder, QStringLiteral("arrival-0"))->archivedAt, archivingMoment());
}

TEST(LibraryBulk, QuittingWaitsForTheFilesOfAChangeOfManyArticles)
{
    LibraryFolder folder;
    putOldArticles(folder);
    auto library = folder.open();
    FakeClock clock(archivingMoment());
    ASSERT_EQ(library->archiveOldFollowArrivals(14), 20);
    library->applicationWillTerminate();
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(fileArticle(folder, QStringLiteral("arrival-%1").arg(i))->archivedAt, archivingMoment()) << i;
}

TEST(LibraryBulk, AFileChangedElsewhereMeanwhileGetsTheChangeMadeToIt)
{
    LibraryFolder folder;
    putOldArticles(folder);
    auto library = folder.open();
    // Another computer renamed one arrival after this library read it.
    Article renamed = plainArticle(QStringLiteral("arrival-3"), onMayDay(1), QStringLiteral("A new title elsewhere"));
    renamed.via = QStringLiteral("follow");
    folder.put(renamed);
    FakeClock clock(archivingMoment());
    ASSERT_EQ(library->archiveOldFollowArrivals(14), 20);
    library->finishWritesBehind();

    const std::optional<Article> file = fileArticle(folder, QStringLiteral("arrival-3"));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->title, QStringLiteral("A new title elsewhere"));
    EXPECT_EQ(file->archivedAt, archivingMoment());
}

} // namespace
} // namespace quillmar
