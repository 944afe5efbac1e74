#include "reader/tests/support/reader_harness.h"
#include "platform/defaults.h"

#include <QColor>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

#include <utility>

using namespace quillmar;
using quillmar::testing::ReaderHarness;
using quillmar::testing::sampleArticle;

namespace {

// Pixels clearly darker than the paper: glyphs of the article's text.
int inkPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            if (qGray(image.pixel(x, y)) < 110)
                ++count;
    return count;
}

} // namespace

TEST(ReaderRender, AnArticleIsPaintedAsText)
{
    ReaderHarness h;
    h.show(sampleArticle());
    ASSERT_TRUE(h.waitReady());
    ASSERT_TRUE(h.waitFor("!document.getElementById('article').hidden"));
    // The engine paints a little after the page reports; wait for a frame
    // that holds text rather than judging the first one.
    QImage frame;
    const bool painted = QTest::qWaitFor(
        [&] {
            frame = h.view->grab().toImage();
            return inkPixels(frame) > 400;
        },
        10000);
    ASSERT_TRUE(painted) << "ink pixels: " << inkPixels(frame);
    // The paper itself shows around the text.
    EXPECT_GT(qGray(frame.pixel(5, frame.height() - 5)), 200);
}

// The texts of a JSON array of strings, joined for a readable comparison.
std::string joinedTexts(const QJsonArray& array)
{
    QStringList texts;
    for (const auto& value : array)
        texts << value.toString();
    return texts.join(" | ").toStdString();
}

// The texts a script gives as a JSON array, joined with " | ".
std::string pageTexts(ReaderHarness& h, const QString& script)
{
    return joinedTexts(QJsonDocument::fromJson(h.run(script).toString().toUtf8()).array());
}

// Shows `markdown` as the body of an article of its own titled `title`;
// true once the page shows it.
bool showsBody(ReaderHarness& h, const QString& id, const QString& title, const QString& markdown)
{
    Article article = sampleArticle(id);
    article.title = title;
    article.body = markdown;
    h.show(article);
    return h.waitReady() && h.waitFor("document.getElementById('title').textContent === '" + title + "'");
}

// Saved pages that speak about these elements carry their tags as literal
// text. As markup, each would swallow everything after it (or show it as
// raw markup); the reader shows the tags as text and loses nothing.
TEST(ReaderRender, RawTextElementTagsShowAsText)
{
    ReaderHarness h;
    const QStringList tags = {"script", "style", "title", "iframe", "noscript", "xmp",
                              "noembed", "noframes", "plaintext", "textarea", "SCRIPT"};
    bool first = true;
    for (const QString& tag : tags) {
        const QString open = "<" + tag + ">";
        const QString close = "</" + tag + ">";
        Article article = sampleArticle("2024-05-01-raw-" + tag);
        article.title = "About " + tag;
        article.body = "Use the " + open + " element to embed it.\n\n"
                       + open + " opens this line, and **bold** stays bold.\n\n"
                       "<p>Inside a block, " + open + " too.</p>\n\n"
                       "As code: `" + open + "`.\n\n"
                       "The last paragraph ends with " + close + "\n";
        article.highlights = {{"the " + open + " element", 1, std::nullopt}};
        h.show(article);
        if (std::exchange(first, false)) {
            ASSERT_TRUE(h.waitReady());
        }
        ASSERT_TRUE(h.waitFor("document.getElementById('title').textContent === 'About " + tag + "'")) << qPrintable(tag);
        const QStringList expected = {"Use the " + open + " element to embed it.",
                                      open + " opens this line, and bold stays bold.",
                                      "Inside a block, " + open + " too.", "As code: " + open + ".",
                                      "The last paragraph ends with " + close};
        const auto texts = [&](const QString& script) {
            return joinedTexts(QJsonDocument::fromJson(h.run(script).toString().toUtf8()).array());
        };
        EXPECT_EQ(texts("JSON.stringify(Array.from(document.querySelectorAll('#body > *')).map(e => e.textContent.trim()))"),
                  expected.join(" | ").toStdString());
        EXPECT_EQ(h.run("document.querySelectorAll('#body strong').length").toInt(), 1) << qPrintable(tag);
        EXPECT_EQ(texts("JSON.stringify(Array.from(document.querySelectorAll('#body code')).map(e => e.textContent))"),
                  open.toStdString())
            << "code keeps its text as it was";
        // Listening and highlighting see the same text the reader shows.
        EXPECT_EQ(texts("JSON.stringify(JSON.parse(vorrel.speakable()).blocks)"),
                  (QStringList{article.title} + expected).join(" | ").toStdString());
        EXPECT_EQ(texts("JSON.stringify(Array.from(document.querySelectorAll('mark.hl')).map(e => e.textContent))"),
                  ("the " + open + " element").toStdString());
    }
}

