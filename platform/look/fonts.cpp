#include "platform/look/fonts.h"

#include "platform/log.h"
#include "platform/resources.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace quillmar {

namespace {

// Only the Latin file of each face: the font database keeps one file per
// family and style, so loading the other subsets (Latin Extended, Cyrillic,
// Greek, Vietnamese) beside it left Latin lower case drawn in the fallback
// font. Other scripts take the system's fallback fonts.
constexpr const char* faceFiles[] = {
    "literata-latin-400-normal.woff2",
    "literata-latin-500-normal.woff2",
    "literata-latin-600-normal.woff2",
    "literata-latin-400-italic.woff2",
};

double logicalDpi()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInchY() : 96.0;
}

} // namespace

bool loadBundledFonts()
{
    static const bool loaded = [] {
        bool any = false;
        for (const char* file : faceFiles) {
            const QString path = resourcePath(QStringLiteral("web/fonts/") + QLatin1String(file));
            const int id = QFontDatabase::addApplicationFont(path);
            if (id < 0)
                logLine(QStringLiteral("look"), QStringLiteral("could not load the font ") + path);
            else
                any = true;
        }
        return any && QFontDatabase::families().contains(literataFamily);
    }();
    return loaded;
}

QFont pixelFont(const QFont& base, double pixels, QFont::Weight weight)
{
    QFont font = base;
    // QFont takes whole pixel sizes only; a fractional size goes in points
    // that come to the same pixels on this screen (images drawn here use its
    // DPI too).
    if (pixels == std::round(pixels) && pixels >= 1)
        font.setPixelSize(int(pixels));
    else
        font.setPointSizeF(pixels * 72.0 / logicalDpi());
    font.setWeight(weight);
    return font;
}

QFont systemFont(double pixels, QFont::Weight weight)
{
    return pixelFont(QGuiApplication::font(), pixels, weight);
}

QFont serifFont(double pixels, QFont::Weight weight, bool italic)
{
    if (!loadBundledFonts())
        return systemFont(pixels, weight);
    QFont font(literataFamily);
    font.setItalic(italic);
    return pixelFont(font, pixels, weight);
}

} // namespace quillmar
