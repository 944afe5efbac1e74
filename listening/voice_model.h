#pragma once

#include "platform/result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace quillmar {

// The built-in voice's model: its name (the folder and the archive's top
// folder) and its seven files, in the order the engine takes them.
inline constexpr char VoiceModelName[] = "sherpa-onnx-supertonic-3-tts-int8-2026-05-11";
const QStringList& voiceModelFiles();
// Written beside the seven when present in the archive; never required.
const QStringList& voiceModelExtras();
// The file list with each file's size and SHA-256, written last by the
// unpacking: a downloaded folder without it is not installed.
inline constexpr char VoiceManifestName[] = "quillmar-manifest.json";

// One model file as the voice's archive holds it.
struct VoiceFilePin {
    QString name;
    qint64 size = 0;
    QByteArray sha256; // lower-case hex

    bool operator==(const VoiceFilePin&) const = default;
};
// The seven files of the voice this program fetches.
const QList<VoiceFilePin>& pinnedVoiceFiles();
// Remembers, beside the downloads, which model files were found whole and
// when: the files are hashed again only once they change.
inline constexpr char VoiceCheckName[] = "quillmar-checked.json";

// Where the model is looked for: the bundle's copy and the folder downloads
// go to, and what its files must be wherever they came from.
struct VoicePlaces {
    QString bundledModel; // <resources>/model/<name>
    QString voices;       // $XDG_DATA_HOME/Quillmar/voices
    // Empty only for made-up models in tests: the bundle is then trusted and
    // a download is held to its own manifest.
    QList<VoiceFilePin> pins;

    static VoicePlaces standard();
    // The bundled folder when it holds the vocoder, else <voices>/<name>.
    QString modelFolder() const;
    bool bundled() const;
    // The bundled model with its vocoder (its files are judged when it
    // loads), or a model in `voices`, however it came there, whose files have
    // the pinned sizes and were not found damaged as they are now. Without
    // pins: a downloaded one with its vocoder and manifest.
    bool installed() const;
};

// Every model file must pass this before the speech library sees it, since
// damaged files end the process inside the library: the pinned size and
// SHA-256 of each (without pins: the bundle is trusted, a download checked
// against its manifest). A folder found whole or damaged is remembered in
// <voices>/quillmar-checked.json by each file's size, inode and times, so
// the hundred-odd megabytes are hashed again only after a change. Runs on a
// worker. The failure is a line for the log.
[[nodiscard]] Result<Done, QString> checkVoiceModel(const VoicePlaces& places);

// The archive, as one value so tests can point it at a local server.
struct VoiceSource {
    QUrl url;
    QByteArray sha256; // lower-case hex
    qint64 size = 0;
    // Lets a test or the probe fetch over plain http from this machine.
    bool allowLoopbackHttp = false;

    static VoiceSource standard();
    // https, or http to 127.0.0.1 when allowed.
    bool allows(const QUrl& address) const;
};

// Checks each of the seven files against the folder's manifest (size, then
// SHA-256). Runs on a worker: it reads some hundred megabytes. The failure is
// a line for the log.
[[nodiscard]] Result<Done, QString> checkAgainstManifest(const QString& folder);

struct UnpackLimits {
    qint64 perEntry = qint64(300) * 1024 * 1024;
    qint64 total = qint64(512) * 1024 * 1024;
    int entries = 1000;
};

// Unpacks a bzip2-compressed tar of the model into <voices>/<name>, never on
// the main thread. Only the seven files and the two extras are written, each
// a regular file directly in the one top folder; other files and folders in
// that folder are skipped. A link, a device, an absolute path, "..", an entry
// outside the top folder, a missing model file or a cap passed refuses the
// whole archive. Files go into a staging folder in `voices` with no owner or
// mode of the archive's, the manifest last; only then is the staging folder
// renamed into place, over an incomplete earlier folder. A refusal leaves
// `voices` as it was. The failure is a line for the log.
[[nodiscard]] Result<Done, QString> unpackVoiceArchive(const QString& archive, const QString& voices,
                                                       const UnpackLimits& limits = {});

} // namespace quillmar
