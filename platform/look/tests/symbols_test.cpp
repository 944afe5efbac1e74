/*
 * Paints symbols on pictures of 48 by 48 pixels and judges them by exact pixel colours. The icons
 * sit on a 24-unit grid, so one unit is two pixels here.
 */
#include "platform/look/symbols.h"
#include "platform/resources.h"

#include <QFileInfo>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace quillmar;

namespace {

QImage drawn(const QString& name, QColor background = Qt::white)
{
    QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    drawSymbol(painter, QRectF(0, 0, 48, 48), name, QColor("#A93B2A"));
    return image;
}

// Counts exact matches only; edge pixels blended by antialiasing are left out.
int tinted(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == QColor("#A93B2A"))
                ++count;
    return count;
}

} // namespace

TEST(Symbols, EveryNameIsBundledAndDrawsInTheRoleColour)
{
    for (const SymbolIcon& icon : symbolTable()) {
        const QString name = QLatin1String(icon.name);
        EXPECT_TRUE(QFileInfo::exists(resourcePath(QStringLiteral("icons/%1.svg").arg(QLatin1String(icon.file)))))
            << icon.file;
        EXPECT_FALSE(symbolSvg(name, Qt::red, QFont::Normal).contains("currentColor")) << icon.name;
        // A missing or unreadable icon would leave the count at 0.
        EXPECT_GT(tinted(drawn(name)), 8) << icon.name;
    }
}

TEST(Symbols, FilledNamesAreSolidAndCutOutsShowWhatIsBeneath)
{
    // The outline star has only its stroke in the colour, so the solid one must have more than
    // twice as many pixels.
    EXPECT_GT(tinted(drawn("star.fill")), 2 * tinted(drawn("star")));
    EXPECT_EQ(drawn("star.fill").pixelColor(24, 26), QColor("#A93B2A")) << "the star's middle is filled";

    const QImage cutOut = drawn("xmark.circle.fill", Qt::blue);
    // The strokes of the cross meet at the centre, while (24, 10) lies above them on the disc.
    EXPECT_EQ(cutOut.pixelColor(24, 24), QColor(Qt::blue)) << "the cross shows the background";
    EXPECT_EQ(cutOut.pixelColor(24, 10), QColor("#A93B2A")) << "the disc around it is solid";
}

TEST(Symbols, UnknownNamesDrawNothing)
{
    EXPECT_EQ(tinted(drawn("no.such.symbol")), 0);
    EXPECT_TRUE(symbolSvg("no.such.symbol", Qt::red, QFont::Normal).isEmpty());
    // The capital letter alone makes this a different name.
    EXPECT_FALSE(symbolNamed("Star.fill"));
}
