// The built-in neural voice from outside: the speech library and the model it
// would load, a model download into a chosen folder, an article's blocks
// rendered into an audio file, what an audio file holds, and one run of the
// audio maker against the real reader page. Nothing here fetches the model
// from its public address: a fetch goes only where it is told, and the other
// commands use the installed model or a fake engine.
#include "tools/probe/probe.h"

#include "listening/aac_writer.h"
#include "listening/audio_maker.h"
#include "listening/quillmar_voice.h"
#include "listening/sherpa_voice.h"
#include "listening/views/speakable_page.h"
#include "listening/voice_speakers.h"
#include "platform/notification_center.h"
#include "store/library.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <qcoro/qcorotask.h>

#include <cstdio>
#include <optional>

#include <unistd.h>

namespace quillmar::probe {
namespace {

using Fields = QList<QPair<QString, QJsonValue>>;

// One JSON object a line, its keys in the order given (QJsonObject would
// sort them).
void line(const Fields& fields)
{
    QStringList parts;
    for (const auto& [key, value] : fields) {
        // A value alone is written as the one element of an array.
        const QString text = QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact));
        parts << QString::fromUtf8(QJsonDocument(QJsonArray{key}).toJson(QJsonDocument::Compact)).chopped(1).mid(1)
                     + u':' + text.chopped(1).mid(1);
    }
    out(u'{' + parts.join(u',') + QStringLiteral("}\n"));
}

// Splits "--name value" options from the other words.
QStringList wordsOf(const QStringList& args, QHash<QString, QString>& options, const QStringList& flags = {})
{
    QStringList words;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString name = args[i].mid(2);
        if (args[i].startsWith(u"--") && flags.contains(name))
            options.insert(name, QString());
        else if (args[i].startsWith(u"--") && i + 1 < args.size())
            options.insert(name, args[++i]);
        else
            words << args[i];
    }
    return words;
}

// Runs a task to its end on the event loop and answers its result.
template <typename T>
T await(QCoro::Task<T> task)
{
    std::optional<T> result;
    auto run = [&]() -> QCoro::Task<> { result.emplace(co_await std::move(task)); };
    QCoro::waitFor(run());
    return std::move(*result);
}

// What the process writes to its standard error while this lives: the speech
// library reports its configuration there and nowhere else.
class CapturedError {
public:
    CapturedError()
    {
        m_file.open();
        std::fflush(stderr);
        m_saved = dup(2);
        dup2(m_file.handle(), 2);
    }
    ~CapturedError() { text(); }
    QByteArray text()
    {
        if (m_saved >= 0) {
            std::fflush(stderr);
            dup2(m_saved, 2);
            close(m_saved);
            m_saved = -1;
            QFile read(m_file.fileName());
            if (read.open(QIODevice::ReadOnly))
                m_text = read.readAll();
        }
        return m_text;
    }

private:
    QTemporaryFile m_file;
    int m_saved = -1;
    QByteArray m_text;
};

// "ok" when the library, asked to log its configuration for a model at
// marker paths, shows each of the seven paths under its own member: the
// declared structs then match the library's. The marker folder does not
// exist, so the library refuses the model without touching a file.
QString layoutOfLibrary()
{
    QTemporaryDir scratch;
    const QString markers = scratch.path() + QStringLiteral("/layout-marker");
    CapturedError captured;
    const auto made = createSherpaVoice(markers, true);
    const QByteArray log = captured.text();
    if (made)
        return QStringLiteral("a model loaded from marker paths");
    static const char* members[] = {"duration_predictor", "text_encoder", "vector_estimator", "vocoder",
                                    "tts_json",           "unicode_indexer", "voice_style"};
    QStringList misplaced;
    for (int i = 0; i < 7; ++i) {
        const QByteArray expected = QByteArray(members[i]) + "=\"" + QFile::encodeName(markers) + '/'
                                  + QFile::encodeName(voiceModelFiles()[i]) + '"';
        if (!log.contains(expected))
            misplaced << QString::fromLatin1(members[i]);
    }
    return misplaced.isEmpty() ? QStringLiteral("ok") : QStringLiteral("misplaced: ") + misplaced.join(u' ');
}

