#pragma once

#include "platform/look/palette.h"

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QPalette>
#include <QString>

#include <optional>

namespace quillmar {

// The appearance the views draw in: the `appearance` setting when it says
// "light" or "dark"; else the desktop's colour scheme as the XDG desktop
// portal reports it (1 prefers dark, 2 prefers light); with no preference or
// no portal, dark when the platform palette's window colour is dark.
Appearance resolveAppearance(const QString& setting, std::optional<uint> portalScheme,
                             const QColor& platformWindow);

// The application palette of one appearance, built from the views' colour
// roles, so widgets and the reader's web view (which follows the application
// palette) match the list.
QPalette applicationPalette(Appearance appearance, const QString& accentName);

// Follows the `appearance` setting and the desktop's colour scheme, and keeps
// the application palette in step. One per process (shared()); tests make
// their own over a private bus. Main thread only.
class SystemAppearance final : public QObject {
    Q_OBJECT
public:
    static SystemAppearance& shared();
    explicit SystemAppearance(const QDBusConnection& bus, QObject* parent = nullptr);

    Appearance current() const;
    // The desktop's colour-scheme value, when a portal answered.
    std::optional<uint> portalScheme() const { return m_portalScheme; }

    // Sets the application palette for the appearance `name` ("light",
    // "dark", anything else follows the desktop) and tells the views.
    void apply(const QString& name);

signals:
    // The appearance, `look` or `accent` changed: views repaint.
    void changed();

private slots:
    void portalSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    // Reads the desktop's scheme, waiting a moment at most; a portal slower
    // than that is asked again and followed when it answers.
    void readPortal();
    void takePortalScheme(std::optional<uint> scheme);
    void settingChanged(const QString& key);

    QDBusConnection m_bus;
    std::optional<uint> m_portalScheme;
    // The platform's own palette from before we first replaced it, so
    // following the desktop again can read and restore it.
    QPalette m_platformPalette;
    bool m_replacedPalette = false;
};

// Applies the appearance `name` to the whole application: the palette, and
// every view that draws with the palette roles. Called at start with the
// stored setting and on each change of it.
void applyAppearance(const QString& name);

} // namespace quillmar
