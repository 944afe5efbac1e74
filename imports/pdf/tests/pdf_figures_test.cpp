#include "imports/pdf/pdf_figures.h"
#include "imports/pdf/tests/support/raw_pdf.h"
#include "store/tests/support/article_fixtures.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>

namespace quillmar::PDFImport {
namespace {

// A line with its box given by left, bottom, width and height.
Line boxed(const char* text, double x, double y, double w, double h = 10, int page = 0)
{
    return Line{.text = QString::fromUtf8(text), .size = 10, .box = QRectF(x, y, w, h), .page = page};
}

const QRectF kLetter(0, 0, 612, 792);

PageFrames letterFrames(int rotatedPage = -1)
{
    return [rotatedPage](int page) { return PageFrame{kLetter, page == rotatedPage ? 90 : 0}; };
}

// A caption at the top, chart labels, a source note, and body text below.
QList<Line> figurePage(int page = 0)
{
    return {boxed("Some text above the figure on its own line", 72, 700, 300, 10, page),
            boxed("Figure 2: Revenue by region", 72, 640, 130, 10, page),
            boxed("in billions", 72, 626, 50, 10, page),
            boxed("North", 90, 600, 20, 8, page),
            boxed("2021 2022", 90, 480, 340, 8, page),
            boxed("Source: national statistics", 72, 450, 90, 8, page),
            boxed("Body text that follows the figure and runs across the whole column.", 72, 400, 460, 10, page)};
}

TEST(PDFFigures, CaptionPattern)
{
    const std::pair<const char*, bool> cases[] = {
        {"Figure 3: Revenue", true}, {"Fig. 12.", true},     {"Exhibit 4", true},
        {"Table 2.1 Results", true}, {"Chart 7: Costs", true}, {"Fig 5", true},
        {"FIGURE 3", false},         {"Figure 3 shows the trend", false}, {"Table of figures", false},
        {"See Figure 3.", false},
    };
    for (const auto& [text, caption] : cases)
        EXPECT_EQ(isCaption(QString::fromUtf8(text)), caption) << text;
}

// A caption's short last line is its own, but a short row with rows set
// under it is a table's first row of cells, under a caption with or
// without a full stop.
TEST(PDFFigures, CaptionLinesLeaveATablesRowsOut)
{
    const auto rows = [](QList<Line> lines) {
        lines += {boxed("Gauge Low High", 120, 588, 96), boxed("Ferry 1.2 4.8", 120, 576, 96),
                  boxed("Quay 0.9 5.1", 120, 564, 96)};
        return lines;
    };
    const struct {
        const char* name;
        QList<Line> lines;
        QList<int> own;
    } cases[] = {
        {"a caption's short last line", {boxed("Table 1: Tide heights in metres at three", 72, 600, 207),
                                          boxed("gauges", 72, 588, 40), boxed("Body text far below.", 72, 540, 300)},
         {0, 1}},
        {"a table under a caption without a full stop", rows({boxed("Table 1: Tide heights in metres at three gauges", 72, 600, 207)}),
         {0}},
        {"a table under a caption with one", rows({boxed("Table 1: Tide heights in metres at three gauges.", 72, 600, 207)}),
         {0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(captionLines(c.lines, 0), c.own) << c.name;
}

TEST(PDFFigures, CaptionTakesTheFigureAndItsWords)
{
    Pages pages{figurePage()};
    const Figures figures = findFigures(pages, letterFrames());
    EXPECT_EQ(figures.pages, QList<int>{0});
    ASSERT_TRUE(figures.crops.contains(0));
    const QRectF crop = figures.crops.value(0);
    // From 12 points left of the caption, down to 11 points under the source note.
    EXPECT_EQ(crop.x(), 60);
    EXPECT_EQ(crop.y(), 450 - 11);
    EXPECT_EQ(crop.y() + crop.height(), 650 + 12);
    QStringList texts;
    for (const Line& line : pages[0])
        texts << line.text;
    EXPECT_EQ(texts, (QStringList{"Some text above the figure on its own line", "",
                                  "Body text that follows the figure and runs across the whole column."}));
    EXPECT_EQ(pages[0][1].figure, 0);
    EXPECT_EQ(pages[0][1].caption, QStringLiteral("Figure 2: Revenue by region in billions"));
}

TEST(PDFFigures, OneCaptionAPageFortyInAllAndRotatedPagesWhole)
{
    Pages pages;
    for (int i = 0; i < 45; ++i) {
        QList<Line> page = figurePage(i);
        page.append(boxed("Table 9: A second caption", 72, 300, 200, 10, i));
        pages.append(page);
    }
    const Figures figures = findFigures(pages, letterFrames(3));
    ASSERT_EQ(figures.pages.size(), 40);
    EXPECT_EQ(figures.pages.last(), 39);
    EXPECT_FALSE(figures.crops.contains(3));
    EXPECT_TRUE(figures.crops.contains(4));
    EXPECT_EQ(pages[3][1].text, QStringLiteral("Figure 2: Revenue by region")); // keeps its text, no crop
    EXPECT_EQ(pages[3][1].figure, 3);
    EXPECT_FALSE(pages[3][1].caption);
    EXPECT_FALSE(pages[4].last().figure); // the page's second caption stays text
    EXPECT_FALSE(pages[44][1].figure);
}

TEST(PDFFigures, CropEdgeCases)
{
    // A caption 12 points into a page 143 points wide leaves 139 points
    // between the page's left edge and 4 points before its right: too narrow.
    const QList<Line> lines{boxed("Figure 1", 12, 600, 50), boxed("x", 12, 300, 10)};
    EXPECT_FALSE(figureCrop(lines, 0, QRectF(0, 0, 143, 792)));
    EXPECT_EQ(figureCrop(lines, 0, QRectF(0, 0, 145, 792)), QRectF(0, 294, 141, 610 + 12 - 294));
    // No box or a zero width: nothing.
    QList<Line> unboxed{Line{.text = QStringLiteral("Figure 1")}};
    EXPECT_FALSE(figureCrop(unboxed, 0, kLetter));
    EXPECT_FALSE(figureCrop({boxed("Figure 1", 72, 600, 0)}, 0, kLetter));

    // Body text under the figure, with no note, ends it 8 points above.
    QList<Line> body{boxed("Figure 4: Prices", 72, 640, 100)};
    for (int i = 0; i < 3; ++i)
        body.append(boxed("A long line of body text below the figure in the main column", 72, 500 - 14 * i, 400));
    const auto crop = figureCrop(body, 0, kLetter);
    ASSERT_TRUE(crop);
    EXPECT_EQ(crop->y(), 510 + 8);

    // A column of text beside the figure pulls the right edge in.
    QList<Line> beside{boxed("Figure 5: Wages", 72, 640, 100), boxed("Low label", 72, 420, 50)};
    for (int i = 0; i < 3; ++i)
        beside.append(boxed("A long line of body text in the right-hand column beside it", 330, 600 - 14 * i, 200));
    const auto pulled = figureCrop(beside, 0, kLetter);
    ASSERT_TRUE(pulled);
    EXPECT_EQ(pulled->x() + pulled->width(), 330 - 14);
}

// With the page's drawings the rectangle is the drawing beside the caption
// and the caption, 4 points around them, never a line of the text.
TEST(PDFFigures, DrawnFigureBesideItsCaption)
{
    const Line body = boxed("A long line of body text that runs across the whole column here", 72, 0, 468);
    const auto bodyAt = [&](double y) {
        Line line = body;
        line.box->moveTop(y);
        return line;
    };
    const QRectF drawing(150, 500, 300, 150);
    const struct {
        const char* name;
        QList<Line> lines; // the caption first
        std::optional<QList<QRectF>> drawings;
        std::optional<QRectF> crop;
    } cases[] = {
        {"caption under its drawing, text under the caption",
         {boxed("Figure 1: Counts", 250, 480, 100), bodyAt(700), bodyAt(440), bodyAt(426), bodyAt(412)},
         {{drawing}},
         QRectF(146, 476, 308, 178)},
        {"caption over its drawing, text over the caption",
         {boxed("Figure 1: Counts", 250, 660, 100), bodyAt(700), bodyAt(686), bodyAt(440)},
         {{drawing}},
         QRectF(146, 496, 308, 178)},
        {"labels by the drawing go with it; a table's rules hold its rows",
         {boxed("Table 1: Counts", 250, 660, 100), boxed("North 12", 200, 636, 60), boxed("South 14", 200, 622, 60),
          bodyAt(560)},
         {{QRectF(150, 650, 300, 1), QRectF(150, 612, 300, 1)}},
         QRectF(146, 608, 308, 66)},
        {"the drawing under the caption is nearer the next caption: the one over it is this one's",
         {boxed("Figure 1: Counts", 250, 480, 100), boxed("Figure 2: Sizes", 250, 300, 100)},
         {{drawing, QRectF(150, 320, 300, 140)}},
         QRectF(146, 476, 308, 178)},
        {"a line of text inside the drawing's rectangle: no rectangle",
         {boxed("Figure 1: Counts", 250, 480, 100), bodyAt(560)},
         {{drawing}},
         std::nullopt},
        {"a lone rule is no figure: the rectangle from the text ends above the body under the caption",
         {boxed("Figure 1: Counts", 72, 640, 100), bodyAt(480), bodyAt(466), bodyAt(452)},
         {{QRectF(72, 655, 468, 0.5)}},
         QRectF(60, 498, 490, 164)},
        {"drawings not known, body text right under the caption: no room above it, no rectangle",
         {boxed("Figure 1: Counts", 72, 480, 100), bodyAt(460), bodyAt(446), bodyAt(432), bodyAt(300)},
         std::nullopt,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto crop = figureCrop(c.lines, 0, kLetter, c.drawings);
        ASSERT_EQ(crop.has_value(), c.crop.has_value());
        if (crop) {
            EXPECT_NEAR(crop->left(), c.crop->left(), 0.01);
            EXPECT_NEAR(crop->top(), c.crop->top(), 0.01);
            EXPECT_NEAR(crop->width(), c.crop->width(), 0.01);
            EXPECT_NEAR(crop->height(), c.crop->height(), 0.01);
        }
    }
}

TEST(PDFFigures, ScaleAndPixelCap)
{
    const std::pair<double, double> scales[] = {{500, 3.4}, {400, 3.4}, {680, 2.5}, {1000, 1.7}, {1, 3.4}, {0, 3.4}};
    for (const auto& [width, scale] : scales)
        EXPECT_DOUBLE_EQ(figureScale(width), scale) << width;
    // A crop 500 points wide and 14,400 tall would take 83 megapixels at 3.4.
    const double capped = cappedFigureScale(500, 14400);
    EXPECT_LE(capped * 500 * capped * 14400, kMostFigurePixels * 1.0001);
    EXPECT_GT(capped * 500 * capped * 14400, kMostFigurePixels * 0.99);
    EXPECT_DOUBLE_EQ(cappedFigureScale(500, 400), 3.4);
}

TEST(PDFFigures, RendersOnlyTheCropAsAJpeg)
{
    const QString file = testing::pdfFixture(QStringLiteral("report.pdf"));
    const QRectF crop(60, 437.344, 488, 221.836);
    const auto jpeg = renderFigureCrop(file, 4, crop);
    ASSERT_TRUE(jpeg);
    EXPECT_TRUE(jpeg->startsWith("\xff\xd8"));
    const QImage picture = QImage::fromData(*jpeg, "JPEG");
    // 488 × 221.8 points at 3.4 pixels a point, whole pixels outward.
    EXPECT_NEAR(picture.width(), 1660, 1);
    EXPECT_NEAR(picture.height(), 755, 1);
    // Without a crop the whole page as shown, 792 points across when turned.
    const QImage page = QImage::fromData(*renderFigureCrop(file, 8, std::nullopt), "JPEG");
    EXPECT_NEAR(page.width(), 1700, 2);
    EXPECT_FALSE(renderFigureCrop(file, 12, std::nullopt));
    EXPECT_FALSE(renderFigureCrop(file + QStringLiteral(".missing"), 0, std::nullopt));
}

} // namespace
} // namespace quillmar::PDFImport
