#pragma once

#include <QString>
#include <QStringList>

#include <QtGlobal>

namespace quillmar {

// One piece of speech and the block it belongs to.
struct VoicePiece {
    int block = 0;
    QString text;
};

// A short line without a closing mark (a heading, a caption, a list line):
// at most 89 characters and empty or ending in something other than the full
// stop, "!", "?" or a closing double quote. Taken from the block as the page
// gave it, not from its speech text.
bool isHeadingBlock(const QString& blockText);

// The silence after a piece, in frames at the model's pace: a quarter second
// within a block; after the title 0.9 s, after a heading 0.7 s, after any
// other block 0.4 s.
qint64 pauseFrames(int sampleRate, int block, bool headingBlock, bool nextInSameBlock);

// The same, shortened or lengthened with the listener's speed (truncated).
// Counts are 64-bit, so no speed the controls allow can overflow them.
qint64 pauseFrames(int sampleRate, int block, bool headingBlock, bool nextInSameBlock, float speed);

// The pieces of one block's speech text: the title (block 0) is cut at its
// clauses, every other block at its sentences.
QList<VoicePiece> piecesOfBlock(int block, const QString& speechText);

} // namespace quillmar
