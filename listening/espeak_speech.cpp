#include "listening/espeak_speech.h"

#include "listening/audio_output.h"
#include "listening/sink_output.h"
#include "platform/log.h"

#include <QCoreApplication>
#include <QFuture>
#include <QPointer>
#include <QtConcurrent>

#include <espeak-ng/speak_lib.h>

#include <cmath>

namespace quillmar {
namespace espeak {
namespace {

// What the synthesis callback gathers; touched on the worker thread only.
struct Gathering {
    QVector<float> samples;
    QList<qsizetype> wordStarts;
    int rate = 22050;
};
Gathering* g_gathering = nullptr;
int g_rate = 0;

int gather(short* wav, int count, espeak_EVENT* events)
{
    if (!g_gathering)
        return 0;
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
    // NULL leaves out the MBROLA voices, which need a program Debian main lacks.
    for (const espeak_VOICE** v = espeak_ListVoices(nullptr); v && *v; ++v) {
        const espeak_VOICE* voice = *v;
        // `languages` holds a priority byte, then a language name, repeated.
        const QString language = voice->languages ? QString::fromUtf8(voice->languages + 1) : QString();
        list.append({QString::fromUtf8(voice->identifier), QString::fromUtf8(voice->name), language, 2});
    }
    return list;
}

SynthesisedSpeech synthesise(const QString& text, const QString& voice, int wordsPerMinute)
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
    if (!m_voices) {
        m_voices = QtConcurrent::run(&m_worker, [] { return espeak::voices(); }).result();
        m_rate = QtConcurrent::run(&m_worker, [] { return espeak::initialize(); }).result();
    }
    return *m_voices;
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
    if (!m_rate)
        voices();
    if (!m_rate || !m_output.open(m_rate)) {
        const QPointer<EspeakSpeech> self(this);
        QMetaObject::invokeMethod(this, [self] {
            if (self)
                emit self->failed(QStringLiteral("the system voice cannot play"));
        }, Qt::QueuedConnection);
        for (qsizetype i = 0; i < utterances.size(); ++i)
            ids << m_nextId++;
        return ids;
    }
    const QPointer<EspeakSpeech> self(this);
    const quint64 generation = m_generation;
    m_pending += utterances.size();
    for (const Utterance& utterance : utterances) {
        const quint64 id = m_nextId++;
        ids << id;
        const QString voice = utterance.voice.value_or(QString());
        const int wpm = wordsPerMinute(utterance.rate);
        // The worker runs one task at a time, in order, and the results come
        // back to the main thread in that order.
        QtConcurrent::run(&m_worker, [text = utterance.text, voice, wpm] { return espeak::synthesise(text, voice, wpm); })
            .then(this, [self, id, utterance, generation](const SynthesisedSpeech& speech) {
                if (self)
                    self->play(id, utterance, speech, generation);
            });
    }
    return ids;
}

void EspeakSpeech::play(quint64 id, const Utterance& utterance, const SynthesisedSpeech& speech, quint64 generation)
{
    if (generation != m_generation)
        return;
    if (!speech.error.isEmpty()) {
        --m_pending;
        logLine(QStringLiteral("voice"), speech.error);
        emit failed(speech.error);
        return;
    }
    if (utterance.volume)
        m_output.setVolume(*utterance.volume);
    const QPointer<EspeakSpeech> self(this);
    const auto live = [self, generation] { return self && self->m_generation == generation; };
    // An empty buffer first: it is "heard" when everything before it has
    // been, the moment this utterance's first sample plays.
    m_output.enqueue({}, [self, id, live](AudioOutput::Outcome outcome) {
        if (outcome == AudioOutput::Outcome::heard && live())
            emit self->utteranceStarted(id);
    });
    // Cut at the words, so that a pause can halt between two of them.
    QList<qsizetype> cuts = speech.wordStarts;
    cuts.append(speech.samples.size());
    qsizetype from = 0;
    for (qsizetype i = 0; i < cuts.size(); ++i) {
        const qsizetype to = std::clamp(cuts[i], from, speech.samples.size());
        const bool last = i + 1 == cuts.size();
        if (to == from && !last)
            continue;
        m_output.enqueue(speech.samples.mid(from, to - from), [self, id, last, live, generation](AudioOutput::Outcome outcome) {
            if (outcome != AudioOutput::Outcome::heard || !live())
                return;
            if (last) {
                --self->m_pending;
                emit self->utteranceFinished(id);
            }
            self->wordHeard(generation);
        });
        from = to;
    }
    const qsizetype quiet = qsizetype(std::llround(utterance.pauseAfter * m_rate));
    if (quiet > 0)
        m_output.enqueue(QVector<float>(quiet, 0.0f));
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
    m_pauseAtWord = false;
    if (m_pending == 0)
        return;
    m_pending = 0;
    m_output.stop();
    m_output.resume();
}

} // namespace quillmar
