/*
 * Opens the speech library at run time and wraps one of its engines as a VoiceEngine.
 * createSherpaVoice gets the function table from library(), fills the C configuration with the
 * model's file paths, and hands the resulting handle to a SherpaVoice, which keeps using that same
 * table. Tables are cached by path behind a mutex, failures included, and failures travel as text
 * up to the caller.
 */
#include "listening/sherpa_voice.h"

#include "listening/sherpa_onnx_api.h"
#include "listening/voice_model.h"
#include "platform/resources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

#include <cstring>
#include <map>
#include <mutex>

namespace quillmar {
namespace {

// The outcome of one attempt to open a path. The function pointers may be used only while failure
// is empty; otherwise some or all of them are null.
struct SherpaLibrary {
    QString path;
    QString version;
    QString failure;
    SherpaOnnxCreateOfflineTtsFn create = nullptr;
    SherpaOnnxOfflineTtsSampleRateFn sampleRate = nullptr;
    SherpaOnnxOfflineTtsNumSpeakersFn numSpeakers = nullptr;
    SherpaOnnxOfflineTtsGenerateFn generate = nullptr;
    SherpaOnnxDestroyOfflineTtsGeneratedAudioFn destroyAudio = nullptr;
};

// Nothing checks that the function found really has the type Fn; that rests on the declarations
// and the version check. A missing name gives null and false.
template <typename Fn>
bool symbol(void* handle, const char* name, Fn& fn)
{
    fn = reinterpret_cast<Fn>(dlsym(handle, name));
    return fn != nullptr;
}

// The library stays open for the process once it has been opened: engines
// made from it are never destroyed.
const SherpaLibrary& library(const QString& path)
{
    // The lock is held through the whole opening, so a second caller waits and then gets a
    // finished entry. References into a std::map stay valid as others are added, which lets
    // SherpaVoice keep one.
    static std::mutex mutex;
    static std::map<QString, SherpaLibrary> opened;
    std::lock_guard lock(mutex);
    // A failed attempt is found here too, so a path that failed once gives the same failure until
    // the process ends.
    if (auto found = opened.find(path); found != opened.end())
        return found->second;
    SherpaLibrary& lib = opened[path];
    lib.path = path;
    if (!QFileInfo(path).isFile()) {
        lib.failure = QStringLiteral("sherpa-onnx not found at %1").arg(path);
        return lib;
    }
    // RTLD_NOW resolves the library's functions here, so an unmet dependency fails at this point
    // and not in the middle of speech. RTLD_LOCAL keeps its symbols from serving libraries loaded
    // later.
    void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        lib.failure = QStringLiteral("sherpa-onnx could not be opened: %1").arg(QString::fromLocal8Bit(dlerror()));
        return lib;
    }
    SherpaOnnxGetVersionStrFn versionOf = nullptr;
    if (!symbol(handle, "SherpaOnnxGetVersionStr", versionOf)) {
        lib.failure = QStringLiteral("sherpa-onnx without a version found, %1 expected").arg(QLatin1String(SherpaOnnxVersion));
        return lib;
    }
    lib.version = QString::fromUtf8(versionOf());
    // The match is exact and comes before the other lookups: the configuration's layout holds for
    // this release only, so even 1.13.9 is refused.
    if (lib.version != QLatin1String(SherpaOnnxVersion)) {
        lib.failure = QStringLiteral("sherpa-onnx %1 found, %2 expected").arg(lib.version, QLatin1String(SherpaOnnxVersion));
        return lib;
    }
    // The chain stops at the first missing function and leaves the later pointers null, so the
    // failure text has to be set.
    if (!symbol(handle, "SherpaOnnxCreateOfflineTts", lib.create)
        || !symbol(handle, "SherpaOnnxOfflineTtsSampleRate", lib.sampleRate)
        || !symbol(handle, "SherpaOnnxOfflineTtsNumSpeakers", lib.numSpeakers)
        || !symbol(handle, "SherpaOnnxOfflineTtsGenerate", lib.generate)
        || !symbol(handle, "SherpaOnnxDestroyOfflineTtsGeneratedAudio", lib.destroyAudio))
        lib.failure = QStringLiteral("sherpa-onnx %1 lacks a function it should have").arg(lib.version);
    return lib;
}

class SherpaVoice final : public VoiceEngine {
public:
    SherpaVoice(const SherpaLibrary& lib, const SherpaOnnxOfflineTts* tts)
        : m_lib(lib), m_tts(tts), m_rate(lib.sampleRate(tts)), m_speakers(lib.numSpeakers(tts))
    {
    }

