#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <bitset>
#include <optional>

#include "platform/icu_regex.h"

namespace quillmar::speech {

// What characters and pairs of adjacent characters a text holds, as hashed
// bit sets: a needle whose characters or pairs are missing cannot occur in
// the text. Made once per version of the text; a pass that rewrites the
// text resets it. Hash collisions only ever say "maybe".
class TextProfile {
public:
    void reset() { m_built = false; }
    // False only when `needle` certainly does not occur in `text`.
    bool mayContain(QStringView text, QStringView needle, Qt::CaseSensitivity cs);
    bool hasDigit(QStringView text);

private:
    void build(QStringView text);

    static constexpr size_t pairBits = 8192;
    static constexpr size_t unitBits = 1024;
    bool m_built = false;
    bool m_digit = false;
    bool m_foldsToMore = false;
    std::bitset<unitBits> m_units;
    std::bitset<pairBits> m_pairs;
    std::bitset<pairBits> m_foldedPairs; // pairs of the case-folded text
};

// A cheap test that a pass cannot match, so the pass is skipped without
// running the engine. Most rules need a literal piece ("Jan", "km/h", "%")
// or at least a digit; a normaliser of about 300 passes per block spends
// most of its time proving that rules do not apply, and a look-up in the
// text's profile proves it far faster than the engine's scan. Every
// pre-check must be a necessary condition of its pattern: it may let a pass
// run needlessly, never skip one that would match.
struct PreCheck {
    QStringList anyOf;                        // the text holds at least one of these
    Qt::CaseSensitivity caseSensitivity = Qt::CaseSensitive;
    bool needsDigit = false;                  // and at least one ASCII digit
    bool (*test)(QStringView text) = nullptr; // and passes this test

    bool mayMatch(QStringView text, TextProfile& profile) const;
};

// A rule of the normaliser: a pattern with either a replacement template or
// a transform, and its pre-check. Compiled once; safe on any thread.
class SpeechPass {
public:
    SpeechPass(const QString& pattern, const QString& replacement, PreCheck check = {},
               IcuRegex::Case c = IcuRegex::Case::Sensitive);
    SpeechPass(const QString& pattern, IcuRegex::Transform transform, PreCheck check = {});

    // The text with every match rewritten; the text as it was when the pass
    // cannot apply, fails to compile or runs into its time limit. The
    // profile describes `text` and is reset when the pass rewrites it.
    QString apply(const QString& text, TextProfile& profile) const;
    QString apply(const QString& text) const;

    const IcuRegex& regex() const { return m_regex; }

private:
    IcuRegex m_regex;
    IcuTemplate m_template;
    IcuRegex::Transform m_transform;
    PreCheck m_check;
};

// Runs a list of passes in order.
QString applyAll(const std::vector<SpeechPass>& passes, QString text);

namespace detail {
// Off, every pass runs the engine: tests compare the two ways to prove that
// no pre-check skips a pass that would have matched.
void setPreChecksEnabled(bool enabled);
} // namespace detail

} // namespace quillmar::speech

namespace quillmar {

// The transform pass: every match of `pattern` replaced by what `transform`
// gives for its groups (element 0 the whole match, element n group n, empty
// for a group that took no part), or left as it was when it gives none.
// Replacements are not searched again. A pattern that does not compile, or a
// pass that runs into the time limit, leaves the text unchanged.
QString replaceMatches(const IcuRegex& pattern, const QString& text,
                       const std::function<std::optional<QString>(const QStringList& groups)>& transform);
QString replaceMatches(const QString& pattern, const QString& text,
                       const std::function<std::optional<QString>(const QStringList& groups)>& transform);

} // namespace quillmar
