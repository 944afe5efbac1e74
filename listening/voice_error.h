#pragma once

#include <QString>

namespace quillmar {

// A failure of the built-in voice, in the user's words.
struct VoiceError {
    QString message;

    static VoiceError notLoadable() { return {QStringLiteral("The voice could not be loaded.")}; }
    static VoiceError notUnpackable() { return {QStringLiteral("The voice could not be unpacked.")}; }
    // The archive did not arrive whole: no network, a refused or broken
    // connection.
    static VoiceError notDownloaded()
    {
        return {QStringLiteral("The voice could not be downloaded. Try again when you're online.")};
    }
    // The server was reached but did not give the archive (a missing file, a
    // server error): being online would not help.
    static VoiceError notOnServer() { return {QStringLiteral("The voice could not be downloaded from its server.")}; }
    // The archive arrived but is not the one this program asks for.
    static VoiceError notTheExpectedFile() { return {QStringLiteral("The downloaded voice was not the expected file.")}; }
    // The download was ended before its end (its sheet closed, Quillmar
    // quitting): nothing went wrong, and nothing of it is left.
    static VoiceError cancelled() { return {QStringLiteral("The voice's download was cancelled.")}; }
    static VoiceError notLoaded() { return {QStringLiteral("The voice is not loaded.")}; }
    // Every block of the article came to no sound: no file is written for it.
    static VoiceError noSpeech() { return {QStringLiteral("The article gave no speech.")}; }

    bool operator==(const VoiceError&) const = default;
};

} // namespace quillmar
