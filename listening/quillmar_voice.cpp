#include "listening/quillmar_voice.h"

#include "listening/aac_writer.h"
#include "listening/audio_output.h"
#include "listening/audio_render.h"
#include "listening/sherpa_voice.h"
#include "listening/speech_text.h"
#include "platform/defaults.h"
#include "platform/http.h"
#include "platform/log.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QPromise>
#include <QTemporaryFile>
#include <QtConcurrent>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

#include <cmath>

namespace quillmar {
namespace {

void log(const QString& text)
{
    logLine(QStringLiteral("voice"), text);
}

constexpr qint64 MiB = 1024 * 1024;
// How far live reading may run ahead of what is heard. Past it, generation
// waits until the queued sound drains below it again.
constexpr int kVoiceAheadSeconds = 20;

struct LoadOutcome {
    QString failure;
    int sampleRate = 0;
    int speakers = 0;
};

} // namespace

struct QuillmarVoice::Reading {
    QStringList blocks;
    int from = 0;
    int speaker = 0;
    float speed = 1;
    std::function<void(int)> onBlock;
    std::function<void()> onEnd;
    quint64 generation = 0;
    QList<VoicePiece> pieces;
    int lastPrepared = -1;
    int outstanding = 0;       // buffers queued and not yet heard or dropped
    qint64 aheadFrames = 0;    // frames of those buffers
    std::shared_ptr<QPromise<void>> room; // finished when a buffer is heard or dropped
    bool endPending = false;   // the last piece gave nothing: end once all is heard
    bool announced = false;    // the first block has been announced
    SpeechInputs inputs;
};

QuillmarVoice& QuillmarVoice::shared()
{
    // Kept for the life of the process: its worker owns an engine that is
    // never destroyed.
    static QuillmarVoice* voice = new QuillmarVoice(VoicePlaces::standard(), VoiceSource::standard(),
                                                    [](const QString& folder) { return createSherpaVoice(folder); });
    return *voice;
}

QuillmarVoice::QuillmarVoice(VoicePlaces places, VoiceSource source, EngineLoader loader, QObject* parent)
    : QObject(parent), m_places(std::move(places)), m_source(std::move(source)), m_loader(std::move(loader)),
      m_generator(std::make_unique<VoiceGenerator>())
{
    m_ready = m_places.installed();
}

QuillmarVoice::~QuillmarVoice() = default;

void QuillmarVoice::setTrouble(std::optional<QString> trouble)
{
    if (trouble == m_trouble)
        return;
    m_trouble = std::move(trouble);
    emit changed();
}

void QuillmarVoice::setFetching(std::optional<double> fetching)
{
    if (fetching == m_fetching)
        return;
    m_fetching = fetching;
    emit changed();
}

void QuillmarVoice::setOutput(AudioOutput* output)
{
    m_output = output;
}

QCoro::Task<Result<Done, VoiceError>> QuillmarVoice::prepare()
{
    if (m_preparing) {
        const QString failure = co_await qCoro(this, &QuillmarVoice::prepareFinished);
        if (failure.isEmpty())
            co_return Done{};
        co_return VoiceError{failure};
    }
    m_preparing = true;
    auto result = co_await runPrepare();
    m_preparing = false;
    emit prepareFinished(result ? QString() : result.error().message);
    co_return result;
}

QCoro::Task<Result<Done, VoiceError>> QuillmarVoice::runPrepare()
{
    if (m_places.installed()) {
        auto loaded = co_await load();
        co_return loaded;
    }
    auto fetched = co_await fetchModel();
    if (!fetched) {
        setFetching(std::nullopt);
        co_return fetched;
    }
    // The sheet keeps showing the finished download while the model loads.
    auto loaded = co_await load();
    setFetching(std::nullopt);
    co_return loaded;
}

QCoro::Task<Result<Done, VoiceError>> QuillmarVoice::download()
{
    auto fetched = co_await fetchModel();
    setFetching(std::nullopt);
    co_return fetched;
}

void QuillmarVoice::cancelDownload()
{
    if (m_cancel)
        m_cancel->cancel();
}

QCoro::Task<Result<Done, VoiceError>> QuillmarVoice::fetchModel()
{
    setFetching(0.0);
    setTrouble(std::nullopt);
    const auto refuse = [](const QString& why, VoiceError error = VoiceError::notUnpackable()) {
        log(QStringLiteral("download failed: ") + why);
        return error;
    };
    const QString voices = m_places.voices;
    if (!QDir().mkpath(voices))
        co_return refuse(QStringLiteral("%1 could not be made").arg(voices));
    // An archive an earlier run was still checking or unpacking when it
    // ended: only this download would ever have used it.
    const QDir folder(voices);
    for (const QString& stale : folder.entryList({QStringLiteral(".download-*.tar.bz2")}, QDir::Files | QDir::Hidden))
        QFile::remove(folder.filePath(stale));
    // In `voices` itself, so nothing of it is left elsewhere; removed with
    // this frame on every path.
    QTemporaryFile archive(voices + QStringLiteral("/.download-XXXXXX.tar.bz2"));
    if (!archive.open())
        co_return refuse(QStringLiteral("no room for the archive in %1").arg(voices));

    HttpDownload job;
    job.request.url = m_source.url;
    job.request.userAgent = QByteArrayLiteral("Quillmar");
    job.request.maxBytes = m_source.size;
    job.request.timeoutMs = 60000;
    job.sink = &archive;
    // What cancelDownload() ends while this download runs; the archive goes
    // with this frame on that path too.
    DownloadCancel cancel;
    m_cancel = &cancel;
    job.cancel = &cancel;
    const VoiceSource source = m_source;
    job.allowed = [source](const QUrl& url) { return source.allows(url); };
    qint64 publishedMiB = 0;
    job.progress = [this, &publishedMiB](qint64 written, qint64 expected) {
        // Shown once a mebibyte, never past 0.98 before the unpacking ends.
        if (written / MiB <= publishedMiB)
            return;
        publishedMiB = written / MiB;
        if (expected >= 1)
            setFetching(std::min(double(publishedMiB * MiB) / double(expected), 0.98));
    };
    // Every awaited operation is made first and awaited as a named value:
    // GCC 12 destroys temporaries of an awaited expression twice.
    auto downloading = quillmar::download(std::move(job));
    const auto answer = co_await std::move(downloading);
    if (cancel.cancelled())
        co_return refuse(QStringLiteral("cancelled"), VoiceError::cancelled());
    if (!answer) {
        // More than the archive's size is another file; the rest is the way there.
        co_return refuse(answer.error().text, answer.error().code == HttpError::Code::TooLarge
                                                  ? VoiceError::notTheExpectedFile()
                                                  : VoiceError::notDownloaded());
    }
    if (answer->status != 200)
        co_return refuse(QStringLiteral("the server answered %1").arg(answer->status), VoiceError::notOnServer());
    if (answer->written != m_source.size) {
        co_return refuse(QStringLiteral("%1 bytes arrived, %2 expected").arg(answer->written).arg(m_source.size),
                         answer->written < m_source.size ? VoiceError::notDownloaded()
                                                         : VoiceError::notTheExpectedFile());
    }
    if (!archive.flush())
        co_return refuse(QStringLiteral("the archive could not be stored"));
    const QString path = archive.fileName();
    QFuture<QByteArray> hashing = QtConcurrent::run([path] {
        QFile file(path);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        if (file.open(QIODevice::ReadOnly))
            hash.addData(&file);
        return hash.result().toHex();
    });
    const QByteArray digest = co_await hashing;
    if (cancel.cancelled())
        co_return refuse(QStringLiteral("cancelled"), VoiceError::cancelled());
    if (digest != m_source.sha256)
        co_return refuse(QStringLiteral("the archive's SHA-256 is %1, %2 expected").arg(QString::fromLatin1(digest),
                                                                                       QString::fromLatin1(m_source.sha256)),
                         VoiceError::notTheExpectedFile());
    QFuture<Result<Done, QString>> unpacking =
        QtConcurrent::run([path, voices] { return unpackVoiceArchive(path, voices); });
    const auto unpacked = co_await unpacking;
    if (!unpacked)
        co_return refuse(unpacked.error());
    setFetching(1.0);
    if (!m_ready) {
        m_ready = true;
        emit changed();
    }
    co_return Done{};
}

QCoro::Task<Result<Done, VoiceError>> QuillmarVoice::load()
{
    if (m_loaded) {
        m_ready = true;
        emit changed();
        co_return Done{};
    }
    if (m_loading) {
        const QString failure = co_await qCoro(this, &QuillmarVoice::loadFinished);
        if (failure.isEmpty())
            co_return Done{};
        co_return VoiceError{failure};
    }
    m_loading = true;
    auto result = co_await runLoad();
    m_loading = false;
    emit loadFinished(result ? QString() : result.error().message);
    co_return result;
}

QCoro::Task<Result<Done, VoiceError>> QuillmarVoice::runLoad()
{
    const QString folder = m_places.modelFolder();
    if (!m_places.installed()) {
        log(QStringLiteral("no model installed in %1").arg(folder));
        co_return VoiceError::notLoadable();
    }
    // Damaged model files end the process inside the library: none reaches
    // it without passing the check first, whoever put them there.
    const VoicePlaces places = m_places;
    QFuture<Result<Done, QString>> checking = QtConcurrent::run([places] { return checkVoiceModel(places); });
    const auto checked = co_await checking;
    if (!checked) {
        log(checked.error());
        if (m_places.pins.isEmpty() && !m_places.bundled()) {
            // Without its manifest the folder is no longer installed, so the
            // next prepare fetches the model again.
            QFile::remove(folder + u'/' + QString::fromLatin1(VoiceManifestName));
        }
        // A damaged download counts as not installed from here on, so the
        // next prepare fetches the model again.
        const bool installed = m_places.installed();
        if (m_ready != installed) {
            m_ready = installed;
            emit changed();
        }
        co_return VoiceError::notLoadable();
    }
    const EngineLoader loader = m_loader;
    QFuture<LoadOutcome> creating = m_generator->run<LoadOutcome>(
        VoiceGenerator::Priority::live, [loader, folder](std::unique_ptr<VoiceEngine>& engine) {
            auto made = loader(folder);
            if (!made)
                return LoadOutcome{made.error()};
            engine = std::move(made.value());
            return LoadOutcome{{}, engine->sampleRate(), engine->speakerCount()};
        });
    const LoadOutcome outcome = co_await creating;
    if (!outcome.failure.isEmpty()) {
        log(outcome.failure);
        log(QStringLiteral("model failed to load from %1").arg(folder));
        co_return VoiceError::notLoadable();
    }
    log(QStringLiteral("model loaded"));
    m_loaded = true;
    m_sampleRate = outcome.sampleRate;
    m_ready = true;
    emit changed();
    log(QStringLiteral("%1 speakers, %2 Hz").arg(outcome.speakers).arg(m_sampleRate));
    // Left by an earlier voice of the program; failures do not matter.
    const QString parent = QFileInfo(folder).absolutePath();
    for (const char* old : {"kokoro-int8-en-v0_19", "kokoro-int8-multi-lang-v1_0"})
        QDir(parent + u'/' + QLatin1String(old)).removeRecursively();
    co_return Done{};
}

void QuillmarVoice::readAloud(QStringList blocks, int from, int speaker, std::function<void(int)> onBlock,
                              std::function<void()> onEnd, float speed)
{
    if (!std::isfinite(speed))
        speed = 1;
    speed = std::clamp(speed, 0.1f, 10.0f);
    if (blocks.isEmpty())
        return;
    from = std::clamp(from, 0, int(blocks.size()) - 1);
    if (!m_loaded) {
        // A stop while the model loads wins: the wait holds the generation.
        stopReading();
        (void)readWhenLoaded(std::move(blocks), from, speaker, std::move(onBlock), std::move(onEnd), speed,
                             m_generation);
        return;
    }
    startReading(std::move(blocks), from, speaker, std::move(onBlock), std::move(onEnd), speed);
}

QCoro::Task<> QuillmarVoice::readWhenLoaded(QStringList blocks, int from, int speaker,
                                            std::function<void(int)> onBlock, std::function<void()> onEnd,
                                            float speed, quint64 generation)
{
    QPointer<QuillmarVoice> alive(this);
    auto loading = load();
    const auto loaded = co_await std::move(loading);
    // A model checked and loaded by its workers before this line was reached
    // answers at once: the reading still starts from the event loop, never
    // inside the call that asked for it, so a stop made right after that call
    // keeps it from starting.
    if (alive && m_generation == generation)
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (!alive || m_generation != generation)
        co_return;
    if (!loaded) {
        fail(loaded.error().message);
        co_return;
    }
    startReading(std::move(blocks), from, speaker, std::move(onBlock), std::move(onEnd), speed);
}

void QuillmarVoice::fail(const QString& message)
{
    log(message);
    emit readingFailed(message);
}

void QuillmarVoice::startReading(QStringList blocks, int from, int speaker, std::function<void(int)> onBlock,
                                 std::function<void()> onEnd, float speed)
{
    stopReading();
    const quint64 generation = ++m_generation;
    if (!m_output || !m_output->open(m_sampleRate)) {
        log(QStringLiteral("engine would not start: no sound output"));
        emit readingFailed(QStringLiteral("The sound could not be played."));
        return;
    }
    if (Defaults::shared().contains(QStringLiteral("speechVolume")))
        m_output->setVolume(float(Defaults::shared().number(QStringLiteral("speechVolume"), 1)));
    log(QStringLiteral("reading %1 blocks from %2, speaker %3, speed %4")
            .arg(blocks.size()).arg(from).arg(speaker).arg(double(speed), 0, 'f', 2));
    auto reading = std::make_shared<Reading>();
    reading->blocks = std::move(blocks);
    reading->from = from;
    reading->speaker = speaker;
    reading->speed = speed;
    reading->onBlock = std::move(onBlock);
    reading->onEnd = std::move(onEnd);
    reading->generation = generation;
    reading->lastPrepared = from - 1;
    reading->inputs = SpeechInputs::current();
    m_reading = reading;
    (void)runReading(reading);
}

QCoro::Task<bool> QuillmarVoice::prepareNextBlock(std::shared_ptr<Reading> reading)
{
    const int next = reading->lastPrepared + 1;
    if (next >= reading->blocks.size())
        co_return false;
    reading->lastPrepared = next;
    const QString text = reading->blocks[next];
    const SpeechInputs inputs = reading->inputs;
    QFuture<QString> normalizing = QtConcurrent::run([text, inputs] { return normalizeForSpeech(text, inputs); });
    const QString speech = co_await normalizing;
    reading->pieces += piecesOfBlock(next, speech);
    co_return true;
}

QCoro::Task<> QuillmarVoice::runReading(std::shared_ptr<Reading> reading)
{
    QPointer<QuillmarVoice> alive(this);
    const auto stale = [&] { return !alive || reading->generation != m_generation; };
    // A start block that gives nothing moves on to the next one that does.
    while (reading->pieces.isEmpty()) {
        auto preparing = prepareNextBlock(reading);
        const bool prepared = co_await std::move(preparing);
        if (stale())
            co_return;
        if (!prepared)
            break;
    }
    if (stale())
        co_return;
    if (reading->pieces.isEmpty()) {
        finishReading(reading);
        co_return;
    }
    for (int i = 0; i < reading->pieces.size(); ++i) {
        // Blocks ahead are prepared just before their first piece is needed.
        while (i == reading->pieces.size() - 1) {
            auto preparing = prepareNextBlock(reading);
        const bool prepared = co_await std::move(preparing);
            if (stale())
                co_return;
            if (!prepared)
                break;
        }
        if (stale())
            co_return;
        // Never more than kVoiceAheadSeconds of sound waits to be heard: an hour
        // of speech is made as it is listened to, not all at once.
        while (reading->aheadFrames > qint64(kVoiceAheadSeconds) * m_sampleRate) {
            auto room = std::make_shared<QPromise<void>>();
            room->start();
            reading->room = room;
            QFuture<void> waiting = room->future();
            co_await waiting;
            if (stale())
                co_return;
        }
        const VoicePiece piece = reading->pieces[i];
        const float speed = piece.block == 0 ? reading->speed * 0.92f : reading->speed;
        emit pieceSubmitted(piece.block);
        QFuture<std::vector<float>> generating =
            m_generator->generate(VoiceGenerator::Priority::live, piece.text, reading->speaker, speed);
        std::vector<float> samples = co_await generating;
        if (stale())
            co_return;
        log(QStringLiteral("piece %1 block %2: %3 frames").arg(i).arg(piece.block).arg(samples.size()));
        const bool last = i == reading->pieces.size() - 1;
        if (samples.empty()) {
            if (last) {
                // The end waits for what is still sounding.
                if (reading->outstanding == 0)
                    finishReading(reading);
                else
                    reading->endPending = true;
            }
            continue;
        }
        std::function<void()> whenHeard;
        if (last)
            whenHeard = [this, reading] { finishReading(reading); };
        enqueue(reading, std::move(samples), std::move(whenHeard));
        if (!reading->announced) {
            reading->announced = true;
            if (reading->onBlock)
                reading->onBlock(piece.block);
            if (stale())
                co_return;
        }
        if (last)
            break;
        const VoicePiece& next = reading->pieces[i + 1];
        const bool same = next.block == piece.block;
        const qint64 frames = pauseFrames(m_sampleRate, piece.block, isHeadingBlock(reading->blocks[piece.block]),
                                          same, reading->speed);
        std::function<void()> announce;
        if (!same) {
            announce = [reading, block = next.block] {
                if (reading->onBlock)
                    reading->onBlock(block);
            };
        }
        enqueue(reading, std::vector<float>(size_t(frames), 0.0f), std::move(announce));
    }
}

void QuillmarVoice::enqueue(const std::shared_ptr<Reading>& reading, std::vector<float> samples,
                            std::function<void()> whenHeard)
{
    ++reading->outstanding;
    const qint64 frames = qint64(samples.size());
    reading->aheadFrames += frames;
    std::weak_ptr<Reading> weak = reading;
    QPointer<QuillmarVoice> alive(this);
    m_output->enqueue(QVector<float>(samples.begin(), samples.end()),
                      [alive, weak, frames, whenHeard = std::move(whenHeard)](AudioOutput::Outcome outcome) {
                          const auto reading = weak.lock();
                          if (!alive || !reading)
                              return;
                          --reading->outstanding;
                          reading->aheadFrames -= frames;
                          if (outcome == AudioOutput::Outcome::heard && reading->generation == alive->m_generation) {
                              if (whenHeard)
                                  whenHeard();
                              if (alive && reading->generation == alive->m_generation && reading->endPending
                                  && reading->outstanding == 0)
                                  alive->finishReading(reading);
                          }
                          // Generation waiting for room goes on.
                          if (auto room = std::exchange(reading->room, nullptr))
                              room->finish();
                      });
}

void QuillmarVoice::finishReading(const std::shared_ptr<Reading>& reading)
{
    if (reading->generation != m_generation)
        return;
    auto onEnd = reading->onEnd;
    stopReading();
    if (onEnd)
        onEnd();
}

void QuillmarVoice::stopReading()
{
    ++m_generation;
    if (m_reading) {
        // A reading waiting for room wakes, finds itself stale and lets go.
        if (auto room = std::exchange(m_reading->room, nullptr))
            room->finish();
        m_reading.reset();
        if (m_output)
            m_output->stop();
    }
}

void QuillmarVoice::pauseReading()
{
    if (m_reading && m_output)
        m_output->pause();
}

void QuillmarVoice::resumeReading()
{
    if (m_reading && m_output)
        m_output->resume();
}

QCoro::Task<Result<QList<double>, VoiceError>> QuillmarVoice::makeAudioFile(QStringList blocks, int speaker,
                                                                             QString path)
{
    if (!m_loaded)
        co_return VoiceError::notLoaded();
    const int rate = m_sampleRate;
    VoiceGenerator* generator = m_generator.get();
    // Off the main thread: cutting every block, then one piece at a time
    // through the voice's worker, behind any live reading.
    QFuture<Result<QList<double>, VoiceError>> rendering = QtConcurrent::run([blocks, speaker, path, rate, generator]() -> Result<QList<double>, VoiceError> {
        const QList<VoicePiece> pieces = renderPiecesOf(blocks);
        const auto sound = renderAudioFile(
            pieces, blocks, rate,
            [&](const VoicePiece& piece, float speed) {
                return generator->generate(VoiceGenerator::Priority::render, piece.text, speaker, speed).result();
            },
            path);
        if (sound && sound->speechFrames == 0) {
            // Never a file without speech: what the pauses began goes.
            QFile::remove(path);
            return VoiceError::noSpeech();
        }
        if (!sound) {
            logLine(QStringLiteral("audio"), QStringLiteral("%1 could not be written: %2").arg(path, sound.error()));
            return VoiceError{QStringLiteral("The audio file could not be written.")};
        }
        return sound->blockTimes;
    });
    auto made = co_await rendering;
    co_return made;
}

} // namespace quillmar