// Articles whose text looks like markup: each word the article holds reaches
// the page, listening and highlighting as text; nothing is swallowed, hidden
// or made part of the page's own chrome. The blocks are the article's
// paragraphs as the reader shows them.
TEST(ReaderRender, TextThatLooksLikeMarkupIsShownAsText)
{
    struct Case {
        const char* what;
        QString markdown;
        QStringList blocks;
    };
    const QList<Case> cases = {
        {"an element named in prose", "Wrap inert markup in the <template> element, then clone it.\n\nThe next paragraph.\n",
         {"Wrap inert markup in the <template> element, then clone it.", "The next paragraph."}},
        {"a template block", "<template>\n\nInside the template.\n\n</template>\n\nAfter it.\n",
         {"<template>", "Inside the template.", "</template>", "After it."}},
        {"a comment opener at a line start", "<!-- starts a comment.\n\nAfter the comment.\n",
         {"<!-- starts a comment.", "After the comment."}},
        {"a whole comment", "Comments look like <!-- this --> in a page.\n\nAfter.\n",
         {"Comments look like <!-- this --> in a page.", "After."}},
        {"a processing instruction", "<?php echo 1; ?> runs on the server.\n\nAfter the code.\n",
         {"<?php echo 1; ?> runs on the server.", "After the code."}},
        {"a CDATA section", "<![CDATA[ wraps raw data.\n\nAfter the data.\n",
         {"<![CDATA[ wraps raw data.", "After the data."}},
        {"details", "<details> hides what follows.\n\nAfter the details.\n",
         {"<details> hides what follows.", "After the details."}},
        {"a hidden box", "<div hidden>A hidden box says this.</div>\n\nAfter the box.\n",
         {"A hidden box says this.", "After the box."}},
        {"a picture that is an attack in prose", "<img src=x onerror=alert(1)> is how it starts.\n\nAfter it.\n",
         {"<img src=x onerror=alert(1)> is how it starts.", "After it."}},
        {"a select", "Choose with <select> and <option> tags.\n\nSecond paragraph.\n\nThird paragraph.\n",
         {"Choose with <select> and <option> tags.", "Second paragraph.", "Third paragraph."}},
        {"a pre without its end", "<pre> starts preformatted text.\n\nThen **bold** words.\n",
         {"<pre> starts preformatted text.", "Then bold words."}},
        {"markup inside a block of markup", "<p>A block with <textarea> and <!-- a comment --> inside.</p>\n\nAfter.\n",
         {"A block with <textarea> and <!-- a comment --> inside.", "After."}},
        {"markup the saver escaped", "Text \\<b>not bold\\</b> and \\&lt; stays.\n\nAfter.\n",
         {"Text <b>not bold</b> and &lt; stays.", "After."}},
        {"the markup articles carry stays markup",
         "Water is H<sub>2</sub>O, E = mc<sup>2</sup>, <mark>marked</mark> and <b>bold</b>.\n\n"
         "<table><tr><td>cell</td></tr></table>\n",
         {"Water is H2O, E = mc2, marked and bold.", "cell"}},
    };
    ReaderHarness h;
    int n = 0;
    for (const Case& c : cases) {
        const QString title = QStringLiteral("Case %1").arg(++n);
        ASSERT_TRUE(showsBody(h, QStringLiteral("2024-05-01-markup-%1").arg(n), title, c.markdown)) << c.what;
        const auto texts = [&](const QString& script) { return pageTexts(h, script); };
        EXPECT_EQ(texts("JSON.stringify(Array.from(document.querySelectorAll('#body > *')).map(e => e.textContent.trim()))"),
                  c.blocks.join(" | ").toStdString())
            << c.what;
        EXPECT_EQ(texts("JSON.stringify(JSON.parse(vorrel.speakable()).blocks)"),
                  (QStringList{title} + c.blocks).join(" | ").toStdString())
            << c.what;
        EXPECT_EQ(h.run("Array.from(document.querySelectorAll('#body *')).filter(e => e.offsetParent === null"
                        " && !['IMG','BR','WBR'].includes(e.tagName)).length")
                      .toInt(),
                  0)
            << c.what << ": every element of the article is shown";
        EXPECT_EQ(h.run("document.querySelectorAll('#body template, #body select, #body details, #body [hidden]').length")
                      .toInt(),
                  0)
            << c.what;
    }
    EXPECT_EQ(h.run("document.querySelectorAll('#body sub, #body sup, #body mark, #body b, #body td').length").toInt(), 5)
        << "the elements articles carry stay elements";
}

