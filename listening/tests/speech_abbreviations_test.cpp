/*
 * Checks how the whole speech normaliser reads abbreviations, ampersands, acronyms and words in
 * capitals. Each test gives a table of inputs and expected readings to one helper, which runs
 * every row through normalizeForSpeech with the British reading and an empty rule set, so that no
 * pronunciation rule can change an answer. Since the full pipeline runs, a row can fail because of
 * a stage other than the one its test is about. The last two tests also call single steps
 * directly, to pin down what such a step returns for a text it leaves alone.
 */
#include "listening/speech_abbreviations.h"
#include "listening/speech_pronunciations.h"
#include "listening/speech_text.h"

#include <vector>

#include <gtest/gtest.h>

using namespace quillmar;

namespace {

struct AbbreviationCase {
    const char* input;
    const char* expected;
};

void expectAbbreviations(const std::vector<AbbreviationCase>& cases)
{
    // The inputs hold only the address of this rule set, so it has to live as long as the loop
    // that uses it.
    const PronunciationRules none;
    for (const AbbreviationCase& c : cases) {
        // A failed expectation does not end the loop, so one run reports every wrong row; the
        // streamed input tells which row it was.
        EXPECT_EQ(normalizeForSpeech(QString::fromUtf8(c.input), {false, &none}), QString::fromUtf8(c.expected))
            << c.input;
    }
}

} // namespace

// Several rows pin what happens to the full stop. It goes with the abbreviation in mid-sentence
// ("Apple Inc. made it") but stays at the end of the block ("Apple Inc.") and, for "etc.", before
// a capital. Units need a number in front: "5 hrs" is expanded, "hrs alone" is not.
TEST(SpeechAbbreviations, TitlesShorthandAndCompanyWords)
{
    expectAbbreviations({
        {"Mr. Smith", "Mister Smith"},
        {"Dr Jones", "Doctor Jones"},
        {"Prof. Lee", "Professor Lee"},
        {"etc. The end", "et cetera. The end"},
        {"etc., and more", "et cetera, and more"},
        {"e.g. this", "for example this"},
        {"i.e. that", "that is that"},
        {"Apple Inc.", "Apple Incorporated."},
        {"Apple Inc. made it", "Apple Incorporated made it"},
        {"Smith et al. found", "Smith and others found"},
        {"Brown vs. the Board", "Brown versus the Board"},
        {"Jones Bros. and Smith plc", "Jones Brothers and Smith P L C"},
        {"Smith & Co., London", "Smith and Company, London"},
        {"Acme Ltd", "Acme Limited"},
        {"5 hrs", "5 hours"},
        {"hrs alone", "hrs alone"},
        {"10 mins and 30 secs", "10 minutes and 30 seconds"},
        {"No. 5 and no. 5", "number 5 and number 5"},
        {"Nos. 5 and 6", "numbers 5 and 6"},
        {"a PhD", "a P H D"},
        {"approx. 5", "approximately 5"},
        {"c. 1850", "circa 1850"},
        {"est. 1901", "established 1901"},
        {"coffee w/o sugar b/c of diet", "coffee without sugar because of diet"},
        {"N.B. read this", "note read this"},
        {"a.k.a. the boss", "also known as the boss"},
    });
}

TEST(SpeechAbbreviations, WholeWordsOnly)
{
    // Without whole-word matching "Drive" read "Doctorive", "Include"
    // "Incorporatedlude", "Professional" "Professoressional", and "Mrs" was
    // caught by the "Mr" rule, which runs first: "Misters Smith".
    expectAbbreviations({
        {"Drive home", "Drive home"},
        {"Include them", "Include them"},
        {"Professional work", "Professional work"},
        {"Mrs Smith", "Missus Smith"},
        {"Mrs. Smith", "Missus Smith"},
        {"Ms Smith", "Miz Smith"},
        {"etcetera", "etcetera"},
        {"Incorporate", "Incorporate"},
        {"Junior Jr", "Junior Junior"},
        {"Srinagar", "Srinagar"},
        {"Corporal Corp.", "Corporal Corporation."},
        {"Brosnan", "Brosnan"},
        {"Versus vs", "Versus versus"},
    });
}

TEST(SpeechAbbreviations, EndOfBlockAndGluedWords)
{
    // The end of the block counts for the rules that look for it, and an
    // expansion glued to the next word gets a space.
    expectAbbreviations({
        {"Fifth Ave", "Fifth Avenue"},
        {"Fifth Ave.", "Fifth Avenue."},
        {"Abbey Rd, London", "Abbey Road, London"},
        {"Smith & Co.", "Smith and Company."},
        {"coffee w/ milk", "coffee with milk"},
        {"coffee w/milk", "coffee with milk"},
        {"bread, milk &c.", "bread, milk et cetera."},
    });
}

// Position decides what "St" means: before a name it is "Saint", after a name at the end of the
// block it is "Street".
TEST(SpeechAbbreviations, StreetsSaintsAndAmpersands)
{
    expectAbbreviations({
        {"St Paul's", "Saint Paul's"},
        {"St. Paul's", "Saint Paul's"},
        {"Baker St", "Baker Street"},
        {"Baker St.", "Baker Street."},
        {"M&S", "M and S"},
        {"rock & roll", "rock and roll"},
        {"Mt Everest", "Mount Everest"},
    });
}

TEST(SpeechAbbreviations, AcronymsWordsSpelledOrLowered)
{
    expectAbbreviations({
        {"NASA stays", "NASA stays"},
        {"and NATO too", "and NATO too"},
        {"the BBC said", "the B B C said"},
        {"CEOs agree", "C E Os agree"},
        {"B2B sales", "B to B sales"},
        {"HSBC bank", "H S B C bank"},
        {"the FBI said", "the F B I said"},
        {"the SCOTUS ruling", "the scotus ruling"},
        {"ESG funds", "ESG funds"},
        {"B4 noon", "B for noon"},
        {"a VIII here", "a VIII here"},
    });
    EXPECT_EQ(speakAcronym(QStringLiteral("ISA")), QStringLiteral("ISA"));
    EXPECT_EQ(speakAcronym(QStringLiteral("PSD2")), QStringLiteral("P S D to"));
    // Four letters are spelled out, but the run of five in the next row comes back unchanged
    // although it has no vowel either.
    EXPECT_EQ(speakAcronym(QStringLiteral("XYZW")), QStringLiteral("X Y Z W"));
    EXPECT_EQ(speakAcronym(QStringLiteral("BCDFG")), QStringLiteral("BCDFG"));
}

TEST(SpeechAbbreviations, BlocksInCapitals)
{
    expectAbbreviations({
        {"BREAKING NEWS: The minister resigned", "breaking news: The minister resigned"},
        {"BREAKING NEWS FROM THE BBC", "breaking news from the B B C"},
        {"WHO IS IT", "W H O is it"},
        {"The FBI said so", "The F B I said so"},
        {"UK GDP FALLS AGAIN in March", "U K G D P falls again in March"},
    });
    // A lead-in that is the whole block is left to the shouted-text rule.
    EXPECT_EQ(lowerCapsLeadIn(QStringLiteral("ALL IN CAPITALS")), QStringLiteral("ALL IN CAPITALS"));
    // A lead-in made only of acronyms is not lowered, so their capitals are still there when they
    // are spelled out.
    EXPECT_EQ(lowerCapsLeadIn(QStringLiteral("BBC FT report")), QStringLiteral("BBC FT report"));
    EXPECT_EQ(lowerShoutedText(QStringLiteral("Only ONE word")), QStringLiteral("Only ONE word"));
}
