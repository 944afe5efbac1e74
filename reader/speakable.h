#pragma once

#include <QStringList>
#include <QVariant>

namespace quillmar {

// The article's speakable blocks in reading order, and the block to start
// from when none is asked for.
struct SpeakableBlocks {
    QStringList blocks;
    int first = 0;

    bool operator==(const SpeakableBlocks&) const = default;
};

// Reads the answer of vorrel.speakable(): a JSON text (not a script object)
// of an object with "blocks", a list of strings, and an integer "first".
// Anything malformed gives no blocks and 0.
SpeakableBlocks parseSpeakableReply(const QVariant& reply);

} // namespace quillmar
