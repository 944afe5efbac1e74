/*
 * Holds the table of speakers on offer and mends the stored speaker and engine against what the
 * program knows. The launch step looks ids up in the same table the rest of the program lists
 * from, so adding or removing a row also changes which stored ids survive.
 */
#include "listening/voice_speakers.h"

#include "platform/defaults.h"

#include <algorithm>

namespace quillmar {

const QList<VoiceSpeaker>& voiceSpeakers()
{
    // The ids have gaps, so a speaker's place in the list is not its id.
    static const QList<VoiceSpeaker> speakers{
        {0, QStringLiteral("ada"), QStringLiteral("Ada")},
        {1, QStringLiteral("clara"), QStringLiteral("Clara")},
        {3, QStringLiteral("nell"), QStringLiteral("Nell")},
        {6, QStringLiteral("hugh"), QStringLiteral("Hugh")},
        {7, QStringLiteral("oscar"), QStringLiteral("Oscar")},
        {8, QStringLiteral("rupert"), QStringLiteral("Rupert")},
    };
    return speakers;
}

// Takes 64 bits so that a large stored number is not narrowed first: 4294967302 would otherwise
// become 6 and pass.
bool isVoiceSpeaker(qint64 id)
{
    const auto& speakers = voiceSpeakers();
    return std::any_of(speakers.cbegin(), speakers.cend(), [&](const VoiceSpeaker& s) { return s.id == id; });
}

void settleVoiceDefaults()
{
    Defaults& defaults = Defaults::shared();
    const QString speakerKey = QStringLiteral("voiceSpeaker");
    defaults.registerDefaults({{speakerKey, DefaultVoiceSpeaker}});

    // A value that is no whole number, or does not fit 32 bits, is not an id.
    bool whole = false;
    const qint64 speaker = defaults.value(speakerKey).toLongLong(&whole);
    if (!whole || !isVoiceSpeaker(speaker))
        defaults.setValue(speakerKey, DefaultVoiceSpeaker);

    const QString engineKey = QStringLiteral("voiceEngine");
    // An unset engine stays unset.
    if (defaults.contains(engineKey)) {
        const QString engine = defaults.string(engineKey);
        if (engine != u"quillmar" && engine != u"system" && engine != u"none")
            defaults.setValue(engineKey, QStringLiteral("quillmar"));
    }
}

} // namespace quillmar
