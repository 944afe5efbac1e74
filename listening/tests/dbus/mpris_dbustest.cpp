// Runs on a private session bus (dbus-run-session).
#include "listening/audio_player.h"
#include "listening/mpris.h"
#include "listening/speaker.h"
#include "platform/defaults.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace quillmar {
namespace {

// Its clock moves only when it is set, so positions read over the bus can be compared exactly. Any
// file loads, which lets the tests use empty sound files.
class StillEngine final : public PlaybackEngine {
public:
    bool load(const QString&) override { return true; }
    double duration() const override { return 100; }
    double currentTime() const override { return time; }
    void setCurrentTime(double seconds) override { time = seconds; }
    void play() override { playing = true; }
    void pause() override { playing = false; }
    bool isPlaying() const override { return playing; }
    void setRate(double r) override { speed = r; }
    double rate() const override { return speed; }
    void setVolume(float) override {}
    void stop() override { playing = false; }
    double time = 0;
    bool playing = false;
    double speed = 1;
};

// A second connection, as a desktop player would be; calls are answered
// while the test's event loop turns.
struct Remote {
    Remote() : bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "remote")) {}
    // Gives the connection name back, so the Remote of the next test opens a connection of its
    // own.
    ~Remote() { QDBusConnection::disconnectFromBus("remote"); }

    QVariant call(const QString& interface, const QString& method, const QVariantList& args = {})
    {
        QDBusMessage message = QDBusMessage::createMethodCall("org.mpris.MediaPlayer2.quillmar",
                                                              "/org/mpris/MediaPlayer2", interface, method);
        message.setArguments(args);
        // The service answering the call lives in this same thread. A blocking call would hold up
        // the event loop that has to produce the reply, so the call is sent asynchronously and the
        // loop is turned until it is answered.
        QDBusPendingCallWatcher watcher(bus.asyncCall(message));
        EXPECT_TRUE(QTest::qWaitFor([&] { return watcher.isFinished(); }, 10000));
        const QDBusMessage reply = watcher.reply();
        EXPECT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString();
        // Methods such as Play return nothing; value(0) then gives an invalid QVariant instead of
        // reading past the end.
        return reply.arguments().value(0);
    }
    QVariant property(const QString& name, const QString& interface = "org.mpris.MediaPlayer2.Player")
    {
        // Properties.Get wraps its result in a D-Bus variant, so the value has to be taken out of
        // the QDBusVariant before a test can compare it.
        return call("org.freedesktop.DBus.Properties", "Get", {interface, name}).value<QDBusVariant>().variant();
    }
    void player(const QString& method, const QVariantList& args = {})
    {
        call("org.mpris.MediaPlayer2.Player", method, args);
    }

    QDBusConnection bus;
};

// What a desktop player hears of the player's property changes.
class Announcements final : public QObject {
    Q_OBJECT
public:
    explicit Announcements(QDBusConnection& bus)
    {
        // QtDBus finds the slot by its signature text, which is why this class needs Q_OBJECT and
        // the moc include at the end of the file.
        EXPECT_TRUE(bus.connect("org.mpris.MediaPlayer2.quillmar", "/org/mpris/MediaPlayer2",
                                "org.freedesktop.DBus.Properties", "PropertiesChanged", this,
                                SLOT(heard(QString, QVariantMap, QStringList))));
    }
    QList<QVariantMap> changes;
    // The last announced value of a property, once one has been heard.
    QVariant last(const QString& name) const
    {
        // Each signal carries only the properties that changed, so the newest value may sit
        // several entries back; the search runs from the end.
        for (qsizetype i = changes.size() - 1; i >= 0; --i)
            if (changes[i].contains(name))
                return changes[i].value(name);
        return {};
    }
public slots:
    void heard(const QString& interface, const QVariantMap& changed, const QStringList&)
    {
        // PropertiesChanged is shared by all interfaces on the object path, and only the player's
        // changes are wanted here.
        if (interface == "org.mpris.MediaPlayer2.Player")
            changes << changed;
    }
};

