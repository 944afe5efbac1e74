#include "listening/espeak_speech.h"

#include "listening/audio_output.h"
#include "listening/sink_output.h"
#include "listening/speech_pieces.h"
#include "platform/log.h"

#include <QCoreApplication>
#include <QFuture>
#include <QHash>
#include <QPointer>
#include <QtConcurrent>

#include <espeak-ng/speak_lib.h>

#include <cmath>
#include <cstring>

namespace quillmar {
namespace {

// How far synthesis may run ahead of what is heard.
constexpr int kAheadSeconds = 20;
// The longest piece handed to the engine, some twenty seconds of speech: it
// makes one in a fraction of a second.
constexpr qsizetype kPieceCharacters = 400;

} // namespace

QStringList systemVoicePieces(const QString& text)
{
    if (text.size() <= kPieceCharacters)
        return {text};
    QStringList pieces;
    for (QString sentence : speechSentences(text)) {
        // A run-on sentence (a transcript without full stops) is cut between
        // words, or anywhere when it has no spaces.
        while (sentence.size() > kPieceCharacters) {
            qsizetype cut = sentence.lastIndexOf(u' ', kPieceCharacters);
            if (cut <= 0) {
                cut = kPieceCharacters;
                if (sentence.at(cut - 1).isHighSurrogate())
                    --cut;
            }
            pieces << sentence.left(cut);
            sentence = sentence.mid(cut).trimmed();
        }
        if (!sentence.isEmpty())
            pieces << sentence;
    }
    if (pieces.isEmpty())
        return {text};
    return pieces;
}

namespace espeak {
namespace {

// What the synthesis callback gathers; touched on the worker thread only.
struct Gathering {
    QVector<float> samples;
    QList<qsizetype> wordStarts;
    int rate = 22050;
    const std::function<bool()>* abandoned = nullptr;
};
Gathering* g_gathering = nullptr;
int g_rate = 0;

int gather(short* wav, int count, espeak_EVENT* events)
{
    if (!g_gathering)
        return 0;
    if (g_gathering->abandoned && *g_gathering->abandoned && (*g_gathering->abandoned)())
        return 1; // the engine stops synthesising
    for (espeak_EVENT* e = events; e && e->type != espeakEVENT_LIST_TERMINATED; ++e) {
        if (e->type == espeakEVENT_WORD) {
            const qsizetype at = qsizetype(std::llround(double(e->audio_position) * g_gathering->rate / 1000.0));
            if (g_gathering->wordStarts.isEmpty() || at > g_gathering->wordStarts.last())
                g_gathering->wordStarts.append(at);
        }
    }
    for (int i = 0; wav && i < count; ++i)
        g_gathering->samples.append(wav[i] / 32768.0f);
    return 0;
}

} // namespace

int initialize()
{
    if (g_rate == 0) {
        const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
        if (rate <= 0)
            return 0;
        espeak_SetSynthCallback(gather);
        g_rate = rate;
    }
    return g_rate;
}

QList<SystemVoiceInfo> voices()
{
    QList<SystemVoiceInfo> list;
    if (!initialize())
        return list;
    // For each bare language ("en"), the voice espeak-ng ranks first for it:
    // the lowest priority number among the voices that list it.
    QHash<QString, std::pair<int, qsizetype>> firstFor;
    // NULL leaves out the MBROLA voices, which need a program Debian main lacks.
    for (const espeak_VOICE** v = espeak_ListVoices(nullptr); v && *v; ++v) {
        const espeak_VOICE* voice = *v;
        // `languages` holds a priority byte, then a language name, repeated
        // until a priority of 0.
        QString language;
        for (const char* at = voice->languages; at && *at; at += std::strlen(at + 1) + 2) {
            const int priority = static_cast<unsigned char>(*at);
            const QString name = QString::fromUtf8(at + 1).toLower();
            if (language.isEmpty())
                language = name;
            if (name.isEmpty() || name.contains(u'-'))
                continue;
            const auto found = firstFor.constFind(name);
            if (found == firstFor.cend() || priority < found->first)
                firstFor.insert(name, {priority, list.size()});
        }
        list.append({QString::fromUtf8(voice->identifier), QString::fromUtf8(voice->name), language, 2, {}});
    }
    for (auto it = firstFor.cbegin(); it != firstFor.cend(); ++it)
        list[it->second].mainFor.append(it.key());
    return list;
}

SynthesisedSpeech synthesise(const QString& text, const QString& voice, int wordsPerMinute,
                             const std::function<bool()>& abandoned)
{
    SynthesisedSpeech out;
    const int rate = initialize();
    if (!rate) {
        out.error = QStringLiteral("espeak-ng could not start");
        return out;
    }
    const QByteArray name = voice.toUtf8();
    if (!voice.isEmpty() && espeak_SetVoiceByName(name.constData()) != EE_OK) {
        espeak_VOICE wanted{};
        wanted.languages = name.constData();
        espeak_SetVoiceByProperties(&wanted);
    }
    espeak_SetParameter(espeakRATE, wordsPerMinute, 0);
    Gathering gathering;
    gathering.rate = rate;
    gathering.abandoned = &abandoned;
    g_gathering = &gathering;
    const QByteArray bytes = text.toUtf8();
    const espeak_ERROR result =
        espeak_Synth(bytes.constData(), bytes.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
    g_gathering = nullptr;
    if (result != EE_OK) {
        out.error = QStringLiteral("espeak-ng could not read the text (%1)").arg(int(result));
        return out;
    }
    out.samples = std::move(gathering.samples);
    out.wordStarts = std::move(gathering.wordStarts);
    return out;
}

} // namespace espeak

EspeakSpeech::EspeakSpeech(AudioOutput& output, QObject* parent) : SystemSpeech(parent), m_output(output)
{
    // One thread that never expires: the engine keeps global state and is
    // used from no other.
    m_worker.setMaxThreadCount(1);
    m_worker.setExpiryTimeout(-1);
    // Reading the voices' files takes a while: never on the main thread.
    m_start = QtConcurrent::run(&m_worker, [] {
        Started started;
        started.voices = espeak::voices();
        started.rate = espeak::initialize();
        return started;
    });
    const QPointer<EspeakSpeech> self(this);
    m_start.then(this, [self](const Started& started) {
        if (self)
            self->takeStart(started);
    });
}

void EspeakSpeech::takeStart(const Started& started)
{
    if (m_voices)
        return; // waited for already
    m_voices = started.voices;
    m_rate = started.rate;
    if (!m_waiting.empty()) {
        if (!m_rate || !m_output.open(m_rate))
            failWaiting();
        else
            synthesiseAhead();
    }
    emit becameReady();
}

void EspeakSpeech::waitUntilReady()
{
    if (!m_voices)
        takeStart(m_start.result());
}

void EspeakSpeech::failWaiting()
{
    m_pending -= qsizetype(m_waiting.size());
    m_waiting.clear();
    cannotPlay();
}

void EspeakSpeech::cannotPlay()
{
    const QPointer<EspeakSpeech> self(this);
    QMetaObject::invokeMethod(this, [self] {
        if (self)
            emit self->failed(QStringLiteral("the system voice cannot play"));
    }, Qt::QueuedConnection);
}

EspeakSpeech::~EspeakSpeech()
{
    m_worker.waitForDone();
}

EspeakSpeech& EspeakSpeech::shared()
{
    static EspeakSpeech* speech = new EspeakSpeech(sharedAudioOutput(), QCoreApplication::instance());
    return *speech;
}

QList<SystemVoiceInfo> EspeakSpeech::voices()
{
    return m_voices.value_or(QList<SystemVoiceInfo>{});
}

std::optional<SystemVoiceInfo> EspeakSpeech::voiceForTag(const QString&)
{
    // The installed list is all espeak-ng has: a tag that no voice's language
    // begins like has no voice.
    return std::nullopt;
}

QList<quint64> EspeakSpeech::speak(const QList<Utterance>& utterances)
{
    QList<quint64> ids;
    if (ready() && (!m_rate || !m_output.open(m_rate))) {
        cannotPlay();
        for (qsizetype i = 0; i < utterances.size(); ++i)
            ids << m_nextId++;
        return ids;
    }
    m_pending += utterances.size();
    for (const Utterance& utterance : utterances) {
        const quint64 id = m_nextId++;
        ids << id;
        m_waiting.push_back({id, utterance, m_generation});
    }
    if (ready())
        synthesiseAhead(); // else once the engine has started
    return ids;
}

void EspeakSpeech::synthesiseAhead()
{
    // One utterance on the worker at a time, and only while less than
    // kAheadSeconds of sound waits to be heard: a long article is made as it
    // is listened to, never all at once.
    const QPointer<EspeakSpeech> self(this);
    while (!m_synthesising && m_aheadFrames < qint64(kAheadSeconds) * m_rate) {
        if (m_pieces.empty()) {
            if (m_waiting.empty())
                return;
            m_current = std::move(m_waiting.front());
            m_waiting.pop_front();
            const QStringList texts = systemVoicePieces(m_current->utterance.text);
            for (qsizetype i = 0; i < texts.size(); ++i)
                m_pieces.push_back({texts[i], i == 0, i + 1 == texts.size()});
        }
        Piece piece = std::move(m_pieces.front());
        m_pieces.pop_front();
        m_synthesising = true;
        const Waiting utterance = *m_current;
        const QString voice = utterance.utterance.voice.value_or(QString());
        const int wpm = wordsPerMinute(utterance.utterance.rate);
        const std::atomic<quint64>* live = &m_workerGeneration;
        const quint64 generation = utterance.generation;
        QtConcurrent::run(&m_worker,
                          [text = piece.text, voice, wpm, live, generation] {
                              return espeak::synthesise(text, voice, wpm,
                                                        [live, generation] { return live->load() != generation; });
                          })
            .then(this, [self, utterance, piece](const SynthesisedSpeech& speech) {
                if (!self)
                    return;
                self->m_synthesising = false;
                self->play(utterance, piece, speech);
                if (self)
                    self->synthesiseAhead();
            });
    }
}

void EspeakSpeech::enqueue(QVector<float> samples, std::function<void(AudioOutput::Outcome)> done)
{
    const qint64 frames = samples.size();
    m_aheadFrames += frames;
    const QPointer<EspeakSpeech> self(this);
    m_output.enqueue(std::move(samples), [self, frames, done = std::move(done)](AudioOutput::Outcome outcome) {
        if (!self)
            return;
        self->m_aheadFrames -= frames;
        if (done)
            done(outcome);
        if (self)
            self->synthesiseAhead();
    });
}

void EspeakSpeech::play(const Waiting& from, const Piece& piece, const SynthesisedSpeech& speech)
{
    const quint64 generation = from.generation;
    const quint64 id = from.id;
    const Utterance& utterance = from.utterance;
    if (generation != m_generation)
        return;
    if (!speech.error.isEmpty()) {
        --m_pending;
        m_pieces.clear(); // the rest of this utterance
        logLine(QStringLiteral("voice"), speech.error);
        emit failed(speech.error);
        return;
    }
    const QPointer<EspeakSpeech> self(this);
    const auto live = [self, generation] { return self && self->m_generation == generation; };
    if (piece.first) {
        if (utterance.volume)
            m_output.setVolume(*utterance.volume);
        // An empty buffer first: it is "heard" when everything before it has
        // been, the moment this utterance's first sample plays.
        enqueue({}, [self, id, live](AudioOutput::Outcome outcome) {
            if (outcome == AudioOutput::Outcome::heard && live())
                emit self->utteranceStarted(id);
        });
    }
    // Cut at the words, so that a pause can halt between two of them.
    QList<qsizetype> cuts = speech.wordStarts;
    cuts.append(speech.samples.size());
    qsizetype at = 0;
    for (qsizetype i = 0; i < cuts.size(); ++i) {
        const qsizetype to = std::clamp(cuts[i], at, speech.samples.size());
        const bool last = piece.last && i + 1 == cuts.size();
        if (to == at && !last)
            continue;
        enqueue(speech.samples.mid(at, to - at), [self, id, last, live, generation](AudioOutput::Outcome outcome) {
            if (outcome != AudioOutput::Outcome::heard || !live())
                return;
            if (last) {
                --self->m_pending;
                emit self->utteranceFinished(id);
            }
            if (self)
                self->wordHeard(generation);
        });
        at = to;
    }
    const qsizetype quiet = piece.last ? qsizetype(std::llround(utterance.pauseAfter * m_rate)) : 0;
    if (quiet > 0)
        enqueue(QVector<float>(quiet, 0.0f), {});
}

void EspeakSpeech::wordHeard(quint64 generation)
{
    if (generation == m_generation && m_pauseAtWord) {
        m_pauseAtWord = false;
        m_output.pause();
    }
}

// The output is shared with the other routes: it is paused, resumed and
// stopped only while this voice has something in it.
void EspeakSpeech::pause()
{
    if (m_pending > 0)
        m_pauseAtWord = true;
}

void EspeakSpeech::resume()
{
    m_pauseAtWord = false;
    if (m_pending > 0)
        m_output.resume();
}

void EspeakSpeech::stop()
{
    ++m_generation;
    m_workerGeneration = m_generation;
    m_pauseAtWord = false;
    m_waiting.clear();
    m_current.reset();
    m_pieces.clear();
    if (m_pending == 0)
        return;
    m_pending = 0;
    m_output.stop();
    m_output.resume();
}

} // namespace quillmar
