#include "platform/look/appearance.h"

#include "platform/defaults.h"
#include "platform/log.h"
#include "platform/look/accent_palette.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QGuiApplication>

namespace quillmar {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString portalSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");
// A portal that does not answer at start must not hold up the first window
// for long; until its answer comes the palette decides.
constexpr int portalTimeoutMs = 250;

QDBusMessage readSchemeCall()
{
    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, portalSettings, QStringLiteral("Read"));
    call << appearanceGroup << colorSchemeKey;
    return call;
}

// No answer yet, as opposed to a bus that has no portal or a portal that
// refused: the bus may still be starting the portal.
bool answersLate(const QDBusError& error)
{
    return error.type() == QDBusError::NoReply || error.type() == QDBusError::Timeout
           || error.type() == QDBusError::TimedOut;
}

// Older portals wrap Read's answer in a second variant; ReadOne's has one.
std::optional<uint> schemeOf(QVariant value)
{
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    bool ok = false;
    const uint scheme = value.toUInt(&ok);
    return ok ? std::optional<uint>(scheme) : std::nullopt;
}

QString appearanceSetting()
{
    return Defaults::shared().string(QStringLiteral("appearance"), QStringLiteral("system"));
}

} // namespace

Appearance resolveAppearance(const QString& setting, std::optional<uint> portalScheme,
                             const QColor& platformWindow)
{
    if (setting == QLatin1String("light"))
        return Appearance::light;
    if (setting == QLatin1String("dark"))
        return Appearance::dark;
    if (portalScheme == 1u)
        return Appearance::dark;
    if (portalScheme == 2u)
        return Appearance::light;
    return platformWindow.lightness() < 128 ? Appearance::dark : Appearance::light;
}

QPalette applicationPalette(Appearance appearance, const QString& accentName)
{
    const auto role = [appearance](const DynamicColor& color) { return color.resolve(appearance, Look::paper); };
    const QColor window = role(colors::windowBackground);
    const QColor ink = role(colors::ink);
    const QColor faint = role(colors::faint);
    const QColor card = role(colors::card);
    const QColor accent = accentColor(accentName).resolve(appearance, Look::paper);

    QPalette palette(card, window);
    palette.setColor(QPalette::WindowText, ink);
    palette.setColor(QPalette::Text, ink);
    palette.setColor(QPalette::ButtonText, ink);
    palette.setColor(QPalette::Base, appearance == Appearance::dark ? hexColor(u"272019") : hexColor(u"FFFFFF"));
    palette.setColor(QPalette::AlternateBase, card);
    palette.setColor(QPalette::ToolTipBase, card);
    palette.setColor(QPalette::ToolTipText, ink);
    palette.setColor(QPalette::PlaceholderText, faint);
    palette.setColor(QPalette::Highlight, accent);
    palette.setColor(QPalette::HighlightedText, hexColor(u"FFFFFF"));
    palette.setColor(QPalette::Link, accent);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, faint);
    palette.setColor(QPalette::Disabled, QPalette::Text, faint);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, faint);
    return palette;
}

SystemAppearance& SystemAppearance::shared()
{
    static SystemAppearance* instance = new SystemAppearance(QDBusConnection::sessionBus());
    return *instance;
}

SystemAppearance::SystemAppearance(const QDBusConnection& bus, QObject* parent)
    : QObject(parent)
    , m_bus(bus)
    , m_platformPalette(QGuiApplication::palette())
{
    readPortal();
    if (m_bus.isConnected()) {
        m_bus.connect(portalService, portalPath, portalSettings, QStringLiteral("SettingChanged"), this,
                      SLOT(portalSettingChanged(QString, QString, QDBusVariant)));
    }
    connect(&Defaults::shared(), &Defaults::changed, this, &SystemAppearance::settingChanged);
}

Appearance SystemAppearance::current() const
{
    return resolveAppearance(appearanceSetting(), m_portalScheme, m_platformPalette.color(QPalette::Window));
}

void SystemAppearance::apply(const QString& name)
{
    const Appearance appearance = resolveAppearance(name, m_portalScheme, m_platformPalette.color(QPalette::Window));
    const bool chosen = name == QLatin1String("light") || name == QLatin1String("dark") || m_portalScheme == 1u
                        || m_portalScheme == 2u;
    if (chosen) {
        QGuiApplication::setPalette(applicationPalette(appearance, currentAccentName()));
        m_replacedPalette = true;
    } else if (m_replacedPalette) {
        // A palette that sets no role resolves every role from the platform
        // theme again, and keeps following it.
        QGuiApplication::setPalette(QPalette());
        m_replacedPalette = false;
    }
    emit changed();
}

void SystemAppearance::readPortal()
{
    if (!m_bus.isConnected())
        return;
    const QDBusMessage reply = m_bus.call(readSchemeCall(), QDBus::Block, portalTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
        m_portalScheme = schemeOf(reply.arguments().constFirst());
        return;
    }
    if (!answersLate(QDBusError(reply))) {
        logLine(QStringLiteral("look"), QStringLiteral("no colour scheme from the desktop portal: ") + reply.errorMessage());
        return;
    }
    // A portal the bus starts on demand, as on a plain window manager, answers
    // after the first window is up: ask again without waiting, and follow the
    // answer when it comes. One sender's messages arrive in order, so the
    // answer is no older than any change announced before it.
    logLine(QStringLiteral("look"), QStringLiteral("the desktop portal is slow to answer; asking again"));
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(readSchemeCall()), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* answered) {
        answered->deleteLater();
        const QDBusMessage answer = answered->reply();
        if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty()) {
            logLine(QStringLiteral("look"),
                    QStringLiteral("no colour scheme from the desktop portal: ") + answer.errorMessage());
            return;
        }
        logLine(QStringLiteral("look"), QStringLiteral("the desktop portal answered late"));
        takePortalScheme(schemeOf(answer.arguments().constFirst()));
    });
}

void SystemAppearance::portalSettingChanged(const QString& group, const QString& key, const QDBusVariant& value)
{
    if (group != appearanceGroup || key != colorSchemeKey)
        return;
    takePortalScheme(schemeOf(value.variant()));
}

void SystemAppearance::takePortalScheme(std::optional<uint> scheme)
{
    if (scheme == m_portalScheme)
        return;
    m_portalScheme = scheme;
    apply(appearanceSetting());
}

void SystemAppearance::settingChanged(const QString& key)
{
    // The accent tints the palette's selection, so it re-applies too.
    if (key == QLatin1String("appearance") || key == QLatin1String("accent"))
        apply(appearanceSetting());
    else if (key == QLatin1String("look"))
        emit changed();
}

void applyAppearance(const QString& name)
{
    SystemAppearance::shared().apply(name);
}

} // namespace quillmar
