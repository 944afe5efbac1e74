/*
 * Checks how the lines taken from a PDF become Markdown blocks, by handing the writer small
 * hand-made lists of lines and comparing the whole list of blocks it returns, in order. Most tests
 * are tables of named rows, each with its lines and the exact blocks wanted, run through
 * writeMarkdownBlocks. The early ones give a line just its text and type size, while the later
 * ones add boxes and pages so that the room left at a line's end can decide where a paragraph
 * stops. The remaining tests call the helpers directly: the word lists, the telling of a text's
 * language, the page-number scan and the escaping.
 */
#include "imports/pdf/pdf_writer.h"
#include "imports/pdf/word_list.h"
#include "store/tests/support/article_fixtures.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <iostream>

namespace quillmar::PDFImport {
namespace {

// Makes a line with no geometry. The default size of 10 equals the default body size of write(),
// so a bare L("...") is body text and a larger size is large type. An empty text plays the blank
// line that parts two paragraphs.
Line L(const char* text, double size = 10, bool bold = false, int page = 0)
{
    // The fields not named here, such as the box, the indent and the footnote flags, keep the
    // defaults of Line. A row that needs one of them sets it on the result or builds its Line by
    // hand. Designated initialisers must follow the order in which Line declares its fields, so
    // reordering that struct breaks the build here.
    return Line{.text = QString::fromUtf8(text), .size = size, .bold = bold, .page = page};
}

// Runs the writer over one page's worth of lines. The body size is what type sizes are judged
// against, and a title, when given, names the heading that must not be written again.
QStringList write(const QList<Line>& lines, double body = 10, std::optional<QString> title = std::nullopt)
{
    // All lines go into a single page list, even when their own page fields differ, as in the
    // contents test below, where the field alone tells the pages apart. WriterInputs is filled by
    // position, so its first three members must stay in this order; its word list is left at the
    // default.
    return writeMarkdownBlocks(Pages{lines}, WriterInputs{body, 57.6, std::move(title)});
}

// Builds the block expected for one entry of a contents page: the mark the writer puts in front,
// then the entry's text with its leader dots and page number already taken off.
QString toc(const char* text)
{
    return kContentsEntryMark + QString::fromUtf8(text);
}

// Each row is a separate run of the writer, so no state passes between rows. Several rows come in
// pairs that hold a limit from both sides: sizes 18 and 18.4 differ by 0.4 and make one heading,
// while 18 and 19 differ by 1 and make two. Likewise "2.3 Results and outlook" becomes a
// sub-heading, but "2.3 Results." with its full stop and the five-part number "12.3.4.5.6" stay
// text.
TEST(PDFWriter, WritesEachKindOfBlock)
{
    const struct {
        const char* name;
        // Notes are told apart by the number they begin with: "of March." goes on with note 1,
        // while "2 Kept at the county office." opens a new one. A note's line that happens to
        // begin with a number, "12 barrels.", would look like a new note too, so that row sets
        // noteGoesOn to have it joined to note 4.
        QList<Line> lines;
        // The blocks are wanted in output order, which need not be the order of the lines. A
        // footnote or a repeated head that cuts a paragraph in two comes out after the whole
        // paragraph, and an attribution moves up into its quotation ahead of the line that stood
        // between them.
        QStringList blocks;
        // Comes last with a default so that rows can leave it out. The row for recognised text
        // sets it to 0, and its lines have size 0 as well: with no sizes to compare,
        // "Introduction" stays plain text, but the numbered line still becomes a sub-heading
        // because its wording decides that.
        double body = 10;
    } cases[] = {
        {"large type", {L("Introduction", 14)}, {"## Introduction"}},
        {"paragraph",
         {L("Growth picked up in the second half of the year, and exports rose"), L("strongly in all regions.")},
         {"Growth picked up in the second half of the year, and exports rose strongly in all regions."}},
        {"list item", {L("• Rates held")}, {"- Rates held"}},
        {"numbered items between paragraphs, and a number inside a sentence",
         {L("It ended."), L("1. Rates held"), L("2) Prices rose"), L(""), L("By the end of the year the count had reached"),
          L("12. The boats came in."), L("■ Nets")},
         {"It ended.", "1. Rates held", "2) Prices rose", "By the end of the year the count had reached 12. The boats came in.",
          "- Nets"}},
        {"pull quotation",
         {L("“We will keep", 20), L("going.”", 20), L("Jane Doe"), L("Chief Executive")},
         {"> We will keep going.\n>\n> — Jane Doe, Chief Executive"}},
        {"amount in large type", {L("$4.2bn", 24)}, {"**$4.2bn**"}},
        {"an em dash is no attribution",
         {L("“We will keep", 20), L("going.”", 20), L("— Jane Doe")},
         {"> We will keep going.", "— Jane Doe"}},
        // The next line closes it and is no attribution; the one after can be.
        {"one-line quotation in large type",
         {L("“Onwards.”", 20), L("Next"), L("Jane Doe")},
         {"> Onwards.\n>\n> — Jane Doe", "Next"}},
        {"hyphenated word", {L("a line about eco-"), L("nomic growth.")}, {"a line about economic growth."}},
        {"a head kept on every page goes after the paragraph it interrupts, and stands alone between two",
         {L("The ferry ran on and"), [] { Line l = L("Saltcombe Harbour Dues"); l.repeated = true; return l; }(),
          L("on through the night."), L(""), [] { Line l = L("Saltcombe Harbour Dues"); l.repeated = true; return l; }(),
          L("Morning came.")},
         {"The ferry ran on and on through the night.", "Saltcombe Harbour Dues", "Saltcombe Harbour Dues", "Morning came."}},
        {"a compound the document sets whole elsewhere keeps its hyphen at a line's end",
         {L("They bid the pilot good-morrow and went on to the"), L("quay, where a second good-"),
          L("morrow came from the eco-"), L("nomic ferry.")},
         {"They bid the pilot good-morrow and went on to the quay, where a second good-morrow came from the economic "
          "ferry."}},
        {"a note's mark after a sentence's end", {L("It rained that week.¹"), L("Then it cleared.")},
         {"It rained that week.¹", "Then it cleared."}},
        {"an indented line opens a paragraph",
         {L("The ferry ran twice a day in summer, and on the long evenings it"), L("ran a third time as well"),
          [] { Line l = L("Marta kept the ledger"); l.indented = true; return l; }()},
         {"The ferry ran twice a day in summer, and on the long evenings it ran a third time as well",
          "Marta kept the ledger"}},
        {"escapes", {L("#1 <b>*bold*</b>")}, {"\\#1 &lt;b>\\*bold\\*&lt;/b>"}},
        {"heading keeps its angle bracket text", {L("<Draft> plans", 18)}, {"## &lt;Draft> plans"}},
        {"sizes within 0.6 points join", {L("Annual", 18), L("Results", 18.4)}, {"## Annual Results"}},
        {"sizes further apart split", {L("Annual", 18), L("Results", 19)}, {"## Annual", "## Results"}},
        {"repeated heading", {L("Outlook", 18), L(""), L("Outlook", 18)}, {"## Outlook"}},
        {"prose in large type", {L("It rose. Then it fell", 18)}, {"It rose. Then it fell"}},
        {"numbered sub-headings",
         {L("2.3 Results and outlook"), L("2.3 Results."), L(""), L("12.3.4.5.6 Title"), L(""),
          L("Bold lines count", 10, true), L("Unless they end,", 10, true)},
         {"### 2.3 Results and outlook", "2.3 Results.", "12.3.4.5.6 Title", "### Bold lines count",
          "Unless they end,"}},
        {"a scene break between paragraphs is a block of its own",
         {L("The boats came in."), L(""), L("* * *"), L(""), L("Morning found them on the quay."), L("⁂"),
          L("Then the rain.")},
         {"The boats came in.", "* * *", "Morning found them on the quay.", "* * *", "Then the rain."}},
        {"a footnote waits for the paragraph it interrupts",
         {L("The council met in the spring, as the minutes of that year record, and"),
          Line{.text = QStringLiteral("1 See the council minutes"), .size = 8, .footnote = true},
          Line{.text = QStringLiteral("of March."), .size = 8, .footnote = true},
          Line{.text = QStringLiteral("2 Kept at the county office."), .size = 8, .footnote = true},
          L("agreed to mend the harbour wall."), L("Next.")},
         {"The council met in the spring, as the minutes of that year record, and agreed to mend the harbour wall.",
          "1 See the council minutes of March.", "2 Kept at the county office.", "Next."}},
        {"a note's line that begins with a number goes on with the note",
         {L("It ended."), Line{.text = QStringLiteral("4 The harbourmaster counted"), .size = 8, .footnote = true},
          Line{.text = QStringLiteral("12 barrels."), .size = 8, .footnote = true, .noteGoesOn = true}, L("Next one.")},
         {"It ended.", "4 The harbourmaster counted 12 barrels.", "Next one."}},
        {"a line broken after a dash",
         {L("It was a glass capsule\u2014"), L("a message in a bottle, or so \u2014"), L("they said.")},
         {"It was a glass capsule\u2014a message in a bottle, or so \u2014 they said."}},
        {"a footnote between paragraphs stays where it is",
         {L("It ended."), Line{.text = QStringLiteral("3 A note."), .size = 8, .footnote = true}, L("Next one.")},
         {"It ended.", "3 A note.", "Next one."}},
        {"recognised text has no large type",
         {L("Introduction", 0), L("2.3 Results and outlook", 0), L("A sentence that ends.", 0)},
         {"Introduction", "### 2.3 Results and outlook", "A sentence that ends."}, 0},
    };
    // Comparing whole lists also catches a block too many, an empty block or a wrong order. EXPECT
    // rather than ASSERT lets the remaining rows run after a failure, and the name says which row
    // failed.
    for (const auto& c : cases)
        EXPECT_EQ(write(c.lines, c.body), c.blocks) << c.name;
}

// A dictionary of a few words, as the language's words.
class FewWords final : public WordList {
public:
    // Takes the list by value and moves it in, so the object owns its words and does not depend on
    // the caller's list.
    explicit FewWords(QStringList words) : m_words(std::move(words)) {}
    // The comparison is exact and minds capitals: with the list below, "London" and "Was" are
    // known but "london" and "was" are not. A row that joins "Lon-" and "don" therefore passes
    // through a lookup that has to keep the capital.
    bool knows(const QString& word) const override { return m_words.contains(word); }

private:
    QStringList m_words;
};

// A hyphen at a line's end stays only on evidence of a compound: the
// document sets it whole elsewhere, or both its parts are words of the
// document's language and, joined, no word of it. Any other broken word is
// joined, in whatever language, known or not; a capital or a number after
// the hyphen goes on from it as set.
TEST(PDFWriter, AHyphenAtALinesEndStaysOnlyOnEvidenceOfACompound)
{
    // The list holds halves and wholes on purpose. "mill" and "wheels" are in it but "millwheels"
    // is not, so that hyphen stays; "some" and "thing" are in it and so is "something", so that
    // hyphen goes. "Was" is known while "serbauwarnung" is not, which is too little evidence for a
    // compound. The object must outlive the table, whose rows point to it.
    const FewWords words({"economic", "London", "mill", "wheels", "well", "to", "do", "some", "thing", "something",
                          "Was", "parti", "rousing", "rous", "ing"});
    const struct {
        const char* name;
        QList<Line> lines;
        QString paragraph;
        // Borrowed, not owned. Null means no language's words are known, which leaves the document
        // itself as the evidence: "mill-" and "wheels" are then joined as "millwheels", unless
        // "mill-wheels" stands whole elsewhere in the same lines.
        const WordList* words;
    } cases[] = {
        {"the language knows the word", {L("the eco-"), L("nomic ferry")}, "the economic ferry", &words},
        {"the language knows it in capitals", {L("from Lon-"), L("don bridge")}, "from London bridge", &words},
        {"both parts are words, joined none: a compound", {L("the mill-"), L("wheels turned")},
         "the mill-wheels turned", &words},
        {"both parts are words, and so is the whole", {L("some-"), L("thing fell")}, "something fell", &words},
        {"one part is no word", {L("the deseria-"), L("lisation ran")}, "the deserialisation ran", &words},
        {"only the first part is a word", {L("die Was-"), L("serbauwarnung kam")}, "die Wasserbauwarnung kam", &words},
        {"another language's word", {L("parti-"), L("culi\u00e8rement")}, "parti" "culi\u00e8rement", &words},
        {"the document sets the word whole", {L("rousing tunes, and a rous-"), L("ing song")},
         "rousing tunes, and a rousing song", &words},
        {"a compound of three", {L("a well-to-"), L("do family")}, "a well-to-do family", &words},
        {"a word broken after a compound's own hyphen", {L("a self-evi-"), L("dent truth")}, "a self-evident truth",
         &words},
        {"no words known: joined", {L("the mill-"), L("wheels turned")}, "the millwheels turned", nullptr},
        {"no words known, the compound set whole elsewhere", {L("the mill-wheels and the mill-"), L("wheels turned")},
         "the mill-wheels and the mill-wheels turned", nullptr},
        {"a range", {L("see pp. 7-"), L("19 of the ledger")}, "see pp. 7-19 of the ledger", nullptr},
        {"a capitalised word", {L("die Hafen-"), L("Beh\u00f6rde tagte")}, "die Hafen-Beh\u00f6rde tagte", &words},
        {"a number after a word", {L("the COVID-"), L("19 ward")}, "the COVID-19 ward", nullptr},
        {"a dash standing alone keeps its space", {L("the ferry -"), L("Monday only")}, "the ferry - Monday only",
         nullptr},
    };
    for (const auto& c : cases) {
        // Built here and not through write(), which has no parameter for a word list. The list is
        // set by name afterwards, so the positional values stay the same as in write().
        WriterInputs inputs{10, 57.6, std::nullopt};
        inputs.words = c.words;
        // A list of exactly one block is wanted, so a row also fails if its two lines end up as
        // two paragraphs, whatever became of the hyphen.
        EXPECT_EQ(writeMarkdownBlocks(Pages{c.lines}, inputs), QStringList{c.paragraph}) << c.name;
    }
}

// The installed dictionaries (tools/setup.sh installs English, German and
// French ones) know a word in its inflected forms and no compound run
// together, each in its own language.
TEST(PDFWriter, TheLanguagesWordsKnowInflectedFormsAndNoRunTogetherCompound)
{
    const struct {
        const char* language;
        QStringList known, unknown;
    } languages[] = {
        {"en",
         {"economic", "economically", "harbours", "London", "Economic"},
         {"goodmorrow", "millwheelz", "", "caf\u00e9\u2028"}},
        {"de", {"Wasser", "Ordnung", "besonders", "Hafens"}, {"serbauwarnung", "economically"}},
        {"fr",
         {"particuli\u00e8rement", "consid\u00e9rablement", "parti", "ann\u00e9es"},
         {"culi\u00e8rement", "harbours"}},
    };
    for (const auto& l : languages) {
        // Gives a null pointer when there is no dictionary for the language. The test uses the
        // list without ever deleting it.
        const WordList* words = WordList::ofLanguage(QString::fromLatin1(l.language));
        // A missing dictionary is let pass when the CI variable is unset or empty and the language
        // is not English. With CI set, a missing German or French one fails the test, and a
        // missing English one fails it everywhere. The message on the output keeps a skipped
        // language from looking like a tested one.
        if (!words && qEnvironmentVariableIsEmpty("CI") && QString::fromLatin1(l.language) != QLatin1String("en")) {
            std::cout << "no Hunspell dictionary for " << l.language << " in /usr/share/hunspell: not tried\n";
            continue;
        }
        // Has to be ASSERT, because the loops below go through the pointer. A failure here leaves
        // the whole test, so later languages and the two checks at the end are not run either.
        ASSERT_NE(words, nullptr) << "no Hunspell dictionary for " << l.language << " in /usr/share/hunspell";
        for (const QString& known : l.known)
            EXPECT_TRUE(words->knows(known)) << l.language << ": " << known.toStdString();
        for (const QString& unknown : l.unknown)
            EXPECT_FALSE(words->knows(unknown)) << l.language << ": " << unknown.toStdString();
    }
    // A code with no dictionary gives null and not an empty list. That is the same value the rows
    // above pass to the writer for "no words known", so the result can be handed on without a
    // check.
    EXPECT_EQ(WordList::ofLanguage(QString()), nullptr);
    EXPECT_EQ(WordList::ofLanguage(QStringLiteral("xx")), nullptr);
}

// A text's language is told by its own small words, whatever the machine's
// language; a text too short or too mixed to tell has none.
TEST(PDFWriter, ATextsLanguageIsToldByItsSmallWords)
{
    // The passages are long enough to hold many small words of their language. "Short and to the
    // point." has "and", "to" and "the" and still gets no language, which shows that a few hits in
    // a short text are not enough.
    const struct {
        const char* text;
        const char* language;
    } cases[] = {
        {"The harbour master counted the boats and wrote their names in the ledger, which was kept at the office. "
         "It was a long job for him, and the light was failing when he had done with it; the boats were many.",
         "en"},
        {"Die Wasserbauwarnung wurde von der Beh\u00f6rde ausgegeben, und das Amt hat sie nicht mit den anderen "
         "Meldungen zu den Deichen verschickt. Es ist auch f\u00fcr die Fischer wichtig, die an dem Hafen sind.",
         "de"},
        {"Le capitaine du port a compt\u00e9 les bateaux et il a \u00e9crit leurs noms dans le registre qui est "
         "au bureau. Ce n'est pas une t\u00e2che facile pour lui, et elle dure avec les mar\u00e9es sur la c\u00f4te.",
         "fr"},
        {"Short and to the point.", ""},
        {"", ""},
    };
    // The passages hold accented letters and are read as UTF-8; the language codes are plain
    // ASCII, for which Latin-1 does as well. No language is expressed as an empty string.
    for (const auto& c : cases)
        EXPECT_EQ(textLanguage(QString::fromUtf8(c.text)), QString::fromLatin1(c.language)) << c.text;
}

// Where the next line's first word would have fitted on a line, the line
// ended where its author ended it: a heading's lines in large type each
// stand alone, and a page's last sentence ends its paragraph.
TEST(PDFWriter, ALineWithRoomForTheNextWordEndsThere)
{
    // A line `width` points wide from `left`, on a page whose text runs from
    // 72 to 540 points; its characters share the width evenly.
    const auto at = [](const char* text, double size, double left, double width, double top, int page) {
        // The rectangle's height is the type size. Heights on the page count upwards, as in PDF,
        // so lines read downwards have falling tops: 300, 288, 276 are three lines set 12 points
        // apart. The page given here must match the place of the line's list within the row's
        // pages.
        return Line{.text = QString::fromUtf8(text), .size = size, .box = QRectF(left, top, width, size), .page = page};
    };
    // Centres a line on 306, the middle of the text's 72 to 540. The widths decide whether a
    // heading goes on: the 440-point line leaves 28 of 468 points, and "Great" takes about 41 (5
    // of 11 characters in 90 points), so it wrapped and is joined. The authors' line of 158 points
    // leaves 310, plenty for "Harbour", so it stands alone.
    const auto centred = [&](const char* text, double size, double width, double top) {
        return at(text, size, 306 - width / 2, width, top, 0);
    };
    // Starts at 72 and is 468 points wide, so it ends exactly at 540 and shows how far the page's
    // text reaches. It stops in mid-sentence, so nothing in its wording ends the paragraph.
    const Line full = at("The ferry ran twice a day in summer and on the long evenings it ran a", 10, 72, 468, 300, 0);
    // Marks a line as set flush left, with a ragged right edge. It works on a copy, so the shared
    // full line stays unmarked for the rows that use it without the flag.
    const auto flush = [](Line line) {
        line.flushLeft = true;
        return line;
    };
    // With the room its first word takes as set, up to the second word.
    const auto measured = [](Line line, double lead) {
        // By even shares, "Then" in a 61-character line of 440 points would take about 29 points;
        // this sets a measured value in its place. The rows around it hold the limit: the line
        // before ends at 72 + 438 = 510 and leaves 30 points. A lead of 25 or of exactly 30 fits,
        // so the paragraph ends there; 31 does not, so it goes on.
        line.lead = lead;
        return line;
    };
    const struct {
        const char* name;
        // One inner list for each page, unlike in write(). The break between the lists is what the
        // rows on page ends test. The row with the narrow column has no line reaching 540: its
        // lines end near 292, and a sentence's end one point short of that counts as filling its
        // line.
        Pages pages;
        QStringList blocks;
        // Left out by the rows without a title. In the one that has it, the title is matched
        // against two heading lines taken together, although each leaves room for the next word;
        // both are then dropped, while the larger heading above them is kept.
        std::optional<QString> title;
    } cases[] = {
        {"a paper's authors, then their group, under its title",
         {{centred("Counting Boats on a Tidal Quay", 17, 227, 700), centred("Nell Penrose and Aled Morgan", 12, 158, 660),
           centred("Harbour Survey Group", 12, 118, 646), full}},
         {"## Counting Boats on a Tidal Quay", "## Nell Penrose and Aled Morgan", "## Harbour Survey Group",
          "The ferry ran twice a day in summer and on the long evenings it ran a"}},
        {"a heading that wrapped",
         {{centred("The Harbourmaster and the Long Winter of the Year", 14, 440, 700), centred("Great Storm", 14, 90, 684), full}},
         {"## The Harbourmaster and the Long Winter of the Year Great Storm",
          "The ferry ran twice a day in summer and on the long evenings it ran a"}},
        {"a title broken by hand, whose lines read as the document's title go",
         {{centred("Counting Boats", 17, 120, 700), centred("on a Tidal Quay", 17, 130, 680),
           centred("Tides and Tonnage", 14, 130, 650), centred("At a Small Harbour", 14, 140, 634), full}},
         {"## Counting Boats on a Tidal Quay", "The ferry ran twice a day in summer and on the long evenings it ran a"},
         QStringLiteral("Tides and Tonnage At a Small Harbour")},
        {"a page's last sentence ends short of the edge",
         {{full, at("third time.", 10, 72, 300, 288, 0)}, {at("Then the rain came.", 10, 72, 90, 700, 1)}},
         {"The ferry ran twice a day in summer and on the long evenings it ran a third time.", "Then the rain came."}},
        {"a page's last sentence fills its line",
         {{full, at("third time. The carter came on the last ferry of the day with the", 10, 72, 466, 288, 0)},
          {at("letters.", 10, 72, 40, 700, 1)}},
         {"The ferry ran twice a day in summer and on the long evenings it ran a third time. The carter came on the "
          "last ferry of the day with the letters."}},
        {"on a page set flush left, a line with room for the next word ends its paragraph anywhere",
         {{flush(full), flush(at("third time and the carter came with the letters from the town on the", 10, 72, 466, 288, 0)),
           flush(at("last ferry of the day while the gulls went quiet over the harbour", 10, 72, 460, 276, 0)),
           flush(at("wall, and the ferry crossed once more before it got dark.", 10, 72, 330, 264, 0)),
           flush(at("Then the rain came on and the boats stayed in the harbour all", 10, 72, 440, 252, 0)),
           flush(at("week.", 10, 72, 30, 240, 0))}},
         {"The ferry ran twice a day in summer and on the long evenings it ran a third time and the carter came with the "
          "letters from the town on the last ferry of the day while the gulls went quiet over the harbour wall, and the "
          "ferry crossed once more before it got dark.",
          "Then the rain came on and the boats stayed in the harbour all week."}},
        {"on a page set flush left, a sentence's end with room for the next line's first word as set ends there",
         {{flush(full), flush(at("third time and the carter came with the letters from the town on the", 10, 72, 466, 288, 0)),
           flush(at("last ferry of the day while the gulls went quiet over the harbour", 10, 72, 460, 276, 0)),
           flush(at("wall, and the ferry crossed over once more before it got so dark.", 10, 72, 438, 264, 0)),
           measured(flush(at("Then the rain came on and the boats stayed in the harbour all", 10, 72, 440, 252, 0)), 25),
           flush(at("week.", 10, 72, 30, 240, 0))}},
         {"The ferry ran twice a day in summer and on the long evenings it ran a third time and the carter came with the "
          "letters from the town on the last ferry of the day while the gulls went quiet over the harbour wall, and the "
          "ferry crossed over once more before it got so dark.",
          "Then the rain came on and the boats stayed in the harbour all week."}},
        {"the same where the room is just the next line's first word and a space",
         {{flush(full), flush(at("third time and the carter came with the letters from the town on the", 10, 72, 466, 288, 0)),
           flush(at("last ferry of the day while the gulls went quiet over the harbour", 10, 72, 460, 276, 0)),
           flush(at("wall, and the ferry crossed over once more before it got so dark.", 10, 72, 438, 264, 0)),
           measured(flush(at("Then the rain came on and the boats stayed in the harbour all", 10, 72, 440, 252, 0)), 30),
           flush(at("week.", 10, 72, 30, 240, 0))}},
         {"The ferry ran twice a day in summer and on the long evenings it ran a third time and the carter came with the "
          "letters from the town on the last ferry of the day while the gulls went quiet over the harbour wall, and the "
          "ferry crossed over once more before it got so dark.",
          "Then the rain came on and the boats stayed in the harbour all week."}},
        {"a sentence's end a point short of the room for the next line's first word goes on",
         {{flush(full), flush(at("third time and the carter came with the letters from the town on the", 10, 72, 466, 288, 0)),
           flush(at("last ferry of the day while the gulls went quiet over the harbour", 10, 72, 460, 276, 0)),
           flush(at("wall, and the ferry crossed over once more before it got so dark.", 10, 72, 438, 264, 0)),
           measured(flush(at("Then the rain came on and the boats stayed in the harbour all", 10, 72, 440, 252, 0)), 31),
           flush(at("week.", 10, 72, 30, 240, 0))}},
         {"The ferry ran twice a day in summer and on the long evenings it ran a third time and the carter came with the "
          "letters from the town on the last ferry of the day while the gulls went quiet over the harbour wall, and the "
          "ferry crossed over once more before it got so dark. Then the rain came on and the boats stayed in the harbour "
          "all week."}},
        {"the same where the next line begins the next page",
         {{flush(full), flush(at("third time and the carter came with the letters from the town on the", 10, 72, 466, 288, 0)),
           flush(at("last ferry of the day while the gulls went quiet over the harbour", 10, 72, 460, 276, 0)),
           flush(at("wall, and the ferry crossed over once more before it got so dark.", 10, 72, 438, 264, 0))},
          {measured(flush(at("Then the rain came on and the boats stayed in the harbour all", 10, 72, 440, 700, 1)), 25),
           flush(at("week.", 10, 72, 30, 688, 1))}},
         {"The ferry ran twice a day in summer and on the long evenings it ran a third time and the carter came with the "
          "letters from the town on the last ferry of the day while the gulls went quiet over the harbour wall, and the "
          "ferry crossed over once more before it got so dark.",
          "Then the rain came on and the boats stayed in the harbour all week."}},
        {"in a justified column narrower than the page, a sentence's end that fills its line goes on",
         {{at("The ferry ran twice a day in summer and on the", 10, 72, 220, 300, 0),
           at("long evenings it ran a third time. The carter came", 10, 72, 220, 288, 0),
           at("on the last ferry of the day with the letters.", 10, 72, 219, 276, 0),
           at("Then the rain came on and the boats all stayed", 10, 72, 220, 264, 0),
           at("in the harbour for the week.", 10, 72, 130, 252, 0), at("Next day the sun came out.", 10, 72, 140, 240, 0)}},
         {"The ferry ran twice a day in summer and on the long evenings it ran a third time. The carter came on the last "
          "ferry of the day with the letters. Then the rain came on and the boats all stayed in the harbour for the week.",
          "Next day the sun came out."}},
        {"on a page set flush left, a line without room for the next word goes on",
         {{flush(full), flush(at("third time with the", 10, 72, 400, 288, 0)),
           flush(at("Notwithstanding-the-weather-the-harbourmaster", 10, 72, 300, 276, 0))}},
         {"The ferry ran twice a day in summer and on the long evenings it ran a third time with the "
          "Notwithstanding-the-weather-the-harbourmaster"}},
        {"an item ends at a line set out left of it",
         {{at("• The ferry ran twice a day in summer and on the long evenings it ran", 10, 90, 450, 300, 0),
           at("a third time as well and on", 10, 108, 432, 288, 0), at("Sundays the ferry rested and so did all", 10, 72, 468, 276, 0),
           at("the boats.", 10, 72, 60, 264, 0)}},
         {"- The ferry ran twice a day in summer and on the long evenings it ran a third time as well and on",
          "Sundays the ferry rested and so did all the boats."}},
        {"the next word too long for the room",
         {{full, at("third time. The carter came on the last ferry of the long day.", 10, 72, 380, 288, 0)},
          {at("Notwithstanding-the-weather-the-harbourmaster counted.", 10, 72, 300, 700, 1)}},
         {"The ferry ran twice a day in summer and on the long evenings it ran a third time. The carter came on the "
          "last ferry of the long day. Notwithstanding-the-weather-the-harbourmaster counted."}},
        {"a figure floated to the top of the page a paragraph runs on to waits for its end",
         {{full, at("third time and on the way back the carter came over with the", 10, 72, 466, 288, 0)},
          {Line{.figure = 1, .caption = QStringLiteral("Figure 1: The quay"), .page = 1}, Line{.page = 1, .gap = true},
           at("letters.", 10, 72, 40, 500, 1), Line{.page = 1, .gap = true}, at("Then the rain came.", 10, 72, 90, 470, 1)}},
         {"The ferry ran twice a day in summer and on the long evenings it ran a third time and on the way back the "
          "carter came over with the letters.",
          "![Page 2](quillmar-figure-1)", "*Figure 1: The quay*", "Then the rain came."}},
        {"small type at a page's foot that no mark calls waits for the paragraph it interrupts",
         {{full, at("third time. The carter came on the last ferry of the day with the", 10, 72, 466, 288, 0),
           Line{.page = 0}, at("1 See the council minutes of March.", 8, 72, 160, 60, 0)},
          {at("letters and the lamps.", 10, 72, 100, 700, 1), at("Then the rain came.", 10, 72, 90, 686, 1)}},
         {"The ferry ran twice a day in summer and on the long evenings it ran a third time. The carter came on the "
          "last ferry of the day with the letters and the lamps.",
          "1 See the council minutes of March.", "Then the rain came."}},
        {"the same after a page's last sentence that fills its line",
         {{full, at("third time. The carter came on the last ferry of the day with these.", 10, 72, 466, 288, 0),
           at("1 See the council minutes of March.", 8, 72, 160, 60, 0)},
          {at("Letters came and the lamps.", 10, 72, 120, 700, 1)}},
         {"The ferry ran twice a day in summer and on the long evenings it ran a third time. The carter came on the "
          "last ferry of the day with these. Letters came and the lamps.",
          "1 See the council minutes of March."}},
    };
    // The figure row shows how pages are numbered: the figure's line has page 1, counted from 0,
    // and its block says "Page 2". Figure and caption are held back until "letters." has closed
    // the paragraph begun on the page before, and only then written, ahead of the next paragraph.
    for (const auto& c : cases)
        EXPECT_EQ(writeMarkdownBlocks(c.pages, WriterInputs{10, 57.6, c.title}), c.blocks) << c.name;
}

// An attribution takes a name and one more line, and goes on past that as long as the last line is
// plainly unfinished. The two halves of the test show a chain that dangles and one that does not.
TEST(PDFWriter, AttributionLinesJoinWhileTheyDangle)
{
    // "Jane Doe," ends in a comma and "Chief Executive of" in a small word, so "The Group" is
    // still taken as a third line. The comma already there is not doubled when the lines are
    // joined.
    const QStringList blocks = write({L("“We will keep", 20), L("going.”", 20), L("Jane Doe,"),
                                      L("Chief Executive of"), L("The Group"), L("Then a paragraph that ends.")});
    // The line holding just ">" makes the attribution a paragraph of its own inside the same
    // Markdown quotation. The curly quotation marks are gone, since the ">" says the same.
    EXPECT_EQ(blocks, (QStringList{"> We will keep going.\n>\n> — Jane Doe, Chief Executive of The Group",
                                   "Then a paragraph that ends."}));
    // Nothing dangles here, so the attribution closes after "Chief Executive". "Board Member" and
    // "(Retired)" are then ordinary body lines and join into a paragraph; they must not be lost.
    const QStringList stopped = write({L("“We will keep", 20), L("going.”", 20), L("Jane Doe"),
                                       L("Chief Executive"), L("Board Member"), L("(Retired)")});
    EXPECT_EQ(stopped, (QStringList{"> We will keep going.\n>\n> — Jane Doe, Chief Executive", "Board Member (Retired)"}));
}

// The document's title is held apart from its text, so a heading that reads the same would show it
// twice. The body below must come through untouched.
TEST(PDFWriter, TitleHeadingIsNotWritten)
{
    EXPECT_EQ(write({L("Annual Review", 18), L("Body text.")}, 10, QStringLiteral("Annual Review")),
              QStringList{"Body text."});
}

// A quotation whose closing mark never comes would otherwise swallow the rest of the document.
// This holds the length at which the writer gives up and lets the text go on as paragraphs.
TEST(PDFWriter, UnclosedQuotationEndsAt901Characters)
{
    QList<Line> lines{L("“It begins here", 20)};
    const QString words = QStringLiteral("and goes on ").repeated(8); // 96 characters
    // The blank lines show that a paragraph break does not end an open quotation. Each line is 95
    // characters after trimming and 96 with the space that joins it, so twelve of them give well
    // over the length at which it must stop.
    for (int i = 0; i < 12; ++i) {
        lines.append(L(""));
        lines.append(Line{.text = words.trimmed(), .size = 10});
    }
    const QStringList blocks = write(lines);
    // Two blocks at least means the quotation did end and left lines over. It is an ASSERT because
    // first() on an empty list is not allowed.
    ASSERT_GE(blocks.size(), 2);
    EXPECT_TRUE(blocks.first().startsWith(QLatin1String("> It begins here and goes on")));
    // With "> " and the 14 characters of the opening, the block has 16 + 96n characters after n
    // lines. Nine lines give 880, too few; ten give 976, and an eleventh would make 1072. The two
    // bounds therefore pin the stop to the tenth line.
    EXPECT_GE(blocks.first().size(), 901);
    EXPECT_LT(blocks.first().size(), 1000);
}

// Once the "Contents" heading is seen, lines are entries until one has no page number and lies on
// a later page than the heading. A line without a number on the heading's own page is still an
// entry.
TEST(PDFWriter, ContentsPageGivesEntriesUntilALineWithoutANumberOnALaterPage)
{
    // "Notes without number" is on page 1 with the heading and is kept as an entry. On page 2
    // "Results … 12" goes on with the list and "Ends the contents here." closes it. After that
    // even "......... 4" is plain text, dots and number included, which shows that the state does
    // not come back by itself.
    const QStringList blocks = write({L("Contents", 18, false, 1), L("Introduction ........ 3", 10, false, 1),
                                      L("Methods 7", 10, false, 1), L("Notes without number", 10, false, 1),
                                      L("Results … 12", 10, false, 2), L("Ends the contents here.", 10, false, 2),
                                      L("......... 4", 10, false, 2)});
    EXPECT_EQ(blocks, (QStringList{"## Contents", toc("Introduction"), toc("Methods"), toc("Notes without number"),
                                   toc("Results"), "Ends the contents here.", "......... 4"}));
}

// The two functions scan the text by hand; the regular expressions below are the definition they
// must agree with. A change to either function's rules has to be made in its pattern too.
TEST(PDFWriter, PageNumberScanAnswersAsThePatterns)
{
    const QRegularExpression test(QStringLiteral("[.·…]{3,}\\s*\\d{1,4}$|\\s\\d{1,4}$"),
                                  QRegularExpression::UseUnicodePropertiesOption);
    // Cuts more freely than the test above: two leader characters or spaces are enough.
    // "Introduction..3" is therefore not counted as ending in a page number, yet loses its "..3"
    // when cut. "Introduction.3" is left alone by both, and so is "Introduction 12345", since five
    // digits are too many.
    const QRegularExpression cut(QStringLiteral("[\\s.·…]{2,}\\d{1,4}$|\\s+\\d{1,4}$"),
                                 QRegularExpression::UseUnicodePropertiesOption);
    const char* cases[] = {
        "Introduction ........ 3", "Introduction........3", "Introduction...3", "Introduction..3",
        "Introduction.3",          "Introduction 3",         "Introduction  3",  "Introduction\t12",
        "Introduction 12345",      "Introduction ... 1234",  "Intro ·· 9",       "Intro ··· 9",
        "Intro … 9",               "Intro ……… 9",            "Intro. . . 9",     "Intro3",
        "3",                       " 3",                     "...3",             "",
        "No number",               "Ends in dots ...",       "Section 2.1 4",    "Year 2023",
        "Page .. .. 7",            "x \u00a07",              "Room 42a",         "... ... 55",
    };
    for (const char* text : cases) {
        const QString line = QString::fromUtf8(text);
        QString expected = line;
        // Works in place on the copy, so the line itself is still whole for both calls below. The
        // pattern is tied to the end of the text, so there is at most one match to take out.
        expected.remove(cut);
        EXPECT_EQ(endsInPageNumber(line), test.match(line).hasMatch()) << text;
        EXPECT_EQ(withoutPageNumber(line), expected) << text;
    }
}

// Signs that mean something at the start of a line (#, > and +) get a backslash there, while * and
// < are dealt with inside the line too. A > further in stays as it is, as the table of blocks
// shows with "&lt;b>".
TEST(PDFWriter, Escapes)
{
    // In these literals "\\" is a single backslash. The last pair checks that text with nothing to
    // escape comes back unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"# not a heading", "\\# not a heading"}, {"> not a quote", "\\> not a quote"}, {"+ plus", "\\+ plus"},
        {"a < b * c", "a &lt; b \\* c"},          {"*starred*", "\\*starred\\*"},       {"plain", "plain"},
    };
    for (const auto& [text, escaped] : cases)
        EXPECT_EQ(escapePDFMarkdown(QString::fromUtf8(text)), QString::fromUtf8(escaped)) << text;
}

} // namespace
} // namespace quillmar::PDFImport
