#include "listening/speech_pass.h"

#include "platform/log.h"

namespace quillmar::speech {
namespace {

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

} // namespace

bool containsAsciiDigit(QStringView text)
{
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9')
            return true;
    }
    return false;
}

bool PreCheck::mayMatch(QStringView text) const
{
    if (!anyOf.isEmpty()) {
        bool found = false;
        for (const QString& needle : anyOf) {
            if (text.contains(needle, caseSensitivity)) {
                found = true;
                break;
            }
        }
        if (!found)
            return false;
    }
    if (needsDigit && !containsAsciiDigit(text))
        return false;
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

QString SpeechPass::apply(const QString& text) const
{
    if (text.isEmpty() || !m_check.mayMatch(text))
        return text;
    if (m_transform)
        return keepOnFailure(m_regex.replaceAll(text, m_transform), text, m_regex);
    return keepOnFailure(m_regex.replaceAll(text, m_template), text, m_regex);
}

QString applyAll(const std::vector<SpeechPass>& passes, QString text)
{
    for (const SpeechPass& pass : passes)
        text = pass.apply(text);
    return text;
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
    return replaceMatches(IcuRegex(pattern), text, transform);
}

} // namespace quillmar
