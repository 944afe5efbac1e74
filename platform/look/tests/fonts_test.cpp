/*
 * Checks that the bundled serif family is found in the weights and slants asked for, and that font
 * sizes count as pixels, fractions included.
 */
#include "platform/look/fonts.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace quillmar;

TEST(Fonts, LiterataLoadsFromTheResourceFolderInEveryWeightTheViewsUse)
{
    ASSERT_TRUE(loadBundledFonts());
    struct Case { QFont::Weight weight; bool italic; };
    for (const Case& c : {Case{QFont::Normal, false}, Case{QFont::Medium, false}, Case{QFont::DemiBold, false},
                          Case{QFont::Normal, true}}) {
        // QFontInfo describes the font that was matched, not the one requested, so a substituted
        // family or weight shows up here.
        const QFontInfo info(serifFont(14, c.weight, c.italic));
        EXPECT_EQ(info.family(), literataFamily);
        EXPECT_EQ(info.weight(), int(c.weight));
        EXPECT_EQ(info.italic(), c.italic);
    }
}

TEST(Fonts, SizesArePixelsIncludingHalves)
{
    for (double pixels : {9.0, 11.5, 12.5, 14.0}) {
        const QFont font = systemFont(pixels);
        // Measured on a picture, where the rows are drawn in tests and
        // screenshots: the em of the font comes to the pixels asked for.
        QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        painter.setFont(font);
        const QFontInfo info = painter.fontInfo();
        // Dividing by the height at 100 pixels cancels the family's own line spacing: 12.5 must
        // come to about 0.125.
        EXPECT_NEAR(QFontMetricsF(painter.font(), &image).height() / QFontMetricsF(systemFont(100), &image).height(),
                    pixels / 100.0, 0.02)
            << pixels;
        // pixelSize is a whole number, so a half size such as 11.5 can be off by 0.5.
        EXPECT_NEAR(info.pixelSize(), pixels, 0.51) << pixels;
    }
}
