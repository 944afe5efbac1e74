/*
 * Pins how saved link lists are turned into import items, from whole files down to single cells,
 * dates and anchors. readLinkList picks a reader by extension or by the opening text, and that
 * reader gives items in document order. readLinkListFile and importItems start from a file and can
 * fail with an error, whereas damaged bytes handed to readLinkList simply give fewer items or
 * none. Fixture tests cover the whole path; the tables after them fix the rules of each step. The
 * bookmark scanner is also compared with the regular expression whose matches it must reproduce.
 */
#include "imports/link_lists.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace quillmar {

// GoogleTest finds this by argument-dependent lookup, so it stands in quillmar and not in the
// unnamed namespace below. Dates are printed in UTC so that items built from local and UTC times
// can be compared by eye. An absent title prints as "none", an empty one as nothing.
void PrintTo(const ImportItem& item, std::ostream* out)
{
    *out << item.url.toString().toStdString() << " title=" << (item.title ? item.title->toStdString() : "none")
         << " date=" << (item.date ? item.date->toUTC().toString(Qt::ISODate).toStdString() : "none")
         << " archived=" << item.archived << " starred=" << item.starred;
}

namespace {

// Fixtures are read from the source tree, so the tests do not depend on the working directory.
// QUILLMAR_SOURCE_DIR must be a string literal, since it is joined to the next literal at compile
// time.
QString fixturePath(const char* name)
{
    return QStringLiteral(QUILLMAR_SOURCE_DIR "/imports/tests/fixtures/") + QLatin1String(name);
}

QDateTime utc(int y, int m, int d, int h = 0, int min = 0, int s = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s), Qt::UTC);
}

// For dates written without a zone, which the readers take as local time. Building the expected
// value the same way keeps the tests valid in whatever time zone they run.
QDateTime local(int y, int m, int d, int h = 0, int min = 0, int s = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s), Qt::LocalTime);
}

// Leaving out the title or date means absent, which is not the same as empty: an anchor without
// text is expected with u""_qs, a CSV row with an empty title cell with no title.
ImportItem item(const char* url, std::optional<QString> title = {}, std::optional<QDateTime> date = {},
                bool archived = false, bool starred = false)
{
    return ImportItem{QUrl(QString::fromUtf8(url)), std::move(title), std::move(date), archived, starred};
}

// The same moment as 1709548200 seconds since the epoch, the stamp used in the date and anchor
// tables below.
const QDateTime kMarch4 = utc(2024, 3, 4, 10, 30);

// Uses EXPECT because GoogleTest's ASSERT macros return without a value and so need a void
// function. On failure it gives an empty list, so the caller's comparisons fail too instead of
// reaching for a value that is not there.
LinkList readFixture(const char* name)
{
    auto list = readLinkListFile(fixturePath(name));
    EXPECT_TRUE(list.ok()) << name;
    return list.ok() ? list.value() : LinkList{};
}

TEST(LinkLists, ReadingListsInBinaryAndXMLGiveBothNodesInDocumentOrder)
{
    // One expected list serves both encodings, so they cannot drift apart. List equality also
    // checks the order, and the untitled entry must have neither a title nor a date.
    const QList<ImportItem> expected{
        item("https://tides.example.com/spring", u"Spring tides"_qs, kMarch4, true),
        item("https://tides.example.com/neap", u"Neap tides"_qs, utc(2024, 3, 6, 12)),
        // The ftp entry is left out: only web links are imported.
        item("https://tides.example.com/untitled"),
        item("http://harbour.example.org/ferries", u"Ferries"_qs, kMarch4),
    };
    for (const char* name : {"bookmarks-binary.plist", "bookmarks-xml.plist"}) {
        const LinkList list = readFixture(name);
        EXPECT_EQ(list.reader, LinkReader::Plist) << name;
        EXPECT_EQ(list.items, expected) << name;
    }
}

