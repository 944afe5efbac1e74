/*
 * Turns a symbol name into a tinted drawing. The name is looked up in a fixed table, its icon file
 * is read once and kept, and the SVG text is rewritten for colour, stroke and fill before it is
 * parsed into a renderer, which is kept as well. Painting goes through these renderers, and
 * symbols with a cut-out are put together on a separate layer first. Pictures for buttons use the
 * same painting and are held in QPixmapCache. The static caches here have no lock.
 */
#include "platform/look/symbols.h"

#include "platform/log.h"
#include "platform/resources.h"

#include <QFile>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QRegularExpression>
#include <QSet>
#include <QSvgRenderer>
#include <QtMath>

#include <array>
#include <memory>

namespace quillmar {

namespace {

// The icons are outlines drawn with a 2-unit stroke on a 24-unit grid; the
// names come from the system symbol set the views were designed with.
// resources/CMakeLists.txt bundles exactly these files.
constexpr std::array<SymbolIcon, 36> table = {{
    {"books.vertical", "library-big", SymbolFill::outline},
    {"checkmark", "check", SymbolFill::outline},
    {"chevron.down", "chevron-down", SymbolFill::outline},
    {"chevron.left", "chevron-left", SymbolFill::outline},
    {"chevron.right", "chevron-right", SymbolFill::outline},
    {"doc.text", "file-text", SymbolFill::outline},
    {"dot.radiowaves.up.forward", "rss", SymbolFill::outline},
    {"ellipsis.circle", "circle-ellipsis", SymbolFill::outline},
    {"exclamationmark", "exclamation-mark", SymbolFill::outline},
    {"exclamationmark.circle", "circle-alert", SymbolFill::outline},
    {"gearshape", "settings", SymbolFill::outline},
    {"hand.thumbsup.fill", "thumbs-up", SymbolFill::solid},
    {"headphones", "headphones", SymbolFill::outline},
    {"icloud.and.arrow.down", "cloud-download", SymbolFill::outline},
    {"info.circle", "info", SymbolFill::outline},
    {"link", "link", SymbolFill::outline},
    {"list.bullet", "list", SymbolFill::outline},
    {"magnifyingglass", "search", SymbolFill::outline},
    {"minus.circle", "circle-minus", SymbolFill::outline},
    {"note.text", "notebook-text", SymbolFill::outline},
    {"pause", "pause", SymbolFill::outline},
    {"pause.fill", "pause", SymbolFill::solid},
    {"play.fill", "play", SymbolFill::solid},
    {"plus", "plus", SymbolFill::outline},
    {"plus.circle", "circle-plus", SymbolFill::outline},
    {"sidebar.left", "panel-left", SymbolFill::outline},
    {"speaker.wave.2", "volume-2", SymbolFill::outline},
    {"star", "star", SymbolFill::outline},
    {"star.fill", "star", SymbolFill::solid},
    {"stop.fill", "square", SymbolFill::solid},
    {"sun.max", "sun", SymbolFill::outline},
    {"text.alignleft", "text-align-start", SymbolFill::outline},
    {"textformat.size", "a-large-small", SymbolFill::outline},
    {"waveform", "audio-lines", SymbolFill::outline},
    {"xmark", "x", SymbolFill::outline},
    {"xmark.circle.fill", "circle-x", SymbolFill::solidWithCutOut},
}};

// Heavier text gets a heavier stroke, as the system's symbols follow the
// weight of the text beside them.
QByteArray strokeWidth(QFont::Weight weight)
{
    // Tested from heaviest to lightest, so a weight between two steps takes the lower one:
    // ExtraBold gets 2.75, and Light falls through to 2, the width the files already have.
    if (weight >= QFont::Bold)
        return "2.75";
    if (weight >= QFont::DemiBold)
        return "2.5";
    if (weight >= QFont::Medium)
        return "2.25";
    return "2";
}

// A failed read is stored as an empty text too, so a missing icon is logged once and not looked
// for again. The reference points into the hash and may dangle after a later insertion; copy the
// text before asking for another file.
const QByteArray& iconFile(const char* file)
{
    static QHash<QByteArray, QByteArray> files;
    const QByteArray key(file);
    auto it = files.find(key);
    if (it == files.end()) {
        QFile source(resourcePath(QStringLiteral("icons/%1.svg").arg(QLatin1String(file))));
        QByteArray text;
        if (source.open(QIODevice::ReadOnly))
            text = source.readAll();
        else
            logLine(QStringLiteral("look"), QStringLiteral("missing icon ") + source.fileName());
        it = files.insert(key, text);
    }
    return *it;
}

// The drawing elements of an icon, each a self-closing tag.
QList<QByteArray> shapesOf(const QByteArray& svg)
{
    // The word boundary keeps "line" from matching a longer tag such as linearGradient. An element
    // with a separate closing tag is not found.
    static const QRegularExpression shape(QStringLiteral("<(?:path|circle|rect|line|polyline|polygon|ellipse)\\b[^>]*/>"));
    QList<QByteArray> shapes;
    for (auto match = shape.globalMatch(QString::fromUtf8(svg)); match.hasNext();)
        shapes.append(match.next().captured().toUtf8());
    return shapes;
}

// Painting repeats, so the names already reported are remembered to keep one wrong name from
// filling the log.
void warnUnknown(const QString& name)
{
    static QSet<QString> told;
    if (!told.contains(name)) {
        told.insert(name);
        logLine(QStringLiteral("look"), QStringLiteral("no icon for the symbol ") + name);
    }
}

// Gives null when there is no SVG text or it does not parse, and keeps that null so the failure is
// not retried. The cache owns the renderer, and a later call may clear the cache, so use the
// pointer before asking for the next one.
QSvgRenderer* rendererFor(const QString& name, const QColor& color, QFont::Weight weight, int part)
{
    // Rows draw the same few symbols in the same few colours over and over.
    static QHash<QString, std::shared_ptr<QSvgRenderer>> renderers;
    const QString key = QStringLiteral("%1|%2|%3|%4").arg(name).arg(color.rgba()).arg(int(weight)).arg(part);
    auto it = renderers.find(key);
    if (it == renderers.end()) {
        // Bounds the memory: a miss with more than 512 entries drops them all, and the looks still
        // in use are parsed again as they are drawn.
        if (renderers.size() > 512)
            renderers.clear();
        const QByteArray svg = symbolSvg(name, color, weight, part);
        auto renderer = svg.isEmpty() ? nullptr : std::make_shared<QSvgRenderer>(svg);
        if (renderer && !renderer->isValid())
            renderer.reset();
        it = renderers.insert(key, renderer);
    }
    return it->get();
}

} // namespace

std::span<const SymbolIcon> symbolTable()
{
    return table;
}

// The comparison is exact, case included.
std::optional<SymbolIcon> symbolNamed(const QString& name)
{
    for (const SymbolIcon& icon : table)
        if (name == QLatin1String(icon.name))
            return icon;
    return std::nullopt;
}

QByteArray symbolSvg(const QString& name, const QColor& color, QFont::Weight weight, int part)
{
    const std::optional<SymbolIcon> icon = symbolNamed(name);
    if (!icon)
        return {};
    // A copy that shares its data with the cached text; the first replace detaches it, so the
    // cache keeps the untinted file.
    QByteArray svg = iconFile(icon->file);
    if (svg.isEmpty())
        return {};
    const QByteArray rgb = color.name(QColor::HexRgb).toLatin1();
    svg.replace("currentColor", rgb);
    svg.replace("stroke-width=\"2\"", "stroke-width=\"" + strokeWidth(weight) + '"');
    if (icon->fill == SymbolFill::solid)
        svg.replace("fill=\"none\"", "fill=\"" + rgb + '"');
    if (icon->fill == SymbolFill::solidWithCutOut && part >= 0) {
        // Taken after colour and stroke were rewritten, because the replacements below find each
        // shape by its exact text.
        const QList<QByteArray> shapes = shapesOf(svg);
        for (qsizetype i = 0; i < shapes.size(); ++i) {
            // The first shape in the file is the body and the later ones are the marks. With three
            // shapes, part 0 keeps the first and fills it, and part 1 keeps the second and third
            // as strokes.
            const bool keep = part == 0 ? i == 0 : i > 0;
            if (!keep)
                svg.replace(shapes[i], QByteArray());
            else if (part == 0)
                svg.replace(shapes[i], QByteArray(shapes[i]).replace("/>", " fill=\"" + rgb + "\"/>"));
        }
    }
    return svg;
}

void drawSymbol(QPainter& painter, const QRectF& box, const QString& name, const QColor& color, QFont::Weight weight)
{
    const std::optional<SymbolIcon> icon = symbolNamed(name);
    if (!icon) {
        warnUnknown(name);
        return;
    }
    const qreal side = qMin(box.width(), box.height());
    // The largest centred square: a box of 20 by 10 at the origin gives side 10 and a square from
    // (5, 0).
    const QRectF square(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    if (icon->fill != SymbolFill::solidWithCutOut) {
        if (QSvgRenderer* renderer = rendererFor(name, color, weight, -1))
            renderer->render(&painter, square);
        return;
    }
    // The cut-out needs a layer of its own: drawn straight onto the row it
    // would erase the row's background too.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QTransform scale = painter.worldTransform();
    // The determinant is the factor by which the transform scales areas, so its root is the scale
    // of lengths: doubling both axes gives 4, hence a zoom of 2, and a side of 24 at ratio 1 gets
    // a layer of 48 pixels. A shrinking transform counts as 1.
    const qreal zoom = ratio * qMax<qreal>(1.0, qSqrt(qAbs(scale.determinant())));
    const int pixels = qMax(1, qCeil(side * zoom));
    QImage layer(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        // The block ends this painter before the layer is drawn onto the target.
        QPainter layerPainter(&layer);
        layerPainter.setRenderHint(QPainter::Antialiasing);
        if (QSvgRenderer* shape = rendererFor(name, color, weight, 0))
            shape->render(&layerPainter, QRectF(0, 0, pixels, pixels));
        // From here painting erases: the marks' opacity is taken out of the body and their colour
        // has no effect. The body must therefore be drawn first.
        layerPainter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        if (QSvgRenderer* marks = rendererFor(name, color, weight, 1))
            marks->render(&layerPainter, QRectF(0, 0, pixels, pixels));
    }
    painter.drawImage(square, layer);
}

QPixmap symbolPixmap(const QString& name, int pixels, const QColor& color, QFont::Weight weight,
                     qreal devicePixelRatio)
{
    // `pixels` is the logical size: 16 at a ratio of 1.5 gives a picture 24 device pixels wide.
    const int side = qMax(1, qCeil(pixels * devicePixelRatio));
    // Drawn once for each look: the toolbar asks again at every change the
    // window shows, and drawing the shape is far dearer than finding it.
    const QString key = QStringLiteral("quillmar-symbol/%1/%2/%3/%4/%5")
                            .arg(name)
                            .arg(side)
                            .arg(color.rgba(), 0, 16)
                            .arg(int(weight))
                            .arg(devicePixelRatio);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    pixmap = QPixmap(side, side);
    // A new pixmap has undefined contents, and the symbol covers only part of it.
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        drawSymbol(painter, QRectF(0, 0, side, side), name, color, weight);
    }
    // Set only after painting, so that the painter above works in device pixels and the box of
    // `side` fills the picture exactly.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // The key holds the ratio beside the side because 32 at 1.0 and 16 at 2.0 have equally many
    // pixels but different logical sizes.
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

} // namespace quillmar
