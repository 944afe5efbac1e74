#pragma once

#include <QString>

namespace quillmar {

class PronunciationRules;

// The two things the speech text depends on besides the block itself.
struct SpeechInputs {
    bool usRegion = false;                                // dates and metric words the American way
    const PronunciationRules* pronunciations = nullptr;   // none: nothing is respelt

    // The system locale's region and the bundle's pronunciations file.
    static SpeechInputs current();
};

// One block of English article text (a heading, a paragraph or a list item)
// turned into the text a voice is given: credits, web and e-mail addresses,
// footnote marks, markup, quotation marks, symbols and emoji taken out;
// domain names, dates, times, money, units, signs, Roman numerals after
// names, abbreviations and capitals rewritten in words. Never fails; an empty
// block gives an empty result. Safe on any thread, several at once.
QString normalizeForSpeech(const QString& block, const SpeechInputs& inputs);
QString normalizeForSpeech(const QString& block);

} // namespace quillmar
