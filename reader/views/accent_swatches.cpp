/*
 * Shows a row of round accent buttons that mirror the stored accent. A click writes the swatch's
 * name to Defaults, and the check mark is then read back from currentAccentName instead of being
 * taken from the click. Changes of the defaults or of the system appearance refresh the whole row,
 * so an accent set elsewhere moves the ring too.
 */
#include "reader/views/accent_swatches.h"

#include "platform/defaults.h"
#include "platform/look/accent_palette.h"
#include "platform/look/appearance.h"

#include <QHBoxLayout>
#include <QPainter>

namespace quillmar {

namespace {

const DynamicColor ringColour{{"171717", "EADFCF"}, std::nullopt};

class Swatch final : public QAbstractButton {
public:
    Swatch(const AccentRow& row, QWidget* parent) : QAbstractButton(parent), m_row(row)
    {
        setCheckable(true);
        setFixedSize(24, 24);
        setToolTip(QString::fromLatin1(row.label));
        setAccessibleName(QString::fromLatin1(row.label));
        setCursor(Qt::PointingHandCursor);
        // A click on the chosen swatch stores it again; the check mark only
        // follows the setting.
        connect(this, &QAbstractButton::clicked, this, [this] {
            Defaults::shared().setValue(QStringLiteral("accent"), QString::fromLatin1(m_row.name));
            follow();
        });
        follow();
    }
    void follow() { setChecked(currentAccentName() == QLatin1String(m_row.name)); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Appearance a = SystemAppearance::shared().current();
        p.setPen(Qt::NoPen);
        p.setBrush(accentColor(QString::fromLatin1(m_row.name)).resolve(a));
        p.drawEllipse(QRectF(4, 4, 16, 16));
        if (isChecked()) {
            QColor ring = ringColour.resolve(a);
            ring.setAlphaF(0.8);
            p.setPen(QPen(ring, 1.5));
            p.setBrush(Qt::NoBrush);
            // The pen is centred on the outline: 0.75 of inset less half of 1.5 puts the ring's
            // outer edge right on the 24 by 24 bounds.
            p.drawEllipse(QRectF(0.75, 0.75, 22.5, 22.5));
        }
    }
    // Left empty so that a click does not toggle the button, which would uncheck the chosen
    // swatch.
    void nextCheckState() override {}

private:
    // Held by reference, so the row has to outlive the swatch.
    const AccentRow& m_row;
};

} // namespace

AccentSwatches::AccentSwatches(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    // 14 between the circles: the rings reach 4 beyond each.
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    for (const AccentRow& accent : accents())
        row->addWidget(new Swatch(accent, this));
    row->addStretch();
    const auto follow = [this] {
        // The cast is unchecked: layout places 0 to 6 must hold swatches. The stretch comes after
        // them and has no widget.
        for (int i = 0; i < 7; ++i)
            static_cast<Swatch*>(swatch(i))->follow();
        update();
    };
    connect(&Defaults::shared(), &Defaults::changed, this, follow);
    connect(&SystemAppearance::shared(), &SystemAppearance::changed, this, follow);
}

QAbstractButton* AccentSwatches::swatch(int index) const
{
    return static_cast<QAbstractButton*>(layout()->itemAt(index)->widget());
}

} // namespace quillmar
