#include "reader/tests/support/reader_harness.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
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
