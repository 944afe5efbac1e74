#pragma once

#include <QString>

#include "platform/icu_regex.h"

#include <optional>

namespace quillmar {

// Stage 5 of the speech text: abbreviations written out ("Dr" reads
// "Doctor", "e.g." "for example"), "St" as Street or Saint, ampersands,
// blocks and lead-ins in capitals brought back to ordinary case, and every
// run of capitals said as a word, spelled out, or read as a lower-case word.
QString expandAbbreviations(const QString& text);

// The transform of the abbreviation passes: `expansion` for the match, with
// the full stop kept when the abbreviation ended a sentence.
std::optional<QString> abbreviationReplacement(const QString& expansion, const IcuMatch& match);
// How a run of capitals is read: "NASA" stays, "BBC" reads "B B C", "CEOs"
// reads "C E Os", "SCOTUS" reads "scotus".
QString speakAcronym(const QString& run);

// A block that opens with a few words in capitals (a kicker) has them lower-cased.
QString lowerCapsLeadIn(const QString& text);
// A block written mostly in capitals is brought back to ordinary case,
// leaving what looks like an acronym.
QString lowerShoutedText(const QString& text);

} // namespace quillmar
