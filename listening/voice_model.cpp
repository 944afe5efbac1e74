/*
 * Finds the voice model on disk, judges whether its files are whole, and unpacks a downloaded
 * archive into place. VoicePlaces picks the folder; installed answers quickly from sizes and a
 * stored verdict, while checkVoiceModel hashes the files when no stored verdict fits and records
 * what it found. unpackVoiceArchive fills a staging folder, adds a manifest and renames the folder
 * to its final name, so that name is not given to a half-written model. Where there are no pins,
 * the manifest takes their part for an unpacked model.
 */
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

#include <sys/stat.h>

#include <memory>
#include <optional>

namespace quillmar {

// The archive must contain these names, the manifest lists them and checkAgainstManifest looks for
// them, so a name added here makes a folder unpacked earlier fail that check.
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

// Unpacked when the archive has them, but their absence is no failure.
const QStringList& voiceModelExtras()
{
    static const QStringList files{QStringLiteral("LICENSE"), QStringLiteral("README.md")};
    return files;
}

// The sizes allow a cheap test before any hashing. Together they come to 145295768 bytes, about
// 145 MB, which is what a full check has to read. The digests are lower-case hex because sha256Of
// gives that form and the two are compared byte by byte.
const QList<VoiceFilePin>& pinnedVoiceFiles()
{
    // As unpacked from the archive that VoiceSource::standard pins; in the
    // order of voiceModelFiles.
    static const QList<VoiceFilePin> pins{
        {QStringLiteral("duration_predictor.int8.onnx"), 3700147,
         QByteArrayLiteral("c3eb91414d5ff8a7a239b7fe9e34e7e2bf8a8140d8375ffb14718b1c639325db")},
        {QStringLiteral("text_encoder.int8.onnx"), 36416150,
         QByteArrayLiteral("c7befd5ea8c3119769e8a6c1486c4edc6a3bc8365c67621c881bbb774b9902ff")},
        {QStringLiteral("vector_estimator.int8.onnx"), 78400833,
         QByteArrayLiteral("20cd86fa5c6effedfda0e7cffe5b0569ca401c440a0c3a1d72bf39286c0db3fd")},
        {QStringLiteral("vocoder.int8.onnx"), 25991073,
         QByteArrayLiteral("e923d60f53f95eb1ce235f1dc33ec56d9c057823c96fa6f8acf98f32b0da6152")},
        {QStringLiteral("tts.json"), 8253,
         QByteArrayLiteral("42078d3aef1cd43ab43021f3c54f47d2d75ceb4e75f627f118890128b06a0d09")},
        {QStringLiteral("unicode_indexer.bin"), 262144,
         QByteArrayLiteral("8402ca48e5189a8950138580b0fff64db6f072f24ac07cd54ba8b2fbb9883b30")},
        {QStringLiteral("voice.bin"), 517168,
         QByteArrayLiteral("67d5209b0ee8ce6c74105ffbe12fe6a7628aea3b4ba2fcb308a4a67938a93ce8")},
    };
    return pins;
}

VoicePlaces VoicePlaces::standard()
{
    const QString name = QString::fromLatin1(VoiceModelName);
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return {resourcePath(QStringLiteral("model/") + name), data + QStringLiteral("/Quillmar/voices"),
            pinnedVoiceFiles()};
}

// One file stands for the whole folder here; the others are not looked at. Without the empty test,
// an empty folder path would turn into a path at the root of the file system.
bool VoicePlaces::bundled() const
{
    return !bundledModel.isEmpty() && QFileInfo(bundledModel + QStringLiteral("/vocoder.int8.onnx")).isFile();
}

// A bundled copy wins over a downloaded one. The disk is asked again on each call, so installed
// and checkVoiceModel take the folder once and use that path throughout.
QString VoicePlaces::modelFolder() const
{
    return bundled() ? bundledModel : voices + u'/' + QString::fromLatin1(VoiceModelName);
}

namespace {

// Each pinned file's size, inode and times, which change whenever its bytes
// may have; none when one cannot be read.
std::optional<QJsonObject> stampsOf(const QString& folder, const QList<VoiceFilePin>& pins)
{
    QJsonObject stamps;
    for (const VoiceFilePin& pin : pins) {
        struct stat info {};
        if (::stat(QFile::encodeName(folder + u'/' + pin.name).constData(), &info) != 0 || !S_ISREG(info.st_mode))
            return std::nullopt;
        // Written as text because a JSON number held as a double is exact only up to 2^53, about
        // 9.0e15, while nanoseconds since 1970 are around 1.7e18: two close times could otherwise
        // compare equal.
        const auto nanoseconds = [](const timespec& t) { return QString::number(qint64(t.tv_sec) * 1000000000 + t.tv_nsec); };
        stamps.insert(pin.name, QJsonObject{{QStringLiteral("size"), qint64(info.st_size)},
                                            {QStringLiteral("inode"), QString::number(quint64(info.st_ino))},
                                            {QStringLiteral("device"), QString::number(quint64(info.st_dev))},
                                            {QStringLiteral("modified"), nanoseconds(info.st_mtim)},
                                            {QStringLiteral("changed"), nanoseconds(info.st_ctim)}});
    }
    return stamps;
}

// The record lies beside the model folder, not in it, so it outlives a replaced folder; the new
// files' stamps then no longer match it.
QString checkRecordPath(const VoicePlaces& places)
{
    return places.voices + u'/' + QString::fromLatin1(VoiceCheckName);
}

// What was found of the folder's files as they are now: whole (true),
// damaged (false), or not yet judged.
std::optional<bool> recordedVerdict(const VoicePlaces& places, const QString& folder, const QJsonObject& stamps)
{
    const auto bytes = readRegularFile(checkRecordPath(places), SideFileLimit);
    if (!bytes)
        return std::nullopt;
    // Bytes that are not JSON give an empty object, which fails the folder comparison below and so
    // counts as not yet judged.
    const QJsonObject record = QJsonDocument::fromJson(*bytes).object();
    if (record.value(QStringLiteral("folder")).toString() != folder
        || record.value(QStringLiteral("files")).toObject() != stamps)
        return std::nullopt;
    const QJsonValue whole = record.value(QStringLiteral("whole"));
    if (!whole.isBool())
        return std::nullopt;
    return whole.toBool();
}

void recordVerdict(const VoicePlaces& places, const QString& folder, const QJsonObject& stamps, bool whole)
{
    // Only saves work later: a record that cannot be written is not a failure.
    if (!QDir().mkpath(places.voices))
        return;
    // There is one record for whichever folder was checked last, so the folder's path is stored
    // with it: a verdict on a bundled copy is not taken for one on a downloaded copy.
    const QJsonObject record{{QStringLiteral("folder"), folder},
                             {QStringLiteral("files"), stamps},
                             {QStringLiteral("whole"), whole}};
    writeFileAtomically(checkRecordPath(places), QJsonDocument(record).toJson());
}

// Each pinned file is there with its size.
std::optional<QString> sizeTrouble(const QString& folder, const QList<VoiceFilePin>& pins)
{
    // Stops at the first file that does not fit and returns the words for it. A tts.json of 8252
    // bytes is reported here, before anything is read from it.
    for (const VoiceFilePin& pin : pins) {
        const QFileInfo info(folder + u'/' + pin.name);
        if (!info.isFile())
            return QStringLiteral("%1 is missing from %2").arg(pin.name, folder);
        if (info.size() != pin.size)
            return QStringLiteral("%1 in %2 is %3 bytes, %4 expected").arg(pin.name, folder).arg(info.size()).arg(pin.size);
    }
    return std::nullopt;
}

} // namespace

bool VoicePlaces::installed() const
{
    // A bundled model counts as installed without a look at its pins; checkVoiceModel does compare
    // them.
    if (bundled())
        return true;
    const QString folder = modelFolder();
    if (!pins.isEmpty()) {
        if (sizeTrouble(folder, pins))
            return false;
        const auto stamps = stampsOf(folder, pins);
        // A verdict of whole gives true and one of damaged gives false. No verdict also gives
        // true, because an empty optional is unequal to false; the hashing is left to
        // checkVoiceModel.
        return stamps && recordedVerdict(*this, folder, *stamps) != false;
    }
    // Without pins, the manifest marks a finished unpacking, since it is written after the model's
    // files.
    return QFileInfo(folder + QStringLiteral("/vocoder.int8.onnx")).isFile()
        && QFileInfo(folder + u'/' + QString::fromLatin1(VoiceManifestName)).isFile();
}

VoiceSource VoiceSource::standard()
{
    return {QUrl(QStringLiteral("https://github.com/k2-fsa/sherpa-onnx/releases/download/tts-models/"
                                "sherpa-onnx-supertonic-3-tts-int8-2026-05-11.tar.bz2")),
            QByteArrayLiteral("82fa96f91c4ef8abaae3a14a3f4153facf88bed821d1f7331cec2700f432c427"), 128774318};
}

// Plain http needs both the flag and the literal loopback number; the name localhost is refused,
// and so is https without a host.
bool VoiceSource::allows(const QUrl& address) const
{
    if (address.scheme() == u"https" && !address.host().isEmpty())
        return true;
    return allowLoopbackHttp && address.scheme() == u"http" && address.host() == u"127.0.0.1";
}

namespace {

// Reads from the file's current position to its end, so the file must be freshly opened.
QString sha256Of(QFile& file)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return QString::fromLatin1(hash.result().toHex());
}

// Lets unique_ptr free the libarchive reader on each early return of unpackVoiceArchive.
struct ArchiveCloser {
    void operator()(archive* a) const { archive_read_free(a); }
};

} // namespace

