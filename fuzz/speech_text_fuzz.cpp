// Article text turned into what a voice reads: every rule runs over text the
// page gave, and a pass that runs out of time leaves its text as it was.
#include "listening/speech_pieces.h"
#include "listening/speech_text.h"

#include <QString>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString block = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    quillmar::SpeechInputs inputs;
    inputs.usRegion = size % 2 == 1;
    const QString spoken = quillmar::normalizeForSpeech(block, inputs);
    const QStringList sentences = quillmar::speechSentences(spoken);
    const QStringList clauses = quillmar::speechClauses(block);
    (void)sentences;
    (void)clauses;
    return 0;
}
