#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>

namespace quillmar {

// True when the locale names a region and that region is the United States:
// dates then read month first ("March 5, 2024") and metric words take the
// American spelling ("kilometers").
bool isUSRegion(const QLocale& locale);
// The same for the system locale, read on every call.
bool isUSRegion();

// Stage 4 of the speech text: dates, clock times, day and month
// abbreviations, rates, money, percentages, units, quarters, fractions,
// ranges, signs and Roman numerals after a name, rewritten for a voice.
// Numbers themselves stay in digits, which voices read well.
QString normalizeNumbers(const QString& text, bool usRegion);

// Transforms of the number rules. Each takes the groups of a match (element 0
// the whole match) and gives the words to say, or none to leave the match
// as it was.
std::optional<QString> spokenDate(const QStringList& groups, bool usRegion);
std::optional<QString> spokenISODate(const QStringList& groups, bool usRegion);
std::optional<QString> spokenRange(const QStringList& groups);
std::optional<QString> spokenRegnal(const QStringList& groups);

// The value of a Roman numeral of the letters I, V, X, L and C ("XIV" is 14);
// any other character counts nothing.
int romanValue(QStringView numeral);

} // namespace quillmar
