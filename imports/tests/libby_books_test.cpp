/*
 * Pins how Libby exports become a book with passages, and how links to book services are built.
 * JSON goes through libbyBookFromJSON and CSV through libbyBookFromText; both give nothing when no
 * passage is usable, so the tests assert the book before they look inside it. Title, address and
 * date have fallbacks, and the tests fix which source wins. Two tests reach further, into isBook
 * and passagesByChapter, which rely on the links and percents made here.
 */
#include "imports/highlight_books.h"
#include "imports/libby_books.h"
#include "store/library.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace quillmar {
namespace {

TEST(BookLinks, EscapeEverythingButUnreservedCharacters)
{
    // Compared fully encoded, because a plain toString() may show some escapes decoded. A bare &
    // would end the query value early and cut the title short.
    EXPECT_EQ(libbyBookLink("Pride & Prejudice", std::nullopt).toString(QUrl::FullyEncoded),
              "https://libbyapp.com/search?query=Pride%20%26%20Prejudice");
    EXPECT_EQ(kindleBookLink("a=b+c", std::nullopt).toString(QUrl::FullyEncoded),
              "https://www.amazon.com/s?i=digital-text&k=a%3Db%2Bc");
    // The title's two spaces stay two, and the author follows after one more.
    EXPECT_EQ(kindleBookLink(QStringLiteral("Léon  \"x\""), QStringLiteral("Jane Doe"))
                  .toString(QUrl::FullyEncoded),
              "https://www.amazon.com/s?i=digital-text&k=L%C3%A9on%20%20%22x%22%20Jane%20Doe");
    EXPECT_EQ(libbyBookLink("Dune", QStringLiteral("12345")).toString(), "https://share.libbyapp.com/title/12345");
    // This optional is engaged but holds an empty string. It must count as no id, or the link
    // would end in a bare "/title/".
    EXPECT_EQ(libbyBookLink("Dune", QString()).toString(), "https://libbyapp.com/search?query=Dune");
}

TEST(LibbyJSON, ReadsTheJourneyTitleAddressAndPassages)
{
    // Five highlights go in and three come out. A missing "quote" falls back to "text", but a null
    // one does not, and a blank quote drops its entry.
    const QByteArray data = R"({"readingJourney":{"title":{"text":"  Dune \n Messiah","url":"https://example.org/b","titleId":"9"},
        "author":" Frank  Herbert "},
      "highlights":[
        {"quote":"  Power\n corrupts ","note":"  ","timestamp":1700000000,"chapter":" One ","percent":0.25},
        {"text":"From text","notes":"kept","timestamp":1700000000000},
        {"quote":null,"text":"never read"},
        {"quote":"   "},
        {"quote":"n","note":3,"notes":"ignored"}]})";
    const auto book = libbyBookFromJSON(data);
    ASSERT_TRUE(book);
    EXPECT_EQ(book->title, "Dune Messiah");
    EXPECT_EQ(book->author, QStringLiteral("Frank Herbert"));
    // The journey's own web address wins over the share link that titleId "9" would give.
    EXPECT_EQ(book->url.toString(), "https://example.org/b");
    EXPECT_EQ(book->site, "Libby");
    ASSERT_EQ(book->passages.size(), 3);
    EXPECT_EQ(book->passages[0].quote, "Power corrupts");
    EXPECT_EQ(book->passages[0].chapter, "One");
    EXPECT_EQ(book->passages[0].percent, 0.25);
    EXPECT_FALSE(book->passages[0].note);
    // One stamp is in seconds and the other in milliseconds, yet both mean the same moment.
    EXPECT_EQ(book->passages[0].date, book->passages[1].date);
    EXPECT_EQ(book->passages[1].note, QStringLiteral("kept"));
    // The number 3 under "note" gives no note, and its presence also keeps "notes" from being
    // read.
    EXPECT_FALSE(book->passages[2].note);
}

