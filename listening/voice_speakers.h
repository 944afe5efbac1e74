#pragma once

#include <QList>
#include <QString>

namespace quillmar {

// A speaker of the built-in voice's model that the program offers: the id
// the engine takes, a lower-case key, and the name the user sees.
struct VoiceSpeaker {
    qint32 id;
    QString key;
    QString name;
};

// The offered speakers, in the order they are listed. Ids 2, 4 and 5 of the
// model are left out.
const QList<VoiceSpeaker>& voiceSpeakers();

// Used when the stored speaker is not one of the table's.
inline constexpr qint32 DefaultVoiceSpeaker = 6;

bool isVoiceSpeaker(qint64 id);

// Runs once at launch, before any window: registers the default speaker and
// mends stored voice settings that no control could have written. A speaker
// that is not offered becomes the default; an unknown engine becomes the
// built-in voice, while a stored "system" or "none" stays as the user chose.
void settleVoiceDefaults();

} // namespace quillmar
