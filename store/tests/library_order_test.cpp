/*
 * Checks the small settings kept beside the articles, namely the order of publications, folders,
 * queue, follows and dismissed sites, and the tags stored in the articles themselves. The pure
 * functions for moving a publication and for writing the order as JSON are tested by tables first,
 * then the library is driven through them and its memory, its files and its changed signal are
 * compared. A rule that runs through the tests is that a call which changes nothing writes nothing
 * and announces nothing. Files that are broken or not regular count as empty and are left as they
 * are.
 */
#include "store/library.h"

#include "follows/state/follows.h"
#include "listening/state/listen_queue.h"
#include "platform/files.h"
#include "store/article_file.h"
#include "store/publication_order.h"
#include "store/tests/support/article_fixtures.h"
#include "store/tests/support/library_fixtures.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace quillmar {
namespace {

using testing::LibraryFolder;
using testing::onMayDay;
using testing::plainArticle;

// The moved name is taken out of the shown list and put in front of the target, and names come
// back in lower case. Moving Aeon before The Paper in Daily Notes, The Paper, Aeon gives daily
// notes, aeon, the paper.
TEST(PublicationOrder, DropsBeforeTheTargetInTheShownOrder)
{
    struct Case {
        const char* name;
        QString moved;
        QString before;
        QStringList shown;
        // No value means "nothing to do", which differs from an empty order.
        std::optional<QStringList> expected;
    };
    // Names are compared without regard to case, so Aeon dropped on AEON is a drop on itself. In
    // the last row both spellings of Aeon are taken out and one is put back, so the result has two
    // names and not three.
    const std::vector<Case> cases = {
        {"before the target, lower-cased", "Aeon", "The Paper", {"Daily Notes", "The Paper", "Aeon"},
         QStringList{"daily notes", "aeon", "the paper"}},
        {"on its own header", "Aeon", "AEON", {"Aeon", "The Paper"}, std::nullopt},
        {"a target not shown goes last", "Aeon", "Gone", {"Aeon", "The Paper"}, QStringList{"the paper", "aeon"}},
        {"shown twice, kept once", "Aeon", "Daily Notes", {"Aeon", "Daily Notes", "aeon"},
         QStringList{"aeon", "daily notes"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(movedPublicationOrder(c.moved, c.before, c.shown), c.expected) << c.name;
}

// The exact bytes matter here, not just equivalent JSON: spacing, escapes and the missing final
// line feed are fixed. Each row is also parsed back, so writer and reader have to agree.
TEST(PublicationOrder, FileBytes)
{
    struct Case {
        const char* name;
        QStringList order;
        QByteArray bytes;
    };
    // A slash is escaped although JSON does not demand it, while non-ASCII text stays raw UTF-8.
    // The empty list keeps a blank line between its brackets.
    const std::vector<Case> cases = {
        {"one element a line, two spaces, no final line feed", {"daily notes", "aeon"},
         "[\n  \"daily notes\",\n  \"aeon\"\n]"},
        {"non-ASCII written raw", {QStringLiteral("le café — zürich")}, "[\n  \"le caf\xc3\xa9 \xe2\x80\x94 z\xc3\xbcrich\"\n]"},
        {"slash, quote and backslash escaped", {QStringLiteral("ac/dc \"live\" \\ x")},
         "[\n  \"ac\\/dc \\\"live\\\" \\\\ x\"\n]"},
        {"control characters", {QStringLiteral("a\tb\nc") + QChar(0x1f)}, "[\n  \"a\\tb\\nc\\u001f\"\n]"},
        {"the empty list", {}, "[\n\n]"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(publicationOrderJSON(c.order), c.bytes) << c.name;
        EXPECT_EQ(parseStringArray(c.bytes), c.order) << c.name;
    }
}

TEST(PublicationOrder, MovingWritesOrderJsonAndPublishes)
{
    LibraryFolder folder;
    auto library = folder.open();
    // Created after the library was opened, so signals from loading are not counted.
    QSignalSpy changed(library.get(), &Library::changed);
    library->movePublication(QStringLiteral("Aeon"), QStringLiteral("The Paper"),
                             {QStringLiteral("Daily Notes"), QStringLiteral("The Paper"), QStringLiteral("Aeon")});
    EXPECT_EQ(library->publicationOrder(), (QStringList{"daily notes", "aeon", "the paper"}));
    EXPECT_EQ(folder.bytes(QStringLiteral("order.json")), "[\n  \"daily notes\",\n  \"aeon\",\n  \"the paper\"\n]");
    EXPECT_EQ(changed.count(), 1);

    // Dropped on its own header in other letter case: no new order results, so the count stays at
    // 1.
    library->movePublication(QStringLiteral("aeon"), QStringLiteral("AEON"), {QStringLiteral("Aeon")});
    EXPECT_EQ(changed.count(), 1);
}

TEST(SideFiles, LoadTakesWhatIsThereAndCountsBrokenFilesAsEmpty)
{
    LibraryFolder folder;
    folder.putBytes(QStringLiteral("order.json"), "[\"aeon\",\"the paper\"]");
    folder.putBytes(QStringLiteral("folders.json"), "{\"aeon\":\"Essays\",\"the paper\":\"\"}");
    // The repeated "a" is kept: loading does not remove duplicates from the queue.
    folder.putBytes(QStringLiteral("queue.json"), "[\"a\",\"b\",\"a\"]");
    auto library = folder.open();
    EXPECT_EQ(library->publicationOrder(), (QStringList{"aeon", "the paper"}));
    EXPECT_EQ(library->folderOf(), (QMap<QString, QString>{{"aeon", "Essays"}, {"the paper", ""}}));
    EXPECT_EQ(library->queue().ids(), (QStringList{"a", "b", "a"}));

    // Unchanged files: nothing is announced the second time.
    QSignalSpy changed(library.get(), &Library::changed);
    library->loadSettings();
    EXPECT_EQ(changed.count(), 0);

    // Broken files count as empty; folders.json with a non-text value too.
    folder.putBytes(QStringLiteral("order.json"), "[\"aeon\",");
    // Valid JSON this time, but the value is a number. One such value makes the whole file count
    // as broken, not just its entry.
    folder.putBytes(QStringLiteral("folders.json"), "{\"aeon\":3}");
    folder.putBytes(QStringLiteral("queue.json"), "[\"b\"]");
    library->loadSettings();
    EXPECT_TRUE(library->publicationOrder().isEmpty());
    EXPECT_TRUE(library->folderOf().isEmpty());
    EXPECT_EQ(library->queue().ids(), QStringList{"b"});
    EXPECT_EQ(folder.bytes(QStringLiteral("queue.json")), "[\"b\"]"); // read, never written back
    // At least one, because three files changed at once and the test leaves open whether they are
    // announced together or one by one.
    EXPECT_GE(changed.count(), 1);
}

// Side files come with the synced folder, whatever another machine put there.
TEST(SideFiles, WhatIsNoRegularFileWithinTheLimitCountsAsMissingOrBrokenAndStays)
{
    // Apart from follows.json, the contents would give a non-empty result if they were read, so
    // the empty results below show that the files were passed over.
    const std::vector<std::pair<QString, QByteArray>> sideFiles = {
        {QStringLiteral("order.json"), "[\"aeon\"]"},         {QStringLiteral("folders.json"), "{\"aeon\":\"Essays\"}"},
        {QStringLiteral("queue.json"), "[\"a\"]"},            {QStringLiteral("follows.json"), "{}"},
        {QStringLiteral("dismissed.json"), "[\"example.org\"]"},
    };
    for (const testing::Irregular kind : testing::kIrregulars) {
        SCOPED_TRACE(testing::irregularName(kind));
        LibraryFolder folder;
        for (const auto& [name, head] : sideFiles)
            ASSERT_TRUE(testing::putIrregular(folder.file(name), kind, SideFileLimit, head));
        auto library = folder.open();
        library->loadSettings();
        EXPECT_TRUE(library->publicationOrder().isEmpty());
        EXPECT_TRUE(library->folderOf().isEmpty());
        EXPECT_TRUE(library->queue().ids().isEmpty());
        EXPECT_TRUE(library->follows().states().isEmpty());
        EXPECT_TRUE(library->follows().dismissed().isEmpty());
        // Being ignored must not mean being replaced: the odd item has to be there still, in the
        // same form, after loading.
        for (const auto& [name, head] : sideFiles)
            EXPECT_TRUE(testing::holdsIrregular(folder.file(name), kind, SideFileLimit)) << qPrintable(name);
    }
}

// "  #News " and "news" become one tag, the empty one is dropped, and the run of blanks in "Long
// read" shrinks to one. Comparison with the old tags comes after this clean-up.
TEST(LibraryTags, SetTagsNormalisesAndWritesOnlyOnChange)
{
    LibraryFolder folder;
    folder.put(plainArticle(QStringLiteral("a"), onMayDay(1)));
    auto library = folder.open();
    QStringList forgotten; // what the suggestion engine is told to forget
    library->hooks().tagsChanged = [&](const QString& id) { forgotten.append(id); };

    library->setTags(QStringLiteral("a"), {QStringLiteral("  #News "), QStringLiteral("news"), QString(),
                                           QStringLiteral("Long   read")});
    EXPECT_EQ(library->article(QStringLiteral("a"))->tags, (QStringList{"news", "long read"}));
    // Reads the file again each time it is called, so it shows what was stored and not what the
    // library has in memory.
    const auto onDisk = [&] {
        return readArticleFile(QString::fromUtf8(folder.bytes(QStringLiteral("a.md"))), QStringLiteral("a"))->tags;
    };
    EXPECT_EQ(onDisk(), (QStringList{"news", "long read"}));

    // None of the next four calls may raise this count: the tags are the same, "#" leaves nothing
    // after clean-up, "NEWS" is already there, and the last id has no article.
    const qint64 writes = library->writes();
    library->setTags(QStringLiteral("a"), {QStringLiteral("news"), QStringLiteral("long read")});
    library->addTag(QStringLiteral("a"), QStringLiteral("#"));
    library->addTag(QStringLiteral("a"), QStringLiteral("NEWS"));
    library->addTag(QStringLiteral("missing"), QStringLiteral("x"));
    EXPECT_EQ(library->writes(), writes);
    EXPECT_EQ(forgotten, QStringList{"a"});

    library->setTags(QStringLiteral("a"), {QStringLiteral("long read"), QStringLiteral("news")}); // order counts
    EXPECT_EQ(library->writes(), writes + 1);
    EXPECT_EQ(forgotten, (QStringList{"a", "a"}));
    // A new tag goes to the end, in lower case, and the existing order stays.
    library->addTag(QStringLiteral("a"), QStringLiteral("Later"));
    EXPECT_EQ(onDisk(), (QStringList{"long read", "news", "later"}));
}

TEST(LibraryTags, CountsMostUsedFirstThenByName)
{
    LibraryFolder folder;
    // Each article lists b before a, and both occur three times. The expected a before b must
    // therefore come from the comparison of names, not from the order in which the tags were met.
    const std::vector<QStringList> tagsOf = {
        {"x", "b", "a"}, {"x", "b", "a"}, {"x", "b", "a"}, {"x"},
    };
    for (size_t i = 0; i < tagsOf.size(); ++i) {
        Article article = plainArticle(QStringLiteral("t%1").arg(i), onMayDay(int(i)));
        article.tags = tagsOf[i];
        folder.put(article);
    }
    {
        LibraryFolder empty;
        EXPECT_TRUE(empty.open()->countTags().isEmpty());
    }
    auto library = folder.open();
    const QList<QPair<QString, int>> expected = {{"x", 4}, {"a", 3}, {"b", 3}};
    EXPECT_EQ(library->countTags(), expected);
}

} // namespace
} // namespace quillmar
