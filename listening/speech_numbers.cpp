/*
 * Rewrites dates, times, money, measures, fractions, ranges and Roman numerals as words a voice
 * can read. normalizeNumbers picks one of two pass lists, American or other, and runs it over the
 * text; both lists are built once and shared. A pass joins a pattern and a pre-check to either a
 * replacement string or a function such as spokenDate, which can decline a match by returning
 * nothing. Order is the rule to keep, since later passes read what earlier ones wrote: "GBP 5m"
 * becomes "GBP5m", "£5m", "£5 million" and at last "5 million pounds".
 */
#include "listening/speech_numbers.h"

#include "listening/speech_pass.h"

#include <QSet>

#include <array>
#include <utility>

namespace quillmar {
namespace {

using speech::PreCheck;
using speech::SpeechPass;

const std::array<const char*, 12> monthNames = {
    "January", "February", "March", "April", "May", "June",
    "July", "August", "September", "October", "November", "December"};

// The order counts: "Tue" is tried before "Tues" and "Sept" before "Sep",
// and each needs the word boundaries of its passes to leave the other alone.
const std::array<std::pair<const char*, const char*>, 23> dateAbbreviations = {{
    {"Mon", "Monday"}, {"Tue", "Tuesday"}, {"Tues", "Tuesday"}, {"Wed", "Wednesday"},
    {"Weds", "Wednesday"}, {"Thu", "Thursday"}, {"Thur", "Thursday"}, {"Thurs", "Thursday"},
    {"Fri", "Friday"}, {"Sat", "Saturday"}, {"Sun", "Sunday"}, {"Jan", "January"},
    {"Feb", "February"}, {"Mar", "March"}, {"Apr", "April"}, {"Jun", "June"},
    {"Jul", "July"}, {"Aug", "August"}, {"Sept", "September"}, {"Sep", "September"},
    {"Oct", "October"}, {"Nov", "November"}, {"Dec", "December"},
}};

// The symbol as it enters a pattern (the dollar escaped), the symbol as it
// stands in text (for the pre-check), and the spoken plural.
struct Currency {
    const char* pattern;
    const char* symbol;
    const char* word;
};
const std::array<Currency, 5> currencyWords = {{
    {"£", "£", "pounds"}, {"\\$", "$", "dollars"}, {"€", "€", "euros"}, {"¥", "¥", "yen"}, {"₹", "₹", "rupees"},
}};

const std::array<std::pair<const char*, const char*>, 4> quarterOrdinals = {{
    {"1", "first"}, {"2", "second"}, {"3", "third"}, {"4", "fourth"},
}};

const std::array<std::pair<const char*, const char*>, 7> fractionWords = {{
    {"1/2", "a half"}, {"1/3", "a third"}, {"1/4", "a quarter"}, {"3/4", "three quarters"},
    {"2/3", "two thirds"}, {"1/5", "a fifth"}, {"1/10", "a tenth"},
}};

// Indexed by the number itself, so the empty string fills place 0. The last index, 20, matches
// both the highest numeral in the Roman pattern (XX) and the upper check in spokenRegnal; extend
// all three together.
const std::array<const char*, 21> ordinalWords = {
    "", "first", "second", "third", "fourth", "fifth", "sixth", "seventh", "eighth", "ninth", "tenth",
    "eleventh", "twelfth", "thirteenth", "fourteenth", "fifteenth", "sixteenth", "seventeenth",
    "eighteenth", "nineteenth", "twentieth"};

// Entries are in lower case because spokenRegnal lower-cases the word before looking it up. Titles
// such as "king" and "pope" stand beside the names.
const QSet<QString>& regnalNames()
{
    static const QSet<QString> names = [] {
        QSet<QString> set;
        for (const char* name : {"henry", "edward", "george", "charles", "elizabeth", "william", "richard", "james",
                                 "louis", "leo", "pius", "john", "paul", "benedict", "francis", "philip",
                                 "frederick", "napoleon", "ivan", "peter", "catherine", "mary", "anne",
                                 "alexander", "nicholas", "umberto", "haakon", "olav", "harald", "gustav", "carl",
                                 "ferdinand", "alfonso", "juan", "felipe", "ludwig", "otto", "wilhelm", "ramses",
                                 "ptolemy", "pope", "king", "queen", "tsar", "kaiser", "emperor", "sultan", "shah"})
            set.insert(QString::fromLatin1(name));
        return set;
    }();
    return names;
}

// The patterns hold characters such as "£", "–" and "½" as UTF-8. Read as Latin-1, "£" would turn
// into two characters and its pattern would no longer match.
QString utf8Text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// The needles must cover every form the pattern can match, or text the pass is meant to change
// could fail the pre-check. A pattern with two alternatives, like "km²" or "sq km", therefore
// lists a needle for each.
PreCheck any(std::initializer_list<const char*> needles, bool digit = false)
{
    PreCheck check;
    for (const char* needle : needles)
        check.anyOf << utf8Text(needle);
    check.needsDigit = digit;
    return check;
}

// Goes with passes whose pattern ignores case: with a case-sensitive check, "5PM" would hold
// neither "am" nor "pm".
PreCheck anyCase(std::initializer_list<const char*> needles, bool digit = false)
{
    PreCheck check = any(needles, digit);
    check.caseSensitivity = Qt::CaseInsensitive;
    return check;
}

// A date in words: "March 5, 2024" in the United States, "5 March 2024" elsewhere.
QString dateInWords(int day, int month, const QString& year, bool us)
{
    // The month must already be within 1 to 12, as both callers check; anything else would index
    // outside the array.
    const QString name = utf8Text(monthNames[size_t(month - 1)]);
    if (us)
        return QStringLiteral("%1 %2, %3").arg(name).arg(day).arg(year);
    return QStringLiteral("%1 %2 %3").arg(day).arg(name, year);
}

// The list is in running order, so moving a pass can change what later ones find. The region
// affects only the date wording and the spelling of metre and kilometre.
std::vector<SpeechPass> buildPasses(bool us)
{
    std::vector<SpeechPass> passes;
    auto add = [&](const char* pattern, const char* replacement, PreCheck check = {}) {
        passes.emplace_back(utf8Text(pattern), utf8Text(replacement), std::move(check));
    };
    auto addAnyCase = [&](const char* pattern, const char* replacement, PreCheck check) {
        passes.emplace_back(utf8Text(pattern), utf8Text(replacement), std::move(check), IcuRegex::Case::Insensitive);
    };

    // Dates with numbers, then clock times.
    passes.emplace_back(utf8Text("\\b(\\d{1,2})[/.](\\d{1,2})[/.](\\d{4}|\\d{2})\\b"),
                        [us](const IcuMatch& m) { return spokenDate(m.groups(), us); }, any({"/", "."}, true));
    // The region is captured by value because the pass outlives this call.
    passes.emplace_back(utf8Text("\\b(\\d{4})-(\\d{2})-(\\d{2})\\b"),
                        [us](const IcuMatch& m) { return spokenISODate(m.groups(), us); }, any({"-"}, true));
    // The first two passes put exactly one space before "am" or "pm", which the lookbehind of the
    // third relies on: "5.30pm" becomes "5:30 pm", then "5:30 p.m".
    addAnyCase("\\b(\\d{1,2})[.:](\\d{2})\\s?(am|pm)\\b", "$1:$2 $3", anyCase({"am", "pm"}, true));
    addAnyCase("\\b(\\d{1,2})\\s?(am|pm)\\b", "$1 $2", anyCase({"am", "pm"}, true));
    // "5 pm" reads "5 p.m", with no full stop after the m to end a sentence.
    addAnyCase("(?<=\\d\\s)(a|p)m\\b", "$1.m", anyCase({"am", "pm"}, true));

    // Day and month abbreviations, beside a number or before a full stop.
    for (const auto& [abbreviation, word] : dateAbbreviations) {
        const QString a = utf8Text(abbreviation);
        const QString w = utf8Text(word);
        const QString dotted = a + QLatin1Char('.');
        // The needle is the dotted form where the pattern demands a full stop, and the bare
        // abbreviation where it does not.
        auto pass = [&](const QString& pattern, const QString& replacement, const QString& needle, bool digit) {
            PreCheck check;
            check.anyOf << needle;
            check.needsDigit = digit;
            passes.emplace_back(pattern, replacement, std::move(check));
        };
        // Before a number the full stop only marks the abbreviation and is dropped: "Mar. 5" reads
        // "March 5". With neither a number beside it nor a full stop, an abbreviation is left
        // alone, so "Sat down" and "Sun" keep their ordinary sense.
        pass(utf8Text("\\b") + a + utf8Text("\\.?(?=\\s+\\d)"), w, a, true);
        pass(utf8Text("(?<=\\d\\s)") + a + utf8Text("\\b(?!\\.)"), w, a, true);
        // A full stop before a capital or the end of the text also ends the sentence, so it is
        // kept: "on 5 Mar. The" gives "on 5 March. The". This has to run before the next pass,
        // which drops the full stop in the remaining cases, as in "5 Mar. was".
        pass(utf8Text("(?<=\\d\\s)") + a + utf8Text("\\.(?=\\s+[A-Z]|$)"), w + QLatin1Char('.'), dotted, true);
        pass(utf8Text("(?<=\\d\\s)") + a + utf8Text("\\."), w, dotted, true);
        // The same pair of choices without a number in front, again with the sentence end tried
        // first.
        pass(utf8Text("\\b") + a + utf8Text("\\.(?=\\s+[A-Z]|$)"), w + QLatin1Char('.'), dotted, false);
        pass(utf8Text("\\b") + a + utf8Text("\\.(?!\\w)"), w, dotted, false);
    }

    // Speeds and rates.
    add("(?<=\\d)\\s?km/h\\b", us ? " kilometers an hour" : " kilometres an hour", any({"km/h"}));
    add("(?<=\\d)\\s?m/s\\b", us ? " meters a second" : " metres a second", any({"m/s"}));
    // Needs the digit right before the slash, so it runs ahead of the amount passes: "£5/day"
    // becomes "£5 a day" and later "5 pounds a day". After them the text would be "5 pounds/day"
    // and the lookbehind would fail.
    add("(?<=\\d)\\s?/\\s?(year|month|week|day|hour|hr|kg|km|mile|unit|person|head|share)\\b", " a $1",
        any({"/"}, true));

    // Currency codes become symbols, which the amount passes below read.
    add("\\b(GBP|USD|EUR|US\\$|U\\.S\\.\\$)\\s?(?=\\d)", "$1", any({"GBP", "USD", "EUR", "US$", "U.S.$"}, true));
    add("\\bGBP(?=\\d)", "£", any({"GBP"}, true));
    add("\\b(USD|US\\$|U\\.S\\.\\$)(?=\\d)", "$", any({"USD", "US$", "U.S.$"}, true));
    add("\\bEUR(?=\\d)", "€", any({"EUR"}, true));

    // Money ranges and magnitudes: both ends of a range carry the symbol and the magnitude.
    add("([£$€])\\s?(\\d[\\d,]*(?:\\.\\d+)?)\\s?[–-]\\s?(\\d[\\d,]*(?:\\.\\d+)?)\\s?"
        "(bn|m|k|tn|billion|million|thousand|trillion)\\b",
        "$1$2 $4 to $1$3 $4", any({"£", "$", "€"}, true));
    // Besides naming the magnitude, this puts in the space that the amount patterns require before
    // it. A range has by now been split: "£5-10m" is "£5 m to £10 m", and each half gets its own
    // "million".
    add("(\\d[\\d,]*(?:\\.\\d+)?)\\s?bn\\b", "$1 billion", any({"bn"}, true));
    add("(\\d[\\d,]*(?:\\.\\d+)?)\\s?tn\\b", "$1 trillion", any({"tn"}, true));
    // Has to come before the "million" pass, which would otherwise claim the same "m": "100m
    // sprint" is a distance, and the word that follows is the only sign of it.
    add("(\\d[\\d,]*(?:\\.\\d+)?)\\s?m\\b(?=\\s?(sprint|race|dash|run|swim|freestyle|hurdles|relay|breaststroke|"
        "butterfly|backstroke|long|wide|high|deep|tall|away|above|below|track|pool|walk|lead|range|radius|"
        "altitude|depth|wingspan|stretch|drop|climb|descent|ascent|gap|per)\\b)",
        "$1 metres", any({"m"}, true));
    // Not before a slash (a speed) nor before a superscript two: "50 m²" is an
    // area, read by the square-metre rule further down, not 50 million.
    add("(\\d[\\d,]*(?:\\.\\d+)?)\\s?m\\b(?![/²])", "$1 million", any({"m"}, true));
    add("(\\d[\\d,]*(?:\\.\\d+)?)\\s?k\\b", "$1 thousand", any({"k"}, true));

    // Amounts in five currencies, the magnitude or the pence before the name.
    for (const Currency& currency : currencyWords) {
        const QString s = utf8Text(currency.pattern);
        const QString w = utf8Text(currency.word);
        PreCheck check;
        check.anyOf << utf8Text(currency.symbol);
        check.needsDigit = true;
        // The magnitude goes first, then pence, then the plain amount. "£2.50 million" must become
        // "2.50 million pounds" before the pence pattern can split it, and "£3.50" must become "3
        // pounds 50" before the plain pattern reads "3.50 pounds".
        passes.emplace_back(s + utf8Text("\\s?(\\d[\\d,]*(?:\\.\\d+)?)\\s(thousand|million|billion|trillion)\\b"),
                            utf8Text("$1 $2 ") + w, check);
        passes.emplace_back(s + utf8Text("\\s?(\\d[\\d,]*)\\.(\\d\\d)\\b"), utf8Text("$1 ") + w + utf8Text(" $2"), check);
        passes.emplace_back(s + utf8Text("\\s?(\\d[\\d,]*(?:\\.\\d+)?)"), utf8Text("$1 ") + w, check);
    }
    // Mends the plural the amount passes always write: "£1" has become "1 pounds" and now reads "1
    // pound". Yen is absent because its singular and plural are the same.
    add("\\b1 (pound|dollar|euro|rupee)s\\b", "1 $1", any({"1 "}));
    add("\\b(\\d+)p\\b", "$1 pence", any({"p"}, true));
    // Follows the pence pass, whose output it corrects: "1p" becomes "1 pence", then "1 penny".
    // The word boundary leaves "21 pence" alone.
    add("\\b1 pence\\b", "1 penny", any({"1 pence"}));

    // Percentages, points and degrees.
    add("(\\d)\\s?%", "$1 percent", any({"%"}, true));
    add("\\bpct\\b", "percent", any({"pct"}));
    add("(\\d)\\s?bps\\b", "$1 basis points", any({"bps"}, true));
    add("(\\d)\\s?pp\\b", "$1 percentage points", any({"pp"}, true));
    // The bare degree sign is handled last of the three; run first, it would turn "20°C" into "20
    // degreesC".
    add("(\\d)\\s?°\\s?C\\b", "$1 degrees", any({"°"}, true));
    add("(\\d)\\s?°\\s?F\\b", "$1 degrees Fahrenheit", any({"°"}, true));
    add("(\\d)\\s?°", "$1 degrees", any({"°"}, true));

    // Multipliers and areas.
    add("\\b(\\d[\\d,.]*)x\\b", "$1 times", any({"x"}, true));
    add("(\\d)\\s?km²|\\bsq\\.? km\\b", us ? "$1 square kilometers" : "$1 square kilometres", any({"km²", "sq"}));
    add("(\\d)\\s?m²|\\bsq\\.? m\\b", us ? "$1 square meters" : "$1 square metres", any({"m²", "sq"}));
    add("\\bsq\\.? ft\\b", "square feet", any({"sq"}));

    // Quarters, halves, financial years and period-on-period shorthand.
    for (const auto& [digit, ordinal] : quarterOrdinals) {
        const QString d = utf8Text(digit);
        const QString o = utf8Text(ordinal);
        passes.emplace_back(utf8Text("\\bQ") + d + utf8Text("\\b"), utf8Text("the ") + o + utf8Text(" quarter"), PreCheck{{utf8Text("Q") + d}});
        passes.emplace_back(utf8Text("\\bH") + d + utf8Text("\\b"), utf8Text("the ") + o + utf8Text(" half"), PreCheck{{utf8Text("H") + d}});
    }
    // Reads the words written just above: "Q3 2024" is "the third quarter 2024" by now and becomes
    // "the third quarter of 2024".
    add("(quarter|half) (\\d{4})\\b", "$1 of $2", any({"quarter ", "half "}, true));
    add("\\bFY\\s?(\\d{2,4})\\b", "the financial year $1", any({"FY"}, true));
    add("\\b(YoY|y/y)\\b", "year on year", any({"YoY", "y/y"}));
    add("\\b(QoQ|q/q)\\b", "quarter on quarter", any({"QoQ", "q/q"}));
    add("\\b(MoM|m/m)\\b", "month on month", any({"MoM", "m/m"}));
    add("'(\\d0)s\\b", "$1s", any({"'"}, true));

    // Fractions: the single characters, then written ones, then other pairs around a slash.
    add("½", " a half", any({"½"}));
    add("⅓", " a third", any({"⅓"}));
    add("¼", " a quarter", any({"¼"}));
    add("¾", " three quarters", any({"¾"}));
    add("⅔", " two thirds", any({"⅔"}));
    // The guards on both sides keep a fraction from matching inside a longer number or a date, so
    // "11/2" does not become "1a half".
    for (const auto& [fraction, word] : fractionWords)
        passes.emplace_back(utf8Text("(?<![\\d/])") + utf8Text(fraction) + utf8Text("(?![\\d/])"), utf8Text(word), PreCheck{{utf8Text(fraction)}});
    add("\\b24/7\\b", "twenty-four seven", any({"24/7"}));
    add("\\band/or\\b", "and or", any({"and/or"}));
    // Takes the pairs that are left, so it follows the fractions and "24/7", which would otherwise
    // read "1 to 2" and "24 to 7". A three-part date that spokenDate declined is not broken up,
    // because neither side may touch another slash.
    add("(?<![\\d/])(\\d+)/(\\d+)(?![\\d/])", "$1 to $2", any({"/"}, true));

    // Ranges, signs and comparisons.
    passes.emplace_back(utf8Text("\\b(\\d{1,4})\\s?[–-]\\s?(\\d{1,4})\\b"),
                        [](const IcuMatch& m) { return spokenRange(m.groups()); }, any({"-", "–"}, true));
    // Follows the range pass, or "5 -10" would read "5 minus 10" instead of "5 to 10".
    add("(?<![\\w.])-(?=\\d)", "minus ", any({"-"}, true));
    // A sign with a digit directly after it is left for the next pass: "50+" reads "50 or more",
    // while "5+3" reads "5 plus 3".
    add("(?<=\\d)\\s?\\+(?!\\d)", " or more", any({"+"}, true));
    add("(?<=\\w)\\s?\\+\\s?(?=\\w)", " plus ", any({"+"}));
    // The optional spaces around the sign are taken into the match because the replacement brings
    // its own; this and the sign passes below would otherwise leave double spaces.
    add("\\s?[≈~]\\s?(?=\\d|£|\\$|€)", " about ", any({"≈", "~"}));
    add("\\s?≥\\s?", " at least ", any({"≥"}));
    add("\\s?≤\\s?", " at most ", any({"≤"}));
    add("\\s?>\\s?(?=\\d|£|\\$|€)", " more than ", any({">"}));
    add("\\s?<\\s?(?=\\d|£|\\$|€)", " less than ", any({"<"}));
    add("\\s?×\\s?", " times ", any({"×"}));
    add("\\s?±\\s?", " plus or minus ", any({"±"}));
    add("\\s?→\\s?", " to ", any({"→"}));
    add("(?<=\\w)\\s?=\\s?(?=\\w)", " equals ", any({"="}));
    add("§\\s?", "section ", any({"§"}));
    add("@(?=[A-Za-z])", "at ", any({"@"}));

    // Roman numerals after a capitalised word.
    passes.emplace_back(utf8Text("\\b([A-Z][a-z]+) (II|III|IV|V|VI|VII|VIII|IX|X|XI|XII|XIII|XIV|XV|XVI|XVII|XVIII|XIX|XX)\\b"),
                        [](const IcuMatch& m) { return spokenRegnal(m.groups()); }, any({" I", " V", " X"}));
    // The Roman pattern leaves out a lone "I", so a pronoun after a capitalised word, as in "Then
    // I", is not taken for a numeral.
    return passes;
}

// Both lists are built on the first call, whichever region is asked for, and live until the
// program ends, so the returned reference stays valid.
const std::vector<SpeechPass>& numberPasses(bool us)
{
    static const std::vector<SpeechPass> british = buildPasses(false);
    static const std::vector<SpeechPass> american = buildPasses(true);
    return us ? american : british;
}

} // namespace

// Goes by territory and not by language: Spanish as used in the United States counts, Canadian
// English does not.
bool isUSRegion(const QLocale& locale)
{
    return locale.territory() == QLocale::UnitedStates;
}

bool isUSRegion()
{
    return isUSRegion(QLocale::system());
}

QString normalizeNumbers(const QString& text, bool usRegion)
{
    return speech::applyAll(numberPasses(usRegion), text);
}

// "5/3/2024" gives "May 3, 2024" in the United States and "5 March 2024" elsewhere. Group 0 is the
// whole match, hence the four groups needed for three parts. The parts are never swapped to make a
// date valid: "25/12/2024" yields nothing under the American order.
std::optional<QString> spokenDate(const QStringList& groups, bool usRegion)
{
    if (groups.size() < 4)
        return std::nullopt;
    const int a = groups[1].toInt();
    const int b = groups[2].toInt();
    const int month = usRegion ? a : b;
    const int day = usRegion ? b : a;
    if (day < 1 || day > 31 || month < 1 || month > 12)
        return std::nullopt;
    // Two-digit years are placed in the 2000s, so "24" becomes "2024".
    const QString year = groups[3].size() == 2 ? QStringLiteral("20") + groups[3] : groups[3];
    return dateInWords(day, month, year, usRegion);
}

// The order of the parts is fixed as year, month, day, so the region decides only the wording.
// Converting to numbers drops leading zeros: "2024-03-05" reads "5 March 2024".
std::optional<QString> spokenISODate(const QStringList& groups, bool usRegion)
{
    if (groups.size() < 4)
        return std::nullopt;
    const int month = groups[2].toInt();
    const int day = groups[3].toInt();
    if (day < 1 || day > 31 || month < 1 || month > 12)
        return std::nullopt;
    return dateInWords(day, month, groups[1], usRegion);
}

std::optional<QString> spokenRange(const QStringList& groups)
{
    if (groups.size() < 3)
        return std::nullopt;
    // Both ends are rewritten from their numeric values, so a leading zero on the first is lost:
    // "05-10" reads "5 to 10". Equal ends still count as a range.
    const int a = groups[1].toInt();
    const int b = groups[2].toInt();
    // "1990-95" and "10-05" are not ranges a voice should read as "to".
    if (b < a || groups[2].startsWith(QLatin1Char('0')))
        return std::nullopt;
    return QStringLiteral("%1 to %2").arg(a).arg(b);
}

int romanValue(QStringView numeral)
{
    auto value = [](QChar c) {
        switch (c.unicode()) {
        case u'I': return 1;
        case u'V': return 5;
        case u'X': return 10;
        case u'L': return 50;
        case u'C': return 100;
        default: return 0;
        }
    };
    int total = 0;
    int right = 0;
    for (qsizetype i = numeral.size() - 1; i >= 0; --i) {
        const int v = value(numeral[i]);
        total += v < right ? -v : v;
        right = v;
    }
    return total;
}

std::optional<QString> spokenRegnal(const QStringList& groups)
{
    if (groups.size() < 3)
        return std::nullopt;
    const int n = romanValue(groups[2]);
    // Keeps the index into ordinalWords within its 21 entries and turns away the 0 that a text
    // without numerals would give.
    if (n < 1 || n > 20)
        return std::nullopt;
    // A known name or title takes an ordinal, so "Henry VIII" reads "Henry the eighth"; after any
    // other word the numeral is a plain number, so "Chapter IV" reads "Chapter 4".
    if (regnalNames().contains(groups[1].toLower()))
        return groups[1] + QStringLiteral(" the ") + QString::fromLatin1(ordinalWords[size_t(n)]);
    return groups[1] + QLatin1Char(' ') + QString::number(n);
}

} // namespace quillmar