TEST(Mpris, ShowsTheFileAndSendsPlayPauseThroughTheController)
{
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
    Defaults::shared().resetForTesting();
    int made = 0;
    AudioPlayer player([&] {
        ++made;
        return std::make_unique<StillEngine>();
    });
    MprisService::attach(player);
    QList<bool> asked;
    // The service asks through this hook and does not touch the player itself, so the hook has to
    // carry the request out for the status read below to change.
    player.remote = [&](bool play) {
        asked << play;
        play ? player.resume() : player.pause();
    };
    for (int i = 0; i < 10; ++i) {
        AudioFileRoute::Request r;
        // The id holds a hyphen, a space, an accented letter and a slash, none of which an object
        // path element may contain.
        r.id = QStringLiteral("2025-03-01 é/%1").arg(i);
        r.title = "Title";
        r.artist = "Site";
        r.times = {0, 50};
        ASSERT_TRUE(player.open(std::move(r)));
    }
    // One registration for all ten.
    EXPECT_EQ(player.findChildren<MprisService*>().size(), 1);

    Remote remote;
    EXPECT_EQ(remote.property("Identity", "org.mpris.MediaPlayer2").toString(), "Quillmar");
    EXPECT_EQ(remote.property("PlaybackStatus").toString(), "Playing");
    const QVariantMap metadata = qdbus_cast<QVariantMap>(remote.property("Metadata"));
    EXPECT_EQ(metadata.value("xesam:title").toString(), "Title");
    EXPECT_EQ(metadata.value("xesam:artist").toStringList(), QStringList{"Site"});
    // MPRIS counts in microseconds, so the engine's 100 s become 100,000,000.
    EXPECT_EQ(metadata.value("mpris:length").toLongLong(), 100'000'000);
    // Bytes that are not letters or digits turn into an underscore and two hex digits: "-" is _2d,
    // the space _20, the two UTF-8 bytes of "é" _c3_a9 and "/" _2f. The last opened id ends in 9.
    EXPECT_EQ(metadata.value("mpris:trackid").value<QDBusObjectPath>().path(),
              "/org/mpris/MediaPlayer2/quillmar/track/2025_2d03_2d01_20_c3_a9_2f9");
    EXPECT_FALSE(remote.property("CanGoNext").toBool());

    remote.player("PlayPause");
    EXPECT_EQ(asked, QList<bool>{false});
    EXPECT_EQ(remote.property("PlaybackStatus").toString(), "Paused");
    remote.player("Play");
    EXPECT_EQ(remote.property("PlaybackStatus").toString(), "Playing");

    // Seek carries the skips: clamped to half a second before the end, and to the start.
    remote.player("Seek", {qlonglong(95'000'000)});
    EXPECT_EQ(remote.property("Position").toLongLong(), 95'000'000);
    // Seek is relative: 95 s plus 30 s would be 125 and lands at 99.5, and 200 s back from there
    // lands at 0.
    remote.player("Seek", {qlonglong(30'000'000)});
    EXPECT_EQ(remote.property("Position").toLongLong(), 99'500'000);
    remote.player("Seek", {qlonglong(-200'000'000)});
    EXPECT_EQ(remote.property("Position").toLongLong(), 0);
    // SetPosition is absolute and names its track, so the id is built from the file that is open
    // now.
    remote.player("SetPosition", {QVariant::fromValue(mprisTrackId(player.id())), qlonglong(20'000'000)});
    EXPECT_EQ(remote.property("Position").toLongLong(), 20'000'000);

    player.stop();
    EXPECT_EQ(remote.property("PlaybackStatus").toString(), "Stopped");
    remote.player("PlayPause"); // no file: nothing
    // Only the first PlayPause and the Play reached the hook; the toggle after stop() was not
    // passed on.
    EXPECT_EQ(asked, (QList<bool>{false, true}));
}

TEST(Mpris, PlayPauseGoesThroughTheSpeakerSoItsStateMatchesWhatIsHeard)
{
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
    Defaults::shared().resetForTesting();
    QTemporaryDir library;
    QDir(library.path()).mkpath("Audio");
    // An empty file is enough, since StillEngine loads anything; the speaker needs to find the
    // sound and its times under the article's id.
    QFile(library.filePath("Audio/b.m4a")).open(QIODevice::WriteOnly);
    QFile times(library.filePath("Audio/b.json"));
    ASSERT_TRUE(times.open(QIODevice::WriteOnly));
    times.write("[0,50]");
    times.close();

    AudioPlayer player([] { return std::make_unique<StillEngine>(); });
    // Declared after the player, so the service is destroyed before the player it refers to.
    MprisService service(player);
    if (!service.registerOnBus())
        GTEST_SKIP() << "the name is held by the test above";
    Speaker speaker(SpeakerRoutes{{}, &player, nullptr, nullptr});
    // Remote commands go to the speaker, which then drives the player. If the hook paused the
    // player directly, the speaker would still say `speaking` while nothing is heard.
    player.remote = [&](bool play) { speaker.remoteFile(play); };
    Article article;
    article.id = "b";
    speaker.article = article;
    speaker.libraryFolder = library.path();
    // Finds Audio/b.m4a through the article's id and the library folder and starts the file, so
    // the states below are those of file playback.
    speaker.toggle(std::nullopt);
    ASSERT_EQ(speaker.state(), Speaker::State::speaking);

    Remote remote;
    remote.player("PlayPause");
    EXPECT_EQ(speaker.state(), Speaker::State::paused);
    EXPECT_FALSE(player.isPlaying());
    remote.player("Play");
    EXPECT_EQ(speaker.state(), Speaker::State::speaking);
    EXPECT_TRUE(player.isPlaying());
    speaker.stop();
    // stop() closed the file, and a remote Play does not start the article again: the speaker
    // stays idle.
    remote.player("Play"); // no file open: nothing
    EXPECT_EQ(speaker.state(), Speaker::State::idle);
}

