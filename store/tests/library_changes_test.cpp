/*
 * Checks changes to single articles: reading state, archiving, titles, highlights, and deletion
 * with everything that belongs to the article. Tests write files into a LibraryFolder, open it,
 * make a change and compare the article in memory with its file straight after the call, without
 * waiting for background work. Where a call must do nothing, an unchanged writes() counter shows
 * it. The deletion tests surround an article with names that nearly match its own, to pin down
 * which files go and which stay.
 */
#include "store/library.h"

#include "listening/state/listen_queue.h"
#include "platform/clock.h"
#include "store/article_file.h"
#include "store/tests/support/article_fixtures.h"
#include "store/tests/support/library_fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace quillmar {
namespace {

using testing::LibraryFolder;
using testing::fileArticle;
using testing::idsOf;
using testing::onMayDay;
using testing::plainArticle;

// Looks in the Trash folder of the user's data directory, where deleted files lie under their bare
// names. A file from Originals is therefore asked for without that folder.
bool inBin(const QString& name)
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QFileInfo::exists(data + QStringLiteral("/Trash/files/") + name);
}

// An article's audio is three files with the same base name. Their contents are only stubs, enough
// for the files to exist.
void putAudio(const LibraryFolder& folder, const QString& id)
{
    folder.putBytes(QStringLiteral("Audio/") + id + QStringLiteral(".m4a"), "aac");
    folder.putBytes(QStringLiteral("Audio/") + id + QStringLiteral(".json"), "[]");
    folder.putBytes(QStringLiteral("Audio/") + id + QStringLiteral(".heard"), "2025-05-01T00:00:00Z");
}

// True as soon as one of the three is left, so a false result proves that all of them are gone,
// while a true one says only that something remains.
bool hasAnyAudio(const LibraryFolder& folder, const QString& id)
{
    for (const char* ext : {".m4a", ".json", ".heard"}) {
        if (folder.has(QStringLiteral("Audio/") + id + QLatin1String(ext)))
            return true;
    }
    return false;
}

TEST(LibraryChanges, ReadTogglesTwiceBackToUnreadWithoutPlace)
{
    LibraryFolder folder;
    Article article = plainArticle(QStringLiteral("a"), onMayDay(1));
    // A half-read article with a place, so that the test can see both being cleared.
    article.progress = 0.4;
    article.place = QStringLiteral("3:0.5");
    folder.put(article);
    auto library = folder.open();
    FakeClock clock(onMayDay(12));

    library->toggleRead(QStringLiteral("a"));
    std::optional<Article> read = fileArticle(folder, QStringLiteral("a"));
    EXPECT_EQ(read->readAt, onMayDay(12));
    EXPECT_EQ(read->progress, 1.0);
    // An article marked as read is at progress 1.0 and has no place to go back to.
    EXPECT_EQ(read->place, std::nullopt);

    library->toggleRead(QStringLiteral("a"));
    const Article unread = *library->article(QStringLiteral("a"));
    EXPECT_EQ(unread.readAt, std::nullopt);
    // The earlier 0.4 does not return: marking as unread starts the article from the beginning.
    EXPECT_EQ(unread.progress, 0.0);
    EXPECT_EQ(unread.place, std::nullopt);
    EXPECT_EQ(fileArticle(folder, QStringLiteral("a"))->readAt, std::nullopt);

    // An unknown id changes nothing and writes nothing.
    const qint64 writes = library->writes();
    library->toggleRead(QStringLiteral("missing"));
    library->toggleStar(QStringLiteral("missing"));
    EXPECT_EQ(library->writes(), writes);
}

TEST(LibraryChanges, ArchiveMarksReadAndPuttingBackKeepsItRead)
{
    LibraryFolder folder;
    folder.put(plainArticle(QStringLiteral("a"), onMayDay(1)));
    auto library = folder.open();
    FakeClock clock(onMayDay(12));

    library->archive(QStringLiteral("a"));
    EXPECT_EQ(fileArticle(folder, QStringLiteral("a"))->archivedAt, onMayDay(12));
    // The article was unread, so archiving also sets its reading date, to the same moment.
    EXPECT_EQ(fileArticle(folder, QStringLiteral("a"))->readAt, onMayDay(12));

    // Moving the clock on lets the checks below tell a date that was kept (12 May) from one newly
    // set (14 May).
    clock.set(onMayDay(14));
    library->unarchive(QStringLiteral("a"));
    const Article back = *library->article(QStringLiteral("a"));
    EXPECT_EQ(back.archivedAt, std::nullopt);
    EXPECT_EQ(back.readAt, onMayDay(12));
    EXPECT_EQ(fileArticle(folder, QStringLiteral("a"))->archivedAt, std::nullopt);

    // Archiving an already read article keeps its reading date.
    library->archive(QStringLiteral("a"));
    EXPECT_EQ(library->article(QStringLiteral("a"))->readAt, onMayDay(12));
    EXPECT_EQ(library->article(QStringLiteral("a"))->archivedAt, onMayDay(14));
}

