#include "platform/defaults.h"
#include "reader/tests/support/reader_harness.h"

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace quillmar;
using quillmar::testing::ReaderHarness;
using quillmar::testing::longArticle;
using quillmar::testing::sampleArticle;

namespace {

// Selects characters [from, to) of the n-th paragraph's first text node.
QString selectInParagraph(int paragraph, int from, int to)
{
    return QStringLiteral("(function(){var t=document.querySelectorAll('#body p')[%1].firstChild;"
                          "var r=document.createRange(); r.setStart(t,%2); r.setEnd(t,%3);"
                          "var s=getSelection(); s.removeAllRanges(); s.addRange(r); return s.toString();})()")
        .arg(paragraph)
        .arg(from)
        .arg(to);
}

} // namespace

TEST(ReaderHighlights, MadeChangedAndReported)
{
    ReaderHarness h;
    const Article article = sampleArticle();
    h.show(article);
    ASSERT_TRUE(h.waitReady());
    ASSERT_TRUE(h.waitFor("!document.getElementById('article').hidden"));

    EXPECT_EQ(h.run(selectInParagraph(0, 4, 19)).toString(), "first paragraph");
    h.run("vorrel.highlightSelection()");
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.highlightLists.size() == 1; }, 5000));
    ASSERT_EQ(h.highlightLists[0].size(), 1);
    EXPECT_EQ(h.highlightLists[0][0].t, "first paragraph");
    EXPECT_EQ(h.highlightLists[0][0].n, 1);
    EXPECT_FALSE(h.highlightLists[0][0].note);
    EXPECT_EQ(h.run("document.querySelectorAll('mark.hl').length").toInt(), 1);

    // A second one across a bold word, earlier in the list than nothing: it
    // goes after the first because it stands after it in the text.
    EXPECT_EQ(h.run("(function(){var p=document.querySelectorAll('#body p')[1];"
                    "var r=document.createRange(); r.setStart(p.firstChild,9); r.setEnd(p.lastChild,6);"
                    "var s=getSelection(); s.removeAllRanges(); s.addRange(r); return s.toString();})()")
                  .toString(),
              "paragraph about the morning light");
    h.run("vorrel.highlightSelection()");
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.highlightLists.size() == 2; }, 5000));
    ASSERT_EQ(h.highlightLists[1].size(), 2);
    EXPECT_EQ(h.highlightLists[1][1].t, "paragraph about the morning light");
    EXPECT_EQ(h.highlightLists[1][1].n, 2);

    // Changed: a note through the highlight's own editor.
    h.run("document.querySelector('mark.hl').click()");
    ASSERT_TRUE(h.waitFor("!document.getElementById('note-editor').hidden"));
    h.run("document.querySelector('#note-editor textarea').value = 'lamps matter'");
    h.run("Array.from(document.querySelectorAll('#note-editor button')).find(b => b.textContent === 'Save').click()");
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.highlightLists.size() == 3; }, 5000));
    EXPECT_EQ(h.highlightLists[2][0].note, QString("lamps matter"));
    EXPECT_EQ(h.highlightLists[2][1], h.highlightLists[1][1]);

    // Shown again from storage, with one highlight the text no longer holds:
    // it is drawn where it can be and every one is kept in the list.
    Article stored = article;
    stored.title = "Renamed so the page shows it again";
    stored.highlights = h.highlightLists[2];
    stored.highlights.append({"words that are gone", 9, QString("keep me")});
    h.show(stored);
    ASSERT_TRUE(h.waitFor("document.getElementById('title').textContent.startsWith('Renamed')"));
    EXPECT_EQ(h.run("document.querySelectorAll('mark.hl').length").toInt(), 4) << "the bold word splits one highlight in three";
    EXPECT_EQ(h.run("document.querySelectorAll('mark.hl.noted').length").toInt(), 1);

    // Removed: the list reported is complete, the lost one included.
    h.run("document.querySelector('mark.hl').click()");
    ASSERT_TRUE(h.waitFor("!document.getElementById('note-editor').hidden"));
    h.run("Array.from(document.querySelectorAll('#note-editor button')).find(b => b.textContent === 'Remove').click()");
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.highlightLists.size() == 4; }, 5000));
    ASSERT_EQ(h.highlightLists[3].size(), 2);
    EXPECT_EQ(h.highlightLists[3][0].t, "paragraph about the morning light");
    EXPECT_EQ(h.highlightLists[3][1], (Highlight{"words that are gone", 9, QString("keep me")}));
    EXPECT_EQ(h.run("document.querySelector('#body p').textContent").toString(),
              "The first paragraph speaks of lamps and long evenings.")
        << "removing a highlight leaves the text as it was";
}

TEST(ReaderHighlights, FindMarksLiveBesideHighlights)
{
    ReaderHarness h;
    Article article = sampleArticle();
    article.highlights = {{"second paragraph", 1, std::nullopt}};
    h.show(article, QString("PARAGRAPH"));
    ASSERT_TRUE(h.waitReady());
    ASSERT_TRUE(h.waitFor("document.querySelectorAll('mark.find').length === 3"));
    EXPECT_EQ(h.run("document.querySelectorAll('mark.hl').length").toInt(), 1);
    h.view->setInputs({article, 17, QString("The next one"), std::nullopt});
    ASSERT_TRUE(h.waitFor("document.querySelectorAll('mark.find').length === 0"));
    EXPECT_EQ(h.run("document.querySelector('mark.hl').textContent").toString(), "second paragraph");
}

