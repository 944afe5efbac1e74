#include "listening/speech_text.h"

#include "listening/speech_abbreviations.h"
#include "listening/speech_numbers.h"
#include "listening/speech_pass.h"
#include "listening/speech_pronunciations.h"
#include "platform/text.h"

namespace quillmar {
namespace {

using speech::PreCheck;
using speech::SpeechPass;

QString u(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

PreCheck any(std::initializer_list<const char*> needles, Qt::CaseSensitivity cs = Qt::CaseSensitive)
{
    PreCheck check;
    for (const char* needle : needles)
        check.anyOf << u(needle);
    check.caseSensitivity = cs;
    return check;
}

PreCheck testedBy(bool (*test)(QStringView))
{
    PreCheck check;
    check.test = test;
    return check;
}

// Emoji and pictographs live in the astral planes (a high surrogate from
// D83C to D83E) or in the symbol blocks of U+2600 to U+27BF.
bool mayHoldEmoji(QStringView text)
{
    for (const QChar c : text) {
        const char16_t v = c.unicode();
        if ((v >= 0xD83C && v <= 0xD83E) || (v >= 0x2600 && v <= 0x27BF) || v == 0xFE0F || v == 0x200D)
            return true;
    }
    return false;
}

// QChar::isSpace covers at least every character of the engine's \s.
bool hasSpaceRun(QStringView text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i].isSpace() && text[i + 1].isSpace())
            return true;
    }
    return false;
}

bool hasSpaceBeforePunctuation(QStringView text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i].isSpace() && QStringView(u",.;:?!").contains(text[i + 1]))
            return true;
    }
    return false;
}