TEST(LibraryChanges, ArchivingAnIdWithoutArticleStillRemovesItsAudio)
{
    LibraryFolder folder;
    putAudio(folder, QStringLiteral("ghost"));
    putAudio(folder, QStringLiteral("other"));
    // The id is queued twice, and both entries have to go, leaving only "other".
    folder.putBytes(QStringLiteral("queue.json"), R"(["ghost","other","ghost"])");
    auto library = folder.open();
    // The library knows the audio even though no article has this id; without that, the checks
    // after archiving would prove nothing.
    ASSERT_TRUE(library->audio().contains(QStringLiteral("ghost")));

    library->archive(QStringLiteral("ghost"));
    EXPECT_FALSE(hasAnyAudio(folder, QStringLiteral("ghost")));
    EXPECT_FALSE(library->audio().contains(QStringLiteral("ghost")));
    EXPECT_EQ(library->queue().ids(), QStringList{QStringLiteral("other")});
    EXPECT_TRUE(hasAnyAudio(folder, QStringLiteral("other")));
    // Archiving an id without an article must not create a file for it.
    EXPECT_FALSE(folder.has(QStringLiteral("ghost.md")));
}

TEST(LibraryChanges, RenameTrimsAndSkipsEmptyOrUnchangedTitles)
{
    LibraryFolder folder;
    folder.put(plainArticle(QStringLiteral("a"), onMayDay(1), QStringLiteral("Old")));
    auto library = folder.open();

    library->rename(QStringLiteral("a"), QStringLiteral("  New title\n"));
    EXPECT_EQ(fileArticle(folder, QStringLiteral("a"))->title, QStringLiteral("New title"));
    // A new title does not rename the file: it keeps its id as its name.
    EXPECT_TRUE(folder.has(QStringLiteral("a.md")));

    const qint64 writes = library->writes();
    // The three are blank, equal, and equal only once trimmed. The last one shows that trimming
    // comes before the comparison with the current title.
    for (const QString& title : {QStringLiteral(" \n\t "), QStringLiteral("New title"), QStringLiteral(" New title ")})
        library->rename(QStringLiteral("a"), title);
    EXPECT_EQ(library->writes(), writes);
    EXPECT_EQ(library->article(QStringLiteral("a"))->title, QStringLiteral("New title"));
}

TEST(LibraryChanges, HighlightsReachTheFolderHookOnlyWhenTheyChange)
{
    LibraryFolder folder;
    folder.put(plainArticle(QStringLiteral("a"), onMayDay(1)));
    auto library = folder.open();
    QList<Article> handed;
    // Collects each article the hook is given, so the list's size is the number of calls.
    library->hooks().highlightsChanged = [&](const Article& article) { handed << article; };

    const QList<Highlight> highlights = {{QStringLiteral("one"), 1, std::nullopt}, {QStringLiteral("two"), 2, QStringLiteral("n")}};
    library->setHighlights(QStringLiteral("a"), highlights);
    ASSERT_EQ(handed.size(), 1);
    // The hook receives the article as it is after the change, with the new highlights already in
    // it.
    EXPECT_EQ(handed.first().highlights, highlights);
    EXPECT_EQ(fileArticle(folder, QStringLiteral("a"))->highlights, highlights);

    const qint64 writes = library->writes();
    // Neither the same list again nor an unknown id may reach the file or the hook.
    library->setHighlights(QStringLiteral("a"), highlights);
    library->setHighlights(QStringLiteral("missing"), highlights);
    EXPECT_EQ(library->writes(), writes);
    EXPECT_EQ(handed.size(), 1);

    // Taking all highlights away is a change like any other, and the hook gets the article with an
    // empty list.
    library->setHighlights(QStringLiteral("a"), {});
    ASSERT_EQ(handed.size(), 2);
    EXPECT_TRUE(handed.last().highlights.isEmpty());
}

