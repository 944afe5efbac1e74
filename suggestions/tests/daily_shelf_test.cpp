/*
 * Runs the refresh, praise, decline and remove calls of the daily shelf against a library opened
 * on a test folder, with a clock that moves only when told and a picker that needs no network. The
 * fixture turns the shelf on before it opens the library. The tests then look at three places: the
 * published items, the stored state and the bytes of daily.json. Tests that need a given state
 * seed it through shelve() or setState(), after a load, so that a later load does not replace it.
 */
#include "suggestions/daily_shelf.h"

#include "platform/clock.h"
#include "platform/defaults.h"
#include "store/library.h"
#include "store/tests/support/library_fixtures.h"
#include "suggestions/state/daily.h"

#include <QDir>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace quillmar {
namespace {

DailyRead read(const QString& url, const QString& title = QStringLiteral("A good long title"))
{
    DailyRead r;
    r.url = QUrl(url);
    r.title = title;
    r.site = QStringLiteral("Site");
    r.summary = QStringLiteral("What it says");
    r.why = QStringLiteral("via Somewhere");
    return r;
}

// Answers at once with the next three addresses, and counts its runs.
struct FakePicker {
    // Shared rather than a plain int, because the lambda handed out by picker() keeps its own
    // pointer to it; the test still reads the same count here.
    std::shared_ptr<int> runs = std::make_shared<int>(0);
    DailyPicker picker() const
    {
        auto count = runs;
        return [count](DailyPickInput) -> QCoro::Task<DailyPickResult> {
            // Counted before the addresses are built, so the first run gives /run-1 and the second
            // /run-2, and no two runs share an address.
            ++*count;
            DailyPickResult result;
            for (int i = 0; i < 3; ++i)
                result.picks.append(read(QStringLiteral("https://site%1.example.net/run-%2").arg(i).arg(*count)));
            result.sources = {QStringLiteral("site0.example.net")};
            co_return result;
        };
    }
};

class DailyShelfTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Defaults::shared().setValue(QStringLiteral("dailyReadsTry"), true);
        library = folder.open();
    }
    // The defaults are shared by the whole process, so a value left set here would reach the next
    // test.
    void TearDown() override { Defaults::shared().resetForTesting(); }

    void refresh() { QCoro::waitFor(refreshDaily(*library, false, picker.picker())); }
    // A shelf of today with these items, saved.
    void shelve(QList<DailyRead> items)
    {
        library->daily().load();
        DailyState state;
        // Stamped with today, since items of another day are not shown once published.
        state.day = dailyDay();
        state.items = std::move(items);
        library->daily().setState(state);
        library->daily().save();
        library->daily().publish();
    }

    // One hour before midnight, local time: advancing two hours lands on 01:00 of 15 December.
    FakeClock clock{QDateTime(QDate(2026, 12, 14), QTime(23, 0))};
    testing::LibraryFolder folder;
    std::unique_ptr<Library> library;
    FakePicker picker;
};

TEST_F(DailyShelfTest, PicksOncePerDayAndAgainAfterMidnight)
{
    refresh();
    refresh();
    EXPECT_EQ(*picker.runs, 1);
    EXPECT_EQ(library->daily().items().size(), 3);
    clock.advance(2 * 3600 * 1000);
    refresh();
    EXPECT_EQ(*picker.runs, 2);
    EXPECT_EQ(library->daily().state().day, QStringLiteral("2026-12-15"));
    EXPECT_EQ(library->daily().items().front().url.path(), QStringLiteral("/run-2"));
    // Three addresses from each day: seen grows across days while the items are replaced.
    EXPECT_EQ(library->daily().state().seen.size(), 6);
    EXPECT_TRUE(folder.has(QStringLiteral("daily.json")));
}

TEST_F(DailyShelfTest, SeenKeepsTheNewest600)
{
    library->daily().load();
    DailyState state;
    // 599 old entries plus the 3 new picks make 602, so the two oldest, old-0 and old-1, must go
    // and old-2 comes first.
    for (int i = 0; i < 599; ++i)
        state.seen.append(QStringLiteral("old-%1").arg(i));
    library->daily().setState(state);
    refresh();
    const QStringList& seen = library->daily().state().seen;
    ASSERT_EQ(seen.size(), 600);
    EXPECT_EQ(seen.front(), QStringLiteral("old-2"));
}

