#include "listening/speech_abbreviations.h"

#include "listening/speech_pass.h"

#include <QSet>

#include <array>
#include <utility>

namespace quillmar {
namespace {

using speech::PreCheck;
using speech::SpeechPass;

QString u(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Stored patterns and their expansions, in the order they are tried.
const std::array<std::pair<const char*, const char*>, 48> abbreviations = {{
    {"e\\.g\\.", "for example"},
    {"i\\.e\\.", "that is"},
    {"etc\\.?", "et cetera"},
    {"vs\\.?", "versus"},
    {"viz\\.", "namely"},
    {"et al\\.?", "and others"},
    {"ibid\\.?", "the same"},
    {"Mr\\.?", "Mister"},
    {"Mrs\\.?", "Missus"},
    {"Ms\\.?", "Miz"},
    {"Dr\\.?", "Doctor"},
    {"Prof\\.?", "Professor"},
    {"Jr\\.?", "Junior"},
    {"Sr\\.?", "Senior"},
    {"Ltd\\.?", "Limited"},
    {"plc", "P L C"},
    {"Inc\\.?", "Incorporated"},
    {"Corp\\.?", "Corporation"},
    {"Co\\.(?=\\s[A-Z]|\\s*$|,)", "Company"},
    {"Bros\\.?", "Brothers"},
    {"Ave\\.?(?=\\s|$|,)", "Avenue"},
    {"Rd\\.?(?=\\s|$|,)", "Road"},
    {"Blvd\\.?", "Boulevard"},
    {"Mt\\.?(?=\\s[A-Z])", "Mount"},
    {"No\\.\\s?(?=\\d)", "number "},
    {"Nos\\.\\s?(?=\\d)", "numbers "},
    {"approx\\.?", "approximately"},
    {"govt\\.?", "government"},
    {"dept\\.?", "department"},
    {"intl\\.?", "international"},
    {"mgmt\\.?", "management"},
    {"incl\\.", "including"},
    {"excl\\.", "excluding"},
    {"est\\.(?=\\s\\d)", "established"},
    {"hrs?\\b(?<=\\d\\s?hrs?)", "hours"},
    {"mins?\\b(?<=\\d\\s?mins?)", "minutes"},
    {"secs?\\b(?<=\\d\\s?secs?)", "seconds"},
    {"yrs?\\b(?<=\\d\\s?yrs?)", "years"},
    {"ft\\.", "feet"},
    {"c\\.(?=\\s?\\d)", "circa "},
    {"cf\\.", "compare"},
    {"N\\.B\\.", "note"},
    {"P\\.S\\.", "P S"},
    {"a\\.k\\.a\\.?", "also known as"},
    {"w/o", "without"},
    {"w/", "with"},
    {"b/c", "because"},
    {"&c\\.?", "et cetera"},
}};

// Expansions that stand before a name or a number, so never take a full stop.
const QSet<QString>& titleWords()
{
    static const QSet<QString> words = {
        u("Mister"), u("Missus"), u("Miz"), u("Doctor"), u("Professor"),
        u("Mount"), u("number "), u("numbers "), u("circa ")};
    return words;
}

QSet<QString> wordSet(std::initializer_list<const char*> words)
{
    QSet<QString> set;
    for (const char* word : words)
        set.insert(u(word));
    return set;
}

// Runs of capitals a voice says as a word.
const QSet<QString>& wordAcronyms()
{
    static const QSet<QString> set = wordSet({
        "NASA", "NATO", "OPEC", "FIFA", "UEFA", "IKEA", "UNESCO", "UNICEF", "AIDS", "COVID", "SWIFT", "SEPA",
        "ASEAN", "OECD", "GDPR", "ISIS", "NAFTA", "PIX", "SARS", "OK", "NICE", "OFCOM", "OFGEM", "OFWAT", "ONS",
        "CAGR", "EBITDA", "SAAS", "FOMO", "YOLO", "ESG", "NYSE", "NASDAQ", "SPAC", "SPACS", "CHIPS", "ACH", "ISA",
        "ISAS", "IRA", "AWS", "DOGE", "WAGMI", "APAC", "EMEA", "LATAM", "MENA", "FOMC", "SOFR", "SONIA", "LIBOR",
        "EURIBOR", "TARGET", "TIPS", "RTGS", "FPS", "CHAPS", "BACS", "TWINT"});
    return set;
}

// Runs of capitals spelled letter by letter.
const QSet<QString>& spelledAcronyms()
{
    static const QSet<QString> set = wordSet({
        "AI", "UK", "US", "EU", "UN", "CEO", "CFO", "COO", "CTO", "GDP", "IPO", "API", "ETF", "NHS", "BBC", "FT",
        "FCA", "SEC", "ECB", "IMF", "PSD", "RTP", "UPI", "BNPL", "KYC", "AML", "B2B", "B2C", "SME", "VC", "PE",
        "LLM", "WHO", "ID", "TV", "PR", "HR", "IP", "OS", "UI", "UX", "EV", "USA", "UAE", "PHD", "MBA", "ATM",
        "PIN", "POS", "QR", "NFC", "VAT", "ISA", "ML", "CBDC", "DLT", "PSP", "EMI", "FX", "ESG", "CPI", "RPI",
        "PMI", "BOE", "FED", "DOJ", "FTC", "CFPB", "OCC", "FDIC", "SNB", "BOJ", "PBOC", "RBI", "MAS", "HKMA",
        "CMA", "PSR", "APP", "EBA", "ESMA", "MIFID", "PSD2", "GPT", "LLMS", "EVS", "SMES", "VCS", "ETFS", "IPOS",
        "APIS", "ATMS", "CEOS", "CBDCS", "PSPS"});
    return set;
}

// Two-letter words lower-cased in a block written in capitals.
const QSet<QString>& shortCapsWords()
{
    static const QSet<QString> set = wordSet({
        "IS", "IT", "IN", "ON", "OF", "TO", "BE", "AS", "AT", "BY", "OR", "AN", "WE", "HE", "DO", "GO", "SO",
        "UP", "NO", "MY", "IF", "ME", "AM"});
    return set;
}

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

// The literal text every match of a stored pattern begins with ("e.g." for
// "e\.g\.", "hr" for "hrs?\b…"), for the pass's pre-check.
QString literalLead(const QString& pattern)
{
    QString lead;
    qsizetype i = 0;
    while (i < pattern.size()) {
        QChar c = pattern[i];
        qsizetype width = 1;
        if (c == u'\\') {
            if (i + 1 >= pattern.size() || isWordChar(pattern[i + 1]))
                break; // \b, \s, \d: a class, not a literal
            c = pattern[i + 1];
            width = 2;
        } else if (QStringView(u"()[]{}|^$?*+.").contains(c)) {
            break;
        }
        const qsizetype next = i + width;
        if (next < pattern.size() && (pattern[next] == u'?' || pattern[next] == u'*'))
            break; // optional: not every match holds it
        lead += c;
        i = next;
    }
    return lead;
}

// The fixed group that tells an abbreviation ends a sentence: spaces and a
// capital or an opening quote, or the end marker.
const char* const sentenceEnd = "(\\s+[A-Z“\"]|\\s*\\x{01})?";

// An abbreviation matches whole words only. A pattern that leaves its full
// stop optional ("Dr\.?") would otherwise match the start of "Drive" and read
// "Doctorive", or take "Mr" out of "Mrs Smith"; without the full stop it now
// needs a word boundary. A pattern that begins or ends with a character that
// is not a letter ("&c", "w/") takes no boundary on that side, since one
// there would demand a letter beyond it. And while the end marker stands at
// the end of the text, "$" in a stored pattern means the marker too, or
// "Fifth Ave" could never be read at the end of a block.
QString abbreviationPattern(const QString& stored)
{
    const bool lookBehind = stored.contains(u"(?<=");
    const bool lookAround = lookBehind || stored.contains(u"(?=");
    QString body = stored;
    body.replace(QStringLiteral("$"), QStringLiteral("(?:\\x{01}|$)"));
    QString prefix;
    QString suffix;
    if (!lookBehind && !stored.isEmpty() && isWordChar(stored[0]))
        prefix = QStringLiteral("\\b");
    if (!lookAround) {
        if (body.endsWith(u"\\.?"))
            body = body.chopped(3) + QStringLiteral("(?:\\.|\\b)");
        else if (!body.endsWith(u"\\.") && isWordChar(body.back()))
            suffix = QStringLiteral("\\b");
    }
    return prefix + body + suffix + u(sentenceEnd);
}

bool hasCapitalPair(QStringView text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        const QChar a = text[i];
        const QChar b = text[i + 1];
        if (a >= u'A' && a <= u'Z' && ((b >= u'A' && b <= u'Z') || (b >= u'0' && b <= u'9')))
            return true;
    }
    return false;
}

const std::vector<SpeechPass>& abbreviationPasses()
{
    static const std::vector<SpeechPass> passes = [] {
        std::vector<SpeechPass> list;
        list.reserve(abbreviations.size());
        for (const auto& [stored, expansion] : abbreviations) {
            const QString e = u(expansion);
            PreCheck check;
            const QString lead = literalLead(u(stored));
            if (!lead.isEmpty())
                check.anyOf << lead;
            list.emplace_back(abbreviationPattern(u(stored)),
                              [e](const IcuMatch& m) { return abbreviationReplacement(e, m); }, check);
        }
        return list;
    }();
    return passes;
}

struct CapitalsPasses {
    SpeechPass phd{u("\\bPhD\\b"), u("P H D"), PreCheck{{u("PhD")}}};
    SpeechPass number{u("\\bno\\.\\s?(?=\\d)"), u("number "), PreCheck{{u("no.")}}};
    SpeechPass street{u("(?<=[A-Za-z] )St\\b(?!\\.?\\s[A-Z])"), u("Street"), PreCheck{{u("St")}}};
    SpeechPass saint{u("\\bSt\\.?\\s(?=[A-Z])"), u("Saint "), PreCheck{{u("St")}}};
    SpeechPass letterAnd{u("\\b([A-Z])&([A-Z])\\b"), u("$1 and $2"), PreCheck{{u("&")}}};
    SpeechPass ampersand{u("&"), u(" and "), PreCheck{{u("&")}}};
    SpeechPass acronyms{u("\\b[A-Z][A-Z0-9]{1,6}s?\\b"),
                        [](const IcuMatch& m) -> std::optional<QString> { return speakAcronym(m.group(0)); },
                        PreCheck{{}, Qt::CaseSensitive, false, hasCapitalPair}};
};

const CapitalsPasses& capitalsPasses()
{
    static const CapitalsPasses passes;
    return passes;
}

QString letterForm(QStringView piece)
{
    QString letters;
    for (const QChar c : piece) {
        if (c.isLetter())
            letters += c;
    }
    return letters;
}

int vowelCount(QStringView letters, QStringView vowels)
{
    int count = 0;
    for (const QChar c : letters) {
        if (vowels.contains(c.toUpper()))
            ++count;
    }
    return count;
}

bool hasLetterOrDigit(QStringView piece)
{
    for (const QChar c : piece) {
        if (c.isLetterOrNumber())
            return true;
    }
    return false;
}

bool hasDigit(QStringView piece)
{
    for (const QChar c : piece) {
        if (c.isDigit())
            return true;
    }
    return false;
}

bool hasLetter(QStringView piece)
{
    for (const QChar c : piece) {
        if (c.isLetter())
            return true;
    }
    return false;
}

bool isUpperCase(const QString& piece)
{
    return piece.toUpper() == piece;
}

constexpr QStringView capitalsVowels = u"AEIOUY";

} // namespace

std::optional<QString> abbreviationReplacement(const QString& expansion, const IcuMatch& match)
{
    const QString whole = match.group(0);
    const QString tail = match.group(match.groupCount());
    const QString head = whole.left(whole.size() - tail.size());
    QString result;
    if (head.endsWith(u'.') && !tail.isEmpty() && !titleWords().contains(expansion))
        result = expansion + QLatin1Char('.') + tail;
    else
        result = expansion + tail;
    // "w/milk" and "Dr.Smith" have no space to keep: give the word after the
    // expansion one, or the voice reads "withmilk".
    if (tail.isEmpty() && match.end() < match.text.size() && isWordChar(match.text[match.end()])
        && !result.isEmpty() && isWordChar(result.back()))
        result += QLatin1Char(' ');
    return result;
}

QString speakAcronym(const QString& run)
{
    const bool plural = run.size() > 2 && run.endsWith(u's');
    const QString base = plural ? run.chopped(1) : run;
    const QString upper = base.toUpper();
    if (wordAcronyms().contains(upper))
        return run;
    const int vowels = vowelCount(base, u"AEIOU");
    if (spelledAcronyms().contains(upper) || (base.size() <= 4 && vowels == 0) || base.size() < 4) {
        QStringList letters;
        for (const QChar c : base) {
            if (c == u'2')
                letters << QStringLiteral("to");
            else if (c == u'4')
                letters << QStringLiteral("for");
            else
                letters << QString(c);
        }
        return letters.join(QLatin1Char(' ')) + (plural ? QStringLiteral("s") : QString());
    }
    if (base.size() >= 5 && vowels >= 1)
        return run.toLower();
    return run;
}

QString lowerCapsLeadIn(const QString& text)
{
    QStringList pieces = text.split(QLatin1Char(' '));
    qsizetype leadIn = 0;
    while (leadIn < pieces.size() && hasLetterOrDigit(pieces[leadIn]) && isUpperCase(pieces[leadIn]))
        ++leadIn;
    if (leadIn < 2 || leadIn >= pieces.size())
        return text;
    bool wordy = false;
    for (qsizetype i = 0; i < leadIn && !wordy; ++i) {
        const QString letters = letterForm(pieces[i]);
        wordy = letters.size() >= 3 && vowelCount(letters, capitalsVowels) > 0 && !spelledAcronyms().contains(letters);
    }
    if (!wordy)
        return text;
    for (qsizetype i = 0; i < leadIn; ++i) {
        const QString letters = letterForm(pieces[i]);
        const bool looksLikeAcronym = spelledAcronyms().contains(letters)
            || (letters.size() >= 1 && letters.size() <= 4 && vowelCount(letters, capitalsVowels) == 0);
        if (hasDigit(pieces[i]) || !looksLikeAcronym)
            pieces[i] = pieces[i].toLower();
    }
    return pieces.join(QLatin1Char(' '));
}

QString lowerShoutedText(const QString& text)
{
    QStringList pieces = text.split(QLatin1Char(' '));
    int lettered = 0;
    int shouted = 0;
    for (const QString& piece : pieces) {
        if (!hasLetter(piece))
            continue;
        ++lettered;
        if (isUpperCase(piece))
            ++shouted;
    }
    if (lettered < 2 || shouted * 10 < lettered * 7)
        return text;
    for (QString& piece : pieces) {
        const QString letters = letterForm(piece);
        const int vowels = vowelCount(letters, capitalsVowels);
        const bool word = (letters.size() >= 4 && vowels >= 1)
            || (letters.size() == 3 && vowels >= 1 && !spelledAcronyms().contains(letters))
            || shortCapsWords().contains(letters);
        if (word)
            piece = piece.toLower();
    }
    return pieces.join(QLatin1Char(' '));
}

QString expandAbbreviations(const QString& text)
{
    const CapitalsPasses& passes = capitalsPasses();
    speech::TextProfile profile;
    auto rewrite = [&](QString& out, const QString& next) {
        if (next.constData() != out.constData())
            profile.reset();
        out = next;
    };
    QString out = passes.phd.apply(text, profile);
    out = passes.number.apply(out, profile);
    // The end marker lets the sentence-end group see the end of the block
    // even after trailing spaces.
    rewrite(out, out + QChar(0x01));
    for (const SpeechPass& pass : abbreviationPasses())
        out = pass.apply(out, profile);
    rewrite(out, QString(out).remove(QChar(0x01)));
    out = passes.street.apply(out, profile);
    out = passes.saint.apply(out, profile);
    out = passes.letterAnd.apply(out, profile);
    out = passes.ampersand.apply(out, profile);
    rewrite(out, lowerCapsLeadIn(out));
    rewrite(out, lowerShoutedText(out));
    return passes.acronyms.apply(out, profile);
}

} // namespace quillmar
