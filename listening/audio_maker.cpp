/*
 * Makes audio files for articles, one at a time, from a queue. enqueue() adds a job and
 * startNext() hands the first one to run(), which awaits make() and calls startNext() again until
 * the queue is empty. make() prepares the voice, gets the article's text blocks, renders them to a
 * temporary file, renames it into place and writes the block times beside it. A failure is kept by
 * article id and does not stop the queue. The object may be deleted during a wait, so the
 * coroutines check a guarded pointer after each one.
 */
#include "listening/audio_maker.h"

#include "listening/quillmar_voice.h"
#include "listening/voice_speakers.h"
#include "platform/defaults.h"
#include "platform/setting_keys.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/notification_center.h"
#include "reader/reader_page.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

#include <cstdio>

namespace quillmar {

QJsonObject speakableArticleObject(const Article& article)
{
    QJsonObject object{{QStringLiteral("id"), article.id},
                       {QStringLiteral("title"), article.title},
                       {QStringLiteral("markdown"), article.body},
                       {QStringLiteral("read"), article.isRead()},
                       {QStringLiteral("archived"), article.isArchived()}};
    // Site, byline and language are left out when the article has none, so the script sees a
    // missing key and not an empty value.
    if (article.site)
        object.insert(QStringLiteral("site"), *article.site);
    if (article.byline)
        object.insert(QStringLiteral("byline"), *article.byline);
    if (article.lang)
        object.insert(QStringLiteral("lang"), *article.lang);
    return object;
}

// Both calls go in one script; the value of the last one is the script's result.
QString speakableScript(const Article& article)
{
    return QStringLiteral("vorrel.show(") + jsonArgument(speakableArticleObject(article))
        + QStringLiteral("); vorrel.speakable()");
}

AudioMaker& AudioMaker::shared()
{
    // Never deleted, so its destructor does not run while the program shuts down.
    static AudioMaker* maker = new AudioMaker;
    return *maker;
}

AudioMaker::AudioMaker(QObject* parent) : QObject(parent) {}

AudioMaker::~AudioMaker() = default;

QuillmarVoice& AudioMaker::voice()
{
    return m_voice ? *m_voice : QuillmarVoice::shared();
}

// Only records and reports the failure. The caller has to return by itself, after which run()
// moves on to the next job.
void AudioMaker::fail(const Article& article, const QString& why)
{
    logLine(QStringLiteral("audio"), QStringLiteral("could not make %1: %2").arg(article.title, why));
    m_failures.insert(article.id, why);
    emit changed();
}

void AudioMaker::enqueue(const Article& article, const QString& libraryFolder)
{
    // A new request wipes the last failure, even if the article turns out to be queued already.
    if (m_failures.remove(article.id))
        emit changed();
    // By id: two articles may share a title.
    if (m_making && m_makingId == article.id)
        return;
    for (const Job& job : std::as_const(m_queue)) {
        if (job.article.id == article.id)
            return;
    }
    m_queue.append({article, libraryFolder});
    // While a job runs, run() reaches the new one by itself; only an idle maker needs a start.
    if (!m_making)
        startNext();
}

void AudioMaker::startNext()
{
    if (m_queue.isEmpty()) {
        m_making.reset();
        m_makingId.clear();
        emit changed();
        return;
    }
    // The job leaves the queue before it runs, which is why enqueue() compares with `m_makingId`
    // besides searching the queue.
    Job job = m_queue.takeFirst();
    m_making = job.article.title;
    m_makingId = job.article.id;
    emit changed();
    (void)run(std::move(job));
}

QCoro::Task<> AudioMaker::run(Job job)
{
    QPointer<AudioMaker> alive(this);
    // Copied now because the job is moved into make(), while jobEnded still needs the id.
    const QString id = job.article.id;
    auto making = make(std::move(job));
    co_await std::move(making);
    if (!alive)
        co_return;
    // Sent after failed jobs as well as successful ones.
    emit jobEnded(id);
    startNext();
}

QCoro::Task<> AudioMaker::make(Job job)
{
    QPointer<AudioMaker> alive(this);
    // Refers into `job`, which the coroutine holds by value, so it stays valid across the waits.
    const Article& article = job.article;
    // Awaited as named values: GCC 12 destroys temporaries of an awaited
    // expression twice.
    auto preparing = voice().prepare();
    const auto prepared = co_await std::move(preparing);
    if (!alive)
        co_return;
    if (!prepared) {
        fail(article, prepared.error().message);
        co_return;
    }
    // The source is kept from one job to the next and replaced only when it can no longer be used.
    if (!m_source || !m_source->usable())
        m_source = m_makeSource ? m_makeSource() : nullptr;
    if (!m_source)
        co_return;
    auto asking = m_source->blocksOf(article);
    const QStringList blocks = co_await std::move(asking);
    if (!alive)
        co_return;
    if (blocks.isEmpty()) {
        fail(article, QStringLiteral("The article's text could not be read aloud."));
        co_return;
    }

    const QString audio = job.folder + QStringLiteral("/Audio");
    if (!QDir().mkpath(audio)) {
        fail(article, QStringLiteral("The Audio folder could not be made."));
        co_return;
    }
    // Checked as a 64-bit number before it is narrowed, so a huge stored value cannot wrap round
    // to a valid speaker. Anything that is not a speaker gives the default.
    const qint64 stored = settingInt(QStringLiteral("voiceSpeaker"));
    const int speaker = isVoiceSpeaker(stored) ? int(stored) : DefaultVoiceSpeaker;
    const QString m4a = audio + u'/' + article.id + QStringLiteral(".m4a");
    // In the same folder as the final file, since a rename cannot cross file systems.
    const QString part = m4a + QStringLiteral(".part");
    auto making = voice().makeAudioFile(blocks, speaker, part);
    const auto times = co_await std::move(making);
    if (!alive)
        co_return;
    if (!times) {
        fail(article, times.error().message);
        co_return;
    }
    // One rename puts the new file in the old one's place: a listener never
    // finds the article without audio, nor half a file.
    if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(m4a).constData()) != 0) {
        fail(article, QStringLiteral("The audio file could not be put in place."));
        co_return;
    }
    // The times keep the order the voice returned them in, as a plain array such as [0,4.5,9.25].
    QJsonArray array;
    for (double time : times.value())
        array.append(time);
    if (!writeFileAtomically(audio + u'/' + article.id + QStringLiteral(".json"),
                             QJsonDocument(array).toJson(QJsonDocument::Compact))) {
        fail(article, QStringLiteral("The block times could not be written."));
        co_return;
    }
    // Reached only when both the audio and its times are in place, so whoever hears of it can open
    // either file.
    NotificationCenter::shared().post(QStringLiteral("quillmar.audioMade"), article.id);
}

} // namespace quillmar
