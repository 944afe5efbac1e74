/*
 * Keeps an ordered list of ids in memory and mirrors it to queue.json. Adding, removing and
 * pruning change the list, emit changed() and then write the file, so directly connected listeners
 * run before the write. Loading goes the other way and notes whether the file was there but could
 * not be decoded; the next save then tries to read it again and merges instead of overwriting.
 * Reordering leaves the write to its caller.
 */
#include "listening/state/listen_queue.h"

#include "platform/files.h"
#include "platform/json_values.h"
#include "platform/log.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <optional>

namespace quillmar {
namespace {

// `missing` and `unreadable` are kept apart because only the second means that a queue may exist
// which a write would destroy.
enum class QueueFile { missing, unreadable, read };

// Fills `ids` only when the answer is `read`; otherwise the caller's list stays as it was.
QueueFile readQueueFile(const QString& path, QStringList* ids)
{
    if (!QFileInfo::exists(path))
        return QueueFile::missing;
    const std::optional<QByteArray> bytes = readRegularFile(path, SideFileLimit);
    if (!bytes)
        return QueueFile::unreadable;
    std::optional<QStringList> list = parseJsonStringArray(*bytes);
    if (!list)
        return QueueFile::unreadable;
    *ids = std::move(*list);
    return QueueFile::read;
}

} // namespace

ListenQueue::ListenQueue(std::function<QString()> folder, QObject* parent)
    : QObject(parent), m_folder(std::move(folder))
{
    // Loads silently, as nothing can be connected to the signal yet. `folder` is called already
    // here, so it must be able to answer during construction.
    takeFile(false);
}

QString ListenQueue::filePath() const
{
    return QDir(m_folder()).filePath(QStringLiteral("queue.json"));
}

void ListenQueue::takeFile(bool announce)
{
    QStringList ids;
    const QueueFile result = readQueueFile(filePath(), &ids);
    // Set afresh on every load, so a later good read clears it, and set before changed() so that
    // listeners find it up to date. After a missing or unreadable file `ids` is still empty, and
    // the queue in memory becomes empty too.
    m_fileUnread = result == QueueFile::unreadable;
    if (ids != m_ids) {
        m_ids = std::move(ids);
        if (announce)
            emit changed();
    }
}

void ListenQueue::reloadFromFile()
{
    takeFile(true);
}

std::optional<QString> ListenQueue::next(const QString& after) const
{
    // indexOf gives -1 for an id that is not queued. With [a, b], `a` is at 0 and leads to `b`;
    // for `b` the next index 2 equals the size, so there is none.
    const qsizetype at = m_ids.indexOf(after);
    if (at < 0 || at + 1 >= m_ids.size())
        return std::nullopt;
    return m_ids[at + 1];
}

void ListenQueue::add(const QString& id, const QSet<QString>& withAudio,
                      const std::function<void(const QString&)>& makeAudio)
{
    if (m_ids.contains(id))
        return;
    m_ids.append(id);
    emit changed();
    save();
    // The id is queued and the save attempted before audio is asked for. An empty `makeAudio` is
    // allowed and asks for nothing.
    if (!withAudio.contains(id) && makeAudio)
        makeAudio(id);
}

void ListenQueue::remove(const QString& id)
{
    if (!m_ids.contains(id))
        return;
    m_ids.removeAll(id);
    emit changed();
    save();
}

void ListenQueue::prune(const QSet<QString>& keeping)
{
    QStringList kept;
    kept.reserve(m_ids.size());
    for (const QString& id : std::as_const(m_ids)) {
        if (keeping.contains(id))
            kept.append(id);
    }
    // `kept` preserves the order, so it equals the old list only when no id was dropped; then
    // there is neither a signal nor a write.
    if (kept == m_ids)
        return;
    m_ids = std::move(kept);
    emit changed();
    save();
}

void ListenQueue::setIds(QStringList ids)
{
    if (ids == m_ids)
        return;
    m_ids = std::move(ids);
    emit changed();
}

QString ListenQueue::summary(const std::function<std::optional<double>(const QString& id)>& durationOf) const
{
    double seconds = 0;
    for (const QString& id : m_ids) {
        // An id without a known length adds no seconds but still counts as an article. An empty
        // `durationOf` leaves just the count.
        if (const std::optional<double> length = durationOf ? durationOf(id) : std::nullopt)
            seconds += *length;
    }
    return queueSummaryText(m_ids.size(), seconds);
}

qint64 roundedMinutes(double seconds)
{
    // 89 seconds is 1.48 minutes and gives 1; 90 seconds is 1.5 and gives 2.
    const double minutes = std::round(seconds / 60); // halves away from zero
    // Beyond what any queue holds: also keeps the conversion defined.
    if (!std::isfinite(minutes) || std::abs(minutes) > 1e12)
        return 0;
    return qint64(minutes);
}

QString queueSummaryText(qsizetype count, double seconds)
{
    if (count == 0)
        return QStringLiteral("Nothing queued");
    QString text = QString::number(count) + (count == 1 ? QStringLiteral(" article") : QStringLiteral(" articles"));
    // Rounding comes before the split into hours: 7500 seconds is 125 minutes, shown as "2 hrs 5
    // min". 29 seconds rounds to 0 and leaves the count alone, while 30 seconds shows "1 min".
    const qint64 minutes = roundedMinutes(seconds);
    if (minutes < 1)
        return text;
    text += QStringLiteral(" · ");
    if (minutes < 60)
        return text + QString::number(minutes) + QStringLiteral(" min");
    const qint64 hours = minutes / 60;
    return text + QString::number(hours) + (hours >= 2 ? QStringLiteral(" hrs ") : QStringLiteral(" hr "))
           + QString::number(minutes % 60) + QStringLiteral(" min");
}

void ListenQueue::save()
{
    const QString path = filePath();
    if (m_fileUnread) {
        // The queue on disk could not be read when it was loaded. Writing now
        // would replace it with a list made without it; wait until it reads.
        QStringList onDisk;
        // With [a, b] on disk and [b, c] in memory the merge gives [a, b, c]. If the file is still
        // unreadable the flag stays set, so the changes live in memory only until a later save can
        // read it.
        switch (readQueueFile(path, &onDisk)) {
        case QueueFile::unreadable:
            logLine(QStringLiteral("queue"), QStringLiteral("queue.json could not be read; left as it is"));
            return;
        case QueueFile::read:
            // It reads now: keep its ids, followed by those queued meanwhile.
            for (const QString& id : std::as_const(m_ids)) {
                if (!onDisk.contains(id))
                    onDisk.append(id);
            }
            if (onDisk != m_ids) {
                m_ids = std::move(onDisk);
                emit changed();
            }
            break;
        case QueueFile::missing:
            break;
        }
        // Reached once the file was merged or found to be gone; from here on saves write directly
        // again.
        m_fileUnread = false;
    }
    const QByteArray bytes = QJsonDocument(QJsonArray::fromStringList(m_ids)).toJson(QJsonDocument::Compact);
    writeFileDurably(path, bytes);
}

} // namespace quillmar