// Prose that names an element of running text, or a box of markup left
// open: the words the page shows are the words listening reads, block by
// block, and nothing after such a tag takes on its look or its hiding.
TEST(ReaderRender, TheWordsShownAreTheWordsRead)
{
    struct Case {
        const char* what;
        QString markdown;
        QStringList blocks; // as shown and as read, after the title
        int elements = 0;   // links, code, rubies and their parts, tables
    };
    const QList<Case> cases = {
        {"a ruby's bracket outside a ruby", "In a ruby, the <rp> element holds the brackets.\n\nAfter it.\n",
         {"In a ruby, the <rp> element holds the brackets.", "After it."}, 0},
        {"a ruby's reading outside a ruby", "The <rt> element gives the reading.\n\nAfter it.\n",
         {"The <rt> element gives the reading.", "After it."}, 0},
        {"a link's tag", "The <a> element makes a link.\n\nAfter the link.\n",
         {"The <a> element makes a link.", "After the link."}, 0},
        {"a code tag", "Write <code> to mark code.\n\nAfter the code.\n",
         {"Write <code> to mark code.", "After the code."}, 0},
        {"a table's tag at a line start after one", "Write <code> to mark code\n<table> is for tables.\n\nAfter.\n",
         {"Write <code> to mark code <table> is for tables.", "After."}, 0},
        {"a box left open", "<div hidden>A paragraph opening with a box.\n\nThe next paragraph.\n",
         {"A paragraph opening with a box.", "The next paragraph."}, 0},
        {"tags inside a block of markup", "<p>Inside markup, <code> and <a> stay words.</p>\n\nAfter.\n",
         {"Inside markup, <code> and <a> stay words.", "After."}, 0},
        {"a closing tag alone", "Close with </code> or </a>.\n\nAfter.\n", {"Close with </code> or </a>.", "After."}, 0},
        {"tags closed in their block stay markup",
         "A <code>word</code>, <a href=\"https://example.com/x\">a link</a> and <ruby>漢<rp>(</rp><rt>kan</rt><rp>)</rp></ruby>.\n\n"
         "After.\n",
         {"A word, a link and 漢kan.", "After."}, 6},
        {"a link in a block of markup whose title holds a <",
         "<p>A <a href=\"https://example.com/x\" title=\"a<b\">link</a> in markup.</p>\n", {"A link in markup."}, 1},
        {"a list item before its inner list", "- an item\n  - an inner item\n- the last item\n",
         {"an item", "an inner item", "the last item"}, 0},
    };
    ReaderHarness h;
    int n = 0;
    for (const Case& c : cases) {
        const QString title = QStringLiteral("Case %1").arg(++n);
        ASSERT_TRUE(showsBody(h, QStringLiteral("2024-05-01-shown-%1").arg(n), title, c.markdown)) << c.what;
        const auto texts = [&](const QString& script) { return pageTexts(h, script); };
        const std::string expected = (QStringList{title} + c.blocks).join(" | ").toStdString();
        // The rendered text: what a person sees, one block a line.
        EXPECT_EQ(texts("JSON.stringify((document.getElementById('title').innerText + '\\n' +"
                        " document.getElementById('body').innerText).split('\\n')"
                        ".map(l => l.replace(/\\s+/g, ' ').trim()).filter(l => l))"),
                  expected)
            << c.what << ": shown";
        EXPECT_EQ(texts("JSON.stringify(JSON.parse(vorrel.speakable()).blocks)"), expected) << c.what << ": read";
        // An element left open would have taken the rest of the article.
        EXPECT_EQ(h.run("document.querySelectorAll('#body a, #body code, #body ruby, #body rp, #body rt, #body table')"
                        ".length")
                      .toInt(),
                  c.elements)
            << c.what;
    }
}

// A list of markup left open, over lines of its items (blank lines between
// them or not), shows as a browser shows it: a list of its items, each item
// ended by the next, the list ended where its lines end; no tag of it shows
// as words, no item stands outside a list, and no word around it is lost. A
// later end tag of the list, among words, is the words it is.
TEST(ReaderRender, AListLeftOpenIsAList)
{
    struct Case {
        const char* what;
        QString markdown;
        QStringList items;
        QStringList beside; // the article's blocks outside any list, in order
    };
    const QList<Case> cases = {
        {"a numbered list left open", "<ol>\n<li>first</li>\n<li>second", {"first", "second"}, {}},
        {"items left open too", "<ul>\n<li>first\n<li>second\n\nAfter the list.\n", {"first", "second"}, {"After the list."}},
        {"items apart", "<ol>\n<li>first</li>\n\n<li>second</li>\n\n<li>third\n\nAfter the list.\n",
         {"first", "second", "third"}, {"After the list."}},
        {"under a line of words", "Words before.\n<ol start=\"3\">\n<li>third</li>\n<li>fourth\n", {"third", "fourth"},
         {"Words before."}},
        {"a list inside an item left open", "<ol>\n<li>outer\n<ul><li>inner\n\nAfter.\n", {"outer", "inner"}, {"After."}},
        {"an end tag of it later among words", "<ol>\n<li>first\n<li>second\n\nA paragraph.\n\n</ol>\n\nLast </ol> words.\n",
         {"first", "second"}, {"A paragraph.", "</ol>", "Last </ol> words."}},
        {"in a quote", "> <ol>\n> <li>first\n> <li>second\n\nAfter.\n", {"first", "second"}, {"After."}},
        {"in an item of a Markdown list", "- item\n\n  <ul>\n  <li>inner one\n  <li>inner two\n\nAfter.\n",
         {"item", "inner one", "inner two"}, {"After."}},
        {"closed, a blank line between items", "<ul>\n<li>first</li>\n\n<li>second</li>\n</ul>\n\nAfter.\n",
         {"first", "second"}, {"After."}},
        {"an item's words wrapped onto the next line", "<ol>\n<li>first words\nwrapped on\n<li>second\n\nAfter.\n",
         {"first words wrapped on", "second"}, {"After."}},
        {"words on the line right after the items", "<ul>\n<li>first</li>\n<li>second</li>\nWords right after.\n",
         {"first", "second"}, {"Words right after."}},
        // A box left open in an item would take the later items, or the
        // paragraphs after the list, into itself.
        {"a table left open in an item",
         "Intro.\n\n<ol>\n<li>a <table><tr><td>x\n<li>b\n\nFirst after.\n\nSecond after.\n",
         {"a <table><tr><td>x", "b"}, {"Intro.", "First after.", "Second after."}},
        {"items after the list's end tag, across a blank line", "Words.\n<ul>\n\n</ul><li>first<li>\nsecond\n\nAfter.\n",
         {}, {"Words. <ul>", "</ul><li>first<li> second", "After."}},
        {"a quote left open before the items", "<ul> <blockquote>\n<li>words </blockquote>more words\n\nAfter.\n",
         {"words </blockquote>more words"}, {"<blockquote>", "After."}},
    };
    ReaderHarness h;
    int n = 0;
    for (const Case& c : cases) {
        const QString title = QStringLiteral("List %1").arg(++n);
        ASSERT_TRUE(showsBody(h, QStringLiteral("2024-05-01-list-%1").arg(n), title, c.markdown)) << c.what;
        const auto texts = [&](const QString& script) { return pageTexts(h, script); };
        EXPECT_EQ(texts("JSON.stringify(Array.from(document.querySelectorAll('#body li'))"
                        ".map(li => Array.from(li.childNodes).filter(n => n.nodeType === 3 || !/^(OL|UL)$/.test(n.tagName))"
                        ".map(n => n.textContent).join('').replace(/\\s+/g, ' ').trim()))"),
                  c.items.join(" | ").toStdString())
            << c.what << ": the items";
        EXPECT_TRUE(h.run("Array.from(document.querySelectorAll('#body li')).every(li => /^(OL|UL)$/.test(li.parentElement.tagName)"
                          " && getComputedStyle(li).display === 'list-item')")
                        .toBool())
            << c.what << ": an item outside a list";
        EXPECT_EQ(texts("JSON.stringify(Array.from(document.querySelectorAll('#body :is(p, div)'))"
                        ".filter(e => !e.closest('li') && !e.querySelector('p, div')).map(e => e.innerText.trim()))"),
                  c.beside.join(" | ").toStdString())
            << c.what << ": beside the list";
    }
}

