#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <unicode/uversion.h>

#include "platform/result.h"

// ICU versions its namespace; declare through its own macros.
U_NAMESPACE_BEGIN
class RegexPattern;
class RegexMatcher;
U_NAMESPACE_END

namespace quillmar {

// Why a pass over a text gave no answer. The caller keeps its text as it was.
struct IcuRegexError {
    enum class Code {
        InvalidPattern, // the pattern did not compile
        TimedOut,       // the pass ran into its time or backtracking limit
        Failed,         // any other engine failure
    };
    Code code = Code::Failed;
    QString text;
};

// One match: the span of the whole match and of each capture group, as
// offsets into the searched text (UTF-16 units, as QString counts them).
struct IcuMatch {
    struct Span {
        qsizetype start = -1; // -1 when the group took no part in the match
        qsizetype end = -1;
    };
    std::vector<Span> spans; // element 0 is the whole match
    QString text;            // the searched text (shared, not copied)

    qsizetype start() const { return spans.front().start; }
    qsizetype end() const { return spans.front().end; }
    int groupCount() const { return int(spans.size()) - 1; }
    // The text of group n; empty when it took no part or does not exist.
    QString group(int n) const;
    // Element 0 is the whole match, element n group n (empty when it took no part).
    QStringList groups() const;
};

// A replacement template in the engine's style: "$" followed by digits stands
// for that capture group (as many digits as still name a group of the
// pattern), a backslash takes the next character literally, and every other
// character stands for itself. Unlike ICU's own appendReplacement, a "$" with
// no digit after it is a plain dollar sign rather than an error: the speech
// rules write money that way.
class IcuTemplate {
public:
    IcuTemplate() = default;
    explicit IcuTemplate(const QString& text);
    // A template that inserts `text` exactly, "$" and backslashes included.
    static IcuTemplate literal(const QString& text);

    // Appends the expansion for `match` to `out`.
    void expand(const IcuMatch& match, QString& out) const;

private:
    struct Piece {
        QString literal;
        QString digits; // a group reference; resolved against the match's group count
    };
    std::vector<Piece> m_pieces;
};

// An ICU regular expression, compiled once and shared read-only by every
// thread that uses it. Each thread gets its own matcher for it (ICU matchers
// hold the search state and must not be shared), made on first use and kept
// while any copy of the IcuRegex lives. Every pass runs under a time limit, because the
// speech rules run over article text from outside and a crafted article must
// not stall listening: a pass that hits the limit reports TimedOut and the
// caller keeps its text unchanged.
//
// Copies share the compiled pattern. Safe to use from several threads at once.
class IcuRegex {
public:
    enum class Case { Sensitive, Insensitive };

    // The limit of one pass over a text (every find after one reset), in the
    // engine's work units of 10,000 backtracking steps each. 300 units cut a
    // crafted e-mail-shaped run of 40,000 characters off after about 30 ms;
    // an ordinary paragraph uses well under one unit.
    static constexpr int defaultTimeLimit = 300;

    IcuRegex() = default;
    explicit IcuRegex(const QString& pattern, Case c = Case::Sensitive);

    bool isValid() const { return bool(m_pattern); }
    const QString& pattern() const { return m_source; }
    const QString& errorText() const { return m_error; }

    // For tests of the limit itself; applies to later passes on every thread.
    void setTimeLimit(int units) { m_timeLimit = units; }

    // Pattern metacharacters of `text` escaped, so it matches itself.
    static QString escape(const QString& text);

    // True when the pattern matches somewhere in `text`.
    [[nodiscard]] Result<bool, IcuRegexError> contains(const QString& text) const;
    // Every non-overlapping match, left to right.
    [[nodiscard]] Result<std::vector<IcuMatch>, IcuRegexError> findAll(const QString& text) const;

    // Every match replaced at once by the template's expansion. Replacements
    // are not searched again.
    [[nodiscard]] Result<QString, IcuRegexError> replaceAll(const QString& text, const IcuTemplate& replacement) const;
    // The same, with a callback that gives each match's replacement, or none
    // to leave that match as it was.
    using Transform = std::function<std::optional<QString>(const IcuMatch&)>;
    [[nodiscard]] Result<QString, IcuRegexError> replaceAll(const QString& text, const Transform& transform) const;

private:
    template <typename OnMatch>
    std::optional<IcuRegexError> scan(const QString& text, bool firstOnly, OnMatch&& onMatch) const;
    icu::RegexMatcher* matcher() const;

    std::shared_ptr<const icu::RegexPattern> m_pattern;
    std::shared_ptr<const bool> m_inUse; // held by IcuRegex copies only, not by matcher caches
    QString m_source;
    QString m_error;
    int m_timeLimit = defaultTimeLimit;
};

namespace detail {
// The matchers the calling thread holds, and the patterns compiled so far in
// the process: what tests watch to see patterns reused rather than piled up.
qsizetype threadMatcherCount();
quint64 patternsCompiled();
} // namespace detail

// Convenience for passes that keep the text when a pass fails.
inline QString orUnchanged(const Result<QString, IcuRegexError>& result, const QString& text)
{
    return result.ok() ? result.value() : text;
}

} // namespace quillmar
