// The voices, the system-voice route into a WAV file, the voice choice and
// audio-file playback.
#include "tools/probe/probe.h"

#include "listening/audio_player.h"
#include "listening/capture_output.h"
#include "listening/espeak_speech.h"
#include "listening/sink_output.h"
#include "listening/speaker.h"
#include "listening/state/audio_files.h"
#include "listening/voice_rules.h"
#include "platform/defaults.h"
#include "platform/files.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTimer>

#include <cmath>

namespace quillmar::probe {
namespace {

// The words that are neither "-key value" launch options nor "--name value"
// options; the options' values land in `options`.
QStringList positional(const QStringList& args, QHash<QString, QString>* options = nullptr)
{
    // A word with a dash uses up the word after it, so "en -anyVoice true de" gives en and de.
    QStringList words;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i].startsWith(u'-') && i + 1 < args.size()) {
            // Single-dash pairs are skipped even when options are collected, because the callers
            // hand the same arguments to Defaults.
            if (options && args[i].startsWith(u"--"))
                options->insert(args[i].mid(2), args[i + 1]);
            ++i;
        } else if (!args[i].startsWith(u'-')) {
            // A dash word at the very end has no value and is dropped, neither a word nor an
            // option.
            words << args[i];
        }
    }
    return words;
}

// The compact form has no line breaks inside it, so a reader can take one object per line.
void line(const QJsonObject& object)
{
    out(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) + u'\n');
}