TEST(LibbyJSON, TitleAndAddressFallBacks)
{
    const QByteArray passage = R"("highlights":[{"quote":"q"}])";
    // The address is tried in order: the title's url, then a share link from titleId, then a
    // search for the title. With an empty journey the placeholder "A book" is both the title and
    // the search text.
    const QList<std::pair<QByteArray, std::pair<QString, QString>>> cases = {
        {R"({"readingJourney":{"title":{"text":"T","titleId":"77"}},)" + passage + "}",
         {"T", "https://share.libbyapp.com/title/77"}},
        {R"({"readingJourney":{"title":"T"},)" + passage + "}", {"T", "https://libbyapp.com/search?query=T"}},
        {R"({"readingJourney":{},)" + passage + "}", {"A book", "https://libbyapp.com/search?query=A%20book"}},
        // Only the web counts as the book's address.
        {R"({"readingJourney":{"title":{"text":"T","url":"javascript:void"}},)" + passage + "}",
         {"T", "https://libbyapp.com/search?query=T"}},
    };
    for (const auto& [data, expected] : cases) {
        const auto book = libbyBookFromJSON(data);
        ASSERT_TRUE(book) << data.constData();
        EXPECT_EQ(book->title, expected.first);
        EXPECT_EQ(book->url.toString(QUrl::FullyEncoded), expected.second) << data.constData();
    }
}

TEST(LibbyJSON, AStampPastAnyDateGivesNoDate)
{
    // The first three are beyond what a 64-bit millisecond count can hold, so converting them
    // unchecked would be undefined. The last is the first millisecond of the year 10000, one
    // second past the newest stamp accepted below.
    for (const char* stamp : {"170000000000000000000", "-170000000000000000000", "1e308", "253402300800000"}) {
        const QByteArray data = QByteArray(R"({"readingJourney":{"title":"Dune"},"highlights":[{"quote":"q","timestamp":)")
                                + stamp + "}]}";
        const auto book = libbyBookFromJSON(data);
        ASSERT_TRUE(book) << stamp;
        // A bad stamp costs the passage its date, not its place in the book.
        ASSERT_EQ(book->passages.size(), 1) << stamp;
        EXPECT_FALSE(book->passages[0].date) << stamp;
    }
    const auto book = libbyBookFromJSON(R"({"readingJourney":{"title":"Dune"},"highlights":[{"quote":"q","timestamp":253402300799000}]})");
    ASSERT_TRUE(book);
    EXPECT_EQ(book->passages[0].date, QDateTime::fromMSecsSinceEpoch(253402300799000, QTimeZone::utc())) << "the last second of 9999";
}

TEST(LibbyJSON, GivesNoneWithoutJourneyOrUsablePassage)
{
    // An empty journey is enough when a passage is usable, as the fallback test shows. So in the
    // last case it is the stray 3 among the highlights that rejects the whole document.
    for (const QByteArray& data : {
             QByteArray("not json"),
             QByteArray("[]"),
             QByteArray(R"({"highlights":[{"quote":"q"}]})"),
             QByteArray(R"({"readingJourney":{},"highlights":[]})"),
             QByteArray(R"({"readingJourney":{},"highlights":[{"quote":"q"},3]})"),
         })
        EXPECT_FALSE(libbyBookFromJSON(data)) << data.constData();
}

TEST(LibbyCSV, ReadsColumnsByHeaderName)
{
    // The title comes from the Title column, not from Book. The last row has no highlight, so it
    // adds no passage, and its title and author do not replace those found earlier.
    const QString text = "Book, Title ,Highlight,Location,Note,Date,Author,URL\n"
                         "Other,Dune,\"Fear is\n the mind-killer\",45%,,2024-03-05T10:00:00Z,,ftp://x\n"
                         ",,second,45,a note,,Frank Herbert,\n"
                         ",,third,0.45,,,,\n"
                         ",,fourth,n/a,,,,\n"
                         ",,fifth,1,,,,\n"
                         "Late,Late title,,,,,Someone,\n";
    const auto book = libbyBookFromText(text, "ignored");
    ASSERT_TRUE(book);
    EXPECT_EQ(book->title, "Dune");
    EXPECT_EQ(book->author, QStringLiteral("Frank Herbert"));
    // A non-web address gives the search link.
    EXPECT_EQ(book->url.toString(), "https://libbyapp.com/search?query=Dune");
    ASSERT_EQ(book->passages.size(), 5);
    EXPECT_EQ(book->passages[0].quote, "Fear is the mind-killer");
    EXPECT_TRUE(book->passages[0].date);
    EXPECT_EQ(book->passages[1].note, QStringLiteral("a note"));
    // 45%, 45 and 0.45 all mean the same place. A bare 1 is the end of the book rather than one
    // percent, and text such as n/a counts as 0.
    const QList<double> percents = {0.45, 0.45, 0.45, 0, 1};
    for (int i = 0; i < percents.size(); ++i)
        EXPECT_DOUBLE_EQ(book->passages[i].percent, percents[i]) << i;
}

