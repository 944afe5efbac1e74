/*
 * Checks how numbers, dates, money, units, signs and Roman numerals are turned into words. Most
 * tests pass a table to one helper that reads each input through the whole normaliser twice, once
 * as British and once as American, with no pronunciation rules. The last test calls the number
 * transforms directly with ready-made match groups, to show which inputs they refuse; in the
 * tables a refused match shows up as text that stays as it was written.
 */
#include "listening/speech_numbers.h"
#include "listening/speech_pronunciations.h"
#include "listening/speech_text.h"

#include <QLocale>

#include <vector>

#include <gtest/gtest.h>

using namespace quillmar;

namespace {

struct Case {
    const char* input;
    const char* expected;
    const char* expectedInUS = nullptr; // when the American reading differs
};

// A row without a third string must give the same answer in both regions, so leaving it out is
// itself a check that the region makes no difference.
void expectAll(const std::vector<Case>& cases)
{
    const PronunciationRules none;
    for (const Case& c : cases) {
        const QString input = QString::fromUtf8(c.input);
        EXPECT_EQ(normalizeForSpeech(input, {false, &none}), QString::fromUtf8(c.expected)) << "British: " << c.input;
        const char* american = c.expectedInUS ? c.expectedInUS : c.expected;
        EXPECT_EQ(normalizeForSpeech(input, {true, &none}), QString::fromUtf8(american)) << "American: " << c.input;
    }
}

} // namespace

TEST(SpeechNumbers, RegionComesFromTheLocale)
{
    EXPECT_TRUE(isUSRegion(QLocale(QLocale::English, QLocale::UnitedStates)));
    EXPECT_FALSE(isUSRegion(QLocale(QLocale::English, QLocale::UnitedKingdom)));
    // The C locale names no American region, so it falls to the British reading.
    EXPECT_FALSE(isUSRegion(QLocale::c()));
}

TEST(SpeechNumbers, DatesFollowTheRegion)
{
    // Slashed and dotted dates are read day first in Britain and month first in America. When the
    // first or second number cannot fill its place the text is left alone rather than swapped:
    // "31/12/24" would need a month 31 in America. Year-first dates have a fixed order, so there
    // the region changes only the spoken form.
    expectAll({
        {"3/4/2024", "3 April 2024", "March 4, 2024"},
        {"31/12/24", "31 December 2024", "31/12/24"},
        {"12/31/24", "12/31/24", "December 31, 2024"},
        {"05.06.2023", "5 June 2023", "May 6, 2023"},
        {"2024-03-05", "5 March 2024", "March 5, 2024"},
        {"2024-13-05", "2024-13-05"},
        {"32/1/2024", "32/1/2024", "32/1/2024"},
    });
}

TEST(SpeechNumbers, TimesAndDayAndMonthNames)
{
    // Short day and month names are expanded only next to a number or at the end of the block;
    // "Jan on its own" stays. The stop after "Jan." survives before a capital or at the end, but
    // "Sept. 9" loses it.
    expectAll({
        {"5.30pm", "5:30 p.m"},
        {"5pm and 5 pm", "5 p.m and 5 p.m"},
        {"10 AM", "10 A.m"},
        {"Mon 5", "Monday 5"},
        {"5 Jan", "5 January"},
        {"5 Jan. The end", "5 January. The end"},
        {"It was Jan.", "It was January."},
        {"Jan on its own", "Jan on its own"},
        {"Tues 4 and Sept. 9", "Tuesday 4 and September 9"},
    });
}

TEST(SpeechNumbers, SpeedsRatesAndCurrencyCodes)
{
    expectAll({
        {"100 km/h", "100 kilometres an hour", "100 kilometers an hour"},
        {"10m/s", "10 metres a second", "10 meters a second"},
        {"5/day", "5 a day"},
        {"USD 5 and US$5", "5 dollars and 5 dollars"},
        {"GBP10", "10 pounds"},
        {"EUR3", "3 euros"},
    });
}

TEST(SpeechNumbers, MoneyAndMagnitudes)
{
    // The letter "m" depends on what surrounds it: million after a currency amount or at the end
    // of the block, metres before another word or "/s". In "£5-10m" the magnitude and the currency
    // belong to both ends of the range, hence "5 million pounds to 10 million pounds".
    expectAll({
        {"£5-10m", "5 million pounds to 10 million pounds"},
        {"£3.5bn", "3.5 billion pounds"},
        {"$4.99", "4 dollars 99"},
        {"£1", "1 pound"},
        {"¥500", "500 yen"},
        {"₹20", "20 rupees"},
        {"€2tn", "2 trillion euros"},
        {"100m sprint", "100 metres sprint"},
        {"100m", "100 million"},
        {"20m/s", "20 metres a second", "20 meters a second"},
        {"5k", "5 thousand"},
        {"50p", "50 pence"},
        {"1p", "1 penny"},
    });
}

