/*
 * Checks what a library writes to its folder, when it writes, and what it must leave alone. Most
 * changes reach the article's file at once, while reading progress waits for a quiet period, a
 * flush, a move to another article or the end of the application. Before a change is written, the
 * file's present content is taken into account, so that an edit from elsewhere is kept and a file
 * that is no article is left as it is. The tests therefore compare two things throughout: the
 * article in the library's list, and the same article read afresh from disk.
 */
#include "store/library.h"

#include "platform/clock.h"
#include "platform/files.h"
#include "store/article_file.h"
#include "store/tests/support/article_fixtures.h"
#include "store/tests/support/library_fixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace quillmar {
namespace {

using testing::LibraryFolder;
using testing::fileArticle;
using testing::idsOf;
using testing::onMayDay;
using testing::plainArticle;

// An id is the day followed by the title in lower case, with punctuation dropped and words joined
// by hyphens. While that id is taken, a number starting at 2 is added and counted up.
TEST(LibraryIds, CountsUpWhileTakenByFileListOrPlaceholder)
{
    LibraryFolder folder;
    // The day is the saving moment's local calendar day.
    const QDateTime saved = QDateTime(QDate(2025, 3, 7), QTime(12, 0), Qt::LocalTime);
    const QString base = QStringLiteral("2025-03-07-hello-world");
    auto library = folder.open();
    EXPECT_EQ(library->makeArticleID(QStringLiteral("Hello, World!"), saved), base);

    library->add(plainArticle(base, saved.toUTC()));
    // The title lacks the comma and the exclamation mark but gives the same words, so it meets the
    // id just added. Once -2 is added as well, the same question gives -3.
    EXPECT_EQ(library->makeArticleID(QStringLiteral("Hello world"), saved), base + QStringLiteral("-2"));
    library->add(plainArticle(base + QStringLiteral("-2"), saved.toUTC()));
    EXPECT_EQ(library->makeArticleID(QStringLiteral("Hello world"), saved), base + QStringLiteral("-3"));

    // A leftover file whose article is not in the list, and a file still in
    // the cloud, are both taken.
    folder.putBytes(QStringLiteral("2025-03-07-leftover.md"), "not an article");
    // The id sits between the leading dot and the .md.icloud ending. Both files were placed after
    // the library was opened and no reload is asked for, so the answer has to come from the folder
    // itself.
    folder.putBytes(QStringLiteral(".2025-03-07-in-cloud.md.icloud"), "placeholder");
    EXPECT_EQ(library->makeArticleID(QStringLiteral("Leftover"), saved), QStringLiteral("2025-03-07-leftover-2"));
    EXPECT_EQ(library->makeArticleID(QStringLiteral("In cloud"), saved), QStringLiteral("2025-03-07-in-cloud-2"));
    EXPECT_TRUE(library->idTaken(QStringLiteral("2025-03-07-in-cloud")));
    EXPECT_FALSE(library->idTaken(QStringLiteral("2025-03-07-free")));

    // An original of an earlier article holds its id too, whatever its kind,
    // so a new book never finds an old one in its place.
    for (const char* original : {"note.md", "book.epub", "paper.pdf"}) {
        // For note.md the part before the first dot is note. The folder then holds
        // Originals/2025-03-07-note.md and no article of that id, and the next free id is
        // 2025-03-07-note-2.
        const QString name = QString::fromLatin1(original);
        folder.putBytes(QStringLiteral("Originals/2025-03-07-") + name, "old original");
        EXPECT_EQ(library->makeArticleID(name.section(u'.', 0, 0), saved),
                  QStringLiteral("2025-03-07-") + name.section(u'.', 0, 0) + QStringLiteral("-2"))
            << original;
    }
    // Lying in Originals is not enough: the kind of file decides, and a picture holds no id.
    folder.putBytes(QStringLiteral("Originals/2025-03-07-picture.jpg"), "not an original of an article");
    EXPECT_FALSE(library->idTaken(QStringLiteral("2025-03-07-picture")));
}

// Two copies of Quillmar on one synced folder both pick the free id of the
// same title before either has written: the second file must not replace the
// first, and takes the next id instead.
TEST(LibraryAdd, ANewArticleNeverReplacesAFileAnotherWriterPlacedMeanwhile)
{
    LibraryFolder folder;
    // Two libraries on one folder stand in for the two computers. Neither is told to watch or
    // reload, so each knows of the other's work only by what it meets on disk.
    auto here = folder.open();
    auto there = folder.open();
    const QDateTime saved = QDateTime(QDate(2025, 3, 7), QTime(12, 0), Qt::LocalTime);
    const QString id = here->makeArticleID(QStringLiteral("Same title"), saved);
    ASSERT_EQ(there->makeArticleID(QStringLiteral("Same title"), saved), id);

    Article theirs = plainArticle(id, saved.toUTC());
    theirs.title = QStringLiteral("Theirs");
    // add returns the id the article was really stored under, which may differ from the one passed
    // in. Callers have to go on with the returned id.
    EXPECT_EQ(there->add(theirs), id);
    Article ours = plainArticle(id, saved.toUTC());
    ours.title = QStringLiteral("Ours");
    // The id was free when it was made and is taken by now. The clash can only be noticed as the
    // file is put in place, and is settled by moving on to -2.
    const QString ourId = here->add(ours);

    EXPECT_EQ(ourId, id + QStringLiteral("-2"));
    EXPECT_EQ(here->article(ourId)->title, QStringLiteral("Ours"));
    EXPECT_TRUE(folder.bytes(id + QStringLiteral(".md")).contains("Theirs"));
    EXPECT_TRUE(folder.bytes(ourId + QStringLiteral(".md")).contains("Ours"));
    // No temporary is left where a scan could see it.
    EXPECT_EQ(QDir(folder.path()).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden), QStringList());

