// The user's own saves stay theirs when the site they came from is followed
// later: only what the follow check saves is a follow arrival.
#include "follows/follow.h"
#include "follows/state/follows.h"
#include "follows/tests/support/follow_fakes.h"
#include "platform/clock.h"
#include "store/tests/support/library_fixtures.h"

#include <QCoroTask>

#include <gtest/gtest.h>

namespace quillmar {
namespace {

using testing::FakeFeeds;
using testing::FakeSaver;
using testing::feedItem;
using testing::fileArticle;
using testing::onMayDay;
using testing::plainArticle;

const QUrl kArrivalSite(QStringLiteral("https://aeon.example/"));

// The library's part of the window's start-up: the start, then the one-time
// marking of follow arrivals.
std::unique_ptr<Library> startLibrary(const testing::LibraryFolder& folder)
{
    auto library = folder.open();
    QCoro::waitFor(library->start());
    library->markFollowArrivals();
    return library;
}

std::optional<QString> viaIn(const Library& library, const QString& id)
{
    for (const Article& article : library.articles()) {
        if (article.id == id)
            return article.via.value_or(QStringLiteral("none"));
    }
    return std::nullopt;
}

TEST(FollowArrivals, OwnSavesFromASiteFollowedLaterStaySavedByTheUser)
{
    testing::LibraryFolder folder;
    FakeClock clock(QDateTime(QDate(2025, 5, 3), QTime(12, 0), Qt::UTC));
    auto library = startLibrary(folder);

    // Two saves of the user's from the site: one that its feed lists, one
    // whose publication name is the name the follow takes.
    Article listed = plainArticle(QStringLiteral("listed"), onMayDay(1));
    listed.url = QUrl(QStringLiteral("https://example.org/tides"));
    library->add(listed);
    Article named = plainArticle(QStringLiteral("named"), onMayDay(2));
    named.url = QUrl(QStringLiteral("https://aeon.example/essays/harbours"));
    named.site = QStringLiteral("Aeon Essays");
    library->add(named);

    // The site is followed, and its check saves a newer item.
    FakeFeeds feeds;
    feeds.answer(kArrivalSite, {feedItem(QStringLiteral("tides"), 1)});
    ASSERT_TRUE(QCoro::waitFor(followSource(library->follows(), QStringLiteral("Aeon Essays"), kArrivalSite, feeds.reads_())));
    feeds.answer(kArrivalSite, {feedItem(QStringLiteral("tides"), 1), feedItem(QStringLiteral("bridges"), 30)});
    FakeSaver saver;
    saver.library = library.get();
    QCoro::waitFor(checkFollows(*library, true, saver.saver(), feeds.reads_()));
    ASSERT_EQ(saver.asked, QList<QUrl>{QUrl(QStringLiteral("https://example.org/bridges"))});

    // A restart.
    library.reset();
    library = startLibrary(folder);

    for (const char* id : {"listed", "named"}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(fileArticle(folder, QLatin1String(id))->via, std::nullopt);
        EXPECT_EQ(viaIn(*library, QLatin1String(id)), QStringLiteral("none"));
    }
    EXPECT_EQ(viaIn(*library, QStringLiteral("saved-1")), QStringLiteral("follow"));
}

} // namespace
} // namespace quillmar
