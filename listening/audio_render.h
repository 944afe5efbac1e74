#pragma once

#include "listening/aac_writer.h"
#include "listening/voice_pauses.h"
#include "platform/result.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <vector>

namespace quillmar {

// Every block's speech text cut into pieces, all at once, for a file made
// ahead of time.
QList<VoicePiece> renderPiecesOf(const QStringList& blocks);

struct RenderedSound {
    // The second at which each block's first piece begins. A block without
    // pieces takes the time of the next one that has some; the blocks after
    // the last such block take the whole length.
    QList<double> blockTimes;
    qint64 frames = 0;       // all frames written, pauses included
    qint64 speechFrames = 0; // frames of speech alone
};

using PieceMaker = std::function<std::vector<float>(const VoicePiece& piece, float speed)>;

// Generates the pieces one at a time at the model's own pace (the title a
// little slower, as when read live) and writes them with the same pauses as
// live reading. The listener's speed plays no part: the player applies it.
// Fails with the writer's error text.
Result<RenderedSound, QString> renderSound(const QList<VoicePiece>& pieces, const QStringList& blocks, int sampleRate,
                                           const PieceMaker& make, SoundWriter& writer);

} // namespace quillmar
