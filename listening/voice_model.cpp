#include "listening/voice_model.h"

#include "platform/files.h"
#include "platform/resources.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace quillmar {

const QStringList& voiceModelFiles()
{
    static const QStringList files{
        QStringLiteral("duration_predictor.int8.onnx"), QStringLiteral("text_encoder.int8.onnx"),
        QStringLiteral("vector_estimator.int8.onnx"),   QStringLiteral("vocoder.int8.onnx"),
        QStringLiteral("tts.json"),                     QStringLiteral("unicode_indexer.bin"),
        QStringLiteral("voice.bin"),
    };
    return files;
}

const QStringList& voiceModelExtras()
{
    static const QStringList files{QStringLiteral("LICENSE"), QStringLiteral("README.md")};
    return files;
}

VoicePlaces VoicePlaces::standard()
{
    const QString name = QString::fromLatin1(VoiceModelName);
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return {resourcePath(QStringLiteral("model/") + name), data + QStringLiteral("/Quillmar/voices")};
}

bool VoicePlaces::bundled() const
{
    return !bundledModel.isEmpty() && QFileInfo(bundledModel + QStringLiteral("/vocoder.int8.onnx")).isFile();
}

QString VoicePlaces::modelFolder() const
{
    return bundled() ? bundledModel : voices + u'/' + QString::fromLatin1(VoiceModelName);
}

bool VoicePlaces::installed() const
{
    if (bundled())
        return true;
    const QString folder = modelFolder();
    return QFileInfo(folder + QStringLiteral("/vocoder.int8.onnx")).isFile()
        && QFileInfo(folder + u'/' + QString::fromLatin1(VoiceManifestName)).isFile();
}

VoiceSource VoiceSource::standard()
{
    return {QUrl(QStringLiteral("https://github.com/k2-fsa/sherpa-onnx/releases/download/tts-models/"
                                "sherpa-onnx-supertonic-3-tts-int8-2026-05-11.tar.bz2")),
            QByteArrayLiteral("82fa96f91c4ef8abaae3a14a3f4153facf88bed821d1f7331cec2700f432c427"), 128774318};
}

bool VoiceSource::allows(const QUrl& address) const
{
    if (address.scheme() == u"https" && !address.host().isEmpty())
        return true;
    return allowLoopbackHttp && address.scheme() == u"http" && address.host() == u"127.0.0.1";
}

namespace {

QString sha256Of(QFile& file)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return QString::fromLatin1(hash.result().toHex());
}

struct ArchiveCloser {
    void operator()(archive* a) const { archive_read_free(a); }
};

} // namespace

Result<Done, QString> checkAgainstManifest(const QString& folder)
{
    const auto bytes = readRegularFile(folder + u'/' + QString::fromLatin1(VoiceManifestName), SideFileLimit);
    if (!bytes)
        return QStringLiteral("no manifest in %1").arg(folder);
    const QJsonObject files = QJsonDocument::fromJson(*bytes).object().value(QStringLiteral("files")).toObject();
    for (const QString& name : voiceModelFiles()) {
        const QJsonObject expected = files.value(name).toObject();
        QFile file(folder + u'/' + name);
        if (!QFileInfo(file.fileName()).isFile() || !file.open(QIODevice::ReadOnly))
            return QStringLiteral("%1 is missing").arg(name);
        if (file.size() != expected.value(QStringLiteral("size")).toInteger(-1))
            return QStringLiteral("%1 has another size than when it was unpacked").arg(name);
        if (sha256Of(file) != expected.value(QStringLiteral("sha256")).toString())
            return QStringLiteral("%1 has changed since it was unpacked").arg(name);
    }
    return Done{};
}