    // Rewriting an article this library knows still replaces its own file.
    ours.id = ourId;
    ours.starred = true;
    EXPECT_EQ(here->add(ours), ourId);
    EXPECT_TRUE(folder.bytes(ourId + QStringLiteral(".md")).contains("starred: true"));
}

TEST(LibraryAdd, WritesTheFileBeforeTheListChangesAndKeepsTheOrderStable)
{
    LibraryFolder folder;
    folder.put(plainArticle(QStringLiteral("old"), onMayDay(1)));
    auto library = folder.open();

    bool fileWasThere = false;
    // The slot runs directly inside the signal, so it sees the folder exactly as it was when the
    // list announced its change.
    QObject::connect(library.get(), &Library::changed, [&] { fileWasThere = folder.has(QStringLiteral("new.md")); });
    library->add(plainArticle(QStringLiteral("new"), onMayDay(5)));
    EXPECT_TRUE(fileWasThere);
    // The list runs from the newest saved date to the oldest.
    EXPECT_EQ(idsOf(library->articles()), (QStringList{"new", "old"}));

    // Equal dates keep their order; a new one goes first among equals.
    library->add(plainArticle(QStringLiteral("same-a"), onMayDay(3)));
    library->add(plainArticle(QStringLiteral("same-b"), onMayDay(3)));
    EXPECT_EQ(idsOf(library->articles()), (QStringList{"new", "same-b", "same-a", "old"}));

    // A changed article is put back in place and sorted by its new date.
    Article moved = plainArticle(QStringLiteral("old"), onMayDay(3), QStringLiteral("Retitled"));
    library->add(moved);
    // The article was last and now has the same date as the two before it. It stays behind them,
    // because a changed article keeps its place among equals, unlike a new one, which goes to
    // their front.
    EXPECT_EQ(idsOf(library->articles()), (QStringList{"new", "same-b", "same-a", "old"}));
    moved.savedAt = onMayDay(9);
    library->add(moved);
    EXPECT_EQ(idsOf(library->articles()), (QStringList{"old", "new", "same-b", "same-a"}));
    EXPECT_EQ(fileArticle(folder, QStringLiteral("old"))->title, QStringLiteral("Retitled"));
    // Three new articles and two changes to the old one make five. The file put into the folder by
    // the test itself is not counted.
    EXPECT_EQ(library->writes(), 5);
}

