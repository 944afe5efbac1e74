#include "reader/tests/support/reader_harness.h"

#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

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
