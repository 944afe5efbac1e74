#include "platform/icu_regex.h"

#include <unicode/regex.h>
#include <unicode/utext.h>

#include <atomic>
#include <unordered_map>

namespace quillmar {
namespace {

// A crafted text can make a backtracking pattern use a lot of memory before
// it uses a lot of time; beyond this many bytes of backtracking state the
// pass gives up, like a timed-out one.
constexpr int32_t stackLimitBytes = 4 * 1024 * 1024;

std::atomic<quint64> compiledCount{0};

// The matchers of one thread, keyed by the pattern they run. A slot keeps its
// pattern alive, so a key is never the address of another pattern while the
// slot lasts, and a matcher never outlives the pattern it reads.
struct MatcherSlot {
    std::shared_ptr<const icu::RegexPattern> pattern;
    std::weak_ptr<const bool> inUse; // expires with the last IcuRegex copy
    std::unique_ptr<icu::RegexMatcher> matcher;
};

struct ThreadMatchers {
    std::unordered_map<const icu::RegexPattern*, MatcherSlot> byPattern;
    int madeSinceSweep = 0;

    // A pattern whose last IcuRegex is gone can never be used again: its
    // slot goes now and then, so a thread that sees many short-lived
    // patterns keeps only those still alive and the few made since.
    void sweep()
    {
        std::erase_if(byPattern, [](const auto& entry) { return entry.second.inUse.expired(); });
        madeSinceSweep = 0;
    }
};

thread_local ThreadMatchers threadMatchers;

IcuRegexError errorFor(UErrorCode status)
{
    if (status == U_REGEX_TIME_OUT || status == U_REGEX_STACK_OVERFLOW)
        return {IcuRegexError::Code::TimedOut, QStringLiteral("The pattern took too long on this text.")};
    return {IcuRegexError::Code::Failed, QString::fromLatin1(u_errorName(status))};
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

QString IcuMatch::group(int n) const
{
    if (n < 0 || n >= int(spans.size()) || spans[size_t(n)].start < 0)
        return {};
    const Span& span = spans[size_t(n)];
    return text.mid(span.start, span.end - span.start);
}

QStringList IcuMatch::groups() const
{
    QStringList list;
    list.reserve(qsizetype(spans.size()));
    for (int n = 0; n < int(spans.size()); ++n)
        list << group(n);
    return list;
}

IcuTemplate::IcuTemplate(const QString& text)
{
    QString literal;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\\' && i + 1 < text.size()) {
            literal += text[++i];
        } else if (c == u'$' && i + 1 < text.size() && isAsciiDigit(text[i + 1])) {
            if (!literal.isEmpty())
                m_pieces.push_back({std::exchange(literal, {}), {}});
            QString digits;
            while (i + 1 < text.size() && isAsciiDigit(text[i + 1]))
                digits += text[++i];
            m_pieces.push_back({{}, digits});
        } else {
            literal += c;
        }
    }
    if (!literal.isEmpty())
        m_pieces.push_back({literal, {}});
}

IcuTemplate IcuTemplate::literal(const QString& text)
{
    IcuTemplate t;
    if (!text.isEmpty())
        t.m_pieces.push_back({text, {}});
    return t;
}

void IcuTemplate::expand(const IcuMatch& match, QString& out) const
{
    for (const Piece& piece : m_pieces) {
        if (piece.digits.isEmpty()) {
            out += piece.literal;
            continue;
        }
        // The first digit always names a group; later digits join it while
        // the number still names a group of the pattern, the rest is text.
        int group = piece.digits[0].unicode() - u'0';
        qsizetype used = 1;
        while (used < piece.digits.size()) {
            const int longer = group * 10 + (piece.digits[used].unicode() - u'0');
            if (longer > match.groupCount())
                break;
            group = longer;
            ++used;
        }
        if (group < int(match.spans.size()) && match.spans[size_t(group)].start >= 0) {
            const IcuMatch::Span& span = match.spans[size_t(group)];
            out += QStringView(match.text).mid(span.start, span.end - span.start);
        }
        out += QStringView(piece.digits).mid(used);
    }
}

IcuRegex::IcuRegex(const QString& pattern, Case c)
    : m_source(pattern)
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    const icu::UnicodeString source(reinterpret_cast<const UChar*>(pattern.utf16()), int32_t(pattern.size()));
    const uint32_t flags = c == Case::Insensitive ? UREGEX_CASE_INSENSITIVE : 0;
    std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(source, flags, parseError, status));
    if (U_FAILURE(status) || !compiled) {
        m_error = QStringLiteral("%1 at offset %2").arg(QString::fromLatin1(u_errorName(status))).arg(parseError.offset);
        return;
    }
    m_pattern = std::move(compiled);
    m_inUse = std::make_shared<const bool>(true);
    compiledCount.fetch_add(1, std::memory_order_relaxed);
}

