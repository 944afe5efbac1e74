#pragma once

#include "store/article.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace quillmar {

class QuillmarVoice;

// The article as the maker's page is shown it: id, title, markdown, read and
// archived, and site, byline and lang when the article has them (an empty
// text is still sent).
QJsonObject speakableArticleObject(const Article& article);
// Shows the article in the page and answers its speakable blocks as JSON text.
QString speakableScript(const Article& article);

// Where the maker gets an article's speakable blocks: the reader page, kept
// off screen. Empty on any failure, including a page that does not answer in
// time; a source that failed is made again for the next job.
class SpeakableSource {
public:
    virtual ~SpeakableSource() = default;
    virtual QCoro::Task<QStringList> blocksOf(Article article) = 0;
    // False once the source has failed and should be replaced.
    virtual bool usable() const = 0;
};

// Makes articles' audio files ahead of time, one article at a time, in the
// order they were asked for: the built-in voice renders `<id>.m4a.part`,
// which then takes the place of `<id>.m4a` in one rename; the block times go
// to `<id>.json`; and "quillmar.audioMade" is posted with the id. A failure
// is logged and kept, with its reason, until the article is asked for
// again; the queue goes on. Main thread only.
class AudioMaker final : public QObject {
    Q_OBJECT
public:
    using SourceMaker = std::function<std::unique_ptr<SpeakableSource>()>;

    static AudioMaker& shared();
    explicit AudioMaker(QObject* parent = nullptr);
    ~AudioMaker() override;

    // The off-screen page's maker, set by the application (the page needs the
    // web engine, which this library does not link).
    void setSourceMaker(SourceMaker make) { m_makeSource = std::move(make); }
    void setVoice(QuillmarVoice* voice) { m_voice = voice; }

    // A copy of the article is taken now; an article whose id is already
    // queued or being made is not asked for again. Its last failure is
    // forgotten.
    void enqueue(const Article& article, const QString& libraryFolder);

    // The title of the article being made; none when idle.
    const std::optional<QString>& making() const { return m_making; }
    qsizetype waiting() const { return m_queue.size(); }
    // Why the article's audio could not be made, by id, since it was last
    // asked for.
    const QHash<QString, QString>& failures() const { return m_failures; }

signals:
    // `making` or `failures` changed.
    void changed();
    // A job ended, made or not (for tests and the probe).
    void jobEnded(const QString& id);

private:
    struct Job {
        Article article;
        QString folder;
    };

    void startNext();
    QCoro::Task<> run(Job job);
    QCoro::Task<> make(Job job);
    QuillmarVoice& voice();
    void fail(const Article& article, const QString& why);

    SourceMaker m_makeSource;
    std::unique_ptr<SpeakableSource> m_source;
    QuillmarVoice* m_voice = nullptr;
    QList<Job> m_queue;
    std::optional<QString> m_making;
    QString m_makingId;
    QHash<QString, QString> m_failures;
};

} // namespace quillmar