int voiceEngine(const QStringList& args)
{
    QHash<QString, QString> options;
    const QStringList words = wordsOf(args, options);
    // Without a folder, the model the program itself would load, checked as
    // it is. A given folder with a manifest is checked against it; without
    // one it is trusted.
    const VoicePlaces places = VoicePlaces::standard();
    const QString folder = words.isEmpty() ? places.modelFolder() : QDir(words.first()).absolutePath();
    const bool manifest = QFileInfo(folder + u'/' + QString::fromLatin1(VoiceManifestName)).isFile();
    const bool installed = words.isEmpty() ? places.installed()
                                           : QFileInfo(folder + QStringLiteral("/vocoder.int8.onnx")).isFile();
    // The program's own model is held to the pinned checksums, as it is
    // before it loads.
    const bool trusted = !words.isEmpty() && !manifest;

    QJsonObject report{{"library", sherpaLibraryPath()}, {"version", QJsonValue::Null}, {"layout", QJsonValue::Null},
                       {"installed", installed}, {"loaded", false}, {"sampleRate", QJsonValue::Null},
                       {"speakers", QJsonValue::Null}, {"error", QJsonValue::Null}};
    const auto show = [&report] {
        Fields fields;
        for (const char* key : {"library", "version", "layout", "installed", "loaded", "sampleRate", "speakers", "error"})
            fields.append({QString::fromLatin1(key), report.value(QLatin1String(key))});
        line(fields);
    };
    const auto opened = openSherpaLibrary();
    if (!opened) {
        report["error"] = opened.error();
        show();
        return 1;
    }
    report["version"] = opened->version;
    report["layout"] = layoutOfLibrary();
    if (!installed) {
        show();
        return 0;
    }
    if (!trusted) {
        // Damaged files would end this process inside the library.
        const auto checked = words.isEmpty() ? checkVoiceModel(places) : checkAgainstManifest(folder);
        if (!checked) {
            err(QStringLiteral("voice: %1\n").arg(checked.error()));
            report["error"] = VoiceError::notLoadable().message;
            show();
            return 1;
        }
    }
    const auto engine = createSherpaVoice(folder);
    if (!engine) {
        err(QStringLiteral("voice: %1\n").arg(engine.error()));
        report["error"] = VoiceError::notLoadable().message;
        show();
        return 1;
    }
    report["loaded"] = true;
    report["sampleRate"] = engine.value()->sampleRate();
    report["speakers"] = engine.value()->speakerCount();
    show();
    return 0;
}

int voiceFetch(const QStringList& args)
{
    QHash<QString, QString> options;
    const QStringList words = wordsOf(args, options);
    bool sizeOk = false;
    const qint64 size = options.value("size").toLongLong(&sizeOk);
    if (words.size() != 1 || !options.contains("sha256") || !sizeOk || !options.contains("into")) {
        err(QStringLiteral("voice-fetch: URL --sha256 HEX --size N --into FOLDER are needed\n"));
        return 2;
    }
    VoiceSource source{QUrl(words.first()), options.value("sha256").toLower().toLatin1(), size, true};
    QuillmarVoice voice(VoicePlaces{{}, QDir(options.value("into")).absolutePath()}, source,
                        [](const QString&) { return Result<std::unique_ptr<VoiceEngine>, QString>(QStringLiteral("not loaded here")); });
    std::optional<double> shown;
    QObject::connect(&voice, &QuillmarVoice::changed, [&] {
        if (voice.fetching() && voice.fetching() != shown) {
            shown = voice.fetching();
            out(QStringLiteral("fetching %1\n").arg(*shown));
        }
    });
    const auto fetched = await(voice.download());
    if (!fetched) {
        line({{"error", fetched.error().message}});
        return 1;
    }
    line({{"installed", voice.places().installed()}});
    return 0;
}

// The voice to render with: the installed model, or a fake engine (a tone
// as long as each piece's text) given a stand-in model folder of its own.
struct ProbeVoice {
    QTemporaryDir scratch;
    std::unique_ptr<QuillmarVoice> voice;

    explicit ProbeVoice(bool fake)
    {
        if (!fake) {
            voice = std::make_unique<QuillmarVoice>(VoicePlaces::standard(), VoiceSource::standard(),
                                                    [](const QString& folder) { return createSherpaVoice(folder); });
            return;
        }
        const QString model = scratch.path() + QStringLiteral("/model");
        QDir().mkpath(model);
        QFile(model + QStringLiteral("/vocoder.int8.onnx")).open(QIODevice::WriteOnly);
        voice = std::make_unique<QuillmarVoice>(VoicePlaces{model, scratch.path() + QStringLiteral("/voices")},
                                                VoiceSource{}, [](const QString&) {
                                                    return Result<std::unique_ptr<VoiceEngine>, QString>(
                                                        std::unique_ptr<VoiceEngine>(new FakeVoiceEngine));
                                                });
    }

    // Loads what is installed; never downloads.
    bool load(const char* command)
    {
        if (!voice->ready()) {
            err(QStringLiteral("%1: the voice is not installed\n").arg(QLatin1String(command)));
            return false;
        }
        const auto loaded = await(voice->load());
        if (!loaded)
            err(QStringLiteral("%1: %2\n").arg(QLatin1String(command), loaded.error().message));
        return bool(loaded);
    }
};