QString IcuRegex::escape(const QString& text)
{
    QString out;
    out.reserve(text.size() * 2);
    for (const QChar c : text) {
        // A backslash before any ASCII punctuation makes it literal in ICU;
        // letters and digits must stay bare (\d, \1 and the like mean more).
        if (c.unicode() < 0x80 && c.isPrint() && !c.isLetterOrNumber() && !c.isSpace())
            out += u'\\';
        out += c;
    }
    return out;
}

icu::RegexMatcher* IcuRegex::matcher() const
{
    ThreadMatchers& cache = threadMatchers;
    if (const auto found = cache.byPattern.find(m_pattern.get()); found != cache.byPattern.end())
        return found->second.matcher.get();
    if (++cache.madeSinceSweep >= 256)
        cache.sweep();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> made(m_pattern->matcher(status));
    if (U_FAILURE(status) || !made)
        return nullptr;
    made->setStackLimit(stackLimitBytes, status);
    MatcherSlot& slot = cache.byPattern[m_pattern.get()];
    slot.pattern = m_pattern;
    slot.inUse = m_inUse;
    slot.matcher = std::move(made);
    return slot.matcher.get();
}

namespace detail {

qsizetype threadMatcherCount()
{
    return qsizetype(threadMatchers.byPattern.size());
}

quint64 patternsCompiled()
{
    return compiledCount.load(std::memory_order_relaxed);
}

} // namespace detail

template <typename OnMatch>
std::optional<IcuRegexError> IcuRegex::scan(const QString& text, bool firstOnly, OnMatch&& onMatch) const
{
    if (!m_pattern)
        return IcuRegexError{IcuRegexError::Code::InvalidPattern, m_error};
    icu::RegexMatcher* m = matcher();
    if (!m)
        return IcuRegexError{IcuRegexError::Code::Failed, QStringLiteral("No matcher.")};

    UErrorCode status = U_ZERO_ERROR;
    // The limit counts from the reset below across every find of this pass,
    // so it bounds the whole pass, not each match.
    m->setTimeLimit(m_timeLimit, status);
    // The matcher reads the QString's own characters: no copy per pass.
    UText input = UTEXT_INITIALIZER;
    utext_openUChars(&input, reinterpret_cast<const UChar*>(text.utf16()), text.size(), &status);
    if (U_FAILURE(status))
        return errorFor(status);
    m->reset(&input);

    IcuMatch match;
    match.text = text;
    match.spans.resize(size_t(m->groupCount()) + 1);
    while (m->find(status)) {
        for (size_t g = 0; g < match.spans.size(); ++g) {
            match.spans[g].start = m->start64(int32_t(g), status);
            match.spans[g].end = m->end64(int32_t(g), status);
        }
        if (U_FAILURE(status))
            break;
        onMatch(match);
        if (firstOnly)
            break;
    }
    utext_close(&input);
    if (U_FAILURE(status))
        return errorFor(status);
    return std::nullopt;
}

Result<bool, IcuRegexError> IcuRegex::contains(const QString& text) const
{
    bool found = false;
    if (auto error = scan(text, true, [&](const IcuMatch&) { found = true; }))
        return *error;
    return found;
}

Result<std::vector<IcuMatch>, IcuRegexError> IcuRegex::findAll(const QString& text) const
{
    std::vector<IcuMatch> matches;
    if (auto error = scan(text, false, [&](const IcuMatch& m) { matches.push_back(m); }))
        return *error;
    return matches;
}

Result<QString, IcuRegexError> IcuRegex::replaceAll(const QString& text, const IcuTemplate& replacement) const
{
    QString out;
    qsizetype copied = 0;
    bool any = false;
    auto error = scan(text, false, [&](const IcuMatch& m) {
        if (!any) {
            out.reserve(text.size() + 16);
            any = true;
        }
        out += QStringView(text).mid(copied, m.start() - copied);
        replacement.expand(m, out);
        copied = m.end();
    });
    if (error)
        return *error;
    if (!any)
        return text; // shares the buffer: a pass that matched nothing copies nothing
    out += QStringView(text).mid(copied);
    return out;
}

Result<QString, IcuRegexError> IcuRegex::replaceAll(const QString& text, const Transform& transform) const
{
    QString out;
    qsizetype copied = 0;
    bool any = false;
    auto error = scan(text, false, [&](const IcuMatch& m) {
        std::optional<QString> replacement = transform(m);
        if (!replacement)
            return;
        if (!any) {
            out.reserve(text.size() + 16);
            any = true;
        }
        out += QStringView(text).mid(copied, m.start() - copied);
        out += *replacement;
        copied = m.end();
    });
    if (error)
        return *error;
    if (!any)
        return text;
    out += QStringView(text).mid(copied);
    return out;
}

} // namespace quillmar
