/*
 * Checks the two steps of reading a ZIP archive: readZipDirectory finds the end record and walks
 * the central directory, then readZipEntry takes one entry's bytes out of the result. makeZip
 * builds the input in memory, with header fields falsified where a case needs it. Damage to the
 * end record or directory loses the whole archive, while a bad size, offset or method in one entry
 * loses only that entry.
 */
#include "imports/tests/support/zip_writer.h"
#include "imports/zip_archive.h"

#include <gtest/gtest.h>

namespace quillmar {
namespace {

using testing::makeZip;
using testing::ZipWriterEntry;
using testing::ZipWriterOptions;

QByteArray endRecordOnly()
{
    return makeZip({});
}

struct DirectoryCase {
    const char* what;
    QByteArray bytes;
    bool readable;
};

TEST(ZipDirectory, ReadsOnlyArchivesItCanWalk)
{
    const QByteArray one = makeZip({{"a.txt", "hello", 0}});
    // An end record of 22 bytes: signature, 6 zero bytes, an entry total of 1, then zero for
    // directory size, directory position and comment length. Position 0 holds a local header, not
    // a directory entry, so a reader that settles on this record has to refuse the archive. The
    // explicit lengths keep the zero bytes in the literals.
    QByteArray fakeRecord("PK\x05\x06", 4);
    fakeRecord += QByteArray(6, '\0') + QByteArray("\x01\x00", 2) + QByteArray(4, '\0') + QByteArray(4, '\0')
                  + QByteArray(2, '\0');
    QByteArray badName = makeZip({{"ok.txt", "x", 0}});
    // Both names are 6 bytes long, so the recorded lengths and offsets stay true and only the
    // encoding is wrong.
    badName.replace("ok.txt", "o\xFF.txt");
    // The search reaches back 65,557 bytes, the 22 of the record plus the longest comment of
    // 65,535; one byte more hides the record. Trailing bytes are accepted although the record's
    // comment length does not cover them.
    const QList<DirectoryCase> cases = {
        {"only an end record, 22 bytes", endRecordOnly(), false},
        {"an end record and one more byte", endRecordOnly() + QByteArray(1, 'x'), true},
        {"no end record", QByteArray(100, 'x'), false},
        {"one stored entry", one, true},
        {"a comment holding a false end record", makeZip({{"a.txt", "hello", 0}}, {fakeRecord}), false},
        {"the record 65,557 bytes from the end", one + QByteArray(65535, 'x'), true},
        {"the record further back", one + QByteArray(65536, 'x'), false},
        {"a directory entry with a wrong signature after a good one",
         makeZip({{"a.txt", "a", 0}, {"b.txt", "b", 0, {}, {}, {}, 0x12345678}}), false},
        {"a directory that runs past the end", makeZip({{"a.txt", "a", 0}}, {{}, 2}), false},
        {"a name that is not UTF-8", badName, false},
        {"ZIP64 entry total", makeZip({{"a.txt", "a", 0}}, {{}, 0xFFFF}), false},
        {"ZIP64 directory position", makeZip({{"a.txt", "a", 0}}, {{}, {}, 0xFFFFFFFF}), false},
    };
    for (const DirectoryCase& c : cases)
        EXPECT_EQ(readZipDirectory(c.bytes).has_value(), c.readable) << c.what;
}

TEST(ZipDirectory, ListsEveryEntryAndTheLaterOfTwoNames)
{
    // Entries are keyed by name, so three written leave two.
    const auto archive = readZipDirectory(makeZip({{"a.txt", "first", 0}, {"b/c.txt", "c", 8}, {"a.txt", "second", 0}}));
    ASSERT_TRUE(archive);
    EXPECT_EQ(archive->entries.size(), 2);
    EXPECT_EQ(readZipEntry("a.txt", *archive), QByteArray("second"));
    EXPECT_EQ(archive->entries.value("b/c.txt").method, 8);
    EXPECT_TRUE(readZipDirectory(endRecordOnly() + "x")->entries.isEmpty());
}

// An expected nullopt means the read is refused, while an empty array is a successful read of no
// bytes.
struct EntryCase {
    const char* what;
    ZipWriterEntry entry;
    QString asked;
    std::optional<QByteArray> expected;
};

TEST(ZipEntry, ReadsStoredAndDeflatedEntriesByTheirDirectorySizes)
{
    const QByteArray text = QByteArray("The tide came in. ").repeated(50);
    // The text is 18 bytes repeated 50 times, 900 in all. For deflated data the directory's full
    // size decides: 901 is refused as short, 10 gives the first 10 bytes, and 0 gives none. A
    // stored entry ignores it, so "abc" comes back whole despite 99.
    const QList<EntryCase> cases = {
        {"stored", {"s.txt", text, 0}, "s.txt", text},
        {"deflated", {"d.txt", text, 8}, "d.txt", text},
        {"stored whatever full says", {"s.txt", "abc", 0, {}, 99}, "s.txt", QByteArray("abc")},
        {"deflated with full 0 is empty", {"d.txt", text, 8, {}, 0}, "d.txt", QByteArray("")},
        {"deflated short of full", {"d.txt", text, 8, {}, quint32(text.size() + 1)}, "d.txt", std::nullopt},
        {"deflated cut to a smaller full", {"d.txt", text, 8, {}, 10}, "d.txt", text.left(10)},
        {"an escaped name finds the decoded one", {"Images/a b.png", "pic", 0}, "Images/a%20b.png", QByteArray("pic")},
        {"letter case counts", {"Images/A.png", "pic", 0}, "Images/a.png", std::nullopt},
        {"a missing name", {"a.txt", "a", 0}, "b.txt", std::nullopt},
        {"bzip2", {"a.txt", "a", 12}, "a.txt", std::nullopt},
        {"LZMA", {"a.txt", "a", 14}, "a.txt", std::nullopt},
        {"data past the end", {"a.txt", "abc", 0, 1000}, "a.txt", std::nullopt},
        {"a local header elsewhere", {"a.txt", "abc", 0, {}, {}, 5}, "a.txt", std::nullopt},
        {"ZIP64 offset", {"a.txt", "abc", 0, {}, {}, 0xFFFFFFFF}, "a.txt", std::nullopt},
        {"ZIP64 sizes", {"a.txt", "abc", 8, 0xFFFFFFFF, 0xFFFFFFFF}, "a.txt", std::nullopt},
        {"an encrypted stored entry is its own bytes", {"a.txt", QByteArray(64, '\xFF'), 0}, "a.txt", QByteArray(64, '\xFF')},
    };
    for (const EntryCase& c : cases) {
        const auto archive = readZipDirectory(makeZip({c.entry}));
        ASSERT_TRUE(archive) << c.what;
        EXPECT_EQ(readZipEntry(c.asked, *archive), c.expected) << c.what;
    }
}

TEST(ZipEntry, HostileSizesAreRefusedBeforeAnyBufferIsMade)
{
    // A bomb: 80 MiB of zeros deflate to about 80 KB.
    const QByteArray zeros(80 * 1024 * 1024, '\0');
    QByteArray encrypted(300, '\xFF');  // not a DEFLATE stream: block type 3
    auto archive = readZipDirectory(makeZip({
        {"bomb", zeros, 8},
        {"four-gib", "small", 8, {}, 0xFFFFFFFF},
        {"promises-more", {}, 8, {}, 5000},
        {"text", QByteArray(2000, 'a'), 8},
    }));
    ASSERT_TRUE(archive);
    EXPECT_FALSE(readZipEntry("bomb", *archive));
    EXPECT_FALSE(readZipEntry("four-gib", *archive));
    EXPECT_FALSE(readZipEntry("promises-more", *archive));

    ZipWriterEntry cipher{"cipher", encrypted, 8, {}, 5000};
    // Without this the bytes would be deflated into a valid stream, and the read would fail only
    // for falling short of 5000.
    cipher.asIs = true;
    EXPECT_FALSE(readZipEntry("cipher", *readZipDirectory(makeZip({cipher}))));

    ZipBudget budget;
    // The entry is 2000 bytes, one over the limit. Its own size refuses it, so the budget is not
    // marked spent.
    const ZipEntryBytes overLimit = readZipEntry("text", *archive, 1999, budget);
    EXPECT_FALSE(overLimit.bytes);
    EXPECT_TRUE(overLimit.overLimit);
    EXPECT_FALSE(budget.spent);

    // The first read uses 2000 of the 3000, and the 1000 left cannot cover the second. Both
    // refusals set overLimit; spent tells that the budget was the cause.
    ZipBudget small{3000};
    EXPECT_TRUE(readZipEntry("text", *archive, 5000, small).bytes);
    const ZipEntryBytes second = readZipEntry("text", *archive, 5000, small);
    EXPECT_FALSE(second.bytes);
    EXPECT_TRUE(second.overLimit);
    EXPECT_TRUE(small.spent);
}

TEST(ZipText, DecodesUTF8ElseLatin1)
{
    // The byte E9 alone is not valid UTF-8, so the second text falls back to Latin-1, where it is
    // the same letter as C3 A9 in the first.
    const auto archive = readZipDirectory(makeZip({{"u.txt", "caf\xC3\xA9", 0}, {"l.txt", "caf\xE9", 8}}));
    ASSERT_TRUE(archive);
    EXPECT_EQ(readZipText("u.txt", *archive), QStringLiteral("café"));
    EXPECT_EQ(readZipText("l.txt", *archive), QStringLiteral("café"));
    EXPECT_FALSE(readZipText("none.txt", *archive));
}

} // namespace
} // namespace quillmar