TEST(LibraryHooks, AnUnsetHookSaysOnceWhatWasSkippedWhenItIsNeeded)
{
    LibraryFolder folder;
    folder.put(plainArticle(QStringLiteral("a"), onMayDay(1)));
    Article web = plainArticle(QStringLiteral("web"), onMayDay(2));
    // The picture at a web address is what makes this article need the picture hook; article "a"
    // has none.
    web.body = QStringLiteral("![](https://example.org/p.jpg)");
    folder.put(web);
    auto library = folder.open();
    const QList<Highlight> one = {{QStringLiteral("one"), 1, std::nullopt}};

    ::testing::internal::CaptureStderr();
    library->startKeepingPictures(QStringLiteral("a")); // no web pictures: nothing needed
    // Two real changes that both need the missing hook, yet the message is expected once. The two
    // calls for "web" test the same for the other hook.
    library->setHighlights(QStringLiteral("a"), one);
    library->setHighlights(QStringLiteral("a"), {});
    library->startKeepingPictures(QStringLiteral("web"));
    library->startKeepingPictures(QStringLiteral("web"));
    const QString unset = QString::fromStdString(::testing::internal::GetCapturedStderr());
    EXPECT_EQ(unset.count(QStringLiteral("library: the highlights folder is not connected; skipped\n")), 1) << unset.toStdString();
    EXPECT_EQ(unset.count(QStringLiteral("library: picture keeping is not connected; skipped\n")), 1) << unset.toStdString();
    // Two lines in total also show that the call for "a", which has no web pictures, printed
    // nothing.
    EXPECT_EQ(unset.count(u'\n'), 2) << unset.toStdString();

    QStringList kept;
    // Once the hook is set, the same call reaches it and prints nothing, even though its absence
    // was reported before.
    library->hooks().keepPictures = [&](const QList<Article>& articles, const QString&, const Library::KeptBody&) {
        kept << idsOf(articles);
    };
    ::testing::internal::CaptureStderr();
    library->startKeepingPictures(QStringLiteral("web"));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(kept, QStringList{QStringLiteral("web")});
}

TEST(LibraryChanges, EqualDatesKeepTheirOrderThroughEveryChange)
{
    LibraryFolder folder;
    folder.put(plainArticle(QStringLiteral("x"), onMayDay(3)));
    folder.put(plainArticle(QStringLiteral("y"), onMayDay(3)));
    folder.put(plainArticle(QStringLiteral("z"), onMayDay(1)));
    auto library = folder.open();
    // x and y have the same date, so their order is taken from the library and not assumed; what
    // counts is that it stays the same.
    const QStringList before = idsOf(library->articles());
    for (const QString& id : {QStringLiteral("x"), QStringLiteral("y")}) {
        library->toggleStar(id);
        library->toggleRead(id);
        library->archive(id);
        library->unarchive(id);
        // The new title must not move the article either, although it is the one change here that
        // alters text a tie could be settled by.
        library->rename(id, QStringLiteral("Renamed ") + id);
        EXPECT_EQ(idsOf(library->articles()), before) << id.toStdString();
    }
}

TEST(LibraryDelete, WebArticleGoesToTheBinWithItsPicturesAndAudioOnly)
{
    LibraryFolder folder;
    const QString id = QStringLiteral("2025-05-01-tides");
    folder.put(plainArticle(id, onMayDay(2)));
    folder.put(plainArticle(QStringLiteral("2025-05-01-tides-paris"), onMayDay(1)));
    // The first two belong to the article: its id, "-i", a number and ".jpg". The others differ by
    // a neighbour's id in between, an extra ending, or another letter.
    for (const char* name : {"-i1.jpg", "-i12.jpg", "-paris-i1.jpg", "-i1.jpg.part", "-p1.jpg"})
        folder.putBytes(QStringLiteral("Originals/") + id + QLatin1String(name), "jpeg");
    putAudio(folder, id);
    auto library = folder.open();
    const qint64 writes = library->writes();

    library->deleteArticle(id);
    EXPECT_EQ(idsOf(library->articles()), QStringList{QStringLiteral("2025-05-01-tides-paris")});
    EXPECT_FALSE(folder.has(id + QStringLiteral(".md")));
    // Deleting moves the file to the Bin, so it is not enough that it has left the folder.
    EXPECT_TRUE(inBin(id + QStringLiteral(".md")));
    EXPECT_FALSE(folder.has(QStringLiteral("Originals/") + id + QStringLiteral("-i1.jpg")));
    EXPECT_FALSE(folder.has(QStringLiteral("Originals/") + id + QStringLiteral("-i12.jpg")));
    // Not its kept pictures: a neighbour's, a stray file, and (for a web
    // article) a name only an import makes.
    EXPECT_TRUE(folder.has(QStringLiteral("Originals/") + id + QStringLiteral("-paris-i1.jpg")));
    EXPECT_TRUE(folder.has(QStringLiteral("Originals/") + id + QStringLiteral("-i1.jpg.part")));
    EXPECT_TRUE(folder.has(QStringLiteral("Originals/") + id + QStringLiteral("-p1.jpg")));
    EXPECT_FALSE(hasAnyAudio(folder, id));
    // Counts as a write, so a scan that started before cannot bring it back.
    EXPECT_GT(library->writes(), writes);
}