TEST(LinkLists, CSVExportsInThreeHeaderStyles)
{
    struct Case {
        const char* name;
        QList<ImportItem> expected;
    };
    // Dates in the first and third files are absolute moments, while those in the second carry no
    // zone and are expected in local time.
    const Case cases[] = {
        {"saved-seconds.csv",
         {item("https://tides.example.com/spring", u"Spring tides"_qs, kMarch4, true, true),
          item("https://tides.example.com/neap", u"Neap tides"_qs, utc(2024, 3, 6, 12))}},
        // Byte-order mark, capitals and spaces in the header, a quoted cell
        // across lines, an upper-case scheme refused.
        {"folders-bom.csv",
         {item("https://tides.example.com/spring", u"Spring, and tides"_qs, local(2024, 3, 4, 10, 30), true),
          item("https://tides.example.com/neap", u"Neap tides"_qs, local(2024, 5, 6))}},
        // "link" column, milliseconds, a favourite; a short row and mailto skipped.
        {"liked-milliseconds.csv",
         {item("http://harbour.example.org/ferries", u"Harbour ferries"_qs, kMarch4, false, true)}},
    };
    for (const Case& c : cases) {
        const LinkList list = readFixture(c.name);
        EXPECT_EQ(list.reader, LinkReader::CSV) << c.name;
        EXPECT_EQ(list.items, c.expected) << c.name;
    }
}

TEST(LinkLists, BookmarkFilesFollowTheirHeadings)
{
    // The third link is archived through the heading it stands under. The titles also show that
    // entities are decoded, with the apostrophe coming out curly.
    const LinkList netscape = readFixture("bookmarks.html");
    EXPECT_EQ(netscape.reader, LinkReader::HTML);
    EXPECT_EQ(netscape.items,
              (QList<ImportItem>{
                  item("https://tides.example.com/spring", u"Tom & Jerry\u2019s tides"_qs, kMarch4, false, true),
                  item("https://tides.example.com/neap", u"Neap tides"_qs, kMarch4),
                  item("http://harbour.example.org/ferries", u"Ferries"_qs, {}, true),
                  item("https://tides.example.com/later", u"Later <soon>"_qs),
              }));

    // The trailing underscore is needed because export is a C++ keyword.
    const LinkList export_ = readFixture("read-later.html");
    EXPECT_EQ(export_.reader, LinkReader::HTML);
    EXPECT_EQ(export_.items, (QList<ImportItem>{
                                 item("https://tides.example.com/spring", u"Spring tides"_qs, kMarch4, false, true),
                                 item("https://tides.example.com/neap", u"Neap tides"_qs, utc(2024, 3, 6, 12)),
                                 item("http://harbour.example.org/ferries", u"Ferries"_qs, kMarch4, true),
                             }));
}

TEST(LinkLists, PlainTextKeepsTrailingPunctuationAndDuplicates)
{
    // The full stop stays part of the address, and the repeated link appears twice: this reader
    // does not remove duplicates.
    const LinkList list = readFixture("links.txt");
    EXPECT_EQ(list.reader, LinkReader::Plain);
    EXPECT_EQ(list.items, (QList<ImportItem>{
                              item("https://tides.example.com/spring."),
                              item("https://tides.example.com/neap"),
                              item("https://tides.example.com/spring."),
                              item("http://harbour.example.org/ferries"),
                          }));
}

TEST(LinkLists, TheReaderIsChosenByExtensionThenByTheOpening)
{
    // Matches both sniffs at once: it opens as HTML, yet has a comma and "url" near the start as a
    // CSV header would. The same bytes therefore show whether the extension or the content
    // decided.
    const QByteArray commaURL = "<html><body>Links, with a url list\n<a href=\"https://a.example.com/\">A</a>";
    struct Case {
        const char* extension;
        QByteArray text;
        LinkReader reader;
    };
    // The extensions html, htm, csv and plist settle the reader even when the content does not
    // fit. The HTML sniff ignores case and looks further than the CSV one, since it finds an
    // anchor after 500 other characters.
    const Case cases[] = {
        // A bookmarks file named as one stays HTML even with a comma and "url" near its start.
        {"html", commaURL, LinkReader::HTML},
        {"htm", commaURL, LinkReader::HTML},
        // Any other extension goes by the sniff, and the CSV test comes first.
        {"txt", commaURL, LinkReader::CSV},
        {"", "Title,URL\nA,https://a.example.com/", LinkReader::CSV},
        {"csv", "no header here", LinkReader::CSV},
        {"txt", "<!DOCTYPE html><p>nothing</p>", LinkReader::HTML},
        {"txt", QByteArray(500, 'x') + "<A HREF=\"https://a.example.com/\">A</A>", LinkReader::HTML},
        // The comma and "url" must both fall in the first 400 characters.
        {"txt", QByteArray(400, 'x') + ",url https://a.example.com/", LinkReader::Plain},
        {"md", "see https://a.example.com/", LinkReader::Plain},
        {"plist", "see https://a.example.com/", LinkReader::Plist},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readLinkList(c.text, QString::fromLatin1(c.extension)).reader, c.reader) << c.text.left(60).data();

    // The 400 characters are user-perceived ones: 396 accented letters of
    // two code points each leave room for ",url".
    const QString accented = QString(u"e\u0301"_qs).repeated(396) + u",url"_qs;
    // 396 letters and the four characters of ",url" make exactly 400, so the header is still seen.
    // Counted as code points the letters alone would be 792.
    EXPECT_EQ(readLinkList(accented.toUtf8(), u"txt"_qs).reader, LinkReader::CSV);
    // One more letter makes 401 and pushes the last character of "url" out of reach, so the text
    // falls through to Plain.
    EXPECT_EQ(readLinkList((u"e\u0301"_qs + accented).toUtf8(), u"txt"_qs).reader, LinkReader::Plain);
}

