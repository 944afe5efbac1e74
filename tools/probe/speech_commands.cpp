// Speech text and speech pieces, from standard input.
#include "tools/probe/probe.h"

#include "listening/speech_pieces.h"
#include "listening/speech_text.h"

namespace quillmar::probe {
namespace {

// Each line of standard input is one block; one line of speech text comes
// out for each, empty when nothing in the block is spoken.
int speechText(const QStringList&)
{
    const SpeechInputs inputs = SpeechInputs::current();
    const QStringList blocks = readStandardInput().split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        if (i == blocks.size() - 1 && blocks[i].isEmpty())
            break; // the line feed that ends the input opens no block
        out(normalizeForSpeech(blocks[i], inputs) + QLatin1Char('\n'));
    }
    return 0;
}

// The sentence pieces of standard input, one per line.
int speechPieces(const QStringList&)
{
    for (const QString& piece : speechSentences(readStandardInput()))
        out(piece + QLatin1Char('\n'));
    return 0;
}

const Registration text{{"speech-text", "< blocks, one a line", speechText}};
const Registration pieces{{"speech-pieces", "< text", speechPieces}};

} // namespace
} // namespace quillmar::probe
