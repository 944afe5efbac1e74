/*
 * Turns an article id into paths under the library folder's "/Audio" on each call and keeps
 * nothing in memory, so the disk holds all the state. A scan yields ids, and an id then leads to
 * the audio, its block times and its heard stamp. The stamp written when an article has been heard
 * is the same text that is later parsed back into a date.
 */
#include "listening/state/audio_files.h"

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/stored_date.h"
#include "store/cloud_drive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace quillmar {
namespace {

QString audioFolder(const QString& libraryFolder)
{
    return libraryFolder + QStringLiteral("/Audio");
}

} // namespace

QSet<QString> scanAudioFolder(const QString& libraryFolder)
{
    const QString folder = audioFolder(libraryFolder);
    QDir dir(folder);
    if (!dir.exists() || !dir.isReadable())
        return {};
    // Hidden is needed because placeholders begin with a dot, which a plain listing leaves out.
    // The order does not matter, as the result is a set.
    const QStringList names =
        dir.entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::NoSort);

    // Placeholders of every kind are requested here, so `.a.json.icloud` is asked for too,
    // although only audio names become ids below.
    for (const QString& name : names) {
        if (name.startsWith(u'.') && name.endsWith(u".icloud"))
            startDownloadingCloudItem(folder + u'/' + name);
    }

    QSet<QString> ids;
    // `a.m4a` loses 4 characters and gives `a`. `.a.m4a.icloud` has 13: a dot, the id and an
    // 11-character suffix, so mid(1, 13 - 12) gives `a` as well. The size test keeps out
    // `..m4a.icloud`, whose id would be empty.
    for (const QString& name : names) {
        if (name.endsWith(u".m4a") && !name.startsWith(u'.'))
            ids.insert(name.chopped(4));
        else if (name.startsWith(u'.') && name.endsWith(u".m4a.icloud") && name.size() > 12)
            ids.insert(name.mid(1, name.size() - 12));
    }
    return ids;
}

bool isAudioFileId(const QString& id)
{
    // Only a leading dot is refused; one further on, as in `2025-03-01-a.b`, is allowed.
    return !id.isEmpty() && !id.startsWith(u'.') && !id.contains(u'/') && !id.contains(u'\\')
        && !id.contains(QChar(0));
}

std::optional<QList<double>> audioTimes(const QString& id, const QString& libraryFolder)
{
    if (!isAudioFileId(id))
        return std::nullopt;
    const QString base = audioFolder(libraryFolder) + u'/' + id;
    if (!QFileInfo(base + QStringLiteral(".m4a")).isFile())
        return std::nullopt;
    const std::optional<QByteArray> bytes = readRegularFile(base + QStringLiteral(".json"), SideFileLimit);
    if (!bytes)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QList<double> times;
    // One element that is not a number voids the whole list, because skipping it would shift the
    // later times to the wrong blocks. An empty array gives an empty list, which is not the same
    // as none.
    for (const QJsonValue& value : document.array()) {
        if (!value.isDouble())
            return std::nullopt;
        times.append(value.toDouble());
    }
    return times;
}

void markHeard(const QString& id, const QString& libraryFolder)
{
    if (!isAudioFileId(id))
        return;
    const QString folder = audioFolder(libraryFolder);
    QDir().mkpath(folder);
    // ISODate writes whole seconds, so 09:30:00.250 is stored as 09:30:00Z.
    const QString stamp = Clock::now().toUTC().toString(Qt::ISODate);
    writeFileAtomically(folder + u'/' + id + QStringLiteral(".heard"), stamp.toUtf8());
}

void deleteAudio(const QString& id, const QString& libraryFolder)
{
    const QString base = audioFolder(libraryFolder) + u'/' + id;
    QFile::remove(base + QStringLiteral(".m4a"));
    QFile::remove(base + QStringLiteral(".json"));
    QFile::remove(base + QStringLiteral(".heard"));
}

std::optional<QDateTime> heardDate(const QString& id, const QString& libraryFolder)
{
    QString text;
    if (!readUtf8File(audioFolder(libraryFolder) + u'/' + id + QStringLiteral(".heard"), &text, SideFileLimit))
        return std::nullopt;
    return readStoredDate(text.trimmed());
}

std::optional<QDateTime> audioFileDate(const QString& id, const QString& libraryFolder)
{
    const QFileInfo info(audioFolder(libraryFolder) + u'/' + id + QStringLiteral(".m4a"));
    if (!info.exists())
        return std::nullopt;
    const QDateTime modified = info.lastModified();
    if (!modified.isValid())
        return std::nullopt;
    return modified.toUTC();
}

} // namespace quillmar
