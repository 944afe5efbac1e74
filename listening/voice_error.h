#pragma once

#include <QString>

namespace quillmar {

// A failure of the built-in voice, in the user's words.
struct VoiceError {
    QString message;

    static VoiceError notLoadable() { return {QStringLiteral("The voice could not be loaded.")}; }
    static VoiceError notUnpackable() { return {QStringLiteral("The voice could not be unpacked.")}; }
    static VoiceError notLoaded() { return {QStringLiteral("The voice is not loaded.")}; }
    // Every block of the article came to no sound: no file is written for it.
    static VoiceError noSpeech() { return {QStringLiteral("The article gave no speech.")}; }

    bool operator==(const VoiceError&) const = default;
};

} // namespace quillmar