// A placeholder appears in the list but has no content worth a file yet. Writing it would put an
// empty article where the real one is due.
TEST(LibraryAdd, NeverWritesAPlaceholderThatIsStillArriving)
{
    LibraryFolder folder;
    auto library = folder.open();
    Article placeholder = placeholderArticle(QStringLiteral("elsewhere"));
    library->add(placeholder);
    EXPECT_FALSE(folder.has(QStringLiteral("elsewhere.md")));
    EXPECT_EQ(library->writes(), 0);
    EXPECT_EQ(idsOf(library->articles()), QStringList{"elsewhere"});
}

TEST(LibraryWrites, AWriteAfterAnOutsideEditMakesItsChangeToTheEditedFile)
{
    // Another computer's edit reaches the file before the reload brings it
    // in; then a change is made here. Both must be in the file and the list.
    struct Case {
        const char* name;
        std::function<void(Article&)> elsewhere;
        bool inPlace; // truncated and rewritten, else replaced whole
        std::function<void(Library&)> here;
        // Run twice for each case, on the article read from the file and on the one in the list,
        // so that the two cannot drift apart.
        std::function<void(const Article&)> expect;
    };
    const Highlight mark{QStringLiteral("Some words"), 1, std::nullopt};
    const std::vector<Case> cases = {
        {"retitled there, starred here",
         [](Article& a) { a.title = QStringLiteral("A better title from elsewhere"); }, false,
         [](Library& library) { library.toggleStar(QStringLiteral("a")); },
         [](const Article& a) {
             EXPECT_EQ(a.title, QStringLiteral("A better title from elsewhere"));
             EXPECT_TRUE(a.starred);
         }},
        {"highlighted there, progress written here",
         [&](Article& a) { a.highlights = {mark}; }, true,
         [](Library& library) {
             library.setProgress(QStringLiteral("a"), QStringLiteral("2:0"), 0.6);
             library.flushWrites();
         },
         [&](const Article& a) {
             EXPECT_EQ(a.highlights, QList<Highlight>{mark});
             EXPECT_DOUBLE_EQ(a.progress, 0.6);
             EXPECT_EQ(a.place, QStringLiteral("2:0"));
         }},
        {"the same field on both sides: the change made here comes last",
         [](Article& a) { a.title = QStringLiteral("Their title"); }, true,
         [](Library& library) { library.rename(QStringLiteral("a"), QStringLiteral("Our own title")); },
         [](const Article& a) { EXPECT_EQ(a.title, QStringLiteral("Our own title")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LibraryFolder folder;
        const Article original = plainArticle(QStringLiteral("a"), onMayDay(1));
        folder.put(original);
        auto library = folder.open();

        // Begins from the original, so the edit from elsewhere differs from what the library has
        // loaded in just the field the case names.
        Article edited = original;
        c.elsewhere(edited);
        if (c.inPlace)
            folder.put(edited);
        else
            ASSERT_TRUE(writeFileAtomically(folder.file(QStringLiteral("a.md")), writeArticleFile(edited).toUtf8()));
        // The library's list still holds the original here. Writing that out with the change
        // applied would undo the edit from elsewhere, so the write has to start from the file.
        c.here(*library);

        c.expect(*fileArticle(folder, QStringLiteral("a")));
        c.expect(*library->article(QStringLiteral("a")));
    }
}

TEST(LibraryWrites, AHandWrittenFileShowsTheSameThroughEverySave)
{
    // Values written by hand that the reader cleans or refuses: the list shows
    // them as the first read gave them, and two ordinary saves (a star, then a
    // place) leave the file reading exactly so.
    FakeClock clock(onMayDay(9));
    auto dates = [](const Article& a) {
        return a.savedAt.toString(Qt::ISODate) + u'|'
            + (a.publishedAt ? a.publishedAt->toString(Qt::ISODate) : QStringLiteral("none"));
    };
    struct Case {
        QByteArray line;
        std::function<QString(const Article&)> shown;
        QString expected;
    };
    auto tags = [](const Article& a) { return a.tags.join(u'|'); };
    auto byline = [](const Article& a) { return a.byline.value_or(QStringLiteral("none")); };
    auto highlight = [](const Article& a) { return a.highlights.value(0).t; };
    // Marks are stripped until none is left: taking off one layer at each read would make "# # #x"
    // shrink with every save. The tag of 39 letters, a space and b comes back as the 39 letters
    // alone. In UTC the saved date falls at half past midnight in the year 10000 and the published
    // one at 23:00 on the last day before year 1, both outside four-digit years from 0001. Half a
    // surrogate pair becomes the replacement character.
    const std::vector<Case> cases = {
        {"tags:\n  - # # #x", tags, QStringLiteral("x")},
        {"tags: [\",#,#x\", \"B\"]", tags, QStringLiteral("x|b")},
        {"tags: [\"" + QByteArray(39, 'a') + " b\"]", tags, QString(39, u'a')},
        {"byline: by by by X", byline, QStringLiteral("X")},
        {"byline: - by Ann Lee", byline, QStringLiteral("Ann Lee")},
        // Days an offset moves past the years a file can hold are no dates:
        // saved at the moment of reading, published never.
        {"saved: 9999-12-31T23:30:00-01:00\npublished: 0001-01-01T00:00:00+01:00", dates,
         QStringLiteral("2025-05-01T09:00:00Z|none")},
        {"highlights: [{\"t\":\"a\\ud800b\",\"n\":1}]", highlight, QStringLiteral("a\uFFFDb")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.constData());
        LibraryFolder folder;
        // Written as raw bytes, since the article writer might tidy the very values this test is
        // about.
        folder.putBytes(QStringLiteral("a.md"),
                        "---\ntitle: \"By hand\"\nurl: \"https://example.org/hand\"\n" + c.line + "\n---\n\nWords.\n");
        auto library = folder.open();
        ASSERT_TRUE(library->article(QStringLiteral("a")));
        EXPECT_EQ(c.shown(*library->article(QStringLiteral("a"))), c.expected);

        // The star is the first save. The progress report only waits, so the flush is needed to
        // make the second one happen.
        library->toggleStar(QStringLiteral("a"));
        library->setProgress(QStringLiteral("a"), QStringLiteral("1:0.5"), 0.4);
        library->flushWrites();
        const std::optional<Article> saved = fileArticle(folder, QStringLiteral("a"));
        ASSERT_TRUE(saved);
        // Without this check, a file that was never saved would pass the comparison below just as
        // well.
        ASSERT_TRUE(saved->starred);
        EXPECT_EQ(c.shown(*saved), c.expected);
        EXPECT_EQ(c.shown(*library->article(QStringLiteral("a"))), c.expected);
    }
}

// Header values as YAML writers lay out long ones (PyYAML in the styles
// note-taking apps use; make_yaml_fixtures.py beside the files): folded and
// literal blocks and plain and quoted values wrapped onto indented lines.
// The list shows each value whole, as PyYAML reads it, and after a save
// (a star) the file still holds it whole, with the lines of keys the
// reader does not know as they were.
TEST(LibraryWrites, AValueWrittenOverSeveralLinesIsReadAndSavedWhole)
{
    FakeClock clock(onMayDay(9));
    const QDir fixtures(QStringLiteral(QUILLMAR_SOURCE_DIR "/store/tests/fixtures/yaml-values"));
    QFile expectedFile(fixtures.filePath(QStringLiteral("expected.json")));
    ASSERT_TRUE(expectedFile.open(QIODevice::ReadOnly));
    const QJsonObject expected = QJsonDocument::fromJson(expectedFile.readAll()).object();
    // Unreadable JSON gives an empty object, and the loop below would then pass without testing
    // anything.
    ASSERT_GE(expected.size(), 6);
    // Any key other than title and excerpt is taken as the byline, so a new key in the expected
    // values needs a branch of its own here.
    const auto shown = [](const Article& a, const QString& key) {
        if (key == QLatin1StringView("title"))
            return a.title;
        if (key == QLatin1StringView("excerpt"))
            return a.excerpt;
        return a.byline.value_or(QStringLiteral("(none)"));
    };
    // Each key is the name of a fixture file, and its value maps header keys to the text the
    // reader should show.
    for (auto file = expected.begin(); file != expected.end(); ++file) {
        SCOPED_TRACE(qPrintable(file.key()));
        QFile source(fixtures.filePath(file.key()));
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        const QByteArray written = source.readAll();
        // The lines of keys the reader does not know.
        QList<QByteArray> unknown;
        // Picked from the file's own text by how the lines begin. The entries starting with a dash
        // are list items, which have to survive along with their key.
        for (const QByteArray& line : written.split('\n')) {
            if (line.startsWith("aliases:") || line.startsWith("cssclasses:") || line.startsWith("- ")
                || line.startsWith("status:"))
                unknown << line;
        }
        LibraryFolder folder;
        folder.putBytes(QStringLiteral("a.md"), written);
        auto library = folder.open();
        ASSERT_TRUE(library->article(QStringLiteral("a")));
        const QJsonObject values = file.value().toObject();
        for (auto value = values.begin(); value != values.end(); ++value)
            EXPECT_EQ(shown(*library->article(QStringLiteral("a")), value.key()), value.value().toString())
                << qPrintable(value.key());

        library->toggleStar(QStringLiteral("a"));
        library->flushWrites();
        const std::optional<Article> saved = fileArticle(folder, QStringLiteral("a"));
        ASSERT_TRUE(saved);
        ASSERT_TRUE(saved->starred);
        for (auto value = values.begin(); value != values.end(); ++value)
            EXPECT_EQ(shown(*saved, value.key()), value.value().toString()) << qPrintable(value.key());
        QFile savedFile(folder.file(QStringLiteral("a.md")));
        ASSERT_TRUE(savedFile.open(QIODevice::ReadOnly));
        const QByteArray savedText = savedFile.readAll();
        // Looked for with a line break on both sides, so a line that was indented, joined to
        // another or given an extra ending would not be found.
        for (const QByteArray& line : unknown)
            EXPECT_TRUE(savedText.contains("\n" + line + "\n")) << line.constData();
        // The body has to follow the header unchanged, separated by one blank line, in every
        // fixture.
        EXPECT_TRUE(savedText.endsWith("\n---\n\nThe keeper's notes.\n"));
    }
}

// A tag typed in the window is cleaned just as one read from a file is. If the two differed, the
// tag would change its form at the next read. The file is checked without a flush, because a tag
// is written at once.
TEST(LibraryTags, ATypedTagIsStoredInTheFormEveryReadKeeps)
{
    struct Case { QString typed; QString stored; };
    const std::vector<Case> cases = {
        {QStringLiteral("# #News"), QStringLiteral("news")},
        {QStringLiteral(" ,#x "), QStringLiteral("x")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.typed));
        LibraryFolder folder;
        folder.put(plainArticle(QStringLiteral("a"), onMayDay(1)));
        auto library = folder.open();
        library->addTag(QStringLiteral("a"), c.typed);
        EXPECT_EQ(library->article(QStringLiteral("a"))->tags, QStringList{c.stored});
        EXPECT_EQ(fileArticle(folder, QStringLiteral("a"))->tags, QStringList{c.stored});
    }
}

// The bytes hold no header and may be a file still on its way. The star must not replace them with
// the library's older copy, so the file stays as it was found.
TEST(LibraryWrites, AFileChangedElsewhereThatIsNoArticleIsNotWrittenOver)
{
    LibraryFolder folder;
    folder.put(plainArticle(QStringLiteral("a"), onMayDay(1)));
    auto library = folder.open();
    folder.putBytes(QStringLiteral("a.md"), "half synced");
    library->toggleStar(QStringLiteral("a"));
    EXPECT_EQ(folder.bytes(QStringLiteral("a.md")), QByteArray("half synced"));
}

// Gives each test a library with two articles: a, the newer one, half read at block 4, and b, not
// yet begun. The library is declared after the folder and so is destroyed before it, which lets
// anything it still does on its way out find the folder in place. The two helpers set the list's
// progress against the file's, and both expect an id that exists.
class LibraryProgress : public ::testing::Test {
protected:
    void SetUp() override
    {
        Article a = plainArticle(QStringLiteral("a"), onMayDay(2));
        a.progress = 0.5;
        a.place = QStringLiteral("4:0.25");
        folder.put(a);
        folder.put(plainArticle(QStringLiteral("b"), onMayDay(1)));
        library = folder.open();
    }

    double stored(const QString& id) const { return library->article(id)->progress; }
    double onDisk(const QString& id) const { return fileArticle(folder, id)->progress; }

    LibraryFolder folder;
    std::unique_ptr<Library> library;
};

TEST_F(LibraryProgress, AcceptsOnlyReportsThatMoveEnoughOrChangeBlock)
{
    struct Case {
        const char* name;
        std::optional<QString> place;
        double progress;
        bool accepted;
        double storedProgress;
        std::optional<QString> storedPlace;
    };
    // The cases build on each other, each starting from what the one before left stored. From 0.5,
    // a report of 0.505 at 4:0.250 is refused: less than a step of 0.01, and the same place in
    // other digits. At 4:0.30 the same progress is taken, and 0.515 is then a full step. A report
    // without a place keeps the stored one. Progress is held between 0 and 1, and a value that is
    // no number becomes 0.
    const std::vector<Case> cases = {
        {"a half step, the same place written otherwise", QStringLiteral("4:0.250"), 0.505, false, 0.5, QStringLiteral("4:0.25")},
        {"a half step to another page of the block", QStringLiteral("4:0.30"), 0.505, true, 0.505, QStringLiteral("4:0.30")},
        {"a full step", std::nullopt, 0.515, true, 0.515, QStringLiteral("4:0.30")},
        {"another block, same progress", QStringLiteral("5:0"), 0.51, true, 0.51, QStringLiteral("5:0")},
        {"empty pieces are skipped", QStringLiteral("::5::0"), 0.51, false, 0.51, QStringLiteral("5:0")},
        {"no head at all", QStringLiteral(":"), 0.51, true, 0.51, QStringLiteral(":")},
        {"below zero", std::nullopt, -0.2, true, 0.0, QStringLiteral(":")},
        {"above one", std::nullopt, 1.7, true, 1.0, QStringLiteral(":")},
        {"not a number", std::nullopt, std::numeric_limits<double>::quiet_NaN(), true, 0.0, QStringLiteral(":")},
    };
    for (const Case& c : cases) {
        // The count goes up as soon as a change is accepted, well before the file is written, so
        // it tells accepted reports from refused ones.
        const qint64 writesBefore = library->writes();
        library->setProgress(QStringLiteral("a"), c.place, c.progress);
        EXPECT_EQ(library->writes() != writesBefore, c.accepted) << c.name;
        EXPECT_DOUBLE_EQ(stored(QStringLiteral("a")), c.storedProgress) << c.name;
        EXPECT_EQ(library->article(QStringLiteral("a"))->place, c.storedPlace) << c.name;
    }
    // Nothing reached the file yet; the list kept its order.
    EXPECT_DOUBLE_EQ(onDisk(QStringLiteral("a")), 0.5);
    EXPECT_EQ(library->unwrittenForTesting(), QSet<QString>{"a"});
    EXPECT_TRUE(library->writeLaterPendingForTesting());
}

TEST_F(LibraryProgress, WritesAfterTheQuietPeriod)
{
    library->setWriteDelayForTesting(20);
    library->setProgress(QStringLiteral("a"), std::nullopt, 0.51);
    // No event loop has run since the report, so the timer cannot have fired yet, however short
    // its delay.
    EXPECT_DOUBLE_EQ(onDisk(QStringLiteral("a")), 0.5);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !library->writeLaterPendingForTesting(); }));
    EXPECT_DOUBLE_EQ(onDisk(QStringLiteral("a")), 0.51);
    EXPECT_TRUE(library->unwrittenForTesting().isEmpty());
}

