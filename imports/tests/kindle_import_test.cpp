/*
 * Checks how Kindle exports become books, both the clippings text and the notebook page. The tests
 * go from small to large: first the parts of a clipping's head lines (place, title and author,
 * date, kind), then kindlePassages, which merges clips into passages, then whole texts and fixture
 * files through kindleBooks. Helpers build the input, and quotes() folds the resulting passages
 * into short strings for comparison. One test sets the hand-written scanners against regular
 * expressions on random pages.
 */
#include "imports/kindle_import.h"
#include "imports/tests/support/zip_writer.h"
#include "platform/testing/ci.h"

#include <QFile>
#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <limits>

namespace quillmar {
namespace {

using namespace KindleImport;
using testing::fixturePath;

// One record of the clippings layout: title line, details line, empty line, text, and a separator
// line. Records can be joined with + to make a longer file.
QString clipping(const QString& title, const QString& meta, const QString& text)
{
    return title + u'\n' + meta + QStringLiteral("\n\n") + text + QStringLiteral("\n==========\n");
}

Clip highlight(qint64 from, qint64 to, const QString& text)
{
    return Clip{QStringLiteral("B"), std::nullopt, Clip::Kind::highlight, from, to, text, std::nullopt};
}

// A note has a point and not a range, so both ends are the same location.
Clip note(qint64 at, const QString& text)
{
    return Clip{QStringLiteral("B"), std::nullopt, Clip::Kind::note, at, at, text, std::nullopt};
}

// Gives "quote@place+note". Twelve digits print a place such as 1000000900 in full, where the
// default of six would round it, while the largest location turns into exponent form.
QStringList quotes(const QList<LibbyBook::Passage>& passages)
{
    QStringList out;
    for (const LibbyBook::Passage& p : passages)
        out << p.quote + u'@' + QString::number(p.percent, 'g', 12) + (p.note ? u'+' + *p.note : QString());
    return out;
}

TEST(KindleMeta, LocationsPages)
{
    struct Case {
        const char* text;
        qint64 from;
        qint64 to;
    };
    // A location wins over a page in the same line. A page alone counts as 1000 locations, so page
    // 7 gives 7000 to 7000. A single number fills both ends, and a line without a place, or with a
    // number too large for 64 bits, gives 0 and 0.
    const std::vector<Case> cases = {
        {"- Your Highlight on page 3 | Location 140-150 | Added on", 140, 150},
        {"- Your Note on Location 151", 151, 151},
        {"- Votre surlignement sur la page 12 | emplacement 150-152 | Ajouté le", 150, 152},
        {"- La subrayado en la posición 7-9", 7, 9},
        {"- Ihre Markierung bei Position 60 - 61", 60, 61},
        {"- Evidenziazione a posizione 5", 5, 5},
        {"- Markering op positie no. 4", 4, 4},
        {"- 位置No. 88-90のハイライト", 88, 90},
        {"- Your Highlight on page 7 | Added on Sunday", 7000, 7000},
        {"- Ihre Markierung auf Seite 2", 2000, 2000},
        {"- Your Bookmark | Added on", 0, 0},
        {"- Location 99999999999999999999", 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kindleLocation(QString::fromUtf8(c.text)), std::make_pair(c.from, c.to)) << c.text;
}

TEST(KindleMeta, TitleLines)
{
    struct Case {
        const char* line;
        const char* title;
        std::optional<QString> author;
    };
    // Only the last pair of brackets names the author, so "(Series)" stays in the title. One "Doe,
    // Jane" is turned round to "Jane Doe"; a list split by semicolons is joined with commas and
    // keeps its order. Empty brackets, or brackets with no title before them, are left as title
    // text with no author.
    const std::vector<Case> cases = {
        {"Book (Series) (Doe, Jane)", "Book (Series)", QStringLiteral("Jane Doe")},
        {"The  Harbour   (Jane Doe)", "The Harbour", QStringLiteral("Jane Doe")},
        {"Essays (Doe, Jane; Roe, Rick)", "Essays", QStringLiteral("Doe, Jane, Roe, Rick")},
        {"Plain title", "Plain title", std::nullopt},
        {"(Only author)", "(Only author)", std::nullopt},
        {"Title ()", "Title ()", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(splitKindleTitle(QString::fromUtf8(c.line)), std::make_pair(QString::fromUtf8(c.title), c.author))
            << c.line;
}

// The small reader against the platform's own parser, in the four forms.
TEST(KindleMeta, DatesReadAsTheFourFormats)
{
    struct Case {
        const char* rest;
        const char* format; // Qt's spelling of the form; null: no date
    };
    // Day first or month first, each with a 24-hour or an AM/PM clock. 12:00:01 AM is just past
    // midnight and 12:30:00 PM just past noon. The rows without a format lack a time, name a day
    // that does not exist, put hour 13 beside PM, or use month names that are not English.
    const std::vector<Case> cases = {
        {"Sunday, 5 March 2023 14:03:22", "dddd, d MMMM yyyy HH:mm:ss"},
        {"Sunday, March 5, 2023 2:03:22 PM", "dddd, MMMM d, yyyy h:mm:ss AP"},
        {"Friday, 1 December 2023 12:00:01 AM", "dddd, d MMMM yyyy h:mm:ss AP"},
        {"Wednesday, January 31, 2024 09:15:00", "dddd, MMMM d, yyyy HH:mm:ss"},
        {"Sunday, March 5, 2023 12:30:00 PM", "dddd, MMMM d, yyyy h:mm:ss AP"},
        {"Sunday, 5 March 2023", nullptr},
        {"Sunday, 31 February 2023 10:00:00", nullptr},
        {"Sunday, March 5, 2023 13:03:22 PM", nullptr},
        {"dimanche 5 mars 2023 14:08:00", nullptr},
    };
    for (const Case& c : cases) {
        // The two spaces before the date are meant: the reader has to skip them.
        const std::optional<QDateTime> read = parseKindleDate(QStringLiteral("- Your Highlight | Added on  ")
                                                              + QString::fromUtf8(c.rest));
        if (!c.format) {
            EXPECT_FALSE(read) << c.rest;
            continue;
        }
        // The C locale knows the English names whatever language the machine is set to.
        const QDateTime expected = QLocale::c().toDateTime(QString::fromUtf8(c.rest), QString::fromUtf8(c.format));
        // Fails when Qt cannot read the row itself, so a mistake in the table is not taken for one
        // in the reader.
        ASSERT_TRUE(expected.isValid()) << c.rest;
        EXPECT_EQ(read, expected) << c.rest;
    }
    EXPECT_FALSE(parseKindleDate(QStringLiteral("- Your Highlight | Location 3")));
}

TEST(KindleClippings, KindOfEachLanguageRow)
{
    struct Case {
        const char* meta;
        const char* kind; // "h", "n" or "-" (skipped)
    };
    // The kind is told by the word in each language. Bookmarks are skipped, and a line with no
    // known word, such as "Something else", is taken as a highlight.
    const std::vector<Case> cases = {
        {"- Your Highlight | Location 1", "h"},   {"- Ihre Markierung | Position 1", "h"},
        {"- Votre surlignement | emplacement 1", "h"}, {"- Tu subrayado | posición 1", "h"},
        {"- La tua evidenziazione | posizione 1", "h"}, {"- Seu destaque | posição 1", "h"},
        {"- Je markering | positie 1", "h"},      {"- マーカー | 位置No. 1", "h"},
        {"- 标注 | 位置 1", "h"},                 {"- Your Note | Location 1", "n"},
        {"- Ihre Notiz | Position 1", "n"},       {"- Tu nota | posición 1", "n"},
        {"- Je notitie | positie 1", "n"},        {"- メモ | 位置No. 1", "n"},
        {"- 笔记 | 位置 1", "n"},                 {"- Your Bookmark | Location 1", "-"},
        {"- Ihr Lesezeichen | Position 1", "-"},  {"- Votre signet | emplacement 1", "-"},
        {"- Tu marcador | posición 1", "-"},      {"- Il tuo segnalibro | posizione 1", "-"},
        {"- Something else | Location 1", "h"},
    };
    for (const Case& c : cases) {
        const auto books = kindleClippingsBooks(clipping("Book", QString::fromUtf8(c.meta), "Words here."));
        // The bookmark is the only record in its text, so skipping it leaves no book at all.
        if (*c.kind == '-') {
            EXPECT_FALSE(books) << c.meta;
            continue;
        }
        ASSERT_TRUE(books) << c.meta;
        const LibbyBook::Passage& passage = books->first().passages.first();
        // The kind is not part of a passage and shows only through the chapter: a note with no
        // highlight to sit on goes under "Your notes", a highlight has no chapter.
        EXPECT_EQ(passage.chapter, *c.kind == 'n' ? QStringLiteral("Your notes") : QString()) << c.meta;
    }
    // Not the clippings layout: no dash, no bar, a single line, no text.
    for (const char* text : {"Book\nYour Highlight | Location 1\n\nText\n", "Book\n- Location 1\n\nText\n",
                             "Book\n", "Book\n- Your Highlight | Location 1\n\n"})
        EXPECT_FALSE(kindleClippingsBooks(QString::fromUtf8(text))) << text;
}

TEST(KindleClippings, FixtureFileGivesTwoBooks)
{
    const auto books = kindleBooks(fixturePath("kindle-clippings.txt"));
    ASSERT_TRUE(books);
    ASSERT_EQ(books->size(), 2);
    const LibbyBook& harbour = books->at(0);
    EXPECT_EQ(harbour.title, QStringLiteral("The Harbour"));
    EXPECT_EQ(harbour.author, QStringLiteral("Jane Doe"));
    EXPECT_EQ(harbour.site, QStringLiteral("Kindle"));
    EXPECT_EQ(harbour.url, kindleBookLink("The Harbour", QStringLiteral("Jane Doe")));
    // The extended highlight replaced its first version; the note at 151
    // sits on it; the French record has no date; the far note stands alone.
    EXPECT_EQ(quotes(harbour.passages),
              QStringList({"The boats leaned on their keels in the mud.@140+Like whales.",
                           QStringLiteral("Une phrase en français.@300"), "A note far from every highlight.@1000000900"}));
    // The export names no time zone, so the date is read as local time.
    EXPECT_EQ(harbour.passages[0].date, QDateTime(QDate(2023, 3, 5), QTime(14, 5)));
    EXPECT_FALSE(harbour.passages[1].date);
    EXPECT_EQ(books->at(1).title, QStringLiteral("Second Book"));
    EXPECT_EQ(quotes(books->at(1).passages), QStringList({"Ein Satz aus dem Buch.@60"}));
}

TEST(KindleClippings, GroupsByTitleAndAuthor)
{
    const QString text = clipping("Book (A)", "- Your Highlight | Location 1", "one")
                         + clipping("Book (B)", "- Your Highlight | Location 2", "two")
                         + clipping("Other", "- Your Highlight | Location 3", "three")
                         + clipping("Book (A)", "- Your Highlight | Location 4", "four");
    const auto books = kindleClippingsBooks(text);
    ASSERT_TRUE(books);
    QStringList seen;
    for (const LibbyBook& book : *books)
        seen << book.title + u'/' + book.author.value_or("-") + u'/' + QString::number(book.passages.size());
    // Books come in the order of their first record. The fourth record joins the first book,
    // giving Book/A two passages, while the same title with another author stays separate.
    EXPECT_EQ(seen, QStringList({"Book/A/2", "Book/B/1", "Other/-/1"}));
}

// A highlight that overlaps an earlier one and contains its text replaces it in place. The order
// is that of first appearance, not of location, so 140 can stand before 10.
TEST(KindlePassages, ExtendedHighlightsAndNotes)
{
    struct Case {
        const char* name;
        QList<Clip> clips;
        QStringList passages;
    };
    // A note reaches one location past a highlight's end: 151 joins 140-150, while 152 stands
    // alone at 1000000000 + 152, behind the highlights. Among several highlights the nearest end
    // wins: for the note at 110, "narrow" ends 2 away and "wide" 10 away. In the last row, adding
    // one to the highlight's end would overflow a qint64, so the reach has to be worked out
    // without that sum.
    const std::vector<Case> cases = {
        {"extended highlight takes the first one's place",
         {highlight(140, 150, "a b"), highlight(10, 12, "x"), highlight(140, 155, "a b c")},
         {"a b c@140", "x@10"}},
        {"overlapping texts that do not contain each other both stay",
         {highlight(140, 150, "a b"), highlight(145, 155, "c d")},
         {"a b@140", "c d@145"}},
        {"same text far away stays", {highlight(1, 2, "a"), highlight(50, 60, "a")}, {"a@1", "a@50"}},
        {"note just past a highlight attaches", {highlight(140, 150, "h"), note(151, "n")}, {"h@140+n"}},
        {"note past the reach stands alone after the highlights",
         {note(152, "n"), highlight(140, 150, "h")},
         {"h@140", "n@1000000152"}},
        {"nearest end wins, the earliest on a tie",
         {highlight(100, 120, "wide"), highlight(110, 112, "narrow"), note(112, "n1"), note(110, "n2")},
         {"wide@100", "narrow@110+n1 n2"}},
        {"two notes join", {highlight(5, 6, "h"), note(6, "a"), note(5, "b")}, {"h@5+a b"}},
        {"the largest location",
         {highlight(std::numeric_limits<qint64>::max() - 1, std::numeric_limits<qint64>::max(), "h"),
          note(std::numeric_limits<qint64>::max(), "n")},
         {"h@9.22337203685e+18+n"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(quotes(kindlePassages(c.clips)), c.passages) << c.name;
}

// Records without a location all share one range: each is compared with the
// most recent ones only, so a repeat beyond that window stays.
TEST(KindlePassages, ComparesWithinAWindow)
{
    QList<Clip> clips;
    clips << highlight(0, 0, "first words");
    // The closing dot keeps one text from containing another: "other 1" is part of "other 10", but
    // "other 1." is not part of "other 10.".
    for (int i = 0; i < kPassageWindow; ++i)
        clips << highlight(0, 0, "other " + QString::number(i) + u'.');
    // "first words" now lies more than kPassageWindow passages back, so its extended form is added
    // as a new passage. "other 7." is still within the window and is replaced.
    clips << highlight(0, 0, "first words, extended") << highlight(0, 0, "other 7. extended");
    const QList<LibbyBook::Passage> passages = kindlePassages(clips);
    // The first passage, the kPassageWindow others and the late extended one; the replaced passage
    // adds nothing.
    ASSERT_EQ(passages.size(), kPassageWindow + 2);
    EXPECT_EQ(passages[0].quote, QStringLiteral("first words"));
    // Index 8 is the first passage plus "other 0." to "other 7.", so the replacement kept its
    // place. The row needs a window of at least 8.
    EXPECT_EQ(passages[8].quote, QStringLiteral("other 7. extended"));
    EXPECT_EQ(passages.last().quote, QStringLiteral("first words, extended"));
}

TEST(KindleNotebook, SectionsHeadingsAndNotes)
{
    const auto books = kindleBooks(fixturePath("kindle-notebook.html"));
    ASSERT_TRUE(books);
    ASSERT_EQ(books->size(), 1);
    const LibbyBook& book = books->first();
    EXPECT_EQ(book.title, QStringLiteral("The Harbour"));
    EXPECT_EQ(book.author, QStringLiteral("Jane Doe"));
    QStringList seen;
    for (const LibbyBook::Passage& p : book.passages)
        seen << p.chapter + u'|' + p.quote + u'@' + QString::number(p.percent) + (p.note ? u'+' + *p.note : QString());
    // Passages keep the order of the page, with places 140, 2 and 90, and each carries the heading
    // it stood under. The note is joined to its passage and gets no entry of its own.
    EXPECT_EQ(seen, QStringList({"Chapter One|The boats leaned on their keels & waited.@140+Like whales.",
                                 "Chapter Two|A passage without a place.@2",
                                 QStringLiteral("Chapter Two|The \u201Ctide\u201D came back.@90")}));
}

TEST(KindleNotebook, NoteHeadingsWithoutAPassageToJoin)
{
    // The first note has no passage before it. The second follows one, but a new section starts in
    // between, and a note is not joined across a heading. Both become passages at their own
    // locations, 3 and 9.
    const QString page = QStringLiteral(
        "<div class='noteHeading'>Note - Location 3</div><div class='noteText'>Alone</div>"
        "<div class='sectionHeading'>Two</div>"
        "<div class='noteHeading'>Note - Location 9</div><div class='noteText'>New chapter</div>");
    const auto book = kindleNotebookBooks(page);
    ASSERT_TRUE(book);
    // The page names no book, so the fallback title is used.
    EXPECT_EQ(book->title, QStringLiteral("A Kindle book"));
    EXPECT_EQ(quotes(book->passages), QStringList({"Alone@3", "New chapter@9"}));
    // A heading without any text after it gives no passage, and so no book.
    EXPECT_FALSE(kindleNotebookBooks(QStringLiteral("<div class='noteHeading'>x</div>")));
}

// The hand scanners against the expressions they stand for.
TEST(KindleNotebook, ScannersAnswerAsTheirExpressions)
{
    // Matches an opening div, span or numbered heading tag whose class holds noteText as a whole
    // word. The Unicode option makes word borders and digits follow Unicode instead of ASCII.
    const QRegularExpression opening(
        QStringLiteral("<(div|h\\d|span)[^>]*class=[\"'][^\"']*\\bnoteText\\b[^\"']*[\"'][^>]*>"),
        QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpression tag(QStringLiteral("<[^>]+>"));
    // Fragments that often join into near misses: tags left open, quotes that do not pair, a class
    // name with a letter in front, and a tag that is not on the list.
    const QStringList pieces = {"<div",    "<h2", "<span", "<p",    " class=", "'", "\"", "noteText",
                                "xnoteText", " ",  ">",     "</div>", "<",      "a", "&amp;"};
    for (const unsigned seed : quillmar::testing::testSeeds({11u})) {
        // Prints the seed with a failure, so the same pages can be made again.
        SCOPED_TRACE("QUILLMAR_TEST_SEED=" + std::to_string(seed));
        QRandomGenerator random(seed);
        for (int round = 0; round < 4000; ++round) {
            QString page;
            // The upper bound is exclusive: a page has 1 to 13 pieces.
            const int length = random.bounded(1, 14);
            for (int i = 0; i < length; ++i)
                page += pieces[random.bounded(int(pieces.size()))];
            const QRegularExpressionMatch first = opening.match(page);
            const QList<ClassText> found = kindleClassTexts(QStringLiteral("noteText"), page);
            ASSERT_EQ(!found.isEmpty(), first.hasMatch()) << qPrintable(page);
            // Only the first hit is compared, for both its position and its text.
            if (first.hasMatch()) {
                ASSERT_EQ(found.first().start, first.capturedStart()) << qPrintable(page);
                // The text ends at the next closing div or heading tag, whichever element was
                // opened, since a closing span does not count. Without one it runs to the end of
                // the page.
                const qsizetype closing = page.indexOf(QRegularExpression("</(div|h\\d)>"), first.capturedEnd());
                const qsizetype end = closing < 0 ? page.size() : closing;
                const QString inner = page.mid(first.capturedEnd(), end - first.capturedEnd());
                ASSERT_EQ(found.first().text, kindlePlainText(inner)) << qPrintable(page);
            }
            // Each tag becomes a space, so words on either side of it do not run together;
            // simplified() then trims and collapses the spaces. &amp; is the only entity among the
            // pieces, so it is the only one to translate here.
            QString plain = page;
            plain.replace(tag, QStringLiteral(" "));
            plain.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
            ASSERT_EQ(kindlePlainText(page), plain.simplified()) << qPrintable(page);
        }
    }
}

TEST(KindleFile, UnreadableOrForeignFilesGiveNone)
{
    EXPECT_FALSE(kindleBooks(fixturePath("missing.txt")));
    // A UTF-16 byte-order mark followed by half a character. The length is passed because the
    // literal contains a zero byte, where a plain C string would end.
    EXPECT_FALSE(kindleBooksFromBytes(QByteArray("\xff\xfe\x00", 3)));
    // Readable text that does not have the clippings layout gives none as well, not an empty list.
    EXPECT_FALSE(kindleBooksFromBytes("just some text\n"));
    // UTF-16 with its byte-order mark reads like UTF-8.
    const QString text = clipping("Book", "- Your Highlight | Location 1", "Words");
    QByteArray utf16("\xff\xfe", 2);
    // Copies the characters in the machine's own byte order, which fits the mark FF FE on a
    // little-endian machine. Each UTF-16 unit takes two bytes, hence size() * 2.
    utf16 += QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    const auto books = kindleBooksFromBytes(utf16);
    ASSERT_TRUE(books);
    EXPECT_EQ(books->first().passages.first().quote, QStringLiteral("Words"));
}

} // namespace
} // namespace quillmar
