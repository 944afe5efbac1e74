/*
 * Checks how a day's state is turned into JSON and back, and when the object holding it reads,
 * publishes and writes daily.json. Parsing is all or nothing: a file that lacks a required key or
 * holds a wrong type gives no state at all. Loading, publishing and saving are separate steps, so
 * the tests call each by hand and look at what changed after it.
 */
#include "suggestions/state/daily.h"

#include "platform/clock.h"
#include "platform/defaults.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace quillmar {
namespace {

DailyRead sampleRead()
{
    DailyRead read;
    read.url = QUrl(QStringLiteral("https://example.org/a/b?c=d"));
    read.title = QStringLiteral("A title");
    read.site = QStringLiteral("Example");
    read.summary = QStringLiteral("What it says.");
    read.why = QStringLiteral("Because you read Aeon.");
    read.paywalled = true;
    // 0.75 is exact in binary, so the round trip can be compared with plain equality.
    read.score = 0.75;
    return read;
}

class DailyStateTest : public ::testing::Test {
protected:
    // Starts from cleared defaults, which leave the shelf off; the load test depends on that.
    void SetUp() override { Defaults::shared().resetForTesting(); }
    void TearDown() override { Defaults::shared().resetForTesting(); }

    void put(const QString& folder, const QByteArray& bytes)
    {
        QFile file(folder + QStringLiteral("/daily.json"));
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    QByteArray onDisk(const QString& folder) const
    {
        QFile file(folder + QStringLiteral("/daily.json"));
        // A missing file gives empty bytes, which do not parse, so a save that wrote elsewhere
        // fails the comparison.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir;
};

TEST_F(DailyStateTest, WritesSortedKeysPlainSlashesAndLeavesAbsentPraiseOut)
{
    DailyState state;
    state.day = QStringLiteral("2025-03-01");
    state.items = {sampleRead()};
    state.seen = {QStringLiteral("example.org/a/b")};
    const QByteArray bytes = dailyStateJSON(state);
    // Also rules out "praisedURLs", which starts with the same letters.
    EXPECT_FALSE(bytes.contains("praised"));
    EXPECT_FALSE(bytes.contains("\\/"));
    EXPECT_TRUE(bytes.contains("https://example.org/a/b?c=d"));
    const QList<QByteArray> order = {"\"day\"", "\"declined\"", "\"items\"", "\"seen\"", "\"sources\""};
    // indexOf gives -1 for an absent key, and -1 is never greater than last, so a missing key
    // fails just as a misplaced one does.
    qsizetype last = -1;
    for (const QByteArray& key : order) {
        const qsizetype at = bytes.indexOf(key);
        EXPECT_GT(at, last) << key.constData();
        last = at;
    }
    EXPECT_EQ(parseDailyState(bytes), state);

    state.praised = QStringList{QStringLiteral("A title. What it says.")};
    state.praisedURLs = QStringList{QStringLiteral("example.org/a/b")};
    EXPECT_EQ(parseDailyState(dailyStateJSON(state)), state);
}

TEST_F(DailyStateTest, AFileMissingAnythingRequiredReadsAsTheFreshState)
{
    const QByteArray item = R"({"url":"https://e.org/","title":"t","site":"s","summary":"u","why":"w","paywalled":false,"score":1})";
    struct Case {
        const char* name;
        QByteArray bytes;
        bool readable;
    };
    // A null praise counts as absent, but praise of another type spoils the whole file, even
    // though the key is optional.
    const std::vector<Case> cases = {
        {"complete, praise null", R"({"day":"d","items":[)" + item + R"(],"seen":[],"declined":[],"sources":[],"praised":null})", true},
        {"no sources", R"({"day":"d","items":[],"seen":[],"declined":[]})", false},
        {"no seen", R"({"day":"d","items":[],"declined":[],"sources":[]})", false},
        {"a score as text", R"({"day":"d","items":[{"url":"https://e.org/","title":"t","site":"s","summary":"u","why":"w","paywalled":false,"score":"1"}],"seen":[],"declined":[],"sources":[]})", false},
        {"an address that does not parse", R"({"day":"d","items":[{"url":"http://[::1","title":"t","site":"s","summary":"u","why":"w","paywalled":false,"score":1}],"seen":[],"declined":[],"sources":[]})", false},
        {"praise of the wrong type", R"({"day":"d","items":[],"seen":[],"declined":[],"sources":[],"praised":"x"})", false},
        {"not JSON", "{", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseDailyState(c.bytes).has_value(), c.readable) << c.name;
}

TEST_F(DailyStateTest, LoadsOncePerFolderAndShowsTodaysItemsWhenOn)
{
    // Noon keeps the 24-hour step below on the next calendar day even where clocks shift by an
    // hour.
    FakeClock clock(QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::LocalTime).toUTC());
    QTemporaryDir other;
    QString folder = dir.path();
    // The folder is asked for through a callable that refers to the local variable, so assigning
    // folder later moves the shelf.
    Daily daily([&] { return folder; });
    DailyState state;
    state.day = dailyDay();
    state.items = {sampleRead()};
    state.seen = {QStringLiteral("seen-key")};
    put(dir.path(), dailyStateJSON(state));

    QSignalSpy changed(&daily, &Daily::changed);
    daily.load();
    EXPECT_EQ(daily.state(), state);
    EXPECT_TRUE(daily.items().isEmpty()); // the shelf is off
    EXPECT_EQ(changed.count(), 0);

    Defaults::shared().setValue(QStringLiteral("dailyReadsTry"), true);
    // Unreadable on purpose: had the second load read it, the state below would no longer match.
    put(dir.path(), "{}");
    daily.load(); // same folder: nothing is read, nothing published
    EXPECT_EQ(daily.state(), state);
    daily.publish();
    EXPECT_EQ(daily.items(), state.items);
    EXPECT_EQ(changed.count(), 1);

    // Another day: nothing shown.
    clock.advance(24 * 3600 * 1000);
    daily.publish();
    EXPECT_TRUE(daily.items().isEmpty());

    // The folder changed: the new folder's file is read (none: fresh), and a
    // save writes there.
    folder = other.path();
    daily.load();
    EXPECT_EQ(daily.state(), DailyState());
    daily.save();
    EXPECT_EQ(parseDailyState(onDisk(other.path())), DailyState());
}

TEST_F(DailyStateTest, ADailyFileThatIsNoRegularFileReadsAsTheFreshState)
{
    QTemporaryDir fifo;
    QTemporaryDir zero;
    // Opening a FIFO for reading waits for a writer and /dev/zero never ends, so a loader that
    // simply opened and read the file would hang here instead of failing.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo.filePath(QStringLiteral("daily.json"))).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero.filePath(QStringLiteral("daily.json"))));
    for (const QTemporaryDir* folder : {&fifo, &zero}) {
        Daily daily([folder] { return folder->path(); });
        daily.load();
        EXPECT_EQ(daily.state(), DailyState());
    }
}

} // namespace
} // namespace quillmar