// Tag soup of other tools shows as a browser shows it, no tag of it as
// words: a list left open inside a list left open, whose end tag ends only
// itself; running-text tags closed in another order than they were opened,
// each look carried on up to its own end tag; a definition list left open;
// an item left open with no list around it. What is shown is what is read.
TEST(ReaderRender, TagSoupShowsAsABrowserShowsIt)
{
    struct Case {
        const char* what;
        QString markdown;
        QStringList lines;    // shown and read, after the title
        const char* selector; // the elements the soup makes
        QStringList selected; // their words
    };
    const QList<Case> cases = {
        {"a list left open in a list left open", "<ul>\n<li>a\n<ul>\n<li>a1\n<li>a2\n</ul>\n<li>b\n\nAfter.\n",
         {"a", "a1", "a2", "b", "After."}, "#body > ul > li", {"a a1 a2", "b"}},
        {"numbered, a blank line after the inner list", "<ol>\n<li>one\n<ol>\n<li>one and a half\n</ol>\n\n<li>two\n\nAfter.\n",
         {"one", "one and a half", "two", "After."}, "#body > ol > li > ol > li", {"one and a half"}},
        {"bold and italic closed the other way round", "Some <b><i>bold italic</b></i> words.\n\nAfter.\n",
         {"Some bold italic words.", "After."}, "#body b i", {"bold italic"}},
        {"a look carried past the end tag of the box it was opened in", "<i>slanted <b>both</i> bold</b> plain.\n",
         {"slanted both bold plain."}, "#body b", {"both", "bold"}},
        {"a definition list left open", "<dl>\n<dt>Term\n<dd>Its meaning\n<dt>Another\n<dd>Its own\n\nAfter.\n",
         {"Term", "Its meaning", "Another", "Its own", "After."}, "#body dl > dt, #body dl > dd",
         {"Term", "Its meaning", "Another", "Its own"}},
        {"an item with no list", "Words first.\n\n<li>A lone item\n\nAfter.\n", {"Words first.", "A lone item", "After."},
         "#body ul > li", {"A lone item"}},
    };
    ReaderHarness h;
    int n = 0;
    for (const Case& c : cases) {
        const QString title = QStringLiteral("Soup %1").arg(++n);
        ASSERT_TRUE(showsBody(h, QStringLiteral("2024-05-01-soup-%1").arg(n), title, c.markdown)) << c.what;
        const auto texts = [&](const QString& script) { return pageTexts(h, script); };
        const std::string expected = (QStringList{title} + c.lines).join(" | ").toStdString();
        EXPECT_EQ(texts("JSON.stringify((document.getElementById('title').innerText + '\\n' +"
                        " document.getElementById('body').innerText).split('\\n')"
                        ".map(l => l.replace(/\\s+/g, ' ').trim()).filter(l => l))"),
                  expected)
            << c.what << ": shown";
        EXPECT_EQ(texts("JSON.stringify(JSON.parse(vorrel.speakable()).blocks)"), expected) << c.what << ": read";
        EXPECT_EQ(texts(QStringLiteral("JSON.stringify(Array.from(document.querySelectorAll('%1'))"
                                       ".map(e => e.textContent.replace(/\\s+/g, ' ').trim()))")
                            .arg(QLatin1String(c.selector))),
                  c.selected.join(" | ").toStdString())
            << c.what << ": " << c.selector;
        EXPECT_TRUE(h.run("Array.from(document.querySelectorAll('#body li')).every(li => /^(OL|UL)$/.test(li.parentElement.tagName))")
                        .toBool())
            << c.what << ": an item outside a list";
    }
}

