#pragma once

#include "listening/voice_engine.h"
#include "platform/result.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace quillmar {

inline constexpr char SherpaOnnxVersion[] = "1.13.8";

// Where the library may be, in order: the build's resource folder
// (<resources>/sherpa-onnx/), then an install's private library folder beside
// the program's bin/ (<prefix>/lib/quillmar/sherpa-onnx/). Each holds the
// ONNX runtime too, which the library finds through its own run path.
QStringList sherpaLibraryPlaces();
// The first of those that holds the library; the first when none does.
QString sherpaLibraryPath();

struct SherpaLibraryInfo {
    QString path;
    QString version; // empty when the library could not be opened
};

// Opens the library once per process (by its full path) and checks its
// version. The failure is a line for the log.
[[nodiscard]] Result<SherpaLibraryInfo, QString> openSherpaLibrary(const QString& path = sherpaLibraryPath());

// Creates the engine for the model in `folder`: the seven files in the
// Supertonic member, four CPU threads, one sentence at a time. With `debug`
// the library writes its configuration to standard error. The engine is never
// destroyed; it lives as long as the process. Call off the main thread.
[[nodiscard]] Result<std::unique_ptr<VoiceEngine>, QString> createSherpaVoice(const QString& folder, bool debug = false,
                                                                              const QString& library = sherpaLibraryPath());

} // namespace quillmar
