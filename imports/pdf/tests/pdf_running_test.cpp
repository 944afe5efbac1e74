#include "imports/pdf/pdf_running.h"

#include <gtest/gtest.h>

namespace quillmar::PDFImport {
namespace {

Line line(const QString& text, int page = 0)
{
    return Line{.text = text, .page = page};
}

// `count` pages, each with a unique body line and the given extra lines
// (%1 is the page number from 1).
Pages document(int count, const QStringList& extras)
{
    Pages pages;
    for (int i = 0; i < count; ++i) {
        QList<Line> page{line(QStringLiteral("Body text of a page that is its own: ") + QString(QChar(u'a' + i)).repeated(i + 1), i)};
        for (const QString& extra : extras)
            page.append(line(extra.contains(QLatin1String("%1")) ? extra.arg(i + 1) : extra, i));
        pages.append(page);
    }
    return pages;
}

QStringList texts(const Pages& pages)
{
    QStringList all;
    for (const auto& page : pages)
        for (const Line& l : page)
            all << l.text;
    return all;
}

TEST(PDFRunningLines, RepeatedLinesAndPageNumbersGo)
{
    const Pages pages = document(10, {QStringLiteral("Annual Report 2023 | %1"), QStringLiteral("Page %1"),
                                      QStringLiteral("%1 of 120"), QStringLiteral("%1/120"), QStringLiteral("4 5 6"),
                                      QString()});
    const Pages kept = removeRunningLines(pages);
    ASSERT_EQ(kept.size(), 10);
    for (const auto& page : kept) {
        ASSERT_EQ(page.size(), 2); // the body line and the empty line
        EXPECT_TRUE(page[0].text.startsWith(QLatin1String("Body text")));
        EXPECT_TRUE(page[1].text.isEmpty());
    }
}

TEST(PDFRunningLines, GapsBesideRunningLinesGoWithThem)
{
    const Line gap{.gap = true};
    Pages pages;
    for (int i = 0; i < 6; ++i) {
        pages.append({line(QStringLiteral("The Quiet Valley"), i), gap,
                      line(QStringLiteral("runs on from the page before ") + QString(i + 1, u'y'), i), gap,
                      line(QStringLiteral("A new paragraph, its own %1").arg(QString(i + 1, u'x')), i), gap,
                      line(QString::number(i + 1), i)});
    }
    // A page that ends in a gap, and one whose header has no gap after it.
    pages[2].removeLast();
    pages[3].removeAt(1);
    const Pages kept = removeRunningLines(pages);
    ASSERT_EQ(kept.size(), 6);
    for (const auto& page : kept) {
        QStringList shape;
        for (const Line& l : page)
            shape << (l.gap ? QStringLiteral("gap") : l.text.left(4));
        // Only the gap between two lines of the text is left.
        EXPECT_EQ(shape.join(u' '), QStringLiteral("runs gap A ne")) << page.first().page;
    }
    // An empty line of the page's own stays where it is.
    const Pages plain = removeRunningLines(document(6, {QStringLiteral("%1"), QString()}));
    EXPECT_TRUE(plain[0].last().text.isEmpty());
    EXPECT_FALSE(plain[0].last().gap);
}

// A line as a typeset page places it: `top` in points from the page's foot.
Line set(const QString& text, double size, double top, int page)
{
    return Line{.text = text, .size = size, .box = QRectF(72, top - size, 300, size), .page = page};
}

// A novel of 30 pages in chapters of 20, 4, 3 and 3 pages. Each chapter's
// first page opens with its title in large type; the others carry its title
// as their running head in small type, over a page number.
Pages novel(bool alternating)
{
    const QStringList chapters{QStringLiteral("The Harbour at Dawn"), QStringLiteral("Quiet Market"),
                               QStringLiteral("The Lantern Kitchen"), QStringLiteral("Salt Roads")};
    const QList<int> lengths{20, 4, 3, 3};
    Pages pages;
    for (qsizetype c = 0; c < chapters.size(); ++c) {
        for (int k = 0; k < lengths[c]; ++k) {
            const int p = int(pages.size());
            QList<Line> page;
            if (k == 0) {
                page.append(set(chapters[c], 18, 680, p));
                page.append(Line{.page = p, .gap = true});
            } else {
                const bool book = alternating && p % 2 == 0;
                page.append(set(book ? QStringLiteral("The Lantern Coast") : chapters[c], 9, 750, p));
                page.append(Line{.page = p, .gap = true});
            }
            // Texts of their own on every page, told apart by letters
            // (numbers would not tell them apart).
            const QString own = QString(p + 1, u'y');
            page.append(set(QStringLiteral("runs on from the page before, ") + own, 10, 640, p));
            page.append(set(QStringLiteral("and ends its sentence ") + own + u'.', 10, 626, p));
            page.append(Line{.page = p, .gap = true});
            page.append(set(QStringLiteral("* * *"), 10, 598, p));
            page.append(Line{.page = p, .gap = true});
            page.append(set(QStringLiteral("A paragraph that runs on past its foot ") + own, 10, 570, p));
            page.append(Line{.page = p, .gap = true});
            page.append(set(QString::number(p + 1), 9, 40, p));
            pages.append(page);
        }
    }
    return pages;
}

TEST(PDFRunningLines, ChapterHeadsGoHeadingsAndSceneBreaksStay)
{
    for (const bool alternating : {false, true}) {
        const Pages kept = removeRunningLines(novel(alternating));
        QStringList shapes;
        for (const QList<Line>& page : kept) {
            QStringList shape;
            for (const Line& l : page)
                shape << (l.gap ? QStringLiteral("gap") : l.text.section(u' ', 0, 0));
            shapes << shape.join(u' ');
        }
        const QString heading = QStringLiteral("%1 gap runs and gap * gap A");
        const QString page = QStringLiteral("runs and gap * gap A");
        for (int p = 0; p < 30; ++p) {
            const bool first = p == 0 || p == 20 || p == 24 || p == 27;
            const QString first_word = p == 0 ? QStringLiteral("The") : p == 20 ? QStringLiteral("Quiet")
                                        : p == 24 ? QStringLiteral("The") : QStringLiteral("Salt");
            EXPECT_EQ(shapes[p], first ? heading.arg(first_word) : page) << "page " << p << " alternating " << alternating;
        }
    }
}

// Lines that come back at a page's top but are no running lines: a deck's
// titles, larger than its text, and a chapter's heading set in bold below
// the running head that repeats it (or on an opening page without one).
TEST(PDFRunningLines, TitlesAndHeadingsThatRepeatAStay)
{
    const QStringList titles{"Why we counted", "Method", "Method", "Results", "Results", "Results",
                             "What it means", "Next steps", "Open questions", "Thank you"};
    Pages deck;
    for (int p = 0; p < int(titles.size()); ++p) {
        QList<Line> slide{set(titles[p], 28, 480, p), Line{.page = p, .gap = true}};
        for (int k = 0; k < 3; ++k)
            slide.append(set(QStringLiteral("\u2022 Point %1 of slide %2").arg(QChar(u'a' + k)).arg(QChar(u'a' + p)), 16, 390 - 40 * k, p));
        slide.append(set(QString::number(p + 1), 10, 40, p));
        deck.append(slide);
    }
    QStringList kept;
    for (const QList<Line>& slide : removeRunningLines(deck))
        kept << slide.first().text;
    EXPECT_EQ(kept, titles);

    // A report whose chapters are headed, at the text's size, in bold or
    // not, by the title that is also their running head, below where the
    // running head sits.
    for (const bool bold : {true, false}) {
        Pages report;
        const QStringList chapters{"Why the Harbour Matters", "What the Ledgers Show"};
        for (int p = 0; p < 10; ++p) {
            const QString& chapter = chapters[p / 5];
            QList<Line> page;
            if (p != 0) // the first page has no running head
                page.append(set(chapter, 10, 750, p));
            if (p % 5 == 0) {
                Line heading = set(chapter, 10, 700, p);
                heading.bold = bold;
                page.append(heading);
            }
            page.append(set(QStringLiteral("Text of its own on page ") + QString(p + 1, u'x'), 10, 680, p));
            page.append(set(QString::number(p + 1), 10, 40, p));
            report.append(page);
        }
        QStringList shapes;
        for (const QList<Line>& page : removeRunningLines(report)) {
            QStringList shape;
            for (const Line& l : page)
                shape << (l.box->y() == 690 ? QStringLiteral("heading") : l.text.section(u' ', 0, 0));
            shapes << shape.join(u' ');
        }
        for (int p = 0; p < 10; ++p)
            EXPECT_EQ(shapes[p], p % 5 == 0 ? QStringLiteral("heading Text") : QStringLiteral("Text")) << p << bold;
    }
}

TEST(PDFRunningLines, FootnotesAtAPagesFootAreMarked)
{
    const Line gap{.gap = true};
    Pages pages{{set(QStringLiteral("The council met, as the minutes record, and"), 10, 600, 0), gap,
                 set(QStringLiteral("1 See the council minutes"), 8, 80, 0), set(QStringLiteral("of March."), 8, 70, 0)},
                {set(QStringLiteral("A page without notes ends."), 10, 600, 1), gap,
                 set(QStringLiteral("Source: the council"), 8, 80, 1)},
                {set(QStringLiteral("2 A page of notes alone"), 8, 80, 2)}};
    markFootnotes(pages, 10);
    ASSERT_EQ(pages[0].size(), 3); // the gap above the note went with it
    EXPECT_FALSE(pages[0][0].footnote);
    EXPECT_TRUE(pages[0][1].footnote);
    EXPECT_TRUE(pages[0][2].footnote);
    for (const Line& l : pages[1] + pages[2])
        EXPECT_FALSE(l.footnote) << l.text.toStdString();
    EXPECT_EQ(pages[1].size(), 3);
}

// Small type at a page's foot is a note when it begins with a mark raised
// in the page's text, whatever follows the mark; a line of a note that
// begins with some other number goes on with its note. So is the text's own
// type after the page's last break (a word processor's notes in its body
// style).
TEST(PDFRunningLines, FootnotesAnswerTheMarksRaisedInTheText)
{
    struct Foot {
        QString text;
        bool footnote, goesOn;
    };
    const struct {
        const char* name;
        QString body; // the page's text, marks and all
        QList<Foot> foot;
        double size = 8; // the foot's type
    } cases[] = {
        {"in the text's type after a break", QStringLiteral("The boats came in.⁷ Then more.⁸"),
         {{QStringLiteral("7 The harbourmaster counted"), true, false}, {QStringLiteral("them by hand."), true, false},
          {QStringLiteral("8 Twice."), true, false}},
         10},
        {"in the text's type, a number no mark calls", QStringLiteral("The boats came in.¹ Then more."),
         {{QStringLiteral("12 boats came in that spring"), false, false}, {QStringLiteral("and none left."), false, false}},
         10},
        {"a raised number", QStringLiteral("The council met,¹ as the minutes record."),
         {{QStringLiteral("1 See the council minutes"), true, false}, {QStringLiteral("of March."), true, false}}},
        {"a quotation after the number", QStringLiteral("She wrote it down.² Then she left."),
         {{QStringLiteral("2 “Bring the lamps in,” she wrote."), true, false}}},
        {"the mark read against the note's first word", QStringLiteral("It was counted.³"),
         {{QStringLiteral("3Hester counted them."), true, false}}},
        {"a raised sign", QStringLiteral("The quay was counted by hand.* Twice."),
         {{QStringLiteral("* Once in spring."), true, false}}},
        {"a wrapped line that begins with a number", QStringLiteral("The boats came in.⁴ Then more."),
         {{QStringLiteral("4 The harbourmaster counted"), true, false},
          {QStringLiteral("12 barrels on the quay."), true, true}}},
        {"two notes", QStringLiteral("One.⁵ Two.⁶"),
         {{QStringLiteral("5 The first."), true, false}, {QStringLiteral("6 The second."), true, false}}},
        {"a number no mark in the text calls", QStringLiteral("The boats came in.¹ Then more."),
         {{QStringLiteral("12 boats came in that spring"), false, false}, {QStringLiteral("and none left."), false, false}}},
        {"a sign no mark calls", QStringLiteral("The boats came in.¹ Then * more."),
         {{QStringLiteral("* Printed at the quay office."), false, false}}},
    };
    for (const auto& c : cases) {
        // A second page with a raised mark, so the document has them.
        Pages pages{{set(c.body, 10, 600, 0), Line{.gap = true}},
                    {set(QStringLiteral("The last page.⁹"), 10, 600, 1), set(QStringLiteral("9 Its note."), 8, 80, 1)}};
        for (qsizetype i = 0; i < c.foot.size(); ++i)
            pages[0].append(set(c.foot[i].text, c.size, 80 - 10 * i, 0));
        markFootnotes(pages, 10);
        const qsizetype first = pages[0].size() - c.foot.size();
        // The gap above the notes goes with them; above text it stays.
        EXPECT_EQ(first, c.foot[0].footnote ? 1 : 2) << c.name;
        for (qsizetype i = 0; i < c.foot.size(); ++i) {
            const Line& l = pages[0][first + i];
            EXPECT_EQ(l.footnote, c.foot[i].footnote) << c.name << ": " << l.text.toStdString();
            EXPECT_EQ(l.noteGoesOn, c.foot[i].goesOn) << c.name << ": " << l.text.toStdString();
        }
        EXPECT_TRUE(pages[1][1].footnote) << c.name;
    }
    // Where no mark is raised at all, the notes' numbers run on through the
    // document: a number out of that count is text.
    Pages unmarked{{set(QStringLiteral("The council met, as the minutes record, and"), 10, 600, 0),
                    set(QStringLiteral("1 See the council minutes."), 8, 80, 0)},
                   {set(QStringLiteral("A page of text."), 10, 600, 1), set(QStringLiteral("2 Kept at the office."), 8, 80, 1)},
                   {set(QStringLiteral("A page of text."), 10, 600, 2), set(QStringLiteral("40 boats came in."), 8, 80, 2)}};
    markFootnotes(unmarked, 10);
    EXPECT_TRUE(unmarked[0][1].footnote);
    EXPECT_TRUE(unmarked[1][1].footnote);
    EXPECT_FALSE(unmarked[2][1].footnote);
}

// Notes that read alike but for their numbers come back at one place on
// page after page, as running lines do: they are the text's own, their
// wrapped last lines too, in documents of few pages or many.
TEST(PDFRunningLines, NotesAlikeButForTheirNumbersStay)
{
    for (const int count : {2, 3, 4, 6}) {
        Pages pages;
        for (int p = 0; p < count; ++p) {
            const QString a = QString::number(2 * p + 1);
            const QString b = QString::number(2 * p + 2);
            const auto superscript = [](const QString& n) {
                static const QString digits = QStringLiteral("⁰¹²³⁴⁵⁶⁷⁸⁹");
                QString raised;
                for (const QChar c : n)
                    raised += digits.at(c.digitValue());
                return raised;
            };
            pages.append({set(QStringLiteral("The Harbour Dues"), 8, 760, p), Line{.page = p, .gap = true},
                          set(QStringLiteral("The dues were paid in spring.") + superscript(a), 10, 600, p),
                          set(QStringLiteral("They were paid again in autumn.") + superscript(b), 10, 586, p),
                          set(QStringLiteral("The harbourmaster kept the ledger of the dues in the office,"), 10, 572, p),
                          set(QStringLiteral("and the carter brought the money up from the quay each week."), 10, 558, p),
                          Line{.page = p, .gap = true},
                          set(a + QStringLiteral(" Ibid., p. 45."), 8, 90, p),
                          set(b + QStringLiteral(" The tally of boats kept by the harbourmaster for the"), 8, 80, p),
                          set(QStringLiteral("season ") + b + u'.', 8, 70, p),
                          set(QString::number(p + 1), 10, 40, p)});
        }
        const Pages kept = removeRunningLines(pages);
        ASSERT_EQ(kept.size(), count);
        for (int p = 0; p < count; ++p) {
            QStringList texts;
            for (const Line& l : kept[p])
                texts << l.text;
            const QString b = QString::number(2 * p + 2);
            EXPECT_TRUE(texts.contains(QString::number(2 * p + 1) + QStringLiteral(" Ibid., p. 45.")))
                << count << " pages, page " << p << ": " << texts.join(u'|').toStdString();
            EXPECT_TRUE(texts.contains(QStringLiteral("season ") + b + u'.'))
                << count << " pages, page " << p << ": " << texts.join(u'|').toStdString();
            EXPECT_FALSE(texts.contains(QString::number(p + 1))) << count << " pages, page " << p;
            EXPECT_FALSE(texts.contains(QStringLiteral("The Harbour Dues"))) << count << " pages, page " << p;
        }
    }
}

// A head in the text's own type at the same place atop each page of a
// short document stays, marked as repeated so no paragraph takes it in; one
// that moves, or that some page lacks, is the text's and is not marked.
TEST(PDFRunningLines, AShortDocumentsHeadInTheTextsTypeStaysMarked)
{
    const auto pages = [](double secondHeadTop, bool thirdHasHead) {
        Pages document;
        for (int p = 0; p < 3; ++p) {
            QList<Line> page;
            if (p != 2 || thirdHasHead)
                page.append(set(QStringLiteral("Saltcombe Harbour Dues"), 12, p == 1 ? secondHeadTop : 780, p));
            for (int k = 0; k < 4; ++k)
                page.append(set(QStringLiteral("The ferry ran on through the night, line %1 of page %2.").arg(k).arg(p), 12,
                                740 - 20 * k, p));
            page.append(set(QString::number(p + 1), 12, 40, p));
            document.append(page);
        }
        return document;
    };
    const struct {
        const char* name;
        Pages pages;
        bool repeated;
    } cases[] = {
        {"at one place on every page", pages(780, true), true},
        {"lower on one page", pages(770, true), false},
        {"on two pages of three", pages(780, false), false},
    };
    for (const auto& c : cases) {
        const Pages kept = removeRunningLines(c.pages);
        ASSERT_EQ(kept.size(), 3) << c.name;
        for (qsizetype p = 0; p < 3; ++p) {
            // Only the page number goes.
            ASSERT_EQ(kept[p].size(), c.pages[p].size() - 1) << c.name;
            for (const Line& l : kept[p]) {
                const bool head = l.text == QLatin1String("Saltcombe Harbour Dues");
                EXPECT_EQ(l.repeated, c.repeated && head) << c.name << ": " << l.text.toStdString();
            }
        }
    }
}

// A running line stands in the page's margin, at one place on the pages
// that carry it. Lines of the text that come back at one height on some
// pages (the closing lines of every meeting of the minutes; a listing that
// ends every chapter, however short the chapters) stay where they stand.
TEST(PDFRunningLines, LinesTheTextRepeatsStayWhereTheyStand)
{
    // A page of 842 points: a head at its top, the page number at its foot,
    // lines of text 14 points apart from 770 down.
    const auto at = [](const QString& text, int page, double y) {
        return Line{.text = text, .size = 10, .box = QRectF(72, y, 400, 11), .page = page};
    };
    const auto pageOf = [&](int p, int lines, const QStringList& closing) {
        QList<Line> page{at(QStringLiteral("Saltcombe Harbour Board Minutes"), p, 800)};
        double y = 770;
        for (int i = 0; i < lines; ++i, y -= 14)
            page.append(at(QStringLiteral("The board heard the report, its part ") + QString(p + 1, QChar(u'a' + i)), p, y));
        for (const QString& text : closing) {
            page.append(at(text, p, y));
            y -= 14;
        }
        page.append(at(QString::number(p + 1), p, 30));
        return page;
    };
    const QStringList closing{QStringLiteral("Approved by the Harbour Board."),
                              QStringLiteral("Signed: the Clerk to the Board")};
    const struct {
        const char* name;
        QList<int> lengths; // each page's lines of text before its closing lines
        bool full;          // full pages run on below where the closing lines stand
    } documents[] = {
        {"minutes whose pages run on past the closing lines", {10, 30, 10, 30, 10, 30, 10, 30}, true},
        {"chapters of a page each, none full", {4, 8, 4, 12, 4, 8, 4, 12, 4, 8}, false},
    };
    for (const auto& document : documents) {
        Pages pages;
        for (int p = 0; p < document.lengths.size(); ++p) {
            QList<Line> page = pageOf(p, document.lengths[p], closing);
            // Full pages go on with more text below the closing lines, each
            // line of its own words.
            if (document.full) {
                for (int y = 770 - 14 * (document.lengths[p] + 2), n = 0; y > 80; y -= 14, ++n) {
                    const QString words = QString(p + 1, QChar(u'A' + n % 26)) + QString(n / 26 + 1, u'z');
                    page.insert(page.size() - 1, at(QStringLiteral("More of the report, its part ") + words, p, y));
                }
            }
            pages.append(page);
        }
        const QStringList kept = texts(removeRunningLines(pages));
        EXPECT_EQ(kept.count(closing[0]), document.lengths.size()) << document.name;
        EXPECT_EQ(kept.count(closing[1]), document.lengths.size()) << document.name;
        EXPECT_FALSE(kept.contains(QStringLiteral("Saltcombe Harbour Board Minutes"))) << document.name;
        EXPECT_FALSE(kept.contains(QStringLiteral("3"))) << document.name;
    }
}

TEST(PDFRunningLines, ThresholdsFollowThePageCount)
{
    // Three pages are too few to tell a running line from the text: only
    // the page numbers go.
    const QStringList three = texts(removeRunningLines(document(3, {QStringLiteral("Chapter Results"), QStringLiteral("%1")})));
    EXPECT_EQ(three.count(QStringLiteral("Chapter Results")), 3);
    EXPECT_EQ(three.size(), 6);
    EXPECT_FALSE(runningTitle(document(3, {QStringLiteral("Annual Report")}), QStringLiteral("annual")));

    // Twenty pages: a line on 4 of them is running; a title needs 6.
    Pages twenty = document(20, {});
    for (int i = 0; i < 5; ++i)
        twenty[i].append(line(QStringLiteral("Global Outlook"), i));
    EXPECT_FALSE(texts(removeRunningLines(twenty)).contains(QStringLiteral("Global Outlook")));
    EXPECT_FALSE(runningTitle(twenty, QStringLiteral("global-outlook-2024")));
    twenty[5].append(line(QStringLiteral("Global Outlook"), 5));
    EXPECT_EQ(runningTitle(twenty, QStringLiteral("global-outlook-2024")), QStringLiteral("Global Outlook"));
}

TEST(PDFRunningLines, LinesThatRepeatTheirWords)
{
    const QSet<QString> running{QStringLiteral("annual report")};
    const std::pair<const char*, bool> cases[] = {
        {"ANNUAL REPORT ANNUAL REPORT", false}, // its first half is running
        {"Fiscal Year Fiscal Year", true},      // not running
        {"one two three", true},                // odd word count
        {"Annual Report", false},
        {"Page 12", false},
        {"12 of 300", false},
        {"12 13 14", false},
        {"12345", true}, // more than four digits is no page number
        {"", true},
    };
    for (const auto& [text, content] : cases)
        EXPECT_EQ(isContentLine(line(QString::fromUtf8(text)), running), content) << text;

    Pages pages = document(6, {QStringLiteral("ANNUAL REPORT ANNUAL REPORT")});
    EXPECT_EQ(runningTitle(pages, QStringLiteral("x")), QStringLiteral("ANNUAL REPORT"));
}

TEST(PDFRunningLines, NoTitleOnATieOrALowScore)
{
    // Both score 2 + 3 (two shared long words).
    Pages tie = document(8, {QStringLiteral("Energy Outlook"), QStringLiteral("Energy Review")});
    EXPECT_FALSE(runningTitle(tie, QStringLiteral("energy-outlook-review")));
    Pages low = document(8, {QStringLiteral("Economic Research Institute")});
    EXPECT_FALSE(runningTitle(low, QStringLiteral("economic")));
    Pages first = document(8, {QStringLiteral("Energy Outlook"), QStringLiteral("Something Else")});
    EXPECT_EQ(runningTitle(first, QStringLiteral("energy-outlook")), QStringLiteral("Energy Outlook"));
}

TEST(PDFRunningLines, TitleScores)
{
    const struct {
        const char* candidate;
        const char* file;
        int score;
    } cases[] = {
        {"Global Outlook", "global-outlook-2024", 5},
        {"Economic Research Institute", "economic", -4},
        {"Federal Open Market Committee", "fomc-minutes", 3},
        {"Report 2024", "report-2024", 6}, // "2024" is a long shared word and a number
        {"Report 24", "report-24", 3},
        {"Annual Report © Acme", "acme", -2},
        {"Quiet Days", "quiet", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(titleScore(QString::fromUtf8(c.candidate), fileNameWords(QString::fromUtf8(c.file))), c.score)
            << c.candidate;
}

TEST(PDFRunningLines, MetadataTitles)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Microsoft Word - Q3 letter.docx", nullptr},
        {"Microsoft Word - Q3 letter to partners", "Q3 letter to partners"},
        {"draft_v3", nullptr},
        {"report-final", nullptr},
        {"Memo", "Memo"},
        {"Q&A", nullptr},
        {"  Untitled  ", nullptr},
        {"Annual plan template", nullptr},
        {"scan.pdf", nullptr},
        {"  Annual Review 2023 \n", "Annual Review 2023"},
        {"", nullptr},
    };
    for (const auto& [value, title] : cases) {
        const auto found = metadataTitle(QString::fromUtf8(value));
        EXPECT_EQ(found, title ? std::optional<QString>(QString::fromUtf8(title)) : std::nullopt) << value;
    }
    EXPECT_FALSE(metadataTitle(std::nullopt));
}

} // namespace
} // namespace quillmar::PDFImport
