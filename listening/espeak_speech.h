#pragma once

// The system voice over libespeak-ng. The engine lives on one worker thread
// that owns it for the process's life; each utterance is synthesised there
// to PCM with its word positions, a sentence-sized piece at a time so that a
// long paragraph starts at once and a stop need not wait for all of it, and
// played through the audio output cut at its words, so that a pause can wait
// for the next word boundary and the start and finish of an utterance are
// the moments its first and last samples are heard. Main thread only, apart
// from the worker.

#include "listening/audio_output.h"
#include "listening/speaker_routes.h"

#include <QFuture>
#include <QThreadPool>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace quillmar {

// One utterance as the engine made it.
struct SynthesisedSpeech {
    QVector<float> samples;
    QList<qsizetype> wordStarts; // sample positions where words begin, rising
    QString error;               // not empty when nothing could be made
};

// The pieces an utterance's text is synthesised in: the text itself when it
// is short, else its sentences, each cut at a space (or, without one, at a
// character) to at most a few hundred characters.
QStringList systemVoicePieces(const QString& text);

// The engine's own calls, made on its worker thread only.
namespace espeak {
// Starts the engine once; answers its sample rate, 0 when it cannot start.
int initialize();
QList<SystemVoiceInfo> voices();
// `abandoned`, asked as the engine hands over each stretch of sound, ends the
// synthesis early; what was made by then is answered.
SynthesisedSpeech synthesise(const QString& text, const QString& voice, int wordsPerMinute,
                             const std::function<bool()>& abandoned = {});
} // namespace espeak

class EspeakSpeech final : public SystemSpeech {
    Q_OBJECT
public:
    explicit EspeakSpeech(AudioOutput& output, QObject* parent = nullptr);
    ~EspeakSpeech() override;

    static EspeakSpeech& shared();

    // The engine starts on the worker as this is made; until it has, there
    // are no voices, and utterances wait for it.
    bool ready() const override { return m_voices.has_value(); }
    // For tools that ask once and end: waits for the start on this thread.
    void waitUntilReady();
    // Every espeak-ng voice, the MBROLA ones left out. espeak-ng has no
    // quality tiers, so each counts as enhanced.
    QList<SystemVoiceInfo> voices() override;
    std::optional<SystemVoiceInfo> voiceForTag(const QString& tag) override;
    QList<quint64> speak(const QList<Utterance>& utterances) override;
    void pause() override;
    void resume() override;
    void stop() override;

    // Frames handed to the output and not yet heard or dropped.
    qint64 aheadFrames() const { return m_aheadFrames; }

private:
    struct Waiting {
        quint64 id = 0;
        Utterance utterance;
        quint64 generation = 0;
    };
    // A piece of the utterance being synthesised.
    struct Piece {
        QString text;
        bool first = false;
        bool last = false;
    };
    struct Started {
        QList<SystemVoiceInfo> voices;
        int rate = 0;
    };
    void takeStart(const Started& started);
    void failWaiting();
    void cannotPlay();
    void synthesiseAhead();
    void enqueue(QVector<float> samples, std::function<void(AudioOutput::Outcome)> done);
    void play(const Waiting& from, const Piece& piece, const SynthesisedSpeech& speech);
    void wordHeard(quint64 generation);

    AudioOutput& m_output;
    QThreadPool m_worker;
    QFuture<Started> m_start;
    std::optional<QList<SystemVoiceInfo>> m_voices;
    int m_rate = 0;
    quint64 m_nextId = 1;
    // Bumped by stop: work and completions of an earlier generation are
    // dropped. The worker reads its copy to abandon a stopped synthesis.
    quint64 m_generation = 0;
    std::atomic<quint64> m_workerGeneration{0};
    bool m_pauseAtWord = false;
    qsizetype m_pending = 0; // utterances queued and not yet finished
    std::deque<Waiting> m_waiting; // not yet given to the worker
    std::optional<Waiting> m_current; // the utterance whose pieces are being made
    std::deque<Piece> m_pieces;       // its pieces not yet given to the worker
    bool m_synthesising = false;
    qint64 m_aheadFrames = 0;
};

} // namespace quillmar
