/*
 * Turns "key = value" lines into respellings and applies them to text. The parsed lines are sorted
 * longest key first, PronunciationRules compiles them in the order given, and apply() lets each
 * rule work on what the earlier ones left. An unreadable file gives an empty rule set, which
 * leaves the text as it is.
 */
#include "listening/speech_pronunciations.h"

#include "listening/speech_pass.h"
#include "listening/speech_pieces.h"

#include "platform/files.h"
#include "platform/log.h"
#include "platform/text.h"
#include "platform/resources.h"
#include "platform/text.h"

#include <algorithm>

namespace quillmar {

std::optional<Pronunciation> parsePronunciationLine(QStringView line)
{
    const QStringView trimmed = trimBlanks(line);
    // Only a leading "#" makes a comment, so "C# = C sharp" still gives the key "C#".
    if (trimmed.isEmpty() || trimmed.startsWith(u'#'))
        return std::nullopt;
    const qsizetype equals = trimmed.indexOf(u'=');
    if (equals < 0)
        return std::nullopt;
    const QStringView key = trimBlanks(trimmed.left(equals));
    const QStringView value = trimBlanks(trimmed.mid(equals + 1));
    if (key.isEmpty() || value.isEmpty())
        return std::nullopt;
    return Pronunciation{key.toString(), value.toString()};
}

std::vector<Pronunciation> parsePronunciations(const QString& text)
{
    std::vector<Pronunciation> pronunciations;
    for (const QStringView line : QStringView(text).split(u'\n', Qt::SkipEmptyParts)) {
        if (auto parsed = parsePronunciationLine(line))
            pronunciations.push_back(std::move(*parsed));
    }
    // Longer keys first, so a phrase is respelt before a shorter key inside it.
    auto length = [](const QString& s) { return graphemeCount(s); };
    // "New York" (8) runs before "York" (4); the other way round, the phrase would already be
    // broken up when its own rule came.
    std::stable_sort(pronunciations.begin(), pronunciations.end(),
                     [&](const Pronunciation& a, const Pronunciation& b) { return length(a.key) > length(b.key); });
    return pronunciations;
}

std::vector<Pronunciation> loadPronunciations(const QString& path)
{
    QString text;
    if (path.isEmpty() || !readUtf8File(path, &text))
        return {};
    return parsePronunciations(text);
}

std::vector<Pronunciation> loadPronunciations()
{
    return loadPronunciations(resourcePath(QStringLiteral("voice/pronunciations.txt")));
}

PronunciationRules::PronunciationRules(const std::vector<Pronunciation>& pronunciations)
{
    m_rules.reserve(pronunciations.size());
    for (const Pronunciation& p : pronunciations) {
        // The look-arounds take no characters and pass at the ends of the text. The key "Nice"
        // matches in "Nice," and "Nice2" but not in "Nicer" or "Nice-based".
        IcuRegex regex(QStringLiteral("(?<![\\p{L}-])") + IcuRegex::escape(p.key) + QStringLiteral("(?![\\p{L}-])"));
        if (!regex.isValid()) {
            logLine(QStringLiteral("voice"), QStringLiteral("pronunciation key dropped: %1").arg(p.key));
            continue;
        }
        m_rules.push_back({p.key, std::move(regex), IcuTemplate::literal(p.value)});
    }
}

const PronunciationRules& PronunciationRules::bundled()
{
    // Built on the first call, and only once even when several threads arrive together.
    static const PronunciationRules rules(loadPronunciations());
    return rules;
}

QString PronunciationRules::apply(const QString& text) const
{
    QString out = text;
    speech::TextProfile profile;
    for (const Rule& rule : m_rules) {
        // The key must occur literally before the engine is asked at all:
        // a long list costs a few look-ups per rule.
        if (out.isEmpty() || !profile.mayContain(out, rule.key, Qt::CaseSensitive))
            continue;
        // This copy shares the buffer of `out` and keeps it alive, so a different address
        // afterwards means a new string and a stale profile.
        const QString before = out;
        out = orUnchanged(rule.regex.replaceAll(out, rule.value), out);
        if (out.constData() != before.constData())
            profile.reset();
    }
    return out;
}

QString applyPronunciations(const QString& text, const PronunciationRules& rules)
{
    return rules.apply(text);
}

} // namespace quillmar
