/*
 * Checks the Audio folder functions against real files in a temporary library folder. Each test
 * gets a fresh folder and starts without an Audio sub-folder; it plants files through a helper or
 * lets the code under test make them. The cases set names and contents that must be accepted
 * beside near misses that must be refused or left alone.
 */
#include "listening/state/audio_files.h"

#include "platform/clock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace quillmar {
namespace {

class AudioFilesTest : public ::testing::Test {
protected:
    // Makes the folder on every call, so a test can start with it or without it. Truncating lets a
    // table of cases reuse one name, and the file is closed on return, so its bytes can be read
    // back at once.
    void put(const QString& name, const QByteArray& bytes = "x")
    {
        QDir().mkpath(dir.filePath(QStringLiteral("Audio")));
        QFile file(dir.filePath(QStringLiteral("Audio/") + name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    bool has(const QString& name) const { return QFile::exists(dir.filePath(QStringLiteral("Audio/") + name)); }

    QTemporaryDir dir;
};

TEST_F(AudioFilesTest, ScanFindsAudioFilesAndTheirPlaceholders)
{
    EXPECT_TRUE(scanAudioFolder(dir.path()).isEmpty()); // no Audio folder yet
    // Only two of these six count: `a.m4a` gives `a` and `.c.m4a.icloud` gives `c`. The partial
    // file, both json names and the hidden `.e.m4a` give no id.
    for (const char* name : {"a.m4a", "a.json", "b.m4a.part", ".c.m4a.icloud", ".d.json.icloud", ".e.m4a"})
        put(QString::fromUtf8(name));
    EXPECT_EQ(scanAudioFolder(dir.path()), (QSet<QString>{"a", "c"}));
}

TEST_F(AudioFilesTest, DeleteRemovesWhatThereIsAndLeavesTheRest)
{
    // The names that must survive share the stem `a` with the removed ones, so deleting by prefix
    // instead of by exact name would fail here.
    for (const char* name : {"a.m4a", "a.json", "a.heard", "a.m4a.part", ".a.m4a.icloud", "b.m4a"})
        put(QString::fromUtf8(name));
    deleteAudio(QStringLiteral("a"), dir.path());
    EXPECT_FALSE(has(QStringLiteral("a.m4a")));
    EXPECT_FALSE(has(QStringLiteral("a.json")));
    EXPECT_FALSE(has(QStringLiteral("a.heard")));
    EXPECT_TRUE(has(QStringLiteral("a.m4a.part")));
    EXPECT_TRUE(has(QStringLiteral(".a.m4a.icloud")));
    EXPECT_TRUE(has(QStringLiteral("b.m4a")));
    deleteAudio(QStringLiteral("nothing"), dir.path()); // no files: nothing happens
}

TEST_F(AudioFilesTest, HeardDateReadsOneInternetDateTime)
{
    struct Case {
        const char* name;
        QByteArray text;
        std::optional<QDateTime> expected;
    };
    const QDateTime instant(QDate(2025, 3, 1), QTime(9, 30), Qt::UTC);
    const std::vector<Case> cases = {
        {"plain", "2025-03-01T09:30:00Z", instant},
        {"white space around", " 2025-03-01T09:30:00Z\n", instant},
        {"an offset", "2025-03-01T10:30:00+01:00", instant},
        {"fractions", "2025-03-01T09:30:00.250Z", std::nullopt},
        {"no date", "yesterday", std::nullopt},
        {"not UTF-8", "\xff\xfe", std::nullopt},
    };
    // Each turn overwrites the same `a.heard`. 10:30 at +01:00 is the same instant as 09:30 UTC
    // and compares equal, while a time with fractions is refused altogether.
    for (const Case& c : cases) {
        put(QStringLiteral("a.heard"), c.text);
        EXPECT_EQ(heardDate(QStringLiteral("a"), dir.path()), c.expected) << c.name;
    }
    EXPECT_FALSE(heardDate(QStringLiteral("missing"), dir.path()));
}

TEST_F(AudioFilesTest, AHeardFileThatIsNoRegularFileHasNoDate)
{
    QDir().mkpath(dir.filePath(QStringLiteral("Audio")));
    // Opening a FIFO for reading blocks until a writer comes, and /dev/zero never ends, so a
    // reader that did not insist on a regular file could hang or run up to its limit here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("Audio/fifo.heard"))).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), dir.filePath(QStringLiteral("Audio/zero.heard"))));
    EXPECT_FALSE(heardDate(QStringLiteral("fifo"), dir.path()));
    EXPECT_FALSE(heardDate(QStringLiteral("zero"), dir.path()));
}

TEST_F(AudioFilesTest, FileDateIsTheAudioFilesModificationDate)
{
    EXPECT_FALSE(audioFileDate(QStringLiteral("a"), dir.path()));
    put(QStringLiteral(".a.m4a.icloud"));
    EXPECT_FALSE(audioFileDate(QStringLiteral("a"), dir.path())); // a placeholder has no date
    put(QStringLiteral("a.m4a"));
    QFile file(dir.filePath(QStringLiteral("Audio/a.m4a")));
    const QDateTime stamp(QDate(2024, 12, 24), QTime(18, 0), Qt::UTC);
    // ReadWrite keeps the content and gives the open handle that setFileTime needs. The stamp is
    // set after `put`, because writing would move the modification date again.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(stamp, QFileDevice::FileModificationTime));
    file.close();
    EXPECT_EQ(audioFileDate(QStringLiteral("a"), dir.path()), stamp);
}

TEST_F(AudioFilesTest, BlockTimesNeedTheAudioFileAndAnArrayOfNumbers)
{
    const struct {
        const char* name;
        bool m4a;
        const char* json; // nullptr: no file
        // The optional tells an empty list, which is a valid answer, from no answer at all.
        std::optional<QList<double>> times;
    } cases[] = {
        {"times", true, "[0,4.5,9]", QList<double>{0, 4.5, 9}},
        {"empty array", true, "[]", QList<double>{}},
        {"no m4a", false, "[0]", std::nullopt},
        {"no json", true, nullptr, std::nullopt},
        {"an object", true, "{\"a\":1}", std::nullopt},
        {"not JSON", true, "zero", std::nullopt},
        {"a string inside", true, "[0,\"4\"]", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared on every turn; otherwise `a.m4a` from an earlier case would still be there for
        // "no m4a", and an old `a.json` for "no json".
        QDir(dir.filePath("Audio")).removeRecursively();
        QDir().mkpath(dir.filePath("Audio"));
        if (c.m4a)
            put("a.m4a");
        if (c.json)
            put("a.json", c.json);
        EXPECT_EQ(audioTimes("a", dir.path()), c.times);
    }
    put(".c.m4a.icloud");
    put("c.json", "[0]");
    EXPECT_EQ(audioTimes("c", dir.path()), std::nullopt); // a placeholder cannot play yet
}

TEST_F(AudioFilesTest, MarkHeardWritesTheMomentAndMakesTheFolder)
{
    // The 250 milliseconds must not reach the file: heardDate refuses fractions, so a stamp that
    // kept them could not be read back.
    FakeClock clock(QDateTime(QDate(2025, 3, 1), QTime(9, 30, 0, 250), Qt::UTC));
    markHeard("a", dir.path()); // no Audio folder yet
    QFile file(dir.filePath("Audio/a.heard"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "2025-03-01T09:30:00Z");
    EXPECT_EQ(heardDate("a", dir.path()), QDateTime(QDate(2025, 3, 1), QTime(9, 30), Qt::UTC));
}

TEST_F(AudioFilesTest, IdsThatCouldNameOtherFilesNameNone)
{
    // The library sits one level down so that an escape would still land inside the temporary
    // folder: `../x` would make lib/Audio/../x.heard, which is the lib/x.heard looked for below.
    QDir().mkpath(dir.filePath("lib"));
    for (const char* id : {"../x", "a/b", "a\\b", ".hidden", ""}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(isAudioFileId(QString::fromLatin1(id)));
        markHeard(QString::fromLatin1(id), dir.filePath("lib"));
    }
    // The null character is appended as a QChar because a C string in the table would end at it.
    EXPECT_FALSE(isAudioFileId(QStringLiteral("a") + QChar(0)));
    EXPECT_TRUE(isAudioFileId(QStringLiteral("2025-03-01-a.b")));
    EXPECT_FALSE(QFile::exists(dir.filePath("lib/x.heard")));
    // No refused id gets as far as making the folder, and a folder that does not exist counts as
    // empty too.
    EXPECT_TRUE(QDir(dir.filePath("lib/Audio")).isEmpty());
}

} // namespace
} // namespace quillmar
