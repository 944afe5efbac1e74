/*
 * Puts the audio player on the session bus for the desktop's media controls. attach waits for the
 * first opened file, then makes a service whose two adaptors carry the bus interfaces: calls from
 * the bus go through them to the player, and the player's changes come back through announce as
 * property signals. The player works in seconds and the bus in whole microseconds, so times are
 * converted wherever they cross.
 */
#include "listening/mpris.h"

#include "listening/audio_player.h"
#include "listening/listening_speeds.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QGuiApplication>

#include <cmath>

namespace quillmar {
namespace {

const QString kService = QStringLiteral("org.mpris.MediaPlayer2.quillmar");
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
constexpr double kMicroseconds = 1e6;

} // namespace

QDBusObjectPath mprisTrackId(const QString& id)
{
    QString path = QStringLiteral("/org/mpris/MediaPlayer2/quillmar/track/");
    const QByteArray bytes = id.toUtf8();
    if (bytes.isEmpty())
        path += u'_';
    for (const char c : bytes) {
        // Works on UTF-8 bytes, taken as unsigned so that those above 127 give two hex digits:
        // "a-é" becomes "a_2d_c3_a9".
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9'))
            path += QChar(u);
        else
            path += QStringLiteral("_%1").arg(u, 2, 16, QChar(u'0'));
    }
    return QDBusObjectPath(path);
}

MprisService::MprisService(AudioPlayer& player, QObject* parent) : QObject(parent), m_player(player)
{
    // The adaptors are children of the service, which is how the bus finds them when the object is
    // registered with ExportAdaptors, and are deleted with it.
    new MprisRootAdaptor(this);
    auto* playerAdaptor = new MprisPlayerAdaptor(this);
    connect(&m_player, &AudioPlayer::changed, this, &MprisService::announce);
    // Position is not among the properties announce sends, so jumps are told by this signal
    // instead.
    connect(&m_player, &AudioPlayer::seeked, playerAdaptor,
            [playerAdaptor](double seconds) { emit playerAdaptor->Seeked(qlonglong(seconds * kMicroseconds)); });
}

MprisService::~MprisService()
{
    if (!m_registered)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(kPath);
    bus.unregisterService(kService);
}

void MprisService::attach(AudioPlayer& player)
{
    QObject::connect(&player, &AudioPlayer::firstOpened, &player, [&player] {
        // The player owns the service. One that cannot register is deleted at once, which also
        // ends its connections to the player.
        auto* service = new MprisService(player, &player);
        if (!service->registerOnBus())
            delete service;
    });
}

bool MprisService::registerOnBus()
{
    if (m_registered)
        return true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    if (!bus.registerObject(kPath, this, QDBusConnection::ExportAdaptors))
        return false;
    // The object is registered before the name, so a client that sees the name appear finds the
    // object in place. When the name is refused the object is withdrawn again.
    if (!bus.registerService(kService)) {
        bus.unregisterObject(kPath);
        return false;
    }
    m_registered = true;
    return true;
}

QString MprisService::playbackStatus() const
{
    const std::optional<NowPlaying>& now = m_player.nowPlaying();
    if (!now)
        return QStringLiteral("Stopped");
    return now->playing ? QStringLiteral("Playing") : QStringLiteral("Paused");
}

QVariantMap MprisService::metadata() const
{
    const std::optional<NowPlaying>& now = m_player.nowPlaying();
    if (!now)
        return {};
    return {
        {QStringLiteral("mpris:trackid"), QVariant::fromValue(mprisTrackId(m_player.id()))},
        {QStringLiteral("mpris:length"), qlonglong(now->duration * kMicroseconds)},
        {QStringLiteral("xesam:title"), now->title},
        {QStringLiteral("xesam:artist"), QStringList{now->artist}},
    };
}

void MprisService::announce()
{
    // Returning before the last map is stored leaves the first change after registration to be
    // sent in full.
    if (!m_registered)
        return;
    const std::optional<NowPlaying>& now = m_player.nowPlaying();
    const QVariantMap changed{
        {QStringLiteral("PlaybackStatus"), playbackStatus()},
        {QStringLiteral("Metadata"), metadata()},
        {QStringLiteral("Rate"), now ? now->rate : 1.0},
        {QStringLiteral("CanGoNext"), m_player.canGoNext()},
        {QStringLiteral("CanPlay"), m_player.hasFile()},
        {QStringLiteral("CanPause"), m_player.hasFile()},
        {QStringLiteral("CanSeek"), m_player.hasFile()},
    };
    // The player may report a change that touches none of these properties; an equal map is not
    // sent twice.
    if (changed == m_lastAnnounced)
        return;
    m_lastAnnounced = changed;
    // Qt's adaptors do not send PropertiesChanged by themselves, so it is built by hand:
    // interface, changed values, then an empty list of invalidated names.
    QDBusMessage signal = QDBusMessage::createSignal(kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    signal << QStringLiteral("org.mpris.MediaPlayer2.Player") << changed << QStringList();
    QDBusConnection::sessionBus().send(signal);
}

QString MprisRootAdaptor::desktopEntry() const
{
    return QGuiApplication::desktopFileName();
}

double MprisPlayerAdaptor::rate() const
{
    const std::optional<NowPlaying>& now = m_service->player().nowPlaying();
    return now ? now->rate : 1.0;
}

void MprisPlayerAdaptor::setRate(double rate)
{
    // NaN fails every comparison, so without this check it would pass the test below and reach the
    // player as a speed.
    if (std::isnan(rate))
        return;
    if (rate <= 0)
        m_service->player().remotePause();
    else
        m_service->player().remoteSetRate(rate);
}

double MprisPlayerAdaptor::minimumRate() const
{
    // The ends of the list are the limits only while the offered speeds stay in rising order.
    return listeningSpeeds.front();
}

double MprisPlayerAdaptor::maximumRate() const
{
    return listeningSpeeds.back();
}

qlonglong MprisPlayerAdaptor::position() const
{
    return qlonglong(m_service->player().position() * kMicroseconds);
}

bool MprisPlayerAdaptor::canGoNext() const
{
    return m_service->player().canGoNext();
}

bool MprisPlayerAdaptor::hasFile() const
{
    return m_service->player().hasFile();
}

void MprisPlayerAdaptor::Next()
{
    m_service->player().next();
}

void MprisPlayerAdaptor::Pause()
{
    m_service->player().remotePause();
}

void MprisPlayerAdaptor::PlayPause()
{
    m_service->player().remotePlayPause();
}

void MprisPlayerAdaptor::Stop()
{
    m_service->player().remoteStop();
}

void MprisPlayerAdaptor::Play()
{
    m_service->player().remotePlay();
}

void MprisPlayerAdaptor::Seek(qlonglong offset)
{
    // The offset is relative and may be negative: -10000000 skips back ten seconds.
    m_service->player().skipBy(double(offset) / kMicroseconds);
}

void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath& track, qlonglong position)
{
    AudioPlayer& player = m_service->player();
    // A request naming another track is ignored, as it may have been sent just before the file
    // changed. The length test is written so that NaN fails too, and guards the division below.
    if (!player.hasFile() || track != mprisTrackId(player.id()) || !(player.total() > 0))
        return;
    // The player seeks by fraction of the whole: 30000000 in a file of 120 seconds gives 0.25.
    player.seek(double(position) / kMicroseconds / player.total());
}

} // namespace quillmar