TEST_F(DailyShelfTest, ShelfOffEmptiesItemsAndLeavesTheFileAlone)
{
    shelve({read(QStringLiteral("https://a.example.net/story-one"))});
    const QByteArray before = folder.bytes(QStringLiteral("daily.json"));
    // Turned off only after the bytes are taken, so a difference in the file would come from the
    // refresh.
    Defaults::shared().setValue(QStringLiteral("dailyReadsTry"), false);
    refresh();
    EXPECT_EQ(*picker.runs, 0);
    EXPECT_TRUE(library->daily().items().isEmpty());
    EXPECT_EQ(folder.bytes(QStringLiteral("daily.json")), before);
}

TEST_F(DailyShelfTest, PraiseTwiceTakesItBackWithoutTellingTheLibrary)
{
    const DailyRead item = read(QStringLiteral("https://a.example.net/story-one"));
    shelve({item});
    QSignalSpy libraryChanged(library.get(), &Library::changed);
    QSignalSpy stateChanged(&library->daily(), &Daily::stateChanged);
    const DailyState before = library->daily().state();
    praiseDaily(*library, QUrl(QStringLiteral("https://WWW.a.example.net/story-one")));
    EXPECT_EQ(library->daily().state().praisedURLs, QStringList({articleURLKey(item.url)}));
    EXPECT_EQ(library->daily().state().praised, QStringList({QStringLiteral("A good long title. What it says")}));
    praiseDaily(*library, item.url);
    EXPECT_EQ(library->daily().state().praisedURLs, QStringList());
    EXPECT_EQ(library->daily().state().praised, QStringList());
    EXPECT_EQ(library->daily().state().items, before.items);
    EXPECT_EQ(stateChanged.size(), 2);
    EXPECT_EQ(libraryChanged.size(), 0);
}

TEST_F(DailyShelfTest, DeclineMatchesTheExactAddressRemoveTheKey)
{
    const DailyRead one = read(QStringLiteral("https://www.A.example.net/story-one"));
    const DailyRead two = read(QStringLiteral("https://b.example.net/story-two"));
    shelve({one, two});
    QSignalSpy libraryChanged(library.get(), &Library::changed);

    declineDaily(*library, read(QStringLiteral("https://a.example.net/story-one")));
    EXPECT_EQ(library->daily().items().size(), 2); // differs by case and "www."
    declineDaily(*library, two);
    EXPECT_EQ(library->daily().items(), QList<DailyRead>({one}));
    // Both are recorded, also the first one, which took nothing off the shelf.
    EXPECT_EQ(library->daily().state().declined.size(), 2);

    removeDaily(*library, QUrl(QStringLiteral("https://a.example.net/story-one")));
    EXPECT_TRUE(library->daily().items().isEmpty());
    EXPECT_TRUE(library->daily().state().items.isEmpty());
    EXPECT_EQ(libraryChanged.size(), 2);
}

TEST_F(DailyShelfTest, RemovingAnAbsentItemWritesNothing)
{
    library->daily().load();
    removeDaily(*library, QUrl(QStringLiteral("https://a.example.net/story-one")));
    EXPECT_FALSE(folder.has(QStringLiteral("daily.json")));
}

TEST_F(DailyShelfTest, UnreadableFileIsKeptBesideBeforeTheFirstSave)
{
    folder.putBytes(QStringLiteral("daily.json"), "{\"day\": 3}");
    refresh();
    EXPECT_EQ(folder.bytes(QStringLiteral("daily.unreadable.json")), QByteArray("{\"day\": 3}"));
    EXPECT_EQ(library->daily().items().size(), 3);
    // A second damaged file later takes the next name.
    folder.putBytes(QStringLiteral("daily.json"), "not json");
    // Opened again because a shelf reads its file once per folder; the library already open would
    // not see the new bytes.
    library = folder.open();
    clock.advance(24 * 3600 * 1000);
    refresh();
    EXPECT_EQ(folder.bytes(QStringLiteral("daily.unreadable-2.json")), QByteArray("not json"));
    EXPECT_EQ(folder.bytes(QStringLiteral("daily.unreadable.json")), QByteArray("{\"day\": 3}"));
}

} // namespace
} // namespace quillmar