TEST(SpeechNumbers, PercentagesDegreesAndMultipliers)
{
    expectAll({
        {"5%", "5 percent"},
        {"5 pct", "5 percent"},
        {"25bps", "25 basis points"},
        {"2pp", "2 percentage points"},
        {"20°C", "20 degrees"},
        {"70°F", "70 degrees Fahrenheit"},
        {"90°", "90 degrees"},
        {"3x", "3 times"},
    });
}

TEST(SpeechNumbers, AreasKeepTheirSuperscript)
{
    // The footnote rule strips superscript digits; a "²" right after a
    // number and "m" or "km" is a unit and must reach the area rules, and the
    // "m" before it is metres, not millions.
    expectAll({
        {"50km²", "50 square kilometres", "50 square kilometers"},
        {"50 m²", "50 square metres", "50 square meters"},
        {"a 50m² flat", "a 50 square metres flat", "a 50 square meters flat"},
        {"sq ft", "square feet"},
        {"A claim²", "A claim"},
        // Only the "²" is a unit; any other mark after "m" is a footnote.
        {"5m³", "5 million"},
        {"100m†", "100 million"},
        {"100 m‡ sprint", "100 metres sprint"},
        {"50 m²† flat", "50 square metres flat", "50 square meters flat"},
        {"50km²³", "50 square kilometres", "50 square kilometers"},
    });
}

TEST(SpeechNumbers, QuartersYearsAndDecades)
{
    expectAll({
        {"Q3", "the third quarter"},
        {"H1 2024", "the first half of 2024"},
        {"FY24", "the financial year 24"},
        {"YoY and q/q and MoM", "year on year and quarter on quarter and month on month"},
        {"mid-'90s", "mid-90s"},
    });
}

TEST(SpeechNumbers, FractionsAndRanges)
{
    // A range is read only when it rises: "1990-2000" is, while "10-5" and "1990-95" are not,
    // since 95 is less than 1990. With a slash, "1/2" and "3/4" are fractions, "24/7" has a fixed
    // reading, and three parts are left alone.
    expectAll({
        {"2½", "2 a half"},
        {"1/2", "a half"},
        {"3/4 done", "three quarters done"},
        {"3/5", "3 to 5"},
        {"24/7", "twenty-four seven"},
        {"and/or", "and or"},
        {"1/2/3", "1/2/3"},
        {"1990-2000", "1990 to 2000"},
        {"1990-95", "1990-95"},
        {"10-05", "10-05"},
        {"10-5", "10-5"},
        {"pages 4–12", "pages 4 to 12"},
    });
}

TEST(SpeechNumbers, SignsAndComparisons)
{
    expectAll({
        {"-5", "minus 5"},
        {"18+", "18 or more"},
        {"A+B", "A plus B"},
        {"x ≥5", "x at least 5"},
        {"x ≤ 5", "x at most 5"},
        {"over >5", "over more than 5"},
        {"under <£5", "under less than 5 pounds"},
        {"2×3", "2 times 3"},
        {"it was ~5 days", "it was about 5 days"},
        {"5 ± 1", "5 plus or minus 1"},
        {"A → B", "A to B"},
        {"x = y", "x equals y"},
        {"§ 4", "section 4"},
        {"@jane", "at jane"},
    });
}

TEST(SpeechNumbers, RomanNumeralsAfterNames)
{
    // Monarchs and popes take an ordinal, while wars and film titles take a plain number.
    expectAll({
        {"Henry VIII", "Henry the eighth"},
        {"Pope Pius XII", "Pope Pius the twelfth"},
        {"World War II", "World War 2"},
        {"Rocky IV", "Rocky 4"},
        {"King Charles III", "King Charles the third"},
    });
    // In capitals the name is not matched; the acronym rule reads the name as a word.
    EXPECT_EQ(normalizeNumbers(QStringLiteral("HENRY VIII"), false), QStringLiteral("HENRY VIII"));
}

TEST(SpeechNumbers, TransformsDeclineWhatTheyCannotRead)
{
    // A smaller numeral before a larger one is subtracted: XIV is 10 + (5 - 1) = 14.
    EXPECT_EQ(romanValue(u"XIV"), 14);
    EXPECT_EQ(romanValue(u"IX"), 9);
    EXPECT_EQ(romanValue(u"XIX"), 19);
    // The list is laid out like a regex match: the whole text first, then day, month and year as
    // captured. Here 13 is no month, so there is no reading.
    EXPECT_FALSE(spokenDate({QStringLiteral("13/13/2024"), QStringLiteral("13"), QStringLiteral("13"), QStringLiteral("2024")}, false));
    EXPECT_FALSE(spokenRange({QStringLiteral("10-5"), QStringLiteral("10"), QStringLiteral("5")}));
    // The leading zero of the month does no harm, and the two-digit year 24 becomes 2024.
    EXPECT_EQ(spokenDate({QStringLiteral("5/3/24"), QStringLiteral("5"), QStringLiteral("03"), QStringLiteral("24")}, false),
              QStringLiteral("5 March 2024"));
}
