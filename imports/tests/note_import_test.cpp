/*
 * Checks bringing a note file into a library with addNote: the article it makes, the copies in
 * Originals, and how a later import finds the same article again. Tests write notes into a
 * temporary folder, import them through add, which waits for the coroutine, and then look at the
 * answer, the library and the files. The AddNote fixture only counts requests to keep web
 * pictures; NoteWebPictures puts the real picture keeping in that hook, against a local server.
 */
#include "imports/markdown_note.h"
#include "imports/note_import.h"
#include "imports/tests/support/zip_writer.h"
#include "platform/address.h"
#include "platform/testing/local_http_server.h"
#include "saving/kept_pictures.h"
#include "saving/tests/support/saving_fixtures.h"
#include "store/article_pictures.h"
#include "store/library.h"
#include "store/tests/support/library_fixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace quillmar {
namespace {

using testing::fixturePath;
using testing::LibraryFolder;
using testing::LocalHttpServer;

// The import awaited; its answer.
Result<NoteAdded, QString> addNoteNow(Library& library, const QString& path)
{
    // Empty until the task fills it. The lambda's captures live in the lambda object, which lasts
    // to the end of the waitFor statement, and waitFor returns only when the task is done, so they
    // outlive the coroutine.
    std::optional<Result<NoteAdded, QString>> answer;
    QCoro::waitFor([&]() -> QCoro::Task<> { answer.emplace(co_await addNote(library, path)); }());
    return std::move(*answer);
}

// A file that cannot be opened reads as empty, so a contains() check on a missing copy fails
// rather than passes.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class AddNote : public ::testing::Test {
protected:
    void SetUp() override
    {
        library = folder.open();
        // Web pictures are kept only where a test asks for it.
        library->hooks().keepPictures = [this](const QList<Article>& articles, const QString&,
                                               const Library::KeptBody&) { keepAsked += articles.size(); };
    }