// Article markup that borrows the page's own ids and classes takes on none
// of the page's parts: no box floats over the tool-bar row, no copy of the
// page's own elements; a footnote link still finds its note.
TEST(ReaderRender, ArticleMarkupCannotTakeOnThePagesOwnParts)
{
    ReaderHarness h;
    Article article = sampleArticle();
    QString body = QStringLiteral("See the note<a href=\"#fn1\">1</a>.\n\n"
                                  "<div id=\"floating\" class=\"pop\">Boxed words.</div>\n\n"
                                  "<p id=\"selection-bar\" class=\"button strong spoken\">Chrome words.</p>\n\n");
    for (int i = 0; i < 60; ++i)
        body += QStringLiteral("A paragraph of filler text to make the page long, number %1.\n\n").arg(i);
    body += QStringLiteral("<p id=\"fn1\">1. The note itself.</p>\n");
    article.body = body;
    h.show(article);
    ASSERT_TRUE(h.waitReady());
    ASSERT_TRUE(h.waitFor("!document.getElementById('article').hidden"));
    EXPECT_EQ(h.run("document.querySelectorAll('#floating').length").toInt(), 1);
    EXPECT_EQ(h.run("document.querySelectorAll('#selection-bar').length").toInt(), 1);
    EXPECT_EQ(h.run("document.querySelectorAll('#body [class]').length").toInt(), 0);
    EXPECT_EQ(h.run("getComputedStyle(document.querySelector('#body div')).position").toString(), "static");
    EXPECT_EQ(h.run("document.querySelector('#body div').textContent").toString(), "Boxed words.");
    h.run("window.scrollTo(0, 0); document.querySelector('#body a[href=\"#fn1\"]').click()");
    ASSERT_TRUE(h.waitFor("window.scrollY > 0"));
    EXPECT_TRUE(h.run("(function(){var r=document.querySelector('#body p:last-child').getBoundingClientRect();"
                      "return r.top >= 0 && r.bottom <= window.innerHeight;})()")
                    .toBool());
}

// Arabic and Hebrew articles run right to left, their paragraphs ending at
// the column's right edge; a paragraph in another script inside them, or an
// Arabic one inside an English article, takes its own direction.
TEST(ReaderRender, RightToLeftArticlesRunRightToLeft)
{
    struct Case {
        const char* lang;
        QString title;
        QString first;  // a paragraph in the article's own script
        QString second; // one in the other direction
        const char* direction;
    };
    const QList<Case> cases = {
        {"ar", QStringLiteral("مقالة عن القراءة"), QStringLiteral("هذه فقرة عربية قصيرة، وفيها الرقم 2024."),
         QStringLiteral("An English quotation, in 2024."), "rtl"},
        {"he-IL", QStringLiteral("מאמר על קריאה"), QStringLiteral("זו פסקה קצרה בעברית, עם המספר 2024."),
         QStringLiteral("An English quotation, in 2024."), "rtl"},
        {"en", QStringLiteral("On Reading"), QStringLiteral("A short English paragraph, from 2024."),
         QStringLiteral("هذه فقرة عربية قصيرة."), "ltr"},
    };
    ReaderHarness h;
    bool first = true;
    for (const Case& c : cases) {
        Article article = sampleArticle(QStringLiteral("2024-05-04-") + c.lang);
        article.lang = QString::fromLatin1(c.lang);
        article.title = c.title;
        article.body = c.first + "\n\n" + c.second + "\n";
        h.show(article);
        if (std::exchange(first, false)) {
            ASSERT_TRUE(h.waitReady());
        }
        ASSERT_TRUE(h.waitFor("document.getElementById('title').textContent === " +
                              QString::fromUtf8(QJsonDocument(QJsonArray{c.title}).toJson(QJsonDocument::Compact)) + "[0]"))
            << c.lang;
        const QString other = c.direction == std::string("rtl") ? "ltr" : "rtl";
        const auto direction = [&](const QString& selector) {
            return h.run("getComputedStyle(document.querySelector('" + selector + "')).direction").toString();
        };
        EXPECT_EQ(direction("#title"), c.direction) << c.lang;
        EXPECT_EQ(direction("#body p:nth-child(1)"), c.direction) << c.lang;
        EXPECT_EQ(direction("#body p:nth-child(2)"), other) << c.lang;
        // Where the text of the first paragraph lies in its line.
        const QVariantList edges = h.run(
            "(function(){var p=document.querySelector('#body p'); var r=document.createRange(); r.selectNodeContents(p);"
            "var t=r.getBoundingClientRect(), b=p.getBoundingClientRect(); return [t.left - b.left, b.right - t.right];})()")
                                       .toList();
        ASSERT_EQ(edges.size(), 2);
        if (c.direction == std::string("rtl")) {
            EXPECT_LT(edges[1].toDouble(), 2.0) << c.lang << ": the text ends at the right edge";
            EXPECT_GT(edges[0].toDouble(), 50.0) << c.lang;
        } else {
            EXPECT_LT(edges[0].toDouble(), 2.0) << c.lang;
        }
    }
}