TEST(Mpris, StopAndRateGoThroughTheControllerAndEveryChangeIsAnnounced)
{
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
    Defaults::shared().resetForTesting();
    QTemporaryDir library;
    QDir(library.path()).mkpath("Audio");
    QFile(library.filePath("Audio/c.m4a")).open(QIODevice::WriteOnly);
    QFile times(library.filePath("Audio/c.json"));
    ASSERT_TRUE(times.open(QIODevice::WriteOnly));
    times.write("[0,50]");
    times.close();

    StillEngine* engine = nullptr;
    AudioPlayer player([&] {
        auto made = std::make_unique<StillEngine>();
        // The player owns the engine; the test uses this pointer only while a file is open, to
        // read the speed and set the time.
        engine = made.get();
        return made;
    });
    MprisService service(player);
    ASSERT_TRUE(service.registerOnBus()) << "the tests before gave the name back";
    Speaker speaker(SpeakerRoutes{{}, &player, nullptr, nullptr});
    // As the process's speaker wires its player.
    player.remote = [&](bool play) { speaker.remoteFile(play); };
    // Stop and rate have hooks of their own beside `remote`, so all three kinds of command pass
    // through the speaker and its state stays in step with the player.
    player.stopFromRemote = [&] { speaker.stop(); };
    player.rateFromRemote = [&](double speed) { speaker.setSpeed(speed); };

    Remote remote;
    // Listening starts before the file is opened, so the signals sent on opening are caught as
    // well.
    Announcements announced(remote.bus);
    EXPECT_EQ(remote.property("MinimumRate").toDouble(), 0.8);
    EXPECT_EQ(remote.property("MaximumRate").toDouble(), 2.0);
    EXPECT_FALSE(remote.property("CanPlay").toBool());

    Article article;
    article.id = "c";
    speaker.article = article;
    speaker.libraryFolder = library.path();
    speaker.toggle(std::nullopt);
    ASSERT_EQ(speaker.state(), Speaker::State::speaking);
    // Announcements arrive through the event loop, some time after toggle() has returned, so the
    // test waits for one before it reads the others.
    ASSERT_TRUE(QTest::qWaitFor([&] { return announced.last("CanSeek").isValid(); }, 10000));
    for (const char* name : {"CanPlay", "CanPause", "CanSeek"})
        EXPECT_TRUE(announced.last(name).toBool()) << name;
    EXPECT_TRUE(remote.property("CanSeek").toBool());

    // A rate is written as the nearest speed the player offers, and stored.
    const struct {
        // 1.4 is nearer to 1.5 than to 1.2, and 1.16 is nearer to 1.2 than to 1.0. Requests
        // outside the range take its ends: 5.0 gives 2.0 and 0.1 gives 0.8.
        double asked;
        double speed;
    } rates[] = {{1.4, 1.5}, {1.0, 1.0}, {5.0, 2.0}, {0.1, 0.8}, {1.16, 1.2}};
    for (const auto& r : rates) {
        SCOPED_TRACE(r.asked);
        // Set expects its value wrapped in a D-Bus variant, the counterpart of the unwrapping in
        // property().
        remote.call("org.freedesktop.DBus.Properties", "Set",
                    {"org.mpris.MediaPlayer2.Player", "Rate", QVariant::fromValue(QDBusVariant(r.asked))});
        EXPECT_EQ(remote.property("Rate").toDouble(), r.speed);
        EXPECT_EQ(engine->speed, r.speed);
        EXPECT_EQ(Defaults::shared().number("voiceSpeed"), r.speed);
        EXPECT_TRUE(QTest::qWaitFor([&] { return announced.last("Rate").toDouble() == r.speed; }, 10000));
    }
    // A rate of 0 pauses.
    remote.call("org.freedesktop.DBus.Properties", "Set",
                {"org.mpris.MediaPlayer2.Player", "Rate", QVariant::fromValue(QDBusVariant(0.0))});
    // 0 is not rounded up to the lowest speed as 0.1 was; it reaches the speaker as a pause, and
    // the file stays open for the Play below.
    EXPECT_EQ(speaker.state(), Speaker::State::paused);
    remote.player("Play");
    EXPECT_EQ(speaker.state(), Speaker::State::speaking);

    // Stop stops the controller and lets the file go, keeping its place.
    engine->time = 42;
    remote.player("Stop");
    EXPECT_EQ(speaker.state(), Speaker::State::idle);
    EXPECT_FALSE(speaker.usingFile());
    EXPECT_FALSE(player.hasFile());
    // The 42 s set on the engine just before Stop are stored under the article's id, without a
    // tick in between.
    EXPECT_EQ(Defaults::shared().number("audioPos:c"), 42);
    EXPECT_EQ(remote.property("PlaybackStatus").toString(), "Stopped");
    // CanSeek was last announced as true, so waiting for false makes sure the closing announcement
    // has arrived before the other properties are checked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !announced.last("CanSeek").toBool(); }, 10000));
    for (const char* name : {"CanPlay", "CanPause", "CanSeek"})
        EXPECT_FALSE(announced.last(name).toBool()) << name;
    EXPECT_EQ(announced.last("PlaybackStatus").toString(), "Stopped");
    remote.player("Stop"); // nothing open: nothing
    EXPECT_EQ(speaker.state(), Speaker::State::idle);
}

} // namespace
} // namespace quillmar

#include "mpris_dbustest.moc"