    // Subfolders in the name are created. Writing to a name already used replaces the text, which
    // is how the tests edit a note. The file is closed on return, so an import sees all of it.
    QString note(const QString& name, const QByteArray& text) const
    {
        const QString path = notes.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(text);
        return path;
    }
    // A failed import is recorded with its message and gives an empty NoteAdded, so the test
    // carries on to its other checks.
    NoteAdded add(const QString& path) const
    {
        Result<NoteAdded, QString> result = addNoteNow(*library, path);
        EXPECT_TRUE(result.ok()) << qPrintable(result.ok() ? QString() : result.error());
        return result.ok() ? result.value() : NoteAdded{};
    }
    // Hidden files are listed too, so a leftover under a dot name would be noticed. In name order
    // "-" sorts before ".", which puts an article's pictures ahead of its ".md" copy.
    QStringList originals() const
    {
        return QDir(folder.file("Originals")).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    // Members are destroyed in reverse order, so the library goes before the two folders it works
    // with.
    LibraryFolder folder;
    QTemporaryDir notes;
    std::unique_ptr<Library> library;
    // Counts the articles handed to the hook, not the calls.
    int keepAsked = 0;
};

TEST_F(AddNote, VaultNoteWithItsPictures)
{
    const QString path = fixturePath("note-vault/vault/notes/daily/Harbour Walk.md");
    const NoteAdded added = add(path);
    const Article& a = added.article;
    EXPECT_TRUE(added.isNew);
    const QString id = a.id;
    EXPECT_EQ(a.title, QStringLiteral("Harbour Walk"));
    EXPECT_EQ(a.site, QStringLiteral("Notes"));
    EXPECT_EQ(a.url, QUrl("quillmar-file:Originals/" + id + ".md"));
    EXPECT_EQ(a.byline, QStringLiteral("Ann Reed"));
    EXPECT_EQ(a.tags, QStringList({"walks", "sea side"}));
    EXPECT_EQ(a.publishedAt->date(), QDate(2024, 3, 4));
    EXPECT_EQ(a.excerpt, QStringLiteral("The tide was out and the boats leaned on their keels in the mud, waiting "
                                        "for the sea to come back."));
    EXPECT_EQ(a.highlights, QList<Highlight>({Highlight{"waiting for the sea"}}));
    EXPECT_EQ(a.progress, 0);
    EXPECT_FALSE(a.readAt || a.archivedAt);
    // Numbers follow the order of the pictures in the note: beside.png is n1, one-up.png n2,
    // two-up.png n3, "a b.png" n4 and scan n5. The file scan has no extension of its own, yet its
    // copy gets ".png".
    EXPECT_EQ(originals(), QStringList({id + "-n1.png", id + "-n2.png", id + "-n3.png", id + "-n4.png",
                                        id + "-n5.png", id + ".md"}));
    // The copy is the note byte for byte; rewritten picture links appear only in the article's
    // body.
    EXPECT_EQ(fileBytes(folder.file("Originals/" + id + ".md")), fileBytes(path));
    const QString link = "(quillmar-file:Originals/" + id;
    EXPECT_TRUE(a.body.contains("![]" + link + "-n1.png)"));
    EXPECT_TRUE(a.body.contains("![Up two]" + link + "-n3.png)"));
    // The title of a reference stays (it once kept the reference unchanged).
    EXPECT_TRUE(a.body.contains("![Spaced]" + link + "-n4.png \"A title\")"));
    // A reference whose picture was not found stays as the note wrote it.
    EXPECT_TRUE(a.body.contains("![Three up](top.png)"));
    EXPECT_TRUE(a.body.contains("![Escape](escape.png)"));
    EXPECT_EQ(keepAsked, 1);
    // The article file holds the tie to its note.
    const std::optional<Article> onDisk = testing::fileArticle(folder, id);
    ASSERT_TRUE(onDisk);
    EXPECT_TRUE(onDisk->extra.contains(QStringLiteral("note-file: ") + QFileInfo(path).absoluteFilePath()));
}

TEST_F(AddNote, BroughtInAgainAfterAnEdit)
{
    const QString path = note("walk.md", "---\ntags: [old]\n---\n# Walk\n\nThe ==first mark== and the ==second "
                                         "mark== of a long enough paragraph.\n");
    const NoteAdded first = add(path);
    ASSERT_TRUE(first.isNew);
    Article changed = first.article;
    // Stands for a reader's work on the article: a remark on one mark, and a highlight, "of a
    // long", that the note itself never marked.
    changed.highlights = {Highlight{"first mark", 7, QStringLiteral("my note")}, Highlight{"second mark", 8},
                          Highlight{"of a long", 9}};
    changed.place = QStringLiteral("p3");
    changed.starred = true;
    changed.progress = 0.5;
    changed.readAt = testing::onMayDay(10);
    // Adding an article whose id is already there replaces it, so the library still holds one.
    library->add(changed);

    note("walk.md", "---\ntags: [new]\n---\n# Walk\n\nThe ==first mark== and a ==third mark==, ==first mark== "
                    "again, of a long paragraph.\n");
    const NoteAdded again = add(path);
    EXPECT_FALSE(again.isNew);
    const Article& a = again.article;
    EXPECT_EQ(a.id, first.article.id);
    // "first mark" is in both versions and keeps its remark, and its second occurrence adds
    // nothing. "second mark" is gone from the text and is dropped. "of a long" still occurs, so it
    // stays although the note does not mark it. "third mark" is new and goes last.
    EXPECT_EQ(a.highlights, QList<Highlight>({Highlight{"first mark", 7, QStringLiteral("my note")},
                                              Highlight{"of a long", 9}, Highlight{"third mark"}}));
    // The place is cleared when the text is replaced, while the star, progress and dates survive.
    EXPECT_FALSE(a.place);
    EXPECT_TRUE(a.starred);
    EXPECT_EQ(a.progress, 0.5);
    EXPECT_EQ(a.readAt, testing::onMayDay(10));
    EXPECT_EQ(a.savedAt, first.article.savedAt);
    EXPECT_EQ(a.url, first.article.url);
    // Tags are joined, earlier ones first; a tag removed from the note stays on the article.
    EXPECT_EQ(a.tags, QStringList({"old", "new"}));
    EXPECT_EQ(library->articles().size(), 1);
    EXPECT_TRUE(fileBytes(folder.file("Originals/" + a.id + ".md")).contains("third mark"));
    // The new text takes over the old copy under the same name, so no second file appears.
    EXPECT_EQ(originals(), QStringList({a.id + ".md"}));
}

TEST_F(AddNote, SameTitleFromAnotherNoteIsAnotherArticle)
{
    const QString one = note("a/Plans.md", "Plans for the garden, written out at some length here.");
    const QString two = note("b/Plans.md", "Plans for the kitchen, written out at some length here.");
    const Article first = add(one).article;
    const NoteAdded second = add(two);
    // The title matches, but the first article's recorded note is still in place, so this must be
    // another note.
    EXPECT_TRUE(second.isNew);
    EXPECT_NE(second.article.id, first.id);
    // Two articles now share the title, and the recorded path picks the right one.
    EXPECT_FALSE(add(one).isNew);
    EXPECT_EQ(library->articles().size(), 2);

    // An earlier note article without the tie is taken as this note's.
    Article untied = testing::plainArticle("untied", testing::onMayDay(1), "Journal");
    // The site is what marks it as a note's article; the "web" article below differs in just that
    // and is not taken.
    untied.site = QStringLiteral("Notes");
    library->add(untied);
    EXPECT_EQ(add(note("Journal.md", "Some words of a journal, long enough to count.")).article.id,
              QStringLiteral("untied"));
    // Another site's article of the title is left alone.
    Article web = testing::plainArticle("web", testing::onMayDay(1), "Recipes");
    library->add(web);
    EXPECT_NE(add(note("Recipes.md", "Some words")).article.id, QStringLiteral("web"));
}

// Imports started together, as a drop of several files starts them: the
// same note twice makes one article, two notes of one title two articles,
// each with its own copy.
TEST_F(AddNote, ImportsStartedTogetherKeepTheirArticlesApart)
{
    const QString walk = note("walk.md", "# Walk\n\nA walk along the harbour, written out at some length here.");
    const QString one = note("a/Plans.md", "Plans for the garden, written out at some length here.");
    const QString two = note("b/Plans.md", "Plans for the kitchen, written out at some length here.");
    // Sized before any import starts. Each task fills its own slot after a suspension, so the list
    // must not grow or be copied meanwhile.
    QList<std::optional<Result<NoteAdded, QString>>> answers(4);
    // The coroutine keeps the path as a reference, so the strings passed in must live until all
    // four answers are there. A QCoro task runs from the call to its first suspension, so the
    // imports overlap in the order they are started.
    const auto start = [&](int k, const QString& path) -> QCoro::Task<> {
        answers[k].emplace(co_await addNote(*library, path));
    };
    start(0, walk);
    start(1, walk);
    start(2, one);
    start(3, two);
    ASSERT_TRUE(testing::waitUntil([&] {
        return std::all_of(answers.cbegin(), answers.cend(), [](const auto& a) { return a.has_value(); });
    }));
    for (const auto& answer : answers)
        ASSERT_TRUE(answer->ok());
    // The import started first makes the article; the second one of the same note must find it
    // although the two overlapped.
    EXPECT_TRUE(answers[0]->value().isNew);
    EXPECT_FALSE(answers[1]->value().isNew);
    EXPECT_EQ(answers[1]->value().article.id, answers[0]->value().article.id);
    const Article garden = answers[2]->value().article;
    const Article kitchen = answers[3]->value().article;
    EXPECT_NE(garden.id, kitchen.id);
    // If both notes had been given one id, the later copy would have overwritten the earlier, and
    // one of these two checks would fail.
    EXPECT_TRUE(fileBytes(folder.file("Originals/" + garden.id + ".md")).contains("garden"));
    EXPECT_TRUE(fileBytes(folder.file("Originals/" + kitchen.id + ".md")).contains("kitchen"));
    // Four imports, three notes: walk, garden and kitchen.
    EXPECT_EQ(library->articles().size(), 3);
}

TEST_F(AddNote, PathUnderHomeIsRecordedFromHome)
{
    // Made inside the real home folder, which must be writable; the X's are replaced by random
    // characters.
    QTemporaryDir vault(QDir::homePath() + QStringLiteral("/vault-XXXXXX"));
    ASSERT_TRUE(vault.isValid());
    const QString path = vault.filePath(QStringLiteral("Walk.md"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Down to the harbour and back along the cliffs before the rain.");
    file.close();
    // The rest keeps its leading slash: with the home /home/u, the path
    // /home/u/vault-ab12cd/Walk.md becomes ~/vault-ab12cd/Walk.md.
    const QString fromHome = QStringLiteral("~") + path.mid(QDir::homePath().size());

    const Article first = add(path).article;
    const std::optional<Article> onDisk = testing::fileArticle(folder, first.id);
    ASSERT_TRUE(onDisk);
    EXPECT_TRUE(onDisk->extra.contains(QStringLiteral("note-file: ") + fromHome))
        << qPrintable(onDisk->extra.join(u'|'));
    EXPECT_FALSE(onDisk->extra.join(u'|').contains(QDir::homePath() + u'/'));
    EXPECT_FALSE(add(path).isNew);

    // An article written with the absolute path still belongs to its note.
    Article older = *library->article(first.id);
    older.extra = {QStringLiteral("note-file: ") + path};
    library->add(older);
    const NoteAdded again = add(path);
    EXPECT_FALSE(again.isNew);
    EXPECT_EQ(again.article.id, first.id);
    // The import also rewrites the record, so an absolute path turns into the short form the next
    // time its note is brought in.
    EXPECT_TRUE(again.article.extra.contains(QStringLiteral("note-file: ") + fromHome));
    EXPECT_EQ(library->articles().size(), 1);

    // Outside the home folder the path stays whole.
    EXPECT_EQ(recordedNotePath(QStringLiteral("/srv/notes/a.md")), QStringLiteral("/srv/notes/a.md"));
    // No slash is added here on purpose: /home/uother/a.md begins with the letters of /home/u but
    // is not inside it. Comparing the bare prefix would wrongly shorten it.
    EXPECT_EQ(recordedNotePath(QDir::homePath() + QStringLiteral("other/a.md")),
              QDir::homePath() + QStringLiteral("other/a.md"));
    // The way back must give the full path again, or the recorded file could not be looked up.
    EXPECT_EQ(notePathOfRecord(fromHome), path);
}

TEST_F(AddNote, MovedNoteIsFoundByTitleAndByline)
{
    const QByteArray text = "---\nauthor: Ann Reed\n---\n# Plans\n\nPlans for the garden, written out at length.\n";
    const QString before = note(QStringLiteral("old/Plans.md"), text);
    const Article first = add(before).article;

    // The vault moved: the recorded file is gone, the title and byline match.
    ASSERT_TRUE(QDir(notes.path()).rename(QStringLiteral("old"), QStringLiteral("new")));
    const NoteAdded moved = add(notes.filePath(QStringLiteral("new/Plans.md")));
    EXPECT_FALSE(moved.isNew);
    EXPECT_EQ(moved.article.id, first.id);
    // The tie now names the new place, so the next import can go by the path again.
    EXPECT_TRUE(moved.article.extra.contains(QStringLiteral("note-file: ") + notes.filePath("new/Plans.md")));

    // Another writer's note of that title is another note, moved or not.
    ASSERT_TRUE(QDir(notes.path()).rename(QStringLiteral("new"), QStringLiteral("gone")));
    // The recorded file is missing again and the title fits, so the byline alone keeps this note
    // from taking over the first article.
    const NoteAdded other = add(note(QStringLiteral("elsewhere/Plans.md"),
                                     "---\nauthor: Bo Lind\n---\n# Plans\n\nPlans for the kitchen, at length.\n"));
    EXPECT_TRUE(other.isNew);
    // The first writer's note turns up elsewhere again: still its article,
    // while the other writer's, whose file is in place, is not taken.
    const NoteAdded third = add(note(QStringLiteral("third/Plans.md"), text));
    // Two articles are now titled Plans. The byline, and the fact that only the first one's file
    // is missing, lead to the right one.
    EXPECT_FALSE(third.isNew);
    EXPECT_EQ(third.article.id, first.id);
    EXPECT_EQ(library->articles().size(), 2);
}

TEST_F(AddNote, PictureReferredToTwiceAndWithoutExtension)
{
    note("pics/dot.png", fileBytes(fixturePath("note-vault/vault/two-up.png")));
    note("pics/raw", fileBytes(fixturePath("note-vault/vault/two-up.png")));
    const Article a =
        add(note("pics/p.md", "![a](dot.png) ![b](<dot.png>) ![c](raw) ![d](dot.png)")).article;
    // Numbers are given by reference, not by file: dot.png is referred to first, second and
    // fourth, raw third. The body still uses the first copy for each mention of dot.png, so only
    // n1 and n3 are linked, and the angle brackets around the second mention are gone.
    EXPECT_EQ(originals(), QStringList({a.id + "-n1.png", a.id + "-n2.png", a.id + "-n3.png", a.id + "-n4.png",
                                        a.id + ".md"}));
    const QString n1 = "quillmar-file:Originals/" + a.id + "-n1.png";
    EXPECT_EQ(a.body, "![a](" + n1 + ") ![b](" + n1 + ") ![c](quillmar-file:Originals/" + a.id + "-n3.png) ![d](" + n1
                          + ")");
}

TEST_F(AddNote, FailuresInTheUsersWords)
{
    const QString nothing = QStringLiteral("Nothing could be read from that note.");
    // A header with nothing after it leaves an empty body, which counts as nothing read even
    // though there is a title.
    EXPECT_EQ(addNoteNow(*library, note("header.md", "---\ntitle: Only\n---\n")).error(), nothing);
    EXPECT_EQ(addNoteNow(*library, notes.filePath("missing.md")).error(), nothing);
    const QString pipe = notes.filePath("pipe.md");
    // A plain open of a pipe without a writer would wait for ever, so the import has to turn it
    // away first.
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    EXPECT_EQ(addNoteNow(*library, pipe).error(), nothing);
    QFile big(note("big.md", "x"));
    // One byte over the limit. Size has a message of its own, unlike the failures above.
    ASSERT_TRUE(big.resize(kNoteMaxBytes + 1));
    EXPECT_EQ(addNoteNow(*library, big.fileName()).error(), QStringLiteral("This note is too large to import."));
    // None of the failed imports may leave an article or a copy behind.
    EXPECT_TRUE(library->articles().isEmpty());
    EXPECT_TRUE(originals().isEmpty());
}

TEST(NoteExcerpt, FirstPlainParagraphOfSomeLength)
{
    struct Case {
        const char* body;
        const char* excerpt;
    };
    // In the first case the heading, list item, quotation, table row and picture are long enough
    // but are not plain paragraphs, and "Short one." is too short, so the last paragraph is taken,
    // with its markup removed and the link reduced to its text. The second text has exactly 40
    // characters and gives nothing: an excerpt needs more than that.
    const std::vector<Case> cases = {
        {"# A heading that is long enough to count here\n\n- a list item that is long enough to count\n\n"
         "> a quotation that is long enough to count too\n\n| a | table row that is long enough to count |\n\n"
         "![a picture whose alternative text is long](x.png)\n\nShort one.\n\n"
         "The *first* plain [paragraph](https://x.example) of more than forty `characters`.",
         "The first plain paragraph of more than forty characters."},
        {"Exactly forty characters long, no more!!", ""},
        {"An unclosed (parenthesis stays in the excerpt text, as written.",
         "An unclosed (parenthesis stays in the excerpt text, as written."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(noteExcerpt(QString::fromUtf8(c.body)), QString::fromUtf8(c.excerpt)) << c.body;
}

// Web pictures of a note, kept by the real picture keeping against a local
// server; a note deleted before its pictures arrive is not added back.
class NoteWebPictures : public AddNote {
protected:
    void SetUp() override
    {
        // The base SetUp is not called, so the library is opened here and the hook is the real one
        // instead of the counter.
        library = folder.open();
        library->hooks().keepPictures = [this](const QList<Article>& articles, const QString& in,
                                               const Library::KeptBody& apply) {
            (void)keepPicturesInTurn(articles, in, [this, apply](const Article& started, const QString& body) {
                // The body is applied before the count goes up, so a test that sees the count also
                // sees the result.
                apply(started, body);
                ++answered;
            });
        };
        auto picture = LocalHttpServer::Response::text(testing::pictureBytes(300, 200, "jpeg"), "image/jpeg");
        server.route(QStringLiteral("/p.jpg"), picture);
        // The delay leaves time to delete the note while its picture is still on the way.
        picture.delayMs = 200;
        server.route(QStringLiteral("/slow.jpg"), picture);
    }

    // The server on 127.0.0.1 stands for a picture host on the web.
    const PublicHostsForTesting web{{QStringLiteral("127.0.0.1")}};
    LocalHttpServer server;
    int answered = 0;
};

TEST_F(NoteWebPictures, KeptInOriginalsOrDroppedWithTheNote)
{
    const Article kept = add(note("web.md", "A note with a picture from the web.\n\n![w](" +
                                                server.url("/p.jpg").toString().toUtf8() + ")"))
                             .article;
    const Article gone = add(note("gone.md", "A note deleted before its picture came.\n\n![w](" +
                                                 server.url("/slow.jpg").toString().toUtf8() + ")"))
                             .article;
    library->deleteArticle(gone.id);
    // Waits for the deleted note's answer as well. Checking sooner would prove nothing, as its
    // late result could still bring the article back.
    ASSERT_TRUE(testing::waitUntil([&] { return answered == 2; }));
    // Pictures kept from the web are numbered with "-i", those copied from the note's folders with
    // "-n".
    EXPECT_TRUE(library->article(kept.id)->body.contains("](quillmar-file:Originals/" + kept.id + "-i1.jpg"));
    EXPECT_TRUE(folder.has("Originals/" + kept.id + "-i1.jpg"));
    // Neither the library nor its folder may hold the deleted article once the late picture has
    // been handled.
    EXPECT_FALSE(library->article(gone.id));
    EXPECT_FALSE(folder.has(gone.id + ".md"));
}

} // namespace
} // namespace quillmar