TEST(LinkLists, CSVColumnsAndCells)
{
    struct Case {
        const char* why;
        const char* text;
        QList<ImportItem> expected;
    };
    // Addresses are trimmed, but titles and status are not, so " read" with its space matches no
    // status. Tags are split at the bar and compared whole: "news | starred" stars the item,
    // "starred-later" does not. Without a url or link column there are no items.
    const Case cases[] = {
        {"names with capitals and spaces", " URL , Title ,  Status \nhttps://a.example.com/,A,archived",
         {item("https://a.example.com/", u"A"_qs, {}, true)}},
        {"url wins over link whatever the order", "link,url\nhttps://b.example.com/,https://a.example.com/",
         {item("https://a.example.com/")}},
        {"status, favourite and tags", "url,status,favorite,tags\n"
                                       "https://a.example.com/,archive,,\n"
                                       "https://b.example.com/,,TRUE,\n"
                                       "https://c.example.com/,,,news | starred\n"
                                       "https://d.example.com/,,,starred-later\n"
                                       "https://e.example.com/,liked,no,\n",
         {item("https://a.example.com/", {}, {}, true), item("https://b.example.com/", {}, {}, false, true),
          item("https://c.example.com/", {}, {}, false, true), item("https://d.example.com/"),
          item("https://e.example.com/", {}, {}, false, true)}},
        {"status is not trimmed", "url,status\nhttps://a.example.com/, read", {item("https://a.example.com/")}},
        {"title kept untrimmed, empty title absent", "url,title\nhttps://a.example.com/, A \nhttps://b.example.com/,",
         {item("https://a.example.com/", u" A "_qs), item("https://b.example.com/")}},
        {"other schemes, capitals and short rows skipped", "title,url\nA,ftp://a.example.com/\nB,mailto:b@example.com\n"
                                                           "C,HTTP://C.EXAMPLE.COM/\nD\nE, https://e.example.com/ ",
         {item("https://e.example.com/", u"E"_qs)}},
        {"no link column", "title,name\nA,B", {}},
        {"header only", "url,title\n", {}},
        {"empty", "", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(csvLinkItems(QString::fromUtf8(c.text)), c.expected) << c.why;
    // If the carriage return stayed in the last cell, it would end up in the header name or in the
    // address.
    EXPECT_EQ(csvLinkItems(u"url\r\nhttps://a.example.com/\r\nhttps://b.example.com/\r\n"_qs),
              csvLinkItems(u"url\nhttps://a.example.com/\nhttps://b.example.com/\n"_qs));
}

TEST(LinkLists, CSVRows)
{
    struct Case {
        const char* text;
        QList<QStringList> rows;
    };
    // CRLF, a lone CR and a lone LF each end a row. Rows whose cells are all empty are dropped,
    // quoted or not, which is why "g" directly follows "e,f". A doubled quote gives one quote,
    // quotes inside a cell vanish, and an unclosed quote runs to the end of the text.
    const Case cases[] = {
        {"a,\"b,\nc\"\"d\"\n", {{"a", "b,\nc\"d"}}},
        {"a,b\r\nc,d\re,f\n\n,\n\"\",\"\"\ng", {{"a", "b"}, {"c", "d"}, {"e", "f"}, {"g"}}},
        {" a ,x\"y\"z", {{" a ", "xyz"}}},
        {"\"open to the end", {{"open to the end"}}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(csvRows(QString::fromUtf8(c.text)), c.rows) << c.text;
}

// Numbers are seconds up to 1e11 and milliseconds above it: 1709548200 and 1709548200000 give the
// same moment. Forms that number parsers often accept, such as "inf", "nan" and hexadecimal, must
// be refused, as must values too large for a date.
TEST(LinkLists, LooseDates)
{
    struct Case {
        const char* text;
        std::optional<QDateTime> date;
    };
    // Slashed dates are tried day first, so 06/05/2024 is 6 May. In 03/25/2024 there is no month
    // 25, so it is read month first as 25 March, and 31/31/2024 fails both ways. Only texts with Z
    // or an offset are absolute; the other written dates are local.
    const Case cases[] = {
        {"1709548200", kMarch4},
        {" 1709548200000\t", kMarch4},
        {"1709548200.5", kMarch4.addMSecs(500)},
        {"100000000000", utc(1970, 1, 1).addSecs(100000000000LL)}, // exactly 1e11 is seconds
        {"-86400", utc(1969, 12, 31)},
        {"2024-03-04T10:30:00Z", kMarch4},
        {"2024-03-04T12:30:00+02:00", kMarch4},
        {"2024-03-04T12:30:00+0200", kMarch4},
        {"2024-03-04 10:30:00", local(2024, 3, 4, 10, 30)},
        {"2024-03-04T10:30:00", local(2024, 3, 4, 10, 30)},
        {"2024-03-04", local(2024, 3, 4)},
        {"2024-03-04 10:30", local(2024, 3, 4, 10, 30)},
        {"06/05/2024", local(2024, 5, 6)},
        {"03/25/2024", local(2024, 3, 25)},
        // One-digit days and months read, day first.
        {"3/4/2024", local(2024, 4, 3)},
        {"2024-3-4", local(2024, 3, 4)},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"0x10", std::nullopt},
        {"1e400", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"2024-02-30", std::nullopt},
        {"31/31/2024", std::nullopt},
        {"2024-03-04T10:30:00.250Z", std::nullopt},
        {"2024-03-04 10:30:00 extra", std::nullopt},
        {"\n2024-03-04", std::nullopt}, // line ends are not trimmed
        {"yesterday", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseLooseDate(QString::fromUtf8(c.text)), c.date) << c.text;
}

TEST(LinkLists, BookmarkAnchors)
{
    struct Case {
        const char* why;
        const char* text;
        QList<ImportItem> expected;
    };
    const QDateTime march4 = kMarch4;
    // An archive heading holds for the links after it until the next heading. Starring needs a
    // quoted tags attribute and the word "starred" anywhere in the anchor, whatever its case. So
    // the text "Starred things" counts beside an empty tags="", while "starred" beside the
    // unquoted tags=news does not.
    const Case cases[] = {
        {"seconds in double quotes, milliseconds in single quotes, none",
         "<a href=\"https://a.example.com/\" ADD_DATE=\"1709548200\">A</a>"
         "<a href='https://b.example.com/' add_date='1709548200000'>B</a>"
         "<a href=\"https://c.example.com/\">C</a>",
         {item("https://a.example.com/", u"A"_qs, march4), item("https://b.example.com/", u"B"_qs, march4),
          item("https://c.example.com/", u"C"_qs)}},
        {"archive heading until the next heading",
         "<h3>Old Archive</h3><a href=\"https://a.example.com/\">A</a><a href=\"https://b.example.com/\">B</a>"
         "<h3>New</h3><a href=\"https://c.example.com/\">C</a>",
         {item("https://a.example.com/", u"A"_qs, {}, true), item("https://b.example.com/", u"B"_qs, {}, true),
          item("https://c.example.com/", u"C"_qs)}},
        {"tags with a quote and starred anywhere",
         "<a href=\"https://a.example.com/\" tags=\"news,starred\">A</a>"
         "<a href=\"https://b.example.com/\" tags=news>starred</a>"
         "<a href=\"https://c.example.com/\" tags=\"\">Starred things</a>",
         {item("https://a.example.com/", u"A"_qs, {}, false, true), item("https://b.example.com/", u"starred"_qs),
          item("https://c.example.com/", u"Starred things"_qs, {}, false, true)}},
        {"other schemes and capitals skipped, empty text kept",
         "<a href=\"ftp://a.example.com/\">A</a><a href=\"HTTPS://B.EXAMPLE.COM/\">B</a>"
         "<a href=\"https://c.example.com/\"></a>",
         {item("https://c.example.com/", u""_qs)}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bookmarkHTMLItems(QString::fromUtf8(c.text)), c.expected) << c.why;
}

TEST(LinkLists, TitleEntities)
{
    // The ampersand is decoded first, so "&amp;lt;" becomes "&lt;" and then "<". The non-breaking
    // space turns into something that is trimmed along with the line end. Entities outside the
    // small known set stay as written.
    const std::pair<const char*, QString> cases[] = {
        {"Tom &amp; Jerry&#39;s", u"Tom & Jerry\u2019s"_qs},
        {"&amp;lt;b&gt;", u"<b>"_qs},
        {" &quot;Q&quot;&nbsp;\n", u"\"Q\""_qs},
        {"&eacute;&#233;", u"&eacute;&#233;"_qs},
    };
    for (const auto& [text, title] : cases)
        EXPECT_EQ(decodeTitleEntities(QString::fromUtf8(text)), title) << text;
}

// The scanner against the expression it stands for, on the fixtures and on
// anchors that make the expression backtrack.
TEST(LinkLists, TheBookmarkScannerFindsWhatTheExpressionFinds)
{
    // Group 1 is a heading's text; groups 2 and 3 are an anchor's address and text. The greedy run
    // before href makes the last fitting href in a tag win. The Unicode option lets \s match wide
    // spaces such as U+3000, which one of the samples uses.
    const QRegularExpression expression(
        QStringLiteral("<h[1-6][^>]*>([^<]*)</h[1-6]>|<a\\s[^>]*href=[\"']([^\"']+)[\"'][^>]*>([^<]*)</a>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    QStringList texts;
    for (const char* name : {"bookmarks.html", "read-later.html"}) {
        QFile file(fixturePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        texts << QString::fromUtf8(file.readAll());
    }
    // Each sample strains one habit of the expression: an href inside another attribute, a ">"
    // inside an address, quotes that do not pair, heading levels that differ between opening and
    // closing tag. The repeated opening is kept to 300 so that the expression itself still
    // finishes soon.
    texts << u"<a data=\"href='x'\" href=\"https://a.example.com/\">A</a>"_qs
          << u"<a href=\"https://a.example.com/\" data=\"href='x'\">A</a>"_qs
          << u"<a href=\"x>y\" more>T</a>"_qs << u"<a <a href=\"u\">t</a>"_qs << u"<a\nhref='u\">t</A >"_qs
          << u"<a href=\"u\">t</A>"_qs << u"<a href=\"\">t</a><a href=\"v\">w</a>"_qs
          << u"<a href=\"u\">t<b>x</b></a><a href='w'>z</a>"_qs << u"<h2 class=x>Head</h2><h1>no close"_qs
          << u"<h1>a</h2><H6 >b</H6><h7>c</h7>"_qs << u"<a href=\"u\" x=\"href='v'\">t</a>"_qs
          << u"<ahref=\"u\">t</a><a\u3000href=\"u\">t</a>"_qs
          << u"<a href=\"u\"><a href=\"v\">t</a>"_qs << u"<a href=\"x"_qs.repeated(300) + u">"_qs;
    for (const QString& text : texts) {
        QList<detail::BookmarkMatch> expected;
        for (auto it = expression.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            detail::BookmarkMatch match;
            match.start = m.capturedStart();
            match.end = m.capturedEnd();
            // A group that took no part in the match starts at -1, while an empty heading still
            // has a real start. Testing the text for emptiness would mistake an empty heading for
            // an anchor.
            match.heading = m.capturedStart(1) >= 0;
            match.headingText = m.capturedView(1);
            match.address = m.capturedView(2);
            match.anchorText = m.capturedView(3);
            expected << match;
        }
        const QList<detail::BookmarkMatch> found = detail::bookmarkMatches(text);
        // Must stop here on a mismatch, because the loop below indexes both lists by the same
        // position.
        ASSERT_EQ(found.size(), expected.size()) << text.left(80).toStdString();
        for (qsizetype i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].start, expected[i].start) << text.left(80).toStdString();
            EXPECT_EQ(found[i].end, expected[i].end) << text.left(80).toStdString();
            EXPECT_EQ(found[i].heading, expected[i].heading);
            EXPECT_EQ(found[i].headingText, expected[i].headingText);
            EXPECT_EQ(found[i].address, expected[i].address);
            EXPECT_EQ(found[i].anchorText, expected[i].anchorText);
        }
    }
}

TEST(LinkLists, CraftedBookmarksFilesAreReadInOnePass)
{
    // The expression takes seconds on these; the scanner finds nothing quickly.
    EXPECT_TRUE(bookmarkHTMLItems(u"<a href=\"x"_qs.repeated(100000) + u">"_qs).isEmpty());
    // Without any ">" no tag ever closes. Trying each of the 100000 openings afresh and running to
    // the end each time would cost about the square of the length.
    EXPECT_TRUE(bookmarkHTMLItems(u"<a href=\"x"_qs.repeated(100000)).isEmpty());
    EXPECT_TRUE(bookmarkHTMLItems(u"<h1 "_qs.repeated(100000) + u">"_qs).isEmpty());
    // The counterpart to the hostile inputs: 20000 proper anchors must all come out, so the speed
    // may not be bought with a cap on the matches. Identical links are kept here as well.
    const QString many = u"<a href=\"https://a.example.com/\">A</a>"_qs.repeated(20000);
    EXPECT_EQ(bookmarkHTMLItems(many).size(), 20000);
}

TEST(LinkLists, BadFilesGiveNothingOrWhatCouldBeRead)
{
    struct Case {
        const char* why;
        const char* extension;
        QByteArray bytes;
        qsizetype items;
    };
    QFile binary(fixturePath("bookmarks-binary.plist"));
    ASSERT_TRUE(binary.open(QIODevice::ReadOnly));
    const QByteArray plist = binary.readAll();
    // Fixed junk, so a failure can be repeated. As 7919 is odd, the products run through all 256
    // byte values in every block of 256, which puts quotes, commas, line ends and NULs into the
    // 4096 bytes.
    QByteArray junk;
    for (int i = 0; i < 4096; ++i)
        junk.append(char((i * 7919) % 256));
    // A binary plist keeps its trailer at the very end, so the first half has lost the way to its
    // objects. A link in a file named plist is not found, since the extension rules out the plain
    // reader. NUL bytes around a link, however, must not hide it.
    const Case cases[] = {
        {"empty", "csv", "", 0},
        {"empty plist", "plist", "", 0},
        {"truncated binary plist", "plist", plist.left(plist.size() / 2), 0},
        {"truncated XML plist", "plist", "<?xml version=\"1.0\"?><plist><dict><key>Children</key><array>", 0},
        {"text named plist", "plist", "https://a.example.com/", 0},
        {"junk named csv", "csv", junk, 0},
        {"junk named html", "html", junk, 0},
        {"junk named plist", "plist", junk, 0},
        {"NUL bytes", "txt", QByteArray(1000, '\0') + "https://a.example.com/\n" + QByteArray(10, '\0'), 1},
        {"Latin 1 title", "csv", "url,title\nhttps://a.example.com/,caf\xe9", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readLinkList(c.bytes, QString::fromLatin1(c.extension)).items.size(), c.items) << c.why;
    // The byte E9 alone is not valid UTF-8, yet the title must come out as "café" and not with a
    // replacement character.
    EXPECT_EQ(readLinkList("url,title\nhttps://a.example.com/,caf\xe9", u"csv"_qs).items.first().title, u"café"_qs);
}

TEST(LinkLists, OnlyRegularFilesWithinTheLimitAreRead)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("links.csv"));
    // Opening a FIFO for reading normally blocks until a writer appears, and none does here. A
    // reader that opened it without first checking the kind of file would hang the test.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const auto fromFifo = readLinkListFile(fifo);
    ASSERT_FALSE(fromFifo.ok());
    EXPECT_EQ(fromFifo.error().text, u"That file could not be read."_qs);

    const QString large = dir.filePath(QStringLiteral("links.txt"));
    QFile file(large);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // One byte over the limit. The content is left unset because the size alone must be enough for
    // the refusal.
    ASSERT_TRUE(file.resize(kLinkListFileLimit + 1)); // sparse: nothing is written
    file.close();
    const auto fromLarge = importItems(QUrl::fromLocalFile(large));
    ASSERT_FALSE(fromLarge.ok());
    EXPECT_EQ(fromLarge.error().text, u"This file is too large to import."_qs);

    // For a missing file and for a directory only the failure is pinned, not the wording of the
    // error.
    EXPECT_FALSE(importItems(QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing.csv")))).ok());
    EXPECT_FALSE(importItems(QUrl::fromLocalFile(dir.path())).ok());
}

} // namespace
} // namespace quillmar