int renderAudio(const QStringList& args)
{
    QHash<QString, QString> options;
    const QStringList words = wordsOf(args, options, {QStringLiteral("fake")});
    if (words.size() != 1) {
        err(QStringLiteral("render-audio: OUT is needed\n"));
        return 2;
    }
    const int speaker = options.contains("speaker") ? options.value("speaker").toInt() : DefaultVoiceSpeaker;
    QStringList blocks = readStandardInput().split(u'\n');
    if (!blocks.isEmpty() && blocks.last().isEmpty())
        blocks.removeLast();
    ProbeVoice voice(options.contains("fake"));
    if (!voice.load("render-audio"))
        return 1;
    const auto times = await(voice.voice->makeAudioFile(blocks, speaker, words.first()));
    if (!times) {
        err(QStringLiteral("render-audio: %1\n").arg(times.error().message));
        return 1;
    }
    QJsonArray array;
    for (double time : times.value())
        array.append(time);
    out(QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)) + u'\n');
    return 0;
}

int audioInfo(const QStringList& args)
{
    if (args.size() != 1) {
        err(QStringLiteral("audio-info: FILE is needed\n"));
        return 2;
    }
    const AudioFileInfo info = readAudioFileInfo(args.first());
    if (info.container.isEmpty()) {
        err(QStringLiteral("audio-info: %1 is not an audio file\n").arg(args.first()));
        return 1;
    }
    line({{"container", info.container}, {"codec", info.codec}, {"channels", info.channels},
          {"sampleRate", info.sampleRate}, {"bitRate", info.bitRate}, {"duration", info.duration}});
    return 0;
}

// Each file of the article's audio with its size and change time.
QHash<QString, QPair<qint64, QDateTime>> audioFilesOf(const QString& folder, const QString& id)
{
    QHash<QString, QPair<qint64, QDateTime>> files;
    const QDir audio(folder + QStringLiteral("/Audio"));
    for (const QFileInfo& file : audio.entryInfoList({id + QStringLiteral(".*")}, QDir::Files | QDir::Hidden))
        files.insert(file.fileName(), {file.size(), file.lastModified()});
    return files;
}

int makeAudio(const QStringList& args)
{
    QHash<QString, QString> options;
    const QStringList words = wordsOf(args, options, {QStringLiteral("fake")});
    if (words.size() != 1 || !options.contains("library")) {
        err(QStringLiteral("make-audio: ID --library FOLDER are needed\n"));
        return 2;
    }
    const QString id = words.first();
    const QString folder = QDir(options.value("library")).absolutePath();
    Library library(folder);
    const std::optional<Article> article = library.article(id);
    if (!article) {
        err(QStringLiteral("make-audio: no article %1 in %2\n").arg(id, folder));
        return 1;
    }
    ProbeVoice voice(options.contains("fake"));
    // The maker would download a missing model; the probe never does.
    if (!voice.voice->ready()) {
        err(QStringLiteral("make-audio: the voice is not installed\n"));
        return 1;
    }
    AudioMaker maker;
    maker.setVoice(voice.voice.get());
    maker.setSourceMaker([] { return std::make_unique<SpeakablePage>(); });
    QJsonValue notification = QJsonValue::Null;
    NotificationCenter::shared().observe(QStringLiteral("quillmar.audioMade"), &maker,
                                         [&](const QVariant& object, const QVariantMap&) {
                                             notification = QJsonObject{{"name", "quillmar.audioMade"},
                                                                        {"object", object.toString()}};
                                         });
    QObject::connect(&maker, &AudioMaker::jobEnded, [] { QCoreApplication::quit(); });
    const auto before = audioFilesOf(folder, id);
    maker.enqueue(*article, folder);
    if (maker.making())
        QCoreApplication::exec();
    const auto after = audioFilesOf(folder, id);
    QStringList written;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (before.value(it.key()) != it.value())
            written << it.key();
    }
    written.sort();
    line({{"files", QJsonArray::fromStringList(written)}, {"notification", notification}});
    return notification.isNull() ? 1 : 0;
}

const Registration engineCommand{{"voice-engine", "[FOLDER]: the speech library, its layout and the model it loads",
                                  voiceEngine}};
const Registration fetchCommand{{"voice-fetch", "URL --sha256 HEX --size N --into FOLDER: fetch and unpack a model",
                                 voiceFetch}};
const Registration renderCommand{{"render-audio", "OUT [--fake] [--speaker N] < blocks, one a line: the block times",
                                  renderAudio}};
const Registration infoCommand{{"audio-info", "FILE: container, codec, channels, rate, bit rate and length",
                                audioInfo}};
const Registration makeCommand{{"make-audio", "ID --library FOLDER [--fake]: the audio maker once, with the reader page",
                                makeAudio, true}};

} // namespace
} // namespace quillmar::probe
