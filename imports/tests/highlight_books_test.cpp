/*
 * Tests the way from a highlight export to an article in the library. highlightBooks turns a file
 * into books, passagesByChapter turns a book's passages into a body and a highlight list, addBook
 * stores that or merges it into an article already there, and highlightImportMessage words the
 * outcome. The first tests are tables run over free functions; the AddBook tests share a fixture
 * that opens a library for each test. Within an AddBook test the order of imports matters, because
 * a later import is judged against what an earlier one stored.
 */
#include "imports/highlight_books.h"
#include "imports/tests/support/zip_writer.h"
#include "store/library.h"
#include "store/tests/support/library_fixtures.h"

#include <gtest/gtest.h>

#include <limits>

namespace quillmar {
namespace {

using testing::fixturePath;
using testing::LibraryFolder;

using Passage = LibbyBook::Passage;

// percent serves as a place to sort by and is not held to 100: the tests pass 0.5, 40 and 1e9 + 4.
// The date is left empty.
Passage passage(const QString& quote, double percent, const QString& chapter = {},
                std::optional<QString> note = std::nullopt)
{
    return Passage{quote, chapter, percent, std::move(note), std::nullopt};
}

// The address is computed from title and author, so a test that needs the same book under another
// address has to overwrite url afterwards.
LibbyBook kindleBook(const QString& title, QList<Passage> passages, std::optional<QString> author = {})
{
    return LibbyBook{title, author, kindleBookLink(title, author), std::move(passages), QStringLiteral("Kindle")};
}

// Folds each highlight into "text" or "text+note", so one list comparison covers order, text and
// note. The field n is dropped here and has to be checked separately.
QStringList texts(const QList<Highlight>& highlights)
{
    QStringList out;
    for (const Highlight& h : highlights)
        out << h.t + (h.note ? u'+' + *h.note : QString());
    return out;
}

TEST(BookMarkdown, EscapesWhatMarkdownWouldRead)
{
    struct Case {
        const char* text;
        const char* escaped;
    };
    // A number counts as a list marker only when the dot or bracket follows it directly: "1.
    // First" gets a backslash, "1 dot. later" does not. The inline characters in the long row are
    // escaped wherever they stand, the backslash itself included.
    const std::vector<Case> cases = {
        {"1. First", "1\\. First"},
        {"12) Twelve", "12\\) Twelve"},
        {"1 dot. later", "1 dot. later"},
        {"# Not a heading", "\\# Not a heading"},
        {"- not a list", "\\- not a list"},
        {"= also", "\\= also"},
        {"> quoted", "\\> quoted"},
        {"a *b* [c] <d> |e| ~f~ `g` _h_ \\i", "a \\*b\\* \\[c\\] \\<d\\> \\|e\\| \\~f\\~ \\`g\\` \\_h\\_ \\\\i"},
        {"plain words", "plain words"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(escapeBookMarkdown(QString::fromUtf8(c.text)), QString::fromUtf8(c.escaped)) << c.text;
}

TEST(BookBody, PassagesByChapter)
{
    struct Case {
        const char* name;
        QList<Passage> passages;
        // Highlights the article already has. One whose text matches a passage hands its note on;
        // one that matches none is kept under "Other highlights".
        QList<Highlight> existing;
        QString body;
        QStringList highlights;
    };
    // Passages are ordered by percent, not by input: 0.5 "b" and 0.1 "a" come out as a, b. A
    // heading is written only where the chapter changes, so "One" appears once above b and c, and
    // 1e9 + 4 puts the notes behind every real place.
    const std::vector<Case> cases = {
        {"no chapters: bare paragraphs", {passage("b", 0.5), passage("a", 0.1)}, {}, "a\n\nb", {"a", "b"}},
        {"a heading where the chapter changes",
         {passage("a", 1), passage("b", 2, "One"), passage("c", 3, "One"), passage("n", 1e9 + 4, "Your notes")},
         {},
         "a\n\n## One\n\nb\n\nc\n\n## Your notes\n\nn",
         {"a", "b", "c", "n"}},
        {"repeated quote once", {passage("a", 1), passage("a", 2)}, {}, "a", {"a"}},
        {"the user's note wins over the export's",
         {passage("a", 1, {}, QStringLiteral("export"))},
         {Highlight{"a", 3, QStringLiteral("mine")}},
         "a",
         {"a+mine"}},
        {"the user's own highlight stays last under its heading",
         {passage("a", 1, "One")},
         {Highlight{"mine", 2, std::nullopt}, Highlight{"a", 0, std::nullopt}},
         "## One\n\na\n\n## Other highlights\n\nmine",
         {"a", "mine"}},
        {"escaped in the body, as written in the highlight", {passage("1. *x*", 1)}, {}, "1\\. \\*x\\*", {"1. *x*"}},
    };
    for (const Case& c : cases) {
        LibbyBook book = kindleBook("B", c.passages);
        const auto [body, highlights] = passagesByChapter(book, c.existing);
        EXPECT_EQ(body, c.body) << c.name;
        EXPECT_EQ(texts(highlights), c.highlights) << c.name;
        // The existing highlights go in with n set to 3 and 2, yet n must come out as 0 for old
        // and new alike.
        for (const Highlight& h : highlights)
            EXPECT_EQ(h.n, 0) << c.name;
    }
}

TEST(HighlightBooks, ReaderChosenByExtension)
{
    struct Case {
        const char* file;
        int books; // -1: none
        const char* firstTitle;
    };
    // The extension only picks the reader; the content must fit as well. links.txt and
    // bookmarks.html have accepted extensions and still give no books.
    const std::vector<Case> cases = {
        {"kindle-clippings.txt", 2, "The Harbour"},
        {"kindle-notebook.html", 1, "The Harbour"},
        {"libby-journey.json", 1, "Dune"},
        {"libby-highlights-dune_messiah.csv", 1, "Dune messiah"},
        {"libby-book-table.csv", 1, "Dune"},
        {"links.txt", -1, ""},
        {"bookmarks.html", -1, ""},
        {"nav-book.epub", -1, ""},
        {"missing.json", -1, ""},
    };
    for (const Case& c : cases) {
        const auto books = highlightBooks(fixturePath(QString::fromUtf8(c.file)));
        if (c.books < 0) {
            EXPECT_FALSE(books) << c.file;
            continue;
        }
        // ASSERT leaves the test body, so an empty optional is not dereferenced below. The rows
        // after a failing one are then not run.
        ASSERT_TRUE(books) << c.file;
        EXPECT_EQ(books->size(), c.books) << c.file;
        EXPECT_EQ(books->first().title, QString::fromUtf8(c.firstTitle)) << c.file;
    }
    // The byte-order mark does not hide the first column's name.
    const auto csv = highlightBooks(fixturePath("libby-highlights-dune_messiah.csv"));
    ASSERT_TRUE(csv);
    EXPECT_EQ(csv->first().passages.first().quote, QStringLiteral("Power, he said."));
}

TEST(HighlightImportMessage, Wording)
{
    Article dune;
    dune.title = QStringLiteral("Dune");
    dune.highlights = {Highlight{"a"}, Highlight{"b"}};
    Article one = dune;
    one.highlights = {Highlight{"a"}};
    struct Case {
        QList<BookAdded> added;
        const char* text;
    };
    // The wording depends on the added count against the article's own number of highlights. With
    // 1 of 1 or 2 of 2 the book counts as new ("kept in"), with 1 of 2 it was there before ("added
    // to"). For several books the counts are summed, 2 + 1 = 3, and a sum of 0 gives the "All"
    // form, which an empty list gets too.
    const std::vector<Case> cases = {
        {{{one, 1}}, "One highlight from Dune, kept in the Archive and in Highlights."},
        {{{dune, 2}}, "2 highlights from Dune, kept in the Archive and in Highlights."},
        {{{dune, 0}}, "Dune was already here, with nothing new."},
        {{{dune, 1}}, "One highlight added to Dune."},
        {{{dune, 2}, {one, 1}}, "3 highlights from 2 books, kept in the Archive and in Highlights."},
        {{{dune, 0}, {one, 0}, {one, 0}}, "All 3 books were already here, with nothing new."},
        {{}, "All 0 books were already here, with nothing new."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(highlightImportMessage(c.added), QString::fromUtf8(c.text)) << c.text;
}

// folder is declared before library, so the library is destroyed before the folder it was opened
// from.
class AddBook : public ::testing::Test {
protected:
    void SetUp() override
    {
        library = folder.open();
        library->hooks().highlightsChanged = [this](const Article& article) { written << article.id; };
    }

    std::optional<Article> only(const QString& site) const
    {
        std::optional<Article> found;
        for (const Article& article : library->articles()) {
            if (article.site == site) {
                EXPECT_FALSE(found) << "two articles of " << qPrintable(site);
                found = article;
            }
        }
        return found;
    }

    LibraryFolder folder;
    std::unique_ptr<Library> library;
    // One id for each call of the highlightsChanged hook, so its size tells how many times
    // highlights were reported.
    QStringList written;
};

TEST_F(AddBook, ClippingsTwiceAddTwoBooksThenNothing)
{
    const auto books = highlightBooks(fixturePath("kindle-clippings.txt"));
    ASSERT_TRUE(books);
    QList<BookAdded> first;
    for (const LibbyBook& book : *books)
        first << addBook(*library, book);
    // Three passages of the first book and one of the second make the 4.
    EXPECT_EQ(highlightImportMessage(first), "4 highlights from 2 books, kept in the Archive and in Highlights.");
    ASSERT_EQ(library->articles().size(), 2);
    for (const Article& article : library->articles()) {
        EXPECT_TRUE(article.isArchived() && article.isRead()) << qPrintable(article.id);
        EXPECT_EQ(article.progress, 1.0);
        EXPECT_EQ(article.site, QStringLiteral("Kindle"));
        EXPECT_TRUE(isBook(article));
    }
    const Article harbour = first[0].article;
    EXPECT_EQ(harbour.excerpt, QStringLiteral("The boats leaned on their keels in the mud."));
    EXPECT_TRUE(harbour.body.endsWith("## Your notes\n\nA note far from every highlight."));
    EXPECT_EQ(written.size(), 2);
    // Compares with the article read back from its file, so a change held only in memory would
    // fail here.
    EXPECT_EQ(testing::fileArticle(folder, harbour.id)->highlights, harbour.highlights);

    // Every quote is already stored, so each book reports 0 added and the articles must stay as
    // they were.
    QList<BookAdded> again;
    for (const LibbyBook& book : *books)
        again << addBook(*library, book);
    EXPECT_EQ(highlightImportMessage(again), "All 2 books were already here, with nothing new.");
    EXPECT_EQ(library->articles().size(), 2);
    EXPECT_EQ(library->article(harbour.id)->highlights, harbour.highlights);
}

TEST_F(AddBook, ImportedAgain)
{
    const LibbyBook book = kindleBook("Dune", {passage("a", 10), passage("c", 30)}, QStringLiteral("Frank Herbert"));
    const Article first = addBook(*library, book).article;

    // The user: a note on "a", "c" deleted, a highlight of their own, the
    // book unarchived and retitled.
    Article changed = first;
    changed.highlights = {Highlight{"a", 4, QStringLiteral("mine")}, Highlight{"own words", 5, std::nullopt}};
    changed.archivedAt.reset();
    changed.title = QStringLiteral("Dune (my copy)");
    // Adding an article with a known id replaces the stored one; the count of 1 at the end depends
    // on that.
    library->add(changed);

    LibbyBook later = book;
    // Deliberately out of order, with an export note on "a" that has to lose against the user's
    // own.
    later.passages = {passage("c", 30), passage("a", 10, {}, QStringLiteral("export note")), passage("b", 20),
                      passage("d", 40)};
    const BookAdded again = addBook(*library, later);
    EXPECT_EQ(again.article.id, first.id);
    // Counted against the highlights stored now, not against the first import: b and d are new,
    // and c counts again because the user had deleted it.
    EXPECT_EQ(again.added, 3);
    EXPECT_EQ(highlightImportMessage({again}), "3 highlights added to Dune (my copy).");
    // The passages follow their places 10, 20, 30 and 40; the user's own highlight has no place in
    // the export and comes last.
    EXPECT_EQ(texts(again.article.highlights), QStringList({"a+mine", "b", "c", "d", "own words"}));
    // Importing archives the book again, while the user's title and the first read date stay.
    EXPECT_TRUE(again.article.archivedAt);
    EXPECT_EQ(again.article.title, QStringLiteral("Dune (my copy)"));
    EXPECT_EQ(again.article.readAt, first.readAt);
    EXPECT_EQ(library->articles().size(), 1);
}

TEST_F(AddBook, FindsOnlyItsOwnBook)
{
    // Same title, other author: another book.
    const Article one = addBook(*library, kindleBook("Poems", {passage("a", 1)}, QStringLiteral("Ann"))).article;
    const Article two = addBook(*library, kindleBook("Poems", {passage("b", 1)}, QStringLiteral("Bo"))).article;
    EXPECT_NE(one.id, two.id);
    // Same title, both without author, another address: the same book.
    LibbyBook noAuthor = kindleBook("Untitled", {passage("a", 1)});
    const Article three = addBook(*library, noAuthor).article;
    noAuthor.url = QUrl("https://www.amazon.com/s?k=other");
    EXPECT_EQ(addBook(*library, noAuthor).article.id, three.id);

    // An article of the title on a host that is no book's is never taken.
    Article foreign = testing::plainArticle("foreign", QDateTime::currentDateTimeUtc(), "Lone");
    // Title and site both match the book added below, so the host alone has to keep the two apart.
    foreign.site = QStringLiteral("Kindle");
    foreign.url = QUrl("https://example.com/lone");
    library->add(foreign);
    EXPECT_NE(addBook(*library, kindleBook("Lone", {passage("a", 1)})).article.id, QStringLiteral("foreign"));

    // A Libby book whose export gives another host is new every time.
    const LibbyBook elsewhere{"Far", std::nullopt, QUrl("https://example.org/far"), {passage("a", 0.1)},
                              QStringLiteral("Libby")};
    // Both calls run inside the one comparison. Their order does not matter, as each must create
    // an article of its own.
    EXPECT_NE(addBook(*library, elsewhere).article.id, addBook(*library, elsewhere).article.id);
}

} // namespace
} // namespace quillmar
