/*
 * Gives the follow views their colours and their labels for outside text. Colours are resolved
 * against the widget's own palette rather than a global setting, so a widget with a dark palette
 * gets dark colours wherever it is shown.
 */
#include "follows/views/follow_look.h"

#include "platform/look/accent_palette.h"

#include <QLabel>
#include <QPalette>
#include <QWidget>

namespace quillmar {

Appearance appearanceOf(const QWidget& widget)
{
    // Lightness runs from 0 to 255, so 128 splits it in the middle.
    return widget.palette().color(QPalette::Window).lightness() < 128 ? Appearance::dark : Appearance::light;
}

QColor accentFor(const QWidget& widget)
{
    return accentColor(currentAccentName()).resolve(appearanceOf(widget));
}

QColor colorFor(const QWidget& widget, const DynamicColor& color)
{
    return color.resolve(appearanceOf(widget));
}

QString actionText(const QString& text)
{
    QString out = text;
    // A doubled mark is drawn as one: "R&D" becomes "R&&D" and shows as "R&D" with no shortcut.
    out.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return out;
}

QLabel* plainLabel(const QString& text, QWidget* parent, int width)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    if (width > 0) {
        // With no width given the text stays whole, which callers that wrap their label rely on.
        const QString shown = label->fontMetrics().elidedText(text, Qt::ElideRight, width);
        label->setText(shown);
        if (shown != text)
            // Tool tips read markup on a guess; wrapped and escaped, it is text.
            label->setToolTip(QStringLiteral("<p>") + text.toHtmlEscaped() + QStringLiteral("</p>"));
    } else {
        label->setText(text);
    }
    return label;
}

} // namespace quillmar