// Strings longer than the column (a hash, a long address as a link's text,
// a token in code, a table cell, a word of 300,000 letters) break inside
// the column instead of running past it.
TEST(ReaderRender, LongUnbreakableStringsWrapInTheColumn)
{
    ReaderHarness h;
    Article article = sampleArticle();
    const QString hash = QString(96, QLatin1Char('f'));
    const QString address = QStringLiteral("https://example.com/") + QString(400, QLatin1Char('a'));
    article.body = "The commit " + hash + " fixed it.\n\n"
                   "[" + address + "](" + address + ")\n\n"
                   "Run `" + QString(300, QLatin1Char('x')) + "` first.\n\n"
                   "| Key |\n| --- |\n| " + QString(2000, QLatin1Char('k')) + " |\n\n"
                   + QString(300000, QLatin1Char('w')) + "\n";
    h.show(article);
    ASSERT_TRUE(h.waitReady());
    ASSERT_TRUE(h.waitFor("!document.getElementById('article').hidden"));
    EXPECT_LE(h.run("document.documentElement.scrollWidth").toInt(), h.run("innerWidth").toInt());
    const int column = h.run("document.getElementById('body').clientWidth").toInt();
    const QVariantList widths =
        h.run("Array.from(document.querySelectorAll('#body p, #body a, #body code, #body table, #body td'))"
              ".map(e => Math.ceil(e.getBoundingClientRect().width))")
            .toList();
    ASSERT_EQ(widths.size(), 8);
    for (const QVariant& width : widths)
        EXPECT_LE(width.toInt(), column);
    EXPECT_LE(h.run("document.getElementById('body').scrollWidth").toInt(), column);
}

namespace {

// The width of the ink between x0 and x1 on the rows y0..y1: from its
// leftmost to its rightmost column, 0 when there is none.
int inkWidth(const QImage& image, int x0, int x1, int y0, int y1)
{
    int left = -1;
    int right = -1;
    for (int x = std::max(0, x0); x < std::min(image.width(), x1); ++x)
        for (int y = std::max(0, y0); y < std::min(image.height(), y1); ++y)
            if (qGray(image.pixel(x, y)) < 140) {
                if (left < 0)
                    left = x;
                right = x;
                break;
            }
    return left < 0 ? 0 : right - left + 1;
}

} // namespace

// A long list is laid out an item at a time as it comes near the view when
// scrolling: every item still shows its bullet, or the number it has in the
// whole list, where the reader reads it.
TEST(ReaderRender, AnItemOfALongListShowsItsNumberOrBulletWhereverItIsRead)
{
    struct Case {
        const char* name;
        const char* open;
        const char* item; // an item, %1 its text
        const char* close;
        bool numbered;
    };
    const Case cases[] = {
        {"numbered", "", "1. %1\n", "", true},
        {"bulleted", "", "- %1\n", "", false},
        {"numbered from 7 in markup", "<ol start=\"7\">\n", "<li>%1</li>\n", "</ol>\n", true},
    };
    Defaults::shared().setValue("readingMode", "scroll");
    ReaderHarness h;
    h.view->resize(900, 700);
    int shown = 0;
    int fences = 0;
    for (const Case& c : cases) {
        QString body = QString::fromLatin1(c.open);
        for (int i = 0; i < 600; ++i)
            body += QString::fromLatin1(c.item).arg(QStringLiteral("Item %1 of a long list, read far down.").arg(i));
        body += QString::fromLatin1(c.close);
        ++shown;
        ASSERT_TRUE(showsBody(h, QStringLiteral("2024-06-0%1-list").arg(shown), QStringLiteral("List %1").arg(shown), body))
            << c.name;
        // The gutter's ink beside an item's first line, once it is painted.
        const auto gutter = [&](int index) {
            h.run(QStringLiteral("document.querySelectorAll('#body li')[%1].scrollIntoView({block: 'center'})").arg(index));
            // The view shows the frames the engine painted some time before:
            // a frame of the view before the scroll (or of the last article)
            // shows another item where this one is now. A square in a
            // colour of this look is put in the view's corner after the
            // scroll; a frame holding it was painted after the scroll. Each
            // look's colour is another than the last one's.
            ++fences;
            const QColor fence = fences % 2 ? QColor(255, 0, 0) : QColor(0, 0, 255);
            h.run(QStringLiteral("(function () { let m = document.getElementById('test-fence');"
                                 " if (!m) { m = document.createElement('div'); m.id = 'test-fence';"
                                 " m.style.cssText = 'position: fixed; top: 0; right: 20px; width: 10px; height: 10px;"
                                 " z-index: 99; pointer-events: none'; document.documentElement.appendChild(m); }"
                                 " m.style.background = '%1'; })()")
                      .arg(fence.name()));
            const QJsonArray fenceBox = QJsonDocument::fromJson(
                h.run(QStringLiteral("(function () { const r = document.getElementById('test-fence').getBoundingClientRect();"
                                     " return JSON.stringify([r.left + r.width / 2, r.top + r.height / 2]); })()"))
                    .toString()
                    .toUtf8()).array();
            const QPoint fenceAt(int(fenceBox[0].toDouble()), int(fenceBox[1].toDouble()));
            // Where the item's first line stands. The items coming into view
            // are laid out on the next frames and take their own heights in
            // place of the height they were given until then, which may move
            // the item: it is measured anew on every look, and read only
            // where it stood before and after the frame was taken.
            const auto lineBox = [&] {
                return QJsonDocument::fromJson(
                           h.run(QStringLiteral("(function () { const li = document.querySelectorAll('#body li')[%1];"
                                                " const r = document.createRange(); r.selectNodeContents(li);"
                                                " const line = r.getClientRects()[0];"
                                                " return JSON.stringify([line.left, line.top, line.bottom]); })()")
                                     .arg(index))
                               .toString()
                               .toUtf8())
                    .array();
            };
            // Once the item's words are painted where it stands: its mark is
            // painted with them.
            int width = 0;
            const bool painted = QTest::qWaitFor(
                [&] {
                    const QJsonArray box = lineBox();
                    const QImage frame = h.view->grab().toImage();
                    if (!frame.rect().contains(fenceAt) || QColor(frame.pixel(fenceAt)) != fence || lineBox() != box)
                        return false;
                    const int textLeft = int(box[0].toDouble());
                    const int top = int(box[1].toDouble());
                    const int bottom = int(box[2].toDouble());
                    width = inkWidth(frame, 0, textLeft - 2, top, bottom);
                    return inkWidth(frame, textLeft, textLeft + 200, top, bottom) > 100;
                },
                60000);
            EXPECT_TRUE(painted) << c.name << ": item " << index << " was never painted";
            return width;
        };
        const int first = gutter(0);
        const int far = gutter(450);
        EXPECT_GT(first, 0) << c.name << ": the first item's mark";
        EXPECT_GT(far, 0) << c.name << ": an item read far down has lost its mark";
        if (c.numbered) {
            // "457." or "451." is wider than "7." or "1.": no item counts only itself.
            EXPECT_GT(far, first + 8) << c.name << ": item 451 is numbered as if it stood alone";
        } else {
            EXPECT_NEAR(far, first, 2) << c.name;
        }
    }
    Defaults::shared().remove("readingMode");
}

