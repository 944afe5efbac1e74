/*
 * Rewrites a block of speech text with a list of regex rules, skipping by cheap look-ups the rules
 * that cannot match. applyAll carries one TextProfile through the list: SpeechPass::apply asks
 * PreCheck::mayMatch, which fills the profile when first needed, and resets it once a rule has
 * changed the text. A rule whose engine run fails hands back its input, so the rest of the list
 * still runs. The replaceMatches functions stand apart and use neither profile nor pre-checks.
 */
#include "listening/speech_pass.h"

#include "platform/log.h"

#include <QHash>

#include <atomic>

namespace quillmar::speech {
namespace {

// Only a timeout is logged, with the block's length and the first 60 characters of the pattern;
// other errors return the input silently.
QString keepOnFailure(const Result<QString, IcuRegexError>& result, const QString& text, const IcuRegex& regex)
{
    if (result.ok())
        return result.value();
    // Article text comes from outside; a rule that gives up on a crafted
    // block leaves that block as it was and the voice carries on.
    if (result.error().code == IcuRegexError::Code::TimedOut)
        logLine(QStringLiteral("voice"), QStringLiteral("a speech rule ran out of time on a block of %1 characters: %2")
                                             .arg(text.size()).arg(regex.pattern().left(60)));
    return text;
}

// Relaxed order is enough, since the flag guards no other data.
std::atomic<bool> preChecksEnabled{true};

size_t pairHash(char16_t a, char16_t b)
{
    // The multiplication makes order count: modulo pairBits, "ab" lands on bit 4789 and "ba" on
    // bit 4463.
    return size_t(a) * 40503u ^ size_t(b);
}

} // namespace

void TextProfile::build(QStringView text)
{
    // The loop only sets bits, and reset() clears nothing but m_built, so without this the bits of
    // an earlier text would stay behind.
    m_units.reset();
    m_pairs.reset();
    m_foldedPairs.reset();
    m_digit = false;
    m_foldsToMore = false;
    char16_t previous = 0;
    char16_t previousFolded = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // The engine matches "any case" by case folding, so the profile folds too.
        const char16_t folded = char16_t(QChar::toCaseFolded(char32_t(c)));
        // Characters that fold to two letters ("ß" to "ss", the "ﬆ" ligature
        // to "st") can match a needle no pair of this text shows.
        m_foldsToMore = m_foldsToMore || c == 0xDF || c == 0x130 || c == 0x1E9E || (c >= 0xFB00 && c <= 0xFB06);
        m_units.set(c % unitBits);
        m_digit = m_digit || (c >= u'0' && c <= u'9');
        if (i > 0) {
            m_pairs.set(pairHash(previous, c) % pairBits);
            m_foldedPairs.set(pairHash(previousFolded, folded) % pairBits);
        }
        previous = c;
        previousFolded = folded;
    }
    m_built = true;
}

bool TextProfile::mayContain(QStringView text, QStringView needle, Qt::CaseSensitivity cs)
{
    // Returning here for an empty needle also keeps needle[0] below in range.
    if (needle.isEmpty() || !preChecksEnabled.load(std::memory_order_relaxed))
        return true;
    if (!m_built)
        build(text);
    if (cs == Qt::CaseInsensitive) {
        if (m_foldsToMore)
            return true;
        // A single character has no pair to look up, and m_units holds unfolded characters, so the
        // text itself is searched.
        if (needle.size() == 1)
            return text.contains(needle, cs);
        auto fold = [](QChar c) { return char16_t(QChar::toCaseFolded(char32_t(c.unicode()))); };
        for (qsizetype i = 1; i < needle.size(); ++i) {
            if (!m_foldedPairs.test(pairHash(fold(needle[i - 1]), fold(needle[i])) % pairBits))
                return false;
        }
        return true;
    }
    if (!m_units.test(needle[0].unicode() % unitBits))
        return false;
    // A hit is only a "maybe": "Jack ran" holds the pairs "Ja" and "an", so it passes for "Jan"
    // without containing it. One-character needles skip this loop and rest on the m_units test.
    for (qsizetype i = 1; i < needle.size(); ++i) {
        if (!m_pairs.test(pairHash(needle[i - 1].unicode(), needle[i].unicode()) % pairBits))
            return false;
    }
    return true;
}

bool TextProfile::hasDigit(QStringView text)
{
    if (!m_built)
        build(text);
    return m_digit;
}

bool PreCheck::mayMatch(QStringView text, TextProfile& profile) const
{
    if (!preChecksEnabled.load(std::memory_order_relaxed))
        return true;
    if (!anyOf.isEmpty()) {
        bool found = false;
        for (const QString& needle : anyOf) {
            if (profile.mayContain(text, needle, caseSensitivity)) {
                found = true;
                break;
            }
        }
        if (!found)
            return false;
    }
    if (needsDigit && !profile.hasDigit(text))
        return false;
    // The custom test comes last because it may scan the whole text, a cost the look-ups above can
    // spare.
    return !test || test(text);
}

SpeechPass::SpeechPass(const QString& pattern, const QString& replacement, PreCheck check, IcuRegex::Case c)
    : m_regex(pattern, c)
    , m_template(replacement)
    , m_check(std::move(check))
{
}

SpeechPass::SpeechPass(const QString& pattern, IcuRegex::Transform transform, PreCheck check)
    : m_regex(pattern)
    , m_transform(std::move(transform))
    , m_check(std::move(check))
{
}

QString SpeechPass::apply(const QString& text, TextProfile& profile) const
{
    if (text.isEmpty() || !m_check.mayMatch(text, profile))
        return text;
    // An empty m_transform marks a pass made with a template. On failure the result shares the
    // buffer of `text`, so the comparison below leaves the profile standing.
    QString result = m_transform ? keepOnFailure(m_regex.replaceAll(text, m_transform), text, m_regex)
                                 : keepOnFailure(m_regex.replaceAll(text, m_template), text, m_regex);
    // A pass that changed nothing hands back the same shared string.
    if (result.constData() != text.constData())
        profile.reset();
    return result;
}

QString SpeechPass::apply(const QString& text) const
{
    TextProfile profile;
    return apply(text, profile);
}

QString applyAll(const std::vector<SpeechPass>& passes, QString text)
{
    // One profile serves the whole list, so passes that change nothing share a single scan of the
    // text.
    TextProfile profile;
    for (const SpeechPass& pass : passes)
        text = pass.apply(text, profile);
    return text;
}

void detail::setPreChecksEnabled(bool enabled)
{
    preChecksEnabled.store(enabled, std::memory_order_relaxed);
}

} // namespace quillmar::speech

namespace quillmar {

QString replaceMatches(const IcuRegex& pattern, const QString& text,
                       const std::function<std::optional<QString>(const QStringList& groups)>& transform)
{
    const auto result = pattern.replaceAll(text, [&](const IcuMatch& m) { return transform(m.groups()); });
    return result.ok() ? result.value() : text;
}

QString replaceMatches(const QString& pattern, const QString& text,
                       const std::function<std::optional<QString>(const QStringList& groups)>& transform)
{
    // Callers pass the same few patterns over and over: each is compiled
    // once per thread, and the table is started afresh should it ever fill.
    thread_local QHash<QString, IcuRegex> compiled;
    auto found = compiled.constFind(pattern);
    if (found == compiled.constEnd()) {
        // clear() invalidates `found`, which is then taken afresh from insert().
        if (compiled.size() >= 64)
            compiled.clear();
        found = compiled.insert(pattern, IcuRegex(pattern));
    }
    return replaceMatches(*found, text, transform);
}

} // namespace quillmar
