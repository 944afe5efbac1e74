#pragma once

// The desktop's media controls over MPRIS 2: the audio player's file as the
// playing track, and the player's remote commands. Registered on the session
// bus as org.mpris.MediaPlayer2.quillmar when the first file opens, and kept;
// without a session bus nothing is registered and nothing is said.

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QStringList>
#include <QVariantMap>

namespace quillmar {

class AudioPlayer;

// The track id desktop players see: an object path made from the article
// id, each character paths refuse written as "_" and two hex digits.
QDBusObjectPath mprisTrackId(const QString& id);

class MprisService final : public QObject {
    Q_OBJECT
public:
    explicit MprisService(AudioPlayer& player, QObject* parent = nullptr);
    // Gives the name and the object back to the bus.
    ~MprisService() override;

    // Waits for the player's first file; registers then.
    static void attach(AudioPlayer& player);
    // Registers now; false without a session bus or when the name is taken.
    bool registerOnBus();
    bool registered() const { return m_registered; }

    AudioPlayer& player() { return m_player; }
    QString playbackStatus() const;
    QVariantMap metadata() const;

private:
    void announce();

    AudioPlayer& m_player;
    bool m_registered = false;
    QVariantMap m_lastAnnounced;
};

class MprisRootAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(bool CanQuit READ no)
    Q_PROPERTY(bool CanRaise READ no)
    Q_PROPERTY(bool HasTrackList READ no)
    Q_PROPERTY(QStringList SupportedUriSchemes READ none)
    Q_PROPERTY(QStringList SupportedMimeTypes READ none)
public:
    explicit MprisRootAdaptor(MprisService* service) : QDBusAbstractAdaptor(service) {}
    QString identity() const { return QStringLiteral("Quillmar"); }
    QString desktopEntry() const;
    bool no() const { return false; }
    QStringList none() const { return {}; }
public slots:
    void Raise() {}
    void Quit() {}
};

class MprisPlayerAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(double MinimumRate READ minimumRate)
    Q_PROPERTY(double MaximumRate READ maximumRate)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ no)
    Q_PROPERTY(bool CanPlay READ hasFile)
    Q_PROPERTY(bool CanPause READ hasFile)
    Q_PROPERTY(bool CanSeek READ hasFile)
    Q_PROPERTY(bool CanControl READ yes)
public:
    explicit MprisPlayerAdaptor(MprisService* service) : QDBusAbstractAdaptor(service), m_service(service) {}
    QString playbackStatus() const { return m_service->playbackStatus(); }
    double rate() const;
    // The nearest speed the player offers; 0 or less pauses.
    void setRate(double rate);
    QVariantMap metadata() const { return m_service->metadata(); }
    double volume() const { return 1.0; }
    qlonglong position() const;
    double minimumRate() const;
    double maximumRate() const;
    bool canGoNext() const;
    bool hasFile() const;
    bool no() const { return false; }
    bool yes() const { return true; }
public slots:
    void Next();
    void Previous() {}
    void Pause();
    void PlayPause();
    void Stop();
    void Play();
    void Seek(qlonglong offset);
    void SetPosition(const QDBusObjectPath& track, qlonglong position);
signals:
    void Seeked(qlonglong position);

private:
    MprisService* m_service;
};

} // namespace quillmar