// Items laid out as they come near the view keep a place stored far into
// long lists: the article opens on it and the view holds still there.
TEST(ReaderRender, AnArticleOfLongListsOpensAtItsPlaceAndStaysThere)
{
    Defaults::shared().setValue("readingMode", "scroll");
    ReaderHarness h;
    h.view->resize(1000, 700);
    QString body;
    for (int i = 0; i < 1200; ++i) {
        if (i % 280 == 0)
            body += QStringLiteral("\n## Reach %1\n\n").arg(i / 280 + 1);
        QString words = QStringLiteral("Item %1:").arg(i);
        for (int w = 0; w < 3 + (i * 7) % 40; ++w)
            words += QStringLiteral(" water");
        // Bulleted and numbered lists in turn.
        body += ((i / 280) % 2 ? QStringLiteral("1. ") : QStringLiteral("- ")) + words + u'\n';
    }
    Article article = sampleArticle(QStringLiteral("2024-06-10-lists"));
    article.title = QStringLiteral("Lists");
    article.body = body;
    article.place = QStringLiteral("902:0.000");
    article.progress = 0.75;
    h.show(article);
    ASSERT_TRUE(h.waitReady());
    const QString top = QStringLiteral("Math.round(readerBase.state.blocks[902].getBoundingClientRect().top)");
    // Looked at once the page has put the view back at the place: at the
    // window's size, with its fonts, and its run of putting back ended.
    ASSERT_TRUE(h.waitFor(QStringLiteral("readerBase.state.blocks[902].getBoundingClientRect().height > 0"
                                         " && innerWidth === 1000"
                                         " && document.fonts.status === 'loaded' && !readerBase.state.holding"
                                         " && performance.now() > readerBase.state.quiet")));
    const int at = h.run(top).toInt();
    for (int i = 0; i < 4; ++i) {
        QTest::qWait(500);
        EXPECT_EQ(h.run(top).toInt(), at) << "the view moved off the place after " << (i + 1) * 500 << " ms";
    }
    EXPECT_LT(std::abs(at), 80) << "the article did not open at its place";
    Defaults::shared().remove("readingMode");
}

namespace {

// A sports table as saved pages carry one: short words in narrow columns,
// a column of longer notes and one cell holding a long address.
QString scoresTable(int rows)
{
    QString table = QStringLiteral("| Pos | Player | Plays | Share | Note |\n| --- | --- | --- | --- | --- |\n");
    const QStringList names = {"chalk", "Adeyemi", "Okonkwo-Smith", "Lindqvist", "Ferreira"};
    for (int i = 1; i <= rows; ++i) {
        const QString note = i == 7 ? QStringLiteral("https://example.com/matches/2024/round29/reportandstatisticsinfull/page1234")
                                    : QStringLiteral("Came on late in the second half, row %1").arg(i);
        table += QStringLiteral("| R%1 | %2 | %3 | 85 % | %4 |\n").arg(i + 20).arg(names[i % names.size()]).arg(i * 3).arg(note);
    }
    return table;
}

// The words of every cell that lie on more than one line (split inside the
// word, not after its hyphen), but for those longer than any word; whether the long address is
// among them; the rows whose box is not whole on one page (in pages); and
// whether the table keeps within the page's column.
const char* const TableLayout = R"((function () {
  var pages = document.documentElement.classList.contains('pages');
  var split = [], longSplit = false;
  document.querySelectorAll('#body td, #body th').forEach(function (cell) {
    var walker = document.createTreeWalker(cell, NodeFilter.SHOW_TEXT);
    for (var node = walker.nextNode(); node; node = walker.nextNode()) {
      // A line may break after a word's hyphen ("Okonkwo-Smith").
      var words = /[^\s-]+-?/g, m;
      while ((m = words.exec(node.data))) {
        var range = document.createRange();
        range.setStart(node, m.index);
        range.setEnd(node, m.index + m[0].length);
        var tops = {};
        Array.from(range.getClientRects()).forEach(function (r) { if (r.width > 0) tops[Math.round(r.top)] = true; });
        var lines = Object.keys(tops).length;
        if (m[0].length >= 40) longSplit = longSplit || lines > 1;
        else if (lines > 1) split.push(m[0]);
      }
    }
  });
  var cut = [];
  if (pages) {
    document.querySelectorAll('#body tr').forEach(function (row) {
      var rects = Array.from(row.getClientRects()).filter(function (r) { return r.height > 0; });
      var r = rects[0];
      if (rects.length !== 1 || r.top < 0 || r.bottom > innerHeight + 0.5 ||
          Math.floor((r.left + 1) / innerWidth) !== Math.floor((r.right - 1) / innerWidth))
        cut.push(row.cells[0].textContent.trim() + ' in ' + rects.length + ' pieces');
    });
  }
  var table = document.querySelector('#body table');
  var body = document.getElementById('body');
  var fits = table.offsetWidth <= parseFloat(getComputedStyle(body).width) + 1 &&
             (pages || table.scrollWidth <= table.clientWidth + 1);
  return JSON.stringify({split: split.join(' '), longSplit: longSplit, cut: cut.join(', '), fits: fits});
})())";

} // namespace