Result<Done, QString> unpackVoiceArchive(const QString& archivePath, const QString& voices, const UnpackLimits& limits)
{
    const QString name = QString::fromLatin1(VoiceModelName);
    if (!QDir().mkpath(voices))
        return QStringLiteral("%1 could not be made").arg(voices);
    QTemporaryDir staging(voices + QStringLiteral("/.unpacking-XXXXXX"));
    if (!staging.isValid())
        return QStringLiteral("no staging folder in %1").arg(voices);

    std::unique_ptr<archive, ArchiveCloser> reader(archive_read_new());
    archive_read_support_filter_bzip2(reader.get());
    archive_read_support_format_tar(reader.get());
    const QByteArray path = QFile::encodeName(archivePath);
    if (archive_read_open_filename(reader.get(), path.constData(), 64 * 1024) != ARCHIVE_OK)
        return QStringLiteral("not a bzip2 tar: %1").arg(QString::fromUtf8(archive_error_string(reader.get())));

    QJsonObject manifest;
    qint64 total = 0;
    int entries = 0;
    const QString top = name + u'/';
    archive_entry* entry = nullptr;
    for (;;) {
        const int rc = archive_read_next_header(reader.get(), &entry);
        if (rc == ARCHIVE_EOF)
            break;
        if (rc != ARCHIVE_OK)
            return QStringLiteral("damaged archive: %1").arg(QString::fromUtf8(archive_error_string(reader.get())));
        // The model comes only as bzip2: a plain tar (or a page of text
        // that happens to read as one) is not it.
        if (entries == 0 && archive_filter_code(reader.get(), 0) != ARCHIVE_FILTER_BZIP2)
            return QStringLiteral("not bzip2-compressed");
        if (++entries > limits.entries)
            return QStringLiteral("more than %1 entries").arg(limits.entries);
        const QString entryPath = QString::fromUtf8(archive_entry_pathname_utf8(entry) ? archive_entry_pathname_utf8(entry)
                                                                                       : archive_entry_pathname(entry));
        const auto type = archive_entry_filetype(entry);
        if (entryPath.startsWith(u'/') || entryPath.split(u'/').contains(QStringLiteral("..")))
            return QStringLiteral("unsafe path %1").arg(entryPath);
        if (archive_entry_hardlink(entry) || type == AE_IFLNK || (type != AE_IFREG && type != AE_IFDIR))
            return QStringLiteral("%1 is a link or device").arg(entryPath);
        QString inside = entryPath;
        while (inside.startsWith(QStringLiteral("./")))
            inside.remove(0, 2);
        if (inside == name || inside == top)
            continue; // the top folder itself
        if (!inside.startsWith(top))
            return QStringLiteral("%1 lies outside %2").arg(entryPath, name);
        const QString rest = inside.mid(top.size());
        const bool wanted = type == AE_IFREG && (voiceModelFiles().contains(rest) || voiceModelExtras().contains(rest));
        if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > limits.perEntry)
            return QStringLiteral("%1 is too large").arg(entryPath);
        if (!wanted) {
            archive_read_data_skip(reader.get());
            continue;
        }
        if (manifest.contains(rest))
            return QStringLiteral("%1 appears twice").arg(entryPath);
        QFile out(staging.path() + u'/' + rest);
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return QStringLiteral("%1 could not be written").arg(out.fileName());
        QCryptographicHash hash(QCryptographicHash::Sha256);
        qint64 size = 0;
        char buffer[64 * 1024];
        for (;;) {
            const la_ssize_t got = archive_read_data(reader.get(), buffer, sizeof buffer);
            if (got < 0)
                return QStringLiteral("damaged archive: %1").arg(QString::fromUtf8(archive_error_string(reader.get())));
            if (got == 0)
                break;
            size += got;
            total += got;
            if (size > limits.perEntry)
                return QStringLiteral("%1 is too large").arg(entryPath);
            if (total > limits.total)
                return QStringLiteral("the archive unpacks to too much");
            hash.addData(QByteArrayView(buffer, got));
            if (out.write(buffer, got) != got)
                return QStringLiteral("%1 could not be written").arg(out.fileName());
        }
        if (!out.flush())
            return QStringLiteral("%1 could not be written").arg(out.fileName());
        out.close();
        manifest.insert(rest, QJsonObject{{QStringLiteral("size"), size},
                                          {QStringLiteral("sha256"), QString::fromLatin1(hash.result().toHex())}});
    }
    for (const QString& file : voiceModelFiles()) {
        if (!manifest.contains(file))
            return QStringLiteral("%1 is missing from the archive").arg(file);
    }
    QJsonObject files;
    for (const QString& file : voiceModelFiles())
        files.insert(file, manifest.value(file));
    const QByteArray manifestBytes = QJsonDocument(QJsonObject{{QStringLiteral("files"), files}}).toJson();
    if (!writeFileAtomically(staging.path() + u'/' + QString::fromLatin1(VoiceManifestName), manifestBytes))
        return QStringLiteral("the manifest could not be written");

    // An earlier folder here is incomplete (it would have counted as
    // installed otherwise): it makes way for the finished one.
    const QString target = voices + u'/' + name;
    if (QFileInfo::exists(target) && !QDir(target).removeRecursively())
        return QStringLiteral("%1 could not be replaced").arg(target);
    if (!QDir().rename(staging.path(), target))
        return QStringLiteral("%1 could not be moved into place").arg(target);
    staging.setAutoRemove(false);
    syncFolder(voices);
    return Done{};
}

} // namespace quillmar