TEST_F(LibraryProgress, MovingToAnotherArticleWritesThePreviousOneAtOnce)
{
    library->setProgress(QStringLiteral("a"), std::nullopt, 0.6);
    // Only one article waits at a time: a report for b sends a to its file first, and b then waits
    // in its place. The flush writes b and ends the wait.
    library->setProgress(QStringLiteral("b"), std::nullopt, 0.3);
    EXPECT_DOUBLE_EQ(onDisk(QStringLiteral("a")), 0.6);
    EXPECT_DOUBLE_EQ(onDisk(QStringLiteral("b")), 0.0);
    EXPECT_EQ(library->unwrittenForTesting(), QSet<QString>{"b"});
    library->flushWrites();
    EXPECT_DOUBLE_EQ(onDisk(QStringLiteral("b")), 0.3);
    EXPECT_FALSE(library->writeLaterPendingForTesting());
}

TEST_F(LibraryProgress, ResigningActiveWritesFromTheEventLoop)
{
    library->setProgress(QStringLiteral("a"), std::nullopt, 0.7);
    library->applicationWillResignActive();
    EXPECT_DOUBLE_EQ(onDisk(QStringLiteral("a")), 0.5); // scheduled, not run inside the notification
    // Runs the write that the notification left in the queue. A single pass is enough, with no
    // quiet period to sit out.
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(onDisk(QStringLiteral("a")), 0.7);
    EXPECT_TRUE(library->unwrittenForTesting().isEmpty());
}