TEST(LibbyCSV, NeedsAQuoteAndAPositionColumn)
{
    // In turn: a quote column without a position, a position without a quote column, both columns
    // but an empty quote, and no text at all.
    EXPECT_FALSE(libbyBookFromText("Highlight,Note\nq,n\n", "x"));
    EXPECT_FALSE(libbyBookFromText("Chapter,Note\nq,n\n", "x"));
    EXPECT_FALSE(libbyBookFromText("Highlight,Chapter\n,c\n", "x"));
    EXPECT_FALSE(libbyBookFromText("", "x"));
    // Chapter alone serves as the position, and Link as the address. With no title column, the
    // title is made from the file name.
    const auto book = libbyBookFromText("Highlight,Chapter,Link\nq,c,https://example.org/d\n",
                                        "libby-highlights-dune_messiah");
    ASSERT_TRUE(book);
    EXPECT_EQ(book->title, "Dune messiah");
    EXPECT_EQ(book->url.toString(), "https://example.org/d");
    EXPECT_FALSE(book->author);
}

TEST(LibbyCSV, TitlesFromFileNames)
{
    // Known prefixes go, underscores become spaces and the first letter is raised. Names that only
    // describe the export give the general title instead.
    const QList<std::pair<QString, QString>> cases = {
        {"libby-highlights-dune_messiah", "Dune messiah"},
        {"Libby export", "A book from Libby"},
        {"reading-journey-the Hobbit", "The Hobbit"},
        {"Bookmarks", "A book from Libby"},
    };
    for (const auto& [name, title] : cases)
        EXPECT_EQ(cleanLibbyTitle(name), title) << qPrintable(name);
}

// The library keeps books from being binned by age only when their links
// stand on the hosts it knows as book services.
TEST(BookLinks, StandOnHostsTheLibraryKnowsAsBooks)
{
    // Both forms of the Libby link are listed because they stand on different hosts, libbyapp.com
    // for a search and share.libbyapp.com for a title.
    const QList<std::pair<QUrl, QString>> links = {
        {kindleBookLink("T", std::nullopt), "Kindle"},
        {libbyBookLink("T", std::nullopt), "Libby"},
        {libbyBookLink("T", QStringLiteral("5")), "Libby"},
    };
    for (const auto& [url, site] : links) {
        Article article;
        article.url = url;
        article.site = site;
        EXPECT_TRUE(isBook(article)) << qPrintable(url.toString());
    }
}

TEST(LibbyCSV, PercentCellsThatAreNoFiniteNumberGiveZero)
{
    // A NaN compares false with everything, which would break the ordering a sort needs, so such
    // cells must become 0 before sorting.
    const auto book = libbyBookFromText("Highlight,Location\nA,nan\nB,0.5\nC,NaN%\nD,0.1\nE,0.3\nF,inf\nG,0.2\n"
                                        "H,-infinity\n",
                                        "x");
    ASSERT_TRUE(book);
    // No row names a chapter, so the order rests on the percents: A, C, F and H at 0, then D 0.1,
    // G 0.2, E 0.3 and B 0.5.
    QStringList order;
    for (const Highlight& highlight : passagesByChapter(*book, {}).second)
        order << highlight.t;
    // The cells that are no number come first, in the file's order.
    EXPECT_EQ(order.join(u' '), "A C F H D G E B");
}

} // namespace
} // namespace quillmar
