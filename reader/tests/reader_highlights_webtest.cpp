#include "reader/tests/support/reader_harness.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace quillmar;
using quillmar::testing::ReaderHarness;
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
