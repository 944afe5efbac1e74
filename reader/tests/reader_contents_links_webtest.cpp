#include "reader/tests/support/reader_harness.h"

#include <gtest/gtest.h>

using namespace quillmar;
using quillmar::testing::ReaderHarness;
using quillmar::testing::sampleArticle;

// An imported PDF's contents list links to its headings by their slugs; the
// page gives headings no ids, so the link finds the heading by its text.
TEST(ReaderContentsLinks, LinkGoesToTheHeadingWithThatSlug)
{
    ReaderHarness h;
    Article article = sampleArticle();
    QString body = QStringLiteral("- [Results and outlook](#2-results-outlook)\n- [Nowhere](#nowhere)\n\n");
    for (int i = 0; i < 60; ++i)
        body += QStringLiteral("A paragraph of filler text to make the page long, number %1.\n\n").arg(i);
    body += QStringLiteral("## 2 Results & Outlook!\n\nThe end.\n");
    article.body = body;
    h.show(article);
    ASSERT_TRUE(h.waitReady());
    ASSERT_TRUE(h.waitFor("!document.getElementById('article').hidden"));

    h.run("window.scrollTo(0, 0); document.querySelector('#body a[href=\"#nowhere\"]').click()");
    EXPECT_EQ(h.run("window.scrollY").toInt(), 0);
    h.run("document.querySelector('#body a[href=\"#2-results-outlook\"]').click()");
    EXPECT_TRUE(h.waitFor("window.scrollY > 0"));
    EXPECT_TRUE(h.run("(function(){var r=document.querySelector('#body h2').getBoundingClientRect();"
                      "return r.top >= 0 && r.top < window.innerHeight;})()")
                    .toBool());
    EXPECT_EQ(h.run("document.querySelectorAll('#body [id]').length").toInt(), 0);
}