TEST_F(LibraryProgress, QuittingWritesAtOnce)
{
    library->setProgress(QStringLiteral("a"), std::nullopt, 0.8);
    // What the application object sends when the event loop ends: nothing
    // queued after it ever runs, so the write must happen inside it.
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
    // Checked without running any events, so only a write made inside the signal can pass.
    EXPECT_DOUBLE_EQ(onDisk(QStringLiteral("a")), 0.8);
}

TEST_F(LibraryProgress, AnUnwrittenPlaceholderIsDroppedAtTheFlush)
{
    Article placeholder = placeholderArticle(QStringLiteral("p"));
    placeholder.savedAt = onMayDay(0);
    library->add(placeholder);
    // The report is accepted and marked as waiting although the article has no file. The flush
    // then has to clear the mark without making one, or the id would wait for ever.
    library->setProgress(QStringLiteral("p"), std::nullopt, 0.4);
    EXPECT_EQ(library->unwrittenForTesting(), QSet<QString>{"p"});
    library->flushWrites();
    EXPECT_TRUE(library->unwrittenForTesting().isEmpty());
    EXPECT_FALSE(folder.has(QStringLiteral("p.md")));
}

TEST_F(LibraryProgress, FinishingMarksReadOnce)
{
    FakeClock clock(onMayDay(12));
    // Leaves an unwritten report of 0.4 behind. Finishing has to replace it with 1.0 and clear the
    // wait, so that no later flush finds anything left to write for this article.
    library->setProgress(QStringLiteral("b"), std::nullopt, 0.4);
    library->markFinished(QStringLiteral("b"));
    const Article b = *fileArticle(folder, QStringLiteral("b"));
    EXPECT_DOUBLE_EQ(b.progress, 1.0);
    EXPECT_EQ(b.readAt, onMayDay(12));
    EXPECT_TRUE(library->unwrittenForTesting().isEmpty());

    clock.set(onMayDay(13));
    const qint64 writes = library->writes();
    // An hour later by the clock, the article is already finished, so the call writes nothing and
    // the first reading date stands.
    library->markFinished(QStringLiteral("b"));
    EXPECT_EQ(library->writes(), writes);
    EXPECT_EQ(library->article(QStringLiteral("b"))->readAt, onMayDay(12));
}

} // namespace
} // namespace quillmar
