#pragma once

#include "listening/voice_engine.h"
#include "listening/voice_error.h"
#include "listening/voice_generator.h"
#include "listening/voice_model.h"
#include "listening/voice_pauses.h"
#include "platform/http.h"
#include "platform/result.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace quillmar {

class AudioOutput;

// The built-in neural voice: fetches its model once, loads it into one engine
// kept for the process, reads articles aloud a piece at a time and renders
// them into audio files. One instance, made on first use. Main thread only;
// the engine lives on the voice's own worker thread.
class QuillmarVoice final : public QObject {
    Q_OBJECT
public:
    using EngineLoader = std::function<Result<std::unique_ptr<VoiceEngine>, QString>(const QString& folder)>;

    static QuillmarVoice& shared();

    QuillmarVoice(VoicePlaces places, VoiceSource source, EngineLoader loader, QObject* parent = nullptr);
    ~QuillmarVoice() override;

    // Download progress, 0 to 1; none when no download runs. After a download
    // it stays at 1 while the model loads, so the sheet can say "Loading…".
    std::optional<double> fetching() const { return m_fetching; }
    // The last failure to get the voice ready, as the voice sheet stores it.
    std::optional<QString> trouble() const { return m_trouble; }
    void setTrouble(std::optional<QString> trouble);
    // The model is installed (perhaps not yet loaded) or loaded.
    bool ready() const { return m_ready; }
    bool loaded() const { return m_loaded; }
    // The engine's rate; 24000 until a model is loaded.
    int sampleRate() const { return m_sampleRate; }
    const VoicePlaces& places() const { return m_places; }
    // Where the archive is fetched from (tests point it at this machine).
    void setSource(VoiceSource source) { m_source = std::move(source); }

    // Where live reading plays. Not owned.
    void setOutput(AudioOutput* output);
    VoiceGenerator& generator() { return *m_generator; }

    // Loads the installed model, or fetches, unpacks and then loads it. Every
    // caller while one runs shares its outcome.
    [[nodiscard]] QCoro::Task<Result<Done, VoiceError>> prepare();
    [[nodiscard]] QCoro::Task<Result<Done, VoiceError>> download();
    // Ends a download under way at once: it fails with VoiceError::cancelled()
    // and leaves nothing in the voices folder; the voice is as it was
    // before. A model already being unpacked or loaded goes on.
    void cancelDownload();
    // Brings the engine up once; afterwards answers at once.
    [[nodiscard]] QCoro::Task<Result<Done, VoiceError>> load();

    // Reads the blocks aloud from `from` on. `onBlock` is called as each
    // block's speech begins, `onEnd` once the last piece has been heard. A
    // reading that cannot start (no model, no sound output) calls neither:
    // it reports `readingFailed`. Speed is held to 0.1–10.
    void readAloud(QStringList blocks, int from, int speaker, std::function<void(int)> onBlock,
                   std::function<void()> onEnd, float speed);
    void stopReading();
    void pauseReading();
    void resumeReading();
    bool isReading() const { return m_reading != nullptr; }

    // Renders the whole article into an AAC file at `path` and answers the
    // second each block begins. An article that gives no speech leaves no
    // file and fails with "The article gave no speech.".
    [[nodiscard]] QCoro::Task<Result<QList<double>, VoiceError>> makeAudioFile(QStringList blocks, int speaker,
                                                                                QString path);

signals:
    // fetching, trouble or ready changed.
    void changed();
    void readingFailed(const QString& message);
    // A piece of live reading was handed to the engine (for measuring).
    void pieceSubmitted(int block);
    void prepareFinished(const QString& failure);
    void loadFinished(const QString& failure);

private:
    struct Reading;
    QCoro::Task<Result<Done, VoiceError>> runPrepare();
    QCoro::Task<Result<Done, VoiceError>> runLoad();
    QCoro::Task<Result<Done, VoiceError>> fetchModel();
    QCoro::Task<> readWhenLoaded(QStringList blocks, int from, int speaker, std::function<void(int)> onBlock,
                                 std::function<void()> onEnd, float speed, quint64 generation);
    QCoro::Task<> runReading(std::shared_ptr<Reading> reading);
    QCoro::Task<bool> prepareNextBlock(std::shared_ptr<Reading> reading);
    void startReading(QStringList blocks, int from, int speaker, std::function<void(int)> onBlock,
                      std::function<void()> onEnd, float speed);
    void enqueue(const std::shared_ptr<Reading>& reading, std::vector<float> samples,
                 std::function<void()> whenHeard);
    void finishReading(const std::shared_ptr<Reading>& reading);
    void fail(const QString& message);
    void setFetching(std::optional<double> fetching);

    VoicePlaces m_places;
    VoiceSource m_source;
    EngineLoader m_loader;
    std::unique_ptr<VoiceGenerator> m_generator;
    QPointer<AudioOutput> m_output;
    std::optional<double> m_fetching;
    QPointer<DownloadCancel> m_cancel; // the download under way
    std::optional<QString> m_trouble;
    bool m_ready = false;
    bool m_loaded = false;
    int m_sampleRate = 24000;
    bool m_preparing = false;
    bool m_loading = false;
    quint64 m_generation = 0;
    std::shared_ptr<Reading> m_reading;
};

} // namespace quillmar