// Compares the files with what unpackVoiceArchive noted, so it finds changes made since then, not
// whether the archive was the right one.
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
        // A name the manifest lacks gives -1 here, which no file's size equals, so an unreadable
        // manifest fails at the first file.
        if (file.size() != expected.value(QStringLiteral("size")).toInteger(-1))
            return QStringLiteral("%1 has another size than when it was unpacked").arg(name);
        if (sha256Of(file) != expected.value(QStringLiteral("sha256")).toString())
            return QStringLiteral("%1 has changed since it was unpacked").arg(name);
    }
    return Done{};
}

// Goes from cheap to costly: sizes, then stamps against the record, then the SHA-256 of each file.
// While the files stay untouched and the record could be written, a second call ends at the
// record.
Result<Done, QString> checkVoiceModel(const VoicePlaces& places)
{
    const QString folder = places.modelFolder();
    if (places.pins.isEmpty()) {
        if (places.bundled())
            return Done{};
        return checkAgainstManifest(folder);
    }
    if (const auto trouble = sizeTrouble(folder, places.pins))
        return *trouble;
    // Taken before the hashing: if a file changes while it is being read, its later stamps differ
    // from the recorded ones and the verdict is not used again.
    const auto stamps = stampsOf(folder, places.pins);
    if (!stamps)
        return QStringLiteral("the model files in %1 cannot be read").arg(folder);
    // This tests whether there is a verdict, not what it says; a stored false is handled inside.
    if (const auto verdict = recordedVerdict(places, folder, *stamps)) {
        if (*verdict)
            return Done{};
        return QStringLiteral("the model in %1 was found damaged and has not changed since").arg(folder);
    }
    for (const VoiceFilePin& pin : places.pins) {
        QFile file(folder + u'/' + pin.name);
        // A file that cannot be opened leaves no verdict behind, so the next call tries it again.
        if (!file.open(QIODevice::ReadOnly))
            return QStringLiteral("%1 cannot be read").arg(file.fileName());
        if (sha256Of(file).toLatin1() != pin.sha256) {
            recordVerdict(places, folder, *stamps, false);
            return QStringLiteral("%1 in %2 is damaged: its SHA-256 is not the voice's").arg(pin.name, folder);
        }
    }
    recordVerdict(places, folder, *stamps, true);
    return Done{};
}