    int sampleRate() const override { return m_rate; }
    int speakerCount() const override { return m_speakers; }

    std::vector<float> generate(const QString& text, int speaker, float speed) override
    {
        const QByteArray utf8 = text.toUtf8();
        const SherpaOnnxGeneratedAudio* audio = m_lib.generate(m_tts, utf8.constData(), speaker, speed);
        std::vector<float> samples;
        // The samples are copied before the library frees its result. A null or empty result gives
        // an empty vector, and an empty one that is not null is still freed.
        if (audio && audio->n >= 1 && audio->samples)
            samples.assign(audio->samples, audio->samples + audio->n);
        if (audio)
            m_lib.destroyAudio(audio);
        return samples;
    }

private:
    const SherpaLibrary& m_lib;
    const SherpaOnnxOfflineTts* m_tts;
    int m_rate;
    int m_speakers;
};

} // namespace

QStringList sherpaLibraryPlaces()
{
    const QString name = QStringLiteral("libsherpa-onnx-c-api.so");
    QString programFolder;
    // Without an application object Qt cannot tell the program's folder, so the link to the
    // running program is resolved and its last part cut off: /usr/bin/quillmar gives /usr/bin, and
    // the second place then begins with /usr/lib/quillmar.
    if (QCoreApplication::instance())
        programFolder = QCoreApplication::applicationDirPath();
    else
        programFolder = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(u'/', 0, -2);
    return {resourcePath(QStringLiteral("sherpa-onnx/") + name),
            QDir::cleanPath(programFolder + QStringLiteral("/../lib/quillmar/sherpa-onnx/") + name)};
}

QString sherpaLibraryPath()
{
    const QStringList places = sherpaLibraryPlaces();
    for (const QString& place : places) {
        if (QFileInfo(place).isFile())
            return place;
    }
    // With no library in either place, the first path still goes back, so that library() can name
    // it in its failure.
    return places.first();
}

Result<SherpaLibraryInfo, QString> openSherpaLibrary(const QString& path)
{
    const SherpaLibrary& lib = library(path);
    if (!lib.failure.isEmpty())
        return lib.failure;
    return SherpaLibraryInfo{lib.path, lib.version};
}

Result<std::unique_ptr<VoiceEngine>, QString> createSherpaVoice(const QString& folder, bool debug, const QString& path)
{
    const SherpaLibrary& lib = library(path);
    if (!lib.failure.isEmpty())
        return lib.failure;
    // The configuration holds bare pointers into these byte arrays and into provider, so both have
    // to live until create returns. The indexes below need at least seven files in the list.
    QList<QByteArray> paths;
    for (const QString& file : voiceModelFiles())
        paths.append(QFile::encodeName(folder + u'/' + file));
    const QByteArray provider("cpu");

    SherpaOnnxOfflineTtsConfig config;
    // What is not set below stays null or zero, including the paths of the six other model kinds.
    std::memset(&config, 0, sizeof config);
    config.model.num_threads = 4;
    config.model.debug = debug ? 1 : 0;
    config.model.provider = provider.constData();
    SherpaOnnxOfflineTtsSupertonicModelConfig& model = config.model.supertonic;
    model.duration_predictor = paths[0].constData();
    model.text_encoder = paths[1].constData();
    model.vector_estimator = paths[2].constData();
    model.vocoder = paths[3].constData();
    model.tts_json = paths[4].constData();
    model.unicode_indexer = paths[5].constData();
    model.voice_style = paths[6].constData();
    config.max_num_sentences = 1;

    const SherpaOnnxOfflineTts* tts = lib.create(&config);
    if (!tts)
        return QStringLiteral("model failed to load from %1").arg(folder);
    return std::unique_ptr<VoiceEngine>(std::make_unique<SherpaVoice>(lib, tts));
}

} // namespace quillmar