// A line break between two words reads as a space in every text the page
// derives from them: a highlight stored across it is drawn, find matches
// across it, listening reads the words apart, and a selection across it is
// stored, and its neighbours shared, with the space.
TEST(ReaderHighlights, ALineBreakReadsAsASpace)
{
    struct Case {
        const char* name;
        const char* paragraph;
        const char* words; // as every derived text reads the two words
    };
    const Case cases[] = {
        {"a tag", "Before alpha<br>beta after.", "alpha beta"},
        {"a closed tag", "Before alpha<br/>beta after.", "alpha beta"},
        {"a tag in capitals", "Before alpha<BR />beta after.", "alpha beta"},
        {"between emphasis", "Before *alpha*<br>**beta** after.", "alpha beta"},
        {"in a list item", "- Before alpha<br>beta after.", "alpha beta"},
        {"Markdown's spaces", "Before alpha  \nbeta after.", "alpha beta"},
        {"Markdown's backslash", "Before alpha\\\nbeta after.", "alpha beta"},
        {"a break opportunity is no space", "Before alpha<wbr>beta after.", "alphabeta"},
    };
    ReaderHarness h;
    ASSERT_TRUE(h.waitReady());
    int shown = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString words = QString::fromLatin1(c.words);
        Article article = sampleArticle(QStringLiteral("break-%1").arg(++shown));
        article.body = QStringLiteral("An opening paragraph %1.\n\n%2\n\nA closing paragraph.\n").arg(shown).arg(QString::fromLatin1(c.paragraph));
        article.highlights = {{words, 1, std::nullopt}};
        h.show(article, words);
        ASSERT_TRUE(h.waitFor(QStringLiteral("document.getElementById('body').textContent.includes('An opening paragraph %1.')").arg(shown)));
        // Each word is marked on its own side of the break.
        const QString marked = QStringLiteral("Array.from(document.querySelectorAll('#body mark.%1')).map(m => m.textContent).join('')");
        EXPECT_EQ(h.run(marked.arg("hl")).toString(), QString(words).remove(' ')) << "the stored highlight is drawn";
        EXPECT_EQ(h.run(marked.arg("find")).toString(), QString(words).remove(' ')) << "find marks the words";
        EXPECT_EQ(h.run("JSON.parse(vorrel.speakable()).blocks.find(b => b.startsWith('Before'))").toString(),
                  QStringLiteral("Before %1 after.").arg(words))
            << "listening reads the words";

        // Selected across the break and highlighted afresh.
        const QString select = QStringLiteral(
            "(function(from, to){var b=document.querySelectorAll('#body p, #body li')[1];"
            "var w=document.createTreeWalker(b, NodeFilter.SHOW_TEXT), s=null, e=null;"
            "for(var n=w.nextNode(); n; n=w.nextNode()){ if(!s && n.data.indexOf(from)>=0) s=[n, n.data.indexOf(from)];"
            " if(n.data.indexOf(to)>=0) e=[n, n.data.indexOf(to)+to.length]; }"
            "var r=document.createRange(); r.setStart(s[0], s[1]); r.setEnd(e[0], e[1]);"
            "var sel=getSelection(); sel.removeAllRanges(); sel.addRange(r);})('%1', '%2')");
        h.run("vorrel.find({q: ''})");
        h.run("Array.from(document.querySelectorAll('#body mark.hl')).forEach(m => m.replaceWith(...m.childNodes)); "
              "document.getElementById('body').normalize()");
        const qsizetype lists = h.highlightLists.size();
        h.run(select.arg("Before", "after"));
        h.run("vorrel.highlightSelection()");
        ASSERT_TRUE(QTest::qWaitFor([&] { return h.highlightLists.size() == lists + 1; }, 5000));
        EXPECT_TRUE(std::any_of(h.highlightLists.last().begin(), h.highlightLists.last().end(),
                                [&](const Highlight& made) { return made.t == QStringLiteral("Before %1 after").arg(words); }))
            << "the selection is stored with the space";

        // The words after a quote ending at the break, as the card shows them.
        h.events.clear();
        h.run("getSelection().removeAllRanges()");
        h.run(select.arg("Before", "alpha"));
        h.run("vorrel.shareSelection()");
        ASSERT_TRUE(h.waitForEvent("share "));
        const QString share = h.events.filter(QStringLiteral("share ")).first();
        EXPECT_TRUE(share.endsWith(QStringLiteral("|") + words.mid(5) + " after.")) << share.toStdString();
    }
}

// In pages, the page shown for a passage found on opening still holds it
// when the window then gives the reader another size.
TEST(ReaderHighlights, ThePassageFoundOnOpeningStaysOnThePageAsTheSizeChanges)
{
    Defaults::shared().setValue("readingMode", "pages");
    ReaderHarness h;
    ASSERT_TRUE(h.waitReady());
    Article article = longArticle();
    article.body.replace(QStringLiteral("Paragraph 31 "), QStringLiteral("Paragraph 31 where the heron stood "));
    article.place = QStringLiteral("3:0.000");
    h.show(article, QStringLiteral("heron stood"));
    const QString onPage = QStringLiteral("(function(){var m=document.querySelector('#body mark.find'); if(!m) return false;"
                                          "var r=m.getBoundingClientRect(); return r.width>0 && r.left>=0 && r.right<=innerWidth;})()");
    ASSERT_TRUE(h.waitFor(onPage));
    for (const int width : {1300, 700, 1000}) {
        h.view->resize(width, width / 2);
        ASSERT_TRUE(h.waitFor(QStringLiteral("window.innerWidth === %1 && performance.now() > readerBase.state.quiet + 500").arg(width)));
        EXPECT_TRUE(h.run(onPage).toBool()) << width;
    }
    Defaults::shared().setValue("readingMode", "scroll");
}