// Reads the archive once from front to back, hashing each wanted file as it is written. Every
// returned text is a failure, and the staging folder then goes with its QTemporaryDir.
Result<Done, QString> unpackVoiceArchive(const QString& archivePath, const QString& voices, const UnpackLimits& limits)
{
    const QString name = QString::fromLatin1(VoiceModelName);
    if (!QDir().mkpath(voices))
        return QStringLiteral("%1 could not be made").arg(voices);
    // Made inside the voices folder so that the final rename stays within one parent folder and
    // need not copy the files.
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
        // Only ARCHIVE_OK passes, so a header that libarchive merely warns about also ends the
        // unpacking.
        if (rc != ARCHIVE_OK)
            return QStringLiteral("damaged archive: %1").arg(QString::fromUtf8(archive_error_string(reader.get())));
        // The model comes only as bzip2: a plain tar (or a page of text
        // that happens to read as one) is not it.
        if (entries == 0 && archive_filter_code(reader.get(), 0) != ARCHIVE_FILTER_BZIP2)
            return QStringLiteral("not bzip2-compressed");
        // With a limit of 100, the 101st entry fails. Folders and skipped files count too.
        if (++entries > limits.entries)
            return QStringLiteral("more than %1 entries").arg(limits.entries);
        // The UTF-8 form is null when the name cannot be converted; the name as stored is used
        // then.
        const QString entryPath = QString::fromUtf8(archive_entry_pathname_utf8(entry) ? archive_entry_pathname_utf8(entry)
                                                                                       : archive_entry_pathname(entry));
        const auto type = archive_entry_filetype(entry);
        // Only a whole path part of two dots is refused: a/../b fails, a..b passes.
        if (entryPath.startsWith(u'/') || entryPath.split(u'/').contains(QStringLiteral("..")))
            return QStringLiteral("unsafe path %1").arg(entryPath);
        // A hard link in a tar can carry the type of a regular file, so it is asked for
        // separately.
        if (archive_entry_hardlink(entry) || type == AE_IFLNK || (type != AE_IFREG && type != AE_IFDIR))
            return QStringLiteral("%1 is a link or device").arg(entryPath);
        // With or without a leading ./ the same file comes to the same name: both spellings of the
        // top folder's tts.json leave tts.json in rest.
        QString inside = entryPath;
        while (inside.startsWith(QStringLiteral("./")))
            inside.remove(0, 2);
        if (inside == name || inside == top)
            continue; // the top folder itself
        if (!inside.startsWith(top))
            return QStringLiteral("%1 lies outside %2").arg(entryPath, name);
        const QString rest = inside.mid(top.size());
        // The whole rest must match, so sub/tts.json is skipped. The wanted names hold no slash,
        // which is why no subfolder is ever made in staging.
        const bool wanted = type == AE_IFREG && (voiceModelFiles().contains(rest) || voiceModelExtras().contains(rest));
        // This is the size the header declares, tested for skipped files too; the loop below
        // counts the bytes that really come out.
        if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > limits.perEntry)
            return QStringLiteral("%1 is too large").arg(entryPath);
        if (!wanted) {
            archive_read_data_skip(reader.get());
            continue;
        }
        // The manifest doubles as the set of names already written.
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
            // Both limits are tested before the write, so the piece that crosses one, at most 64
            // KiB, does not reach the disk.
            if (size > limits.perEntry)
                return QStringLiteral("%1 is too large").arg(entryPath);
            if (total > limits.total)
                return QStringLiteral("the archive unpacks to too much");
            hash.addData(QByteArrayView(buffer, got));
            if (out.write(buffer, got) != got)
                return QStringLiteral("%1 could not be written").arg(out.fileName());
        }
        // QFile buffers what it is given, so a full disk may show only at the flush, after each
        // write reported success.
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
    // The extras are left out, since checkAgainstManifest looks only for the model's own files.
    QJsonObject files;
    for (const QString& file : voiceModelFiles())
        files.insert(file, manifest.value(file));
    const QByteArray manifestBytes = QJsonDocument(QJsonObject{{QStringLiteral("files"), files}}).toJson();
    if (!writeFileAtomically(staging.path() + u'/' + QString::fromLatin1(VoiceManifestName), manifestBytes))
        return QStringLiteral("the manifest could not be written");

    // An earlier folder here is incomplete (it would have counted as
    // installed otherwise): it makes way for the finished one.
    const QString target = voices + u'/' + name;
    // The rename cannot take the place of a folder that still has files in it, so the earlier one
    // has to go first.
    if (QFileInfo::exists(target) && !QDir(target).removeRecursively())
        return QStringLiteral("%1 could not be replaced").arg(target);
    if (!QDir().rename(staging.path(), target))
        return QStringLiteral("%1 could not be moved into place").arg(target);
    // After the rename nothing is left under the staging path, so there is nothing for
    // QTemporaryDir to remove.
    staging.setAutoRemove(false);
    syncFolder(voices);
    return Done{};
}

} // namespace quillmar
