/*
 * Cuts a block's speech text into pieces and gives the silence to leave after each, in frames.
 */
#include "listening/voice_pauses.h"

#include "listening/speech_pieces.h"
#include "platform/text.h"

namespace quillmar {

bool isHeadingBlock(const QString& blockText)
{
    if (graphemeCount(blockText) > 89)
        return false;
    if (blockText.isEmpty())
        return true;
    const QChar last = blockText.back();
    return !(last == u'.' || last == u'!' || last == u'?' || last == QChar(0x201D) || last == u'"');
}

qint64 pauseFrames(int sampleRate, int block, bool headingBlock, bool nextInSameBlock)
{
    const qint64 rate = sampleRate;
    // Asked first, so a title cut into several clauses gets its 0.9 s only after the last of them.
    if (nextInSameBlock)
        return rate / 4;
    // Multiplying before dividing keeps the fraction: 44100 * 9 / 10 is 39690, while 9 / 10 alone
    // would be 0.
    if (block == 0)
        return rate * 9 / 10;
    if (headingBlock)
        return rate * 7 / 10;
    return rate * 2 / 5;
}

qint64 pauseFrames(int sampleRate, int block, bool headingBlock, bool nextInSameBlock, float speed)
{
    // Speed must be above zero; 16800 frames at 1.5 become 11200.
    return qint64(float(pauseFrames(sampleRate, block, headingBlock, nextInSameBlock)) / speed);
}

QList<VoicePiece> piecesOfBlock(int block, const QString& speechText)
{
    const QStringList texts = block == 0 ? speechClauses(speechText) : speechSentences(speechText);
    QList<VoicePiece> pieces;
    pieces.reserve(texts.size());
    for (const QString& text : texts)
        pieces.append({block, text});
    return pieces;
}

} // namespace quillmar