const std::vector<SpeechPass>& cleaningPasses()
{
    static const std::vector<SpeechPass> passes = [] {
        std::vector<SpeechPass> list;
        const auto insensitive = IcuRegex::Case::Insensitive;
        // "Reading" alone or as a lead word: voices read the town, not the verb.
        list.emplace_back(u("^\\s*Reading\\s*$"), u("Reeding"), any({"Reading"}));
        list.emplace_back(u("^\\s*Reading\\s+(aloud|list|time|mode|notes?|habits?|lists?)\\b"), u("Reeding $1"),
                          any({"reading"}, Qt::CaseInsensitive), insensitive);
        // Credits in brackets, and blocks that are only a caption or credit line.
        list.emplace_back(u("\\s*[(\\[](?:photo|photograph|image|illustration|picture|credit|source|courtesy)\\b[^)\\]]*[)\\]]"),
                          u(""), any({"(", "["}), insensitive);
        list.emplace_back(u("^\\s*(?:photo|photograph|image|illustration|picture|credit|source|courtesy)\\s*(?:by|:)\\s+.{0,120}$"),
                          u(""), any({"photo", "image", "illustration", "picture", "credit", "source", "courtesy"},
                                     Qt::CaseInsensitive),
                          insensitive);
        // An agency credit ending the block. The agency must be a word of its
        // own: without the boundary "Respond ASAP" would lose its "AP".
        list.emplace_back(u("\\s*(?:[/|·]\\s*)?\\b(?:Getty Images|AFP|Reuters|AP|PA|EPA|Bloomberg|Shutterstock|Alamy|AP Photo)"
                            "(?:\\s+via\\s+Getty Images)?\\s*$"),
                          u(""), any({"Getty Images", "AFP", "Reuters", "AP", "PA", "Bloomberg", "Shutterstock", "Alamy"}));
        // Web addresses (with a full stop right after them) and e-mail addresses.
        list.emplace_back(u("https?://[^\\s)\\]]+|www\\.[^\\s)\\]]+"), u(""), any({"http", "www."}));
        list.emplace_back(u("\\S+@\\S+\\.\\S+"), u(""), any({"@"}));
        // Footnote marks. A "²" right after a number and "m" or "km" is a
        // unit ("50 m²"), kept for the area rules of the numbers stage; any
        // other mark there is a footnote like everywhere else ("100m†").
        list.emplace_back(u("\\[\\d{1,3}\\]|\\^\\d{1,3}|(?<!\\d\\s?k?m)[¹²³⁴⁵⁶⁷⁸⁹⁰†‡]+"
                            "|(?<=\\d\\s?k?m)[¹³⁴⁵⁶⁷⁸⁹⁰†‡][¹²³⁴⁵⁶⁷⁸⁹⁰†‡]*"),
                          u(""),
                          any({"[", "^", "¹", "²", "³", "⁴", "⁵", "⁶", "⁷", "⁸", "⁹", "⁰", "†", "‡"}));
        list.emplace_back(u("\\s?[\\[(]sic[\\])]"), u(""), any({"sic"}));
        // Markdown markup, quotation marks, quotes at the edges of words.
        list.emplace_back(u("[*_#`]+"), u(""), any({"*", "_", "#", "`"}));
        list.emplace_back(u("[“”\"«»]"), u(""), any({"“", "”", "\"", "«", "»"}));
        list.emplace_back(u("(^|\\s)[‘']|[’'](\\s|$)"), u("$1$2"), any({"‘", "'", "’"}));
        // Decorative symbols, emoji, variation selector 16 and the zero-width joiner.
        list.emplace_back(u("[©®™•▪►✓✔✗☐☑]"), u(""), any({"©", "®", "™", "•", "▪", "►", "✓", "✔", "✗", "☐", "☑"}));
        list.emplace_back(u("[\\x{1F300}-\\x{1FAFF}\\x{2600}-\\x{27BF}\\x{FE0F}\\x{200D}\\x{1F1E6}-\\x{1F1FF}]"), u(""),
                          testedBy(mayHoldEmoji));
        // Domain names: "example.co.uk" reads "example dot co dot uk"; a name
        // followed by a slash is part of a path and left alone.
        list.emplace_back(u("\\b([a-z0-9-]+)((?:\\.(?:co|com|org|net|app|io|ai|uk|gov|edu|ac|news|blog|substack))+)\\b(?![\\w/])"),
                          [](const IcuMatch& m) -> std::optional<QString> {
                              return m.group(1) + m.group(2).replace(QLatin1Char('.'), QStringLiteral(" dot "));
                          },
                          any({"."}));
        return list;
    }();
    return passes;
}

const std::vector<SpeechPass>& tidyingPasses()
{
    static const std::vector<SpeechPass> passes = [] {
        std::vector<SpeechPass> list;
        list.emplace_back(u("\\s*[—–]\\s*|\\s+-\\s+"), u("; "), any({"—", "–", "-"}));
        list.emplace_back(u("…|\\.{3,}"), u("."), any({"…", "..."}));
        list.emplace_back(u("(?<=[A-Za-z])\\s*/\\s*(?=[A-Za-z])"), u(" or "), any({"/"}));
        list.emplace_back(u("\\s{2,}"), u(" "), testedBy(hasSpaceRun));
        list.emplace_back(u("\\s+([,.;:?!])"), u("$1"), testedBy(hasSpaceBeforePunctuation));
        return list;
    }();
    return passes;
}

} // namespace

SpeechInputs SpeechInputs::current()
{
    return {isUSRegion(), &PronunciationRules::bundled()};
}

QString normalizeForSpeech(const QString& block, const SpeechInputs& inputs)
{
    if (block.isEmpty())
        return {};
    QString text = inputs.pronunciations ? applyPronunciations(block, *inputs.pronunciations) : block;
    text = speech::applyAll(cleaningPasses(), text);
    text = normalizeNumbers(text, inputs.usRegion);
    text = expandAbbreviations(text);
    text = speech::applyAll(tidyingPasses(), text);
    return trimBlanks(text).toString();
}

QString normalizeForSpeech(const QString& block)
{
    return normalizeForSpeech(block, SpeechInputs::current());
}

} // namespace quillmar