TEST(LibraryDelete, ImportedPdfTakesItsOriginalAndOwnPicturesButNoNeighbours)
{
    LibraryFolder folder;
    const QString id = QStringLiteral("2025-05-01-report");
    Article pdf = plainArticle(id, onMayDay(3));
    // The address naming a file in Originals is what makes this an import with an original of its
    // own.
    pdf.url = QUrl(QStringLiteral("quillmar-file:Originals/") + id + QStringLiteral(".pdf"));
    folder.put(pdf);
    // Same-day neighbours whose ids begin with this one followed by -p, -n, -e.
    folder.put(plainArticle(id + QStringLiteral("-paris"), onMayDay(2)));
    // This neighbour's original is the id followed by "-n2.md", which begins just like one of the
    // PDF's own "-n" pictures.
    Article note = plainArticle(id + QStringLiteral("-n2"), onMayDay(1));
    note.url = QUrl(QStringLiteral("quillmar-file:Originals/") + id + QStringLiteral("-n2.md"));
    folder.put(note);

    // For a file to go along, the letter, the number and the ending all have to fit: "-p1.jpg"
    // goes but "-p1.png" stays, "-pa.jpg" has no number, and "-n2-n1.png" is a picture of the
    // neighbour "-n2".
    const QStringList own = {".pdf", "-p1.jpg", "-p2.jpg", "-e3.png", "-n1.jpeg"};
    const QStringList others = {"-paris-i1.jpg", "-paris-p1.jpg", "-n2.md", "-n2-n1.png", "-e1.epub", "-p1.png", "-pa.jpg"};
    for (const QString& name : own + others)
        folder.putBytes(QStringLiteral("Originals/") + id + name, "x");
    auto library = folder.open();

    library->deleteArticle(id);
    EXPECT_TRUE(inBin(id + QStringLiteral(".pdf")));
    EXPECT_TRUE(inBin(id + QStringLiteral(".md")));
    for (const QString& name : own)
        EXPECT_FALSE(folder.has(QStringLiteral("Originals/") + id + name)) << name.toStdString();
    for (const QString& name : others)
        EXPECT_TRUE(folder.has(QStringLiteral("Originals/") + id + name)) << name.toStdString();
    // The two neighbours stay; only the deleted article has left the list.
    EXPECT_EQ(library->articles().size(), 2);
}

TEST(LibraryDelete, AWebArticleWithALibraryFileAddressOutsideTheFolderTouchesNothingOutside)
{
    LibraryFolder folder;
    LibraryFolder outside;
    outside.putBytes(QStringLiteral("secret.pdf"), "keep");
    Article crafted = plainArticle(QStringLiteral("a"), onMayDay(1));
    // With ".." the address climbs out of the library folder and down into the second one, which
    // works because both temporary folders have the same parent.
    crafted.url = QUrl(QStringLiteral("quillmar-file:../") + QFileInfo(outside.path()).fileName() + QStringLiteral("/secret.pdf"));
    folder.put(crafted);
    auto library = folder.open();
    library->deleteArticle(QStringLiteral("a"));
    EXPECT_TRUE(outside.has(QStringLiteral("secret.pdf")));
    // The article itself is still deleted; only the file its address points to is left alone.
    EXPECT_TRUE(library->articles().isEmpty());
}

