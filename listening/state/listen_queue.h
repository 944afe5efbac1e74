#pragma once

// The articles the user wants to hear one after another, kept in the library
// folder's queue.json (a compact JSON array of ids).

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace quillmar {

// Main thread only. Made by the library on first use; `folder` answers the
// library folder at the moment of each call.
class ListenQueue final : public QObject {
    Q_OBJECT
public:
    explicit ListenQueue(std::function<QString()> folder, QObject* parent = nullptr);

    const QStringList& ids() const { return m_ids; }

    // The id queued after the first occurrence of `id`; none when `id` is
    // the last one or not queued.
    std::optional<QString> next(const QString& after) const;
    // Appends an id not yet queued and saves; when `withAudio` lacks it,
    // hands it to `makeAudio` so its audio file is made ahead of playing.
    void add(const QString& id, const QSet<QString>& withAudio, const std::function<void(const QString&)>& makeAudio);
    // Removes every occurrence and saves; nothing when the id is not queued.
    void remove(const QString& id);
    // Keeps only the ids in `keeping`, in order; saves when that changed anything.
    void prune(const QSet<QString>& keeping);
    // Replaces the order (the queue view's reorder) and announces it; the
    // caller saves.
    void setIds(QStringList ids);
    // Writes queue.json now.
    void save();
    // "Nothing queued", or the count with the total length of the queued
    // audio files that `durationOf` answers for: "3 articles · 2 hrs 5 min".
    QString summary(const std::function<std::optional<double>(const QString& id)>& durationOf) const;
    // Takes queue.json's content when it differs, without saving (the
    // library's side-file load).
    void reloadFromFile();

signals:
    void changed();

private:
    void takeFile(bool announce);
    QString filePath() const;

    std::function<QString()> m_folder;
    QStringList m_ids;
    // queue.json was there but could not be decoded (damaged, or not synced
    // in yet): the queue in memory was made without it and must not replace it.
    bool m_fileUnread = false;
};

// The summary's text for `count` queued ids and `seconds` of audio in all.
QString queueSummaryText(qsizetype count, double seconds);
// Seconds as whole minutes, halves away from zero; a time that is not a
// finite number counts as none.
qint64 roundedMinutes(double seconds);

} // namespace quillmar
