// The listen panel, the queue view and the voice sheet from the command line:
//   listening-shot VIEW FILE [--state S] [-key value ...]
//       renders one view offscreen into a PNG over a made-up speaker, player
//       and voice: VIEW panel (S idle, speaking or paused), queue (S empty,
//       order, playing or only, over a small library of its own) or sheet
//       (S rest, fetching:F, loading or trouble:TEXT). "-appearance",
//       "-look", "-accent" and "-voiceSpeed" pick the look and the speed.
//   queue-view --library FOLDER [--playing ID] [--open ID]
//       what the queue view shows, as one JSON object.
#include "tools/probe/probe.h"

#include "listening/audio_duration.h"
#include "listening/audio_player.h"
#include "listening/queue_rules.h"
#include "listening/quillmar_voice.h"
#include "listening/speaker.h"
#include "listening/state/listen_queue.h"
#include "listening/views/listen_panel.h"
#include "listening/views/voice_sheet.h"
#include "platform/defaults.h"
#include "platform/files.h"
#include "platform/look/appearance.h"
#include "platform/look/fonts.h"
#include "store/article_file.h"
#include "store/library.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimeZone>

namespace quillmar::probe {
namespace {

// "--name value" pairs into `options`, "-key value" settings into `settings`,
// other words into `words`.
void readArguments(const QStringList& args, QHash<QString, QString>& options, QStringList& settings, QStringList& words)
{
    // Both kinds of option take the next word as their value, even one that starts with a dash.
    // The "--" test must come first, because such a word also passes the single-dash test. From
    // "panel a.png --state paused -look dark", the words are panel and a.png, the option state is
    // paused, and "-look dark" goes to the settings. A repeated "--name" keeps its last value.
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& word = args[i];
        if (word.startsWith(u"--") && i + 1 < args.size()) {
            options.insert(word.mid(2), args[++i]);
        } else if (word.startsWith(u'-') && word.size() > 1 && i + 1 < args.size()) {
            settings << word << args[++i];
        } else {
            // An option at the very end, with no value after it, also lands here. The callers then
            // refuse it by their count of words: "queue a.png --state" gives three where two are
            // wanted.
            words << word;
        }
    }
}

// A player over a file that is always 700 seconds long.
class HeldEngine final : public PlaybackEngine {
public:
    // Any name loads, so a request can name a file that does not exist.
    bool load(const QString&) override { return true; }
    double duration() const override { return 700; }
    // Time moves only when it is set, never by itself while playing, so a picture shows the same
    // position however long it takes to draw.
    double currentTime() const override { return m_time; }
    void setCurrentTime(double seconds) override { m_time = seconds; }
    void play() override { m_playing = true; }
    void pause() override { m_playing = false; }
    bool isPlaying() const override { return m_playing; }
    void setRate(double) override {}
    double rate() const override { return 1; }
    void setVolume(float) override {}
    void stop() override { m_playing = false; }

private:
    double m_time = 0;
    bool m_playing = false;
};

// The date is fixed and in UTC, so the articles are the same on each run and in each time zone.
Article fixtureArticle(const QString& id, const QString& title, const QString& site)
{
    Article article;
    article.id = id;
    article.title = title;
    article.site = site;
    article.url = QUrl(QStringLiteral("https://example.org/") + id);
    article.savedAt = QDateTime(QDate(2026, 3, 2), QTime(9, 0), QTimeZone::utc());
    article.lang = QStringLiteral("en");
    article.body = QStringLiteral("The harbour at dawn.");
    return article;
}

// Five articles, four queued; two with audio files the library counts.
bool writeQueueLibrary(const QString& folder, bool queued)
{
    // "lights" is the one article left out of the queue written below, and the one the shots use
    // as the open article.
    const Article articles[] = {
        fixtureArticle("harbour", "How the harbour wakes before the fishing boats go out", "Coast Weekly"),
        fixtureArticle("tides", "Tides", "Sea Notes"),
        fixtureArticle("storms", "Winter storms and the records they broke along the northern shore", "Weather Desk"),
        fixtureArticle("markets", "Fish markets", "Food & Table"),
        fixtureArticle("lights", "Lighthouse keepers", "Coast Weekly"),
    };
    // Makes the library folder as well as the one inside it, since the caller hands over a path
    // that is not there yet.
    QDir().mkpath(folder + QStringLiteral("/Audio"));
    for (const Article& article : articles) {
        if (!writeFileDurably(QDir(folder).filePath(article.id + QStringLiteral(".md")), writeArticleFile(article).toUtf8()))
            return false;
    }
    // The files have no content, so there is no sound in them to measure a length from.
    for (const char* id : {"tides", "markets"})
        writeFileDurably(QDir(folder).filePath(QStringLiteral("Audio/%1.m4a").arg(QLatin1String(id))), QByteArray());
    // The order in this list is the order of the queue. The ids must match the articles above.
    return writeFileDurably(QDir(folder).filePath(QStringLiteral("queue.json")),
                            queued ? QByteArray(R"(["harbour","tides","storms","markets"])") : QByteArray("[]"));
}

// The size is fitted twice: once before showing, and again after the waiting events have run,
// since being shown can change what the layout asks for. The result is the command's exit code.
int saveShot(QWidget& widget, const QString& file)
{
    widget.adjustSize();
    widget.show();
    QCoreApplication::processEvents();
    widget.adjustSize();
    if (!widget.grab().save(file, "PNG")) {
        err(QStringLiteral("cannot write %1\n").arg(file));
        return 1;
    }
    return 0;
}

int listeningShot(const QStringList& args)
{
    QHash<QString, QString> options;
    QStringList settings{QStringLiteral("quillmar-probe")};
    QStringList words;
    readArguments(args, options, settings, words);
    if (words.size() != 2) {
        err(QStringLiteral("usage: quillmar-probe listening-shot panel|queue|sheet FILE [--state S] [-key value ...]\n"));
        return 2;
    }
    const QString view = words[0];
    const QString file = QFileInfo(words[1]).absoluteFilePath();
    const QString state = options.value(QStringLiteral("state"));
    // The folder is deleted when this object goes, whichever return is taken. It is declared
    // before the library and the voice so that it outlasts them.
    QTemporaryDir scratch;
    const QString folder = scratch.filePath(QStringLiteral("Library"));
    settings << QStringLiteral("-libraryPath") << folder;
    // Must come before the next line, which reads the appearance back from Defaults. Look and
    // fonts are both settled before any widget is built.
    Defaults::shared().setArguments(settings);
    applyAppearance(Defaults::shared().string(QStringLiteral("appearance")));
    loadBundledFonts();

    if (view == u"sheet") {
        // A voice whose download goes nowhere: the sheet's state is set below.
        QuillmarVoice voice(VoicePlaces{scratch.filePath("bundle"), scratch.filePath("voices")}, VoiceSource{},
                            [](const QString&) { return Result<std::unique_ptr<VoiceEngine>, QString>(QStringLiteral("none")); });
        Speaker speaker;
        VoiceSheet sheet(speaker, voice);
        if (state.startsWith(u"fetching:") || state == u"loading") {
            // "fetching:" is nine characters, so "fetching:0.4" presents 0.4, and text that is no
            // number presents 0. Loading is shown as a fetch that has reached 1.0.
            sheet.present(state == u"loading" ? 1.0 : state.mid(9).toDouble(), std::nullopt);
        } else if (state.startsWith(u"trouble:")) {
            // The prefix is eight characters and the rest is the message. The sheet already exists
            // by now, so it has to pick this up from the voice.
            voice.setTrouble(state.mid(8));
        } else if (!state.isEmpty() && state != u"rest") {
            err(QStringLiteral("unknown sheet state %1\n").arg(state));
            return 2;
        }
        return saveShot(sheet, file);
    }

    // Only the queue view in its empty state starts with nothing queued. The other shots get the
    // four ids.
    const bool queued = !(view == u"queue" && state == u"empty");
    if (!writeQueueLibrary(folder, queued)) {
        err(QStringLiteral("cannot write the library\n"));
        return 1;
    }
    Library library(folder);
    // Replaces the four written ids with one. "storms" is also one of the articles without an
    // audio file.
    if (view == u"queue" && state == u"only")
        library.queue().setIds({QStringLiteral("storms")});
    Speaker speaker;
    // A day in milliseconds, 86,400,000, which still fits an int. The delayed start of a queue
    // item therefore does not come round while the picture is taken.
    speaker.setQueueStartDelay(24 * 3600 * 1000);
    AudioPlayer player([] { return std::make_unique<HeldEngine>(); });
    const std::optional<Article> open = library.article(QStringLiteral("lights"));
    // Puts the speaker and the player on the same article by hand, because the views are given
    // both. Seeking takes a fraction: 200.0 / 700 of the held engine's 700 seconds is 200 seconds
    // in. The 200.0 matters, as whole-number division would give 0. The tick is called directly,
    // since no event loop is left running here to do it. An id the library lacks changes nothing.
    const auto playQueue = [&](const QString& id) {
        if (const std::optional<Article> article = library.article(id)) {
            speaker.playQueueItem(*article);
            AudioFileRoute::Request request;
            request.file = QStringLiteral("held");
            request.id = id;
            player.open(request);
            player.seek(200.0 / 700);
            player.tick();
        }
    };

    if (view == u"panel") {
        speaker.article = open;
        // Paused is reached by way of speaking: the item is started first, then toggled once.
        if (state == u"speaking" || state == u"paused") {
            playQueue(QStringLiteral("tides"));
            if (state == u"paused")
                speaker.toggle(std::nullopt);
        } else if (!state.isEmpty() && state != u"idle") {
            err(QStringLiteral("unknown panel state %1\n").arg(state));
            return 2;
        }
        // Built after the speaker and player are in their state, so the panel can open already
        // showing it.
        ListenPanel panel(library, speaker, open, [](const Article&) {}, player);
        return saveShot(panel, file);
    }
    if (view == u"queue") {
        // Only the states with something playing need work here. Empty and order were settled by
        // the queue file, and "only" had its ids cut down before this.
        if (state == u"playing")
            playQueue(QStringLiteral("tides"));
        else if (state == u"only")
            playQueue(QStringLiteral("storms"));
        else if (!state.isEmpty() && state != u"empty" && state != u"order") {
            err(QStringLiteral("unknown queue state %1\n").arg(state));
            return 2;
        }
        QueueView queue(library, library.queue(), speaker, player, open, [](const Article&) {});
        return saveShot(queue, file);
    }
    err(QStringLiteral("unknown view %1: panel, queue or sheet\n").arg(view));
    return 2;
}

// Builds no widget: it gathers the inputs, lets showQueue decide what is shown and writes the
// result out.
int queueViewCommand(const QStringList& args)
{
    QHash<QString, QString> options;
    QStringList settings{QStringLiteral("quillmar-probe")};
    QStringList words;
    readArguments(args, options, settings, words);
    const QString folder = options.value(QStringLiteral("library"));
    if (folder.isEmpty() || !words.isEmpty()) {
        err(QStringLiteral("usage: quillmar-probe queue-view --library FOLDER [--playing ID] [--open ID]\n"));
        return 2;
    }
    Defaults::shared().setArguments(settings);
    Library library(QDir(folder).absolutePath());
    QueueInputs in;
    in.ids = library.queue().ids();
    in.articles = library.articles();
    in.withAudio = library.audio();
    // The folder is copied into the function, so it does not depend on a reference into the
    // library.
    in.duration = [f = library.folder()](const QString& id) { return audioDuration(id, f); };
    // The option being there is what counts as playing. An id that matches no article still sets
    // the flag, but leaves the speaker without an article.
    if (options.contains(QStringLiteral("playing"))) {
        in.queuePlaying = true;
        in.speakerArticle = library.article(options.value(QStringLiteral("playing")));
    }
    if (options.contains(QStringLiteral("open")))
        in.current = library.article(options.value(QStringLiteral("open")));
    const QueueShown shown = showQueue(in);

    QJsonArray rows;
    for (const QueueRowShown& row : shown.rows)
        rows.append(QJsonObject{{"number", row.number}, {"id", row.id}, {"title", row.title}, {"meta", row.meta}});
    // Indexed by the number behind the enum, so the order must match QueueBlock. "none" is never
    // printed, since that case is written as null below, but it keeps the other two at their
    // places.
    static const char* const blocks[] = {"none", "play-from-top", "now-playing"};
    // Each key is always present, and null stands for nothing to show. An empty summary or caption
    // becomes null, while the hint is written as it is.
    const QJsonObject all{
        {"summary", shown.summary.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(shown.summary)},
        {"block", shown.block == QueueBlock::none ? QJsonValue(QJsonValue::Null) : QJsonValue(blocks[int(shown.block)])},
        {"nowPlaying", shown.playing ? QJsonValue(shown.nowPlaying) : QJsonValue(QJsonValue::Null)},
        {"caption", shown.caption.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(shown.caption)},
        {"hint", shown.hint},
        {"rows", rows},
        {"addOrRemove", shown.toggle ? QJsonValue(shown.toggle->label) : QJsonValue(QJsonValue::Null)},
        {"listHeight", shown.listHeight},
        {"scrolls", shown.scrolls},
    };
    out(QString::fromUtf8(QJsonDocument(all).toJson(QJsonDocument::Indented)));
    return 0;
}

const Registration listeningShotCommand{
    {"listening-shot", "panel|queue|sheet FILE [--state S] [-key value ...]", listeningShot, true}};
const Registration queueViewRegistration{{"queue-view", "--library FOLDER [--playing ID] [--open ID]", queueViewCommand}};

} // namespace
} // namespace quillmar::probe