QJsonValue orNull(const std::optional<QString>& text)
{
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

int voices(const QStringList& args)
{
    Defaults::shared().setArguments(args);
    QList<std::optional<QString>> languages;
    for (const QString& word : positional(args))
        languages << word;
    // With no language named, one row is still printed, for the case where the language is not
    // known.
    if (languages.isEmpty())
        languages << std::nullopt;
    // Takes the sound in place of a device. It is declared before the speech that writes to it, so
    // it is destroyed after it.
    CaptureAudioOutput silent;
    EspeakSpeech speech(silent);
    // The list of voices is read below, so the engine has to be ready first.
    speech.waitUntilReady();
    Speaker speaker(SpeakerRoutes{{}, nullptr, nullptr, &speech});
    const QString userLocale = QLocale::system().name();
    for (const std::optional<QString>& language : languages) {
        const std::optional<SystemVoiceInfo> best = bestSystemVoice(
            language, speech.voices(), userLocale, [&](const QString& tag) { return speech.voiceForTag(tag); });
        // Without a matching voice the first three answers are null. The last comes from the
        // Speaker itself, so the rule's choice and the Speaker's judgement can be compared.
        line({{"lang", orNull(language)},
              {"best", best ? QJsonValue(best->identifier) : QJsonValue(QJsonValue::Null)},
              {"language", best ? QJsonValue(best->language) : QJsonValue(QJsonValue::Null)},
              {"score", best ? QJsonValue(systemVoiceScore(*best, language, userLocale)) : QJsonValue(QJsonValue::Null)},
              {"good", speaker.hasGoodSystemVoice(language)}});
    }
    return 0;
}

int say(const QStringList& args)
{
    Defaults::shared().setArguments(args);
    QHash<QString, QString> options;
    const QStringList words = positional(args, &options);
    if (!options.contains("wav")) {
        err(QStringLiteral("say: --wav OUT is needed\n"));
        return 2;
    }
    const std::optional<QString> language = words.isEmpty() ? std::nullopt : std::optional<QString>(words.first());
    QStringList blocks = readStandardInput().split(u'\n');
    // A closing line break leaves one empty piece: "a", "b" and "" for two lines. Only that one is
    // removed, so blank lines elsewhere still count as blocks. Empty input ends up with no blocks
    // at all.
    if (!blocks.isEmpty() && blocks.last().isEmpty())
        blocks.removeLast();

    CaptureAudioOutput capture;
    EspeakSpeech speech(capture);
    speech.waitUntilReady();
    SpeakerPage page;
    // Answers at once, before the call returns, with all blocks and a start at the first.
    page.speakableBlocks = [&](std::function<void(const QStringList&, int)> done) { done(blocks, 0); };
    Speaker speaker(SpeakerRoutes{page, nullptr, nullptr, &speech});

    // Identities rise by one an utterance, from the first block on.
    quint64 firstId = 0;
    QHash<quint64, double> starts;
    // The position is measured from the samples captured so far: 44,100 at a rate of 22,050 is 2.0
    // seconds. The lower bound of 1 avoids dividing by zero while there is no rate.
    const auto seconds = [&] { return double(capture.heard().size()) / std::max(capture.sampleRate(), 1); };
    QObject::connect(&speech, &SystemSpeech::utteranceStarted, [&](quint64 id) {
        if (!firstId)
            firstId = id;
        starts.insert(id, seconds());
    });
    QObject::connect(&speech, &SystemSpeech::utteranceFinished, [&](quint64 id) {
        // With a first identity of 7, utterance 9 is block 2. Zero marks that none has started
        // yet, so the first start fixes the base.
        const int index = int(id - firstId);
        line({{"block", index}, {"start", starts.value(id)}, {"end", seconds()}, {"pause", pauseAfterBlock(blocks.value(index))}});
    });
    int status = 0;
    QObject::connect(&speaker, &Speaker::changed, [&] {
        if (speaker.state() == Speaker::State::idle)
            QCoreApplication::quit();
    });
    // Only notes the failure. The loop is left through the idle state above, and the WAV is still
    // written before the status is returned.
    QObject::connect(&speech, &SystemSpeech::failed, [&](const QString& why) {
        err("say: " + why + u'\n');
        status = 1;
    });
    speaker.speakWithSystemVoice(language, 0);
    // Speech may already be over, for instance with no blocks. A quit sent before the loop runs
    // has no effect, so entering it then would wait for ever.
    if (speaker.state() != Speaker::State::idle)
        QCoreApplication::exec();
    // The quiet after the last block is part of what is heard.
    QCoreApplication::processEvents();
    if (!writeFileAtomically(options.value("wav"), capture.wav())) {
        err(QStringLiteral("say: could not write %1\n").arg(options.value("wav")));
        return 1;
    }
    return status;
}

int voiceChoiceCommand(const QStringList& args)
{
    Defaults::shared().setArguments(args);
    QHash<QString, QString> options;
    positional(args, &options);
    // Stored before the row is printed, so the output shows the choice as it stands afterwards.
    if (options.contains("set"))
        setVoiceChoice(options.value("set"));
    Defaults& defaults = Defaults::shared();
    line({{"choice", voiceChoice()},
          {"voiceEngine", defaults.contains("voiceEngine") ? QJsonValue(defaults.string("voiceEngine")) : QJsonValue(QJsonValue::Null)},
          {"voiceSpeaker", defaults.integer("voiceSpeaker", 6)}});
    // Written out here because the command ends without running an event loop.
    defaults.flush();
    return 0;
}

int play(const QStringList& args)
{
    Defaults::shared().setArguments(args);
    QHash<QString, QString> options;
    const QStringList words = positional(args, &options);
    if (words.isEmpty() || !options.contains("library")) {
        err(QStringLiteral("play: ID --library FOLDER are needed\n"));
        return 2;
    }
    const QString id = words.first();
    const QString folder = options.value("library");
    const std::optional<QList<double>> times = audioTimes(id, folder);
    if (!times) {
        err(QStringLiteral("play: no playable audio for %1\n").arg(id));
        return 1;
    }
    std::unique_ptr<CaptureAudioOutput> capture;
    if (options.contains("wav")) {
        capture = std::make_unique<CaptureAudioOutput>();
        // Set before the shared player is fetched, so it is in place if the player takes its
        // output when built. Only a pointer is passed, so the capture must last through playback.
        setSharedAudioOutput(capture.get());
    }
    AudioPlayer& player = AudioPlayer::shared();
    int block = -1;
    double published = -1;
    int status = 0;
    const auto report = [&] {
        // Silent until a first block is known. After that, an unchanged position is printed again
        // only while a file is loaded, which lets a block change at the same instant through. The
        // starting value of -1 differs from any real position.
        if (block == -1 || (player.elapsed() == published && !player.hasFile()))
            return;
        published = player.elapsed();
        line({{"block", block}, {"elapsed", player.elapsed()}, {"total", player.total()}});
    };
    QObject::connect(&player, &AudioPlayer::changed, [&] {
        if (player.elapsed() != published)
            report();
    });
    AudioFileRoute::Request request;
    request.file = QDir(folder).filePath(QStringLiteral("Audio/%1.m4a").arg(id));
    request.times = *times;
    request.id = id;
    if (options.contains("from"))
        request.from = options.value("from").toInt();
    request.title = id;
    // These functions refer to locals, which holds because the event loop runs inside this call.
    request.onBlock = [&](int b) {
        block = b;
        report();
    };
    request.onEnd = [] { QCoreApplication::quit(); };
    request.onFailure = [&](const QString&) {
        status = 1;
        QCoreApplication::quit();
    };
    // The request is moved away, so everything in it must be set before this. A refusal returns
    // before the loop starts, as nothing would end it.
    if (!player.open(std::move(request))) {
        err(QStringLiteral("play: %1 cannot be opened\n").arg(id));
        return 1;
    }
    // Seconds become whole milliseconds: 2.5 gives 2500. Text that is no number gives 0, which
    // stops playback almost at once.
    if (options.contains("for"))
        QTimer::singleShot(int(options.value("for").toDouble() * 1000), [&] {
            player.stop();
            QCoreApplication::quit();
        });
    QCoreApplication::exec();
    // Also done after a failed playback, so the file holds whatever was heard until then.
    if (capture && !writeFileAtomically(options.value("wav"), capture->wav())) {
        err(QStringLiteral("play: could not write %1\n").arg(options.value("wav")));
        status = 1;
    }
    Defaults::shared().flush();
    return status;
}

const Registration voicesCommand{{"voices", "[LANG...] [-anyVoice true]", voices}};
const Registration sayCommand{{"say", "[LANG] --wav OUT [-voiceSpeed S] < blocks, one a line", say}};
const Registration choiceCommand{{"voice-choice", "[--set TEXT] [-key value ...]", voiceChoiceCommand}};
const Registration playCommand{{"play", "ID --library FOLDER [--from N] [--for SECONDS] [--wav OUT]", play}};

} // namespace
} // namespace quillmar::probe