// A table's words keep whole: a short word ("R29", "chalk", "85 %") is
// never broken to narrow its column, only an address longer than the
// column's room breaks, and the table keeps within the page. In pages, a
// table runs on to the next page a whole row at a time. Both modes, both
// themes, a narrow and a wide window.
TEST(ReaderRender, ATablesWordsStayWholeAndItsRowsTurnThePageWhole)
{
    ReaderHarness h;
    ASSERT_TRUE(h.waitReady());
    QString intro;
    for (int i = 0; i < 6; ++i)
        intro += QStringLiteral("Paragraph %1 before the table, with enough words to fill a line or two of the page.\n\n").arg(i);
    int n = 0;
    for (const char* mode : {"scroll", "pages"}) {
        Defaults::shared().setValue("readingMode", QString::fromLatin1(mode));
        for (const char* theme : {"light", "dark"}) {
            for (const int width : {420, 900}) {
                const std::string what = std::string(mode) + ", " + theme + ", " + std::to_string(width) + " wide";
                h.view->resize(width, 640);
                h.run(QStringLiteral("vorrel.theme('%1')").arg(QLatin1String(theme)));
                const QString title = QStringLiteral("Scores %1").arg(++n);
                ASSERT_TRUE(showsBody(h, QStringLiteral("2024-05-01-table-%1").arg(n), title,
                                      intro + scoresTable(40) + "\nAfter the table.\n"))
                    << what;
                ASSERT_TRUE(h.waitFor(QStringLiteral("document.documentElement.classList.contains('pages') === %1"
                                                     " && document.documentElement.classList.contains('dark') === %2"
                                                     " && innerWidth === %3 && document.fonts.status === 'loaded'"
                                                     " && performance.now() > readerBase.state.quiet")
                                          .arg(mode == std::string("pages") ? "true" : "false",
                                               theme == std::string("dark") ? "true" : "false")
                                          .arg(width)))
                    << what;
                const QJsonObject layout = QJsonDocument::fromJson(h.run(TableLayout).toString().toUtf8()).object();
                EXPECT_EQ(layout.value("split").toString().toStdString(), "") << what << ": words broken inside";
                EXPECT_EQ(layout.value("cut").toString().toStdString(), "") << what << ": rows cut by a page turn";
                EXPECT_TRUE(layout.value("fits").toBool()) << what << ": the table runs past the page";
                if (width == 420) {
                    EXPECT_TRUE(layout.value("longSplit").toBool()) << what << ": the long address breaks where it must";
                }
            }
        }
    }
    h.run("vorrel.theme('light')");
    Defaults::shared().remove("readingMode");
}

// In pages, the end of an article (its tags, Archive and "Next: …") stands
// whole on the last pages, wherever the article's last line falls on its
// page: no button is cut by a page turn.
TEST(ReaderRender, TheEndsButtonsStandWholeOnAPage)
{
    Defaults::shared().setValue("readingMode", "pages");
    ReaderHarness h;
    h.view->resize(640, 360);
    ASSERT_TRUE(h.waitReady());
    // One short line more each time moves the end down the page a line at
    // a time, over more than a page's height.
    QString body;
    for (int lines = 0; lines < 16; ++lines) {
        const QString title = QStringLiteral("End %1").arg(lines);
        ASSERT_TRUE(showsBody(h, QStringLiteral("2024-05-01-end-%1").arg(lines), title, body + "The last paragraph.\n"));
        ASSERT_TRUE(h.waitFor("document.documentElement.classList.contains('pages') && innerWidth === 640"
                              " && document.fonts.status === 'loaded' && performance.now() > readerBase.state.quiet"));
        const QString cut = h.run(R"((function () {
          var cut = [];
          document.querySelectorAll('#end .button, #end .chip').forEach(function (b) {
            var rects = Array.from(b.getClientRects()).filter(function (r) { return r.height > 0; });
            var r = rects[0];
            if (rects.length !== 1 || r.top < 0 || r.bottom > innerHeight + 0.5 ||
                Math.floor((r.left + 1) / innerWidth) !== Math.floor((r.right - 1) / innerWidth))
              cut.push(b.textContent + ' in ' + rects.length + ' pieces' + (r ? ' at ' + Math.round(r.top) + '..' + Math.round(r.bottom) : ''));
          });
          return cut.join(', ');
        })())").toString();
        EXPECT_EQ(cut.toStdString(), "") << lines << " lines before the end";
        EXPECT_TRUE(h.run("Array.from(document.querySelectorAll('#end .button')).some(b => b.textContent === 'Next: The next one')").toBool());
        body += QStringLiteral("Line %1.\n\n").arg(lines);
    }
    Defaults::shared().remove("readingMode");
}