TEST(LibraryDelete, AnOriginalIsOnlyARegularFileDirectlyInOriginals)
{
    // Two articles share Originals; the deleted one's address names, in turn,
    // everything but its own original. `%1` is the deleted article's id.
    struct Case {
        // left and gone hold names with %1 in place of the id. They list what must still exist
        // after the delete and what must have gone with the article.
        const char* name;
        const char* url;
        QStringList left; // besides everything of the other article
        QStringList gone;
    };
    const std::vector<Case> cases = {
        {"the Originals folder", "quillmar-file:Originals", {}, {}},
        {"the Originals folder with a slash", "quillmar-file:Originals/", {}, {}},
        {"the library folder's own name", "quillmar-file:.", {}, {}},
        {"another article's file", "quillmar-file:2025-05-01-other.md", {}, {}},
        {"another article's file through Originals", "quillmar-file:Originals/../2025-05-01-other.md", {}, {}},
        {"a file below a folder in Originals", "quillmar-file:Originals/sub/%1.pdf", {"Originals/sub/%1.pdf"}, {}},
        {"a link in Originals to another article", "quillmar-file:Originals/%1-link.pdf", {"Originals/%1-link.pdf"}, {}},
        {"a FIFO in Originals", "quillmar-file:Originals/%1-pipe.pdf", {"Originals/%1-pipe.pdf"}, {}},
        {"its own original", "quillmar-file:Originals/%1.pdf", {}, {"Originals/%1.pdf", "Originals/%1-p1.jpg"}},
    };
    const QString other = QStringLiteral("2025-05-01-other");
    const QStringList othersFiles = {other + ".md", "Originals/" + other + ".pdf", "Originals/" + other + "-i1.jpg",
                                     "Originals/" + other + "-p1.jpg"};
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        // The case's index is part of the id, so the first case deletes 2025-05-01-gone-0 and the
        // last 2025-05-01-gone-8.
        const QString id = QStringLiteral("2025-05-01-gone-%1").arg(i);
        LibraryFolder folder;
        Article pdf = plainArticle(other, onMayDay(2));
        pdf.url = QUrl(QStringLiteral("quillmar-file:Originals/") + other + QStringLiteral(".pdf"));
        folder.put(pdf);
        // mid(1) leaves out the first name, the article file, which put() has just written and
        // which these bytes would overwrite.
        for (const QString& name : othersFiles.mid(1))
            folder.putBytes(name, "theirs");
        Article gone = plainArticle(id, onMayDay(1));
        // replace() is used because several addresses contain no %1; arg() would print a warning
        // for those.
        gone.url = QUrl(QString::fromLatin1(c.url).replace(QStringLiteral("%1"), id));
        gone.archivedAt = onMayDay(1);
        folder.put(gone);
        // Every case gets the same set of files, so the only thing that varies is which of them
        // the address names.
        for (const QString& name : {QStringLiteral("Originals/%1.pdf"), QStringLiteral("Originals/%1-p1.jpg"),
                                    QStringLiteral("Originals/%1-i1.jpg"), QStringLiteral("Originals/sub/%1.pdf")})
            folder.putBytes(name.arg(id), "its own");
        // A link inside Originals that leads to the other article's file: judged by its target it
        // would look like a regular file.
        ASSERT_TRUE(QFile::link(folder.file(other + QStringLiteral(".md")),
                                folder.file(QStringLiteral("Originals/%1-link.pdf").arg(id))));
        // A FIFO has a fitting name but is no regular file, and opening one to read it would wait
        // for a writer.
        ASSERT_EQ(::mkfifo(QFile::encodeName(folder.file(QStringLiteral("Originals/%1-pipe.pdf").arg(id))).constData(), 0600), 0);
        auto library = folder.open();

        library->deleteArticle(id);
        EXPECT_EQ(idsOf(library->articles()), QStringList{other}) << c.name;
        EXPECT_FALSE(folder.has(id + QStringLiteral(".md"))) << c.name;
        // The kept web picture goes in every case, as its name follows from the id and not from
        // the address.
        EXPECT_FALSE(folder.has(QStringLiteral("Originals/%1-i1.jpg").arg(id))) << c.name;
        for (const QString& name : othersFiles)
            EXPECT_TRUE(folder.has(name)) << c.name << ": " << name.toStdString();
        for (const QString& name : c.left)
            EXPECT_TRUE(folder.has(name.arg(id))) << c.name << ": " << name.toStdString();
        for (const QString& name : c.gone)
            EXPECT_FALSE(folder.has(name.arg(id))) << c.name << ": " << name.toStdString();
        // In these cases the address does not name the article's own PDF, so that file must stay
        // even though its name matches the id.
        if (c.gone.isEmpty()) {
            EXPECT_TRUE(folder.has(QStringLiteral("Originals/%1.pdf").arg(id))) << c.name;
        }
    }
}

} // namespace
} // namespace quillmar
