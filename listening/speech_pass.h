#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

#include "platform/icu_regex.h"

namespace quillmar::speech {

// A cheap test that a pass cannot match, so the pass is skipped without
// running the engine. Most rules need a literal piece ("Jan", "km/h", "%")
// or at least a digit; a normaliser of about 300 passes per block spends
// most of its time proving that rules do not apply, and a substring search
// proves it far faster than the engine's scan. Every pre-check must be a
// necessary condition of its pattern: it may let a pass run needlessly,
// never skip one that would match.
struct PreCheck {
    QStringList anyOf;                        // the text holds at least one of these
    Qt::CaseSensitivity caseSensitivity = Qt::CaseSensitive;
    bool needsDigit = false;                  // and at least one ASCII digit
    bool (*test)(QStringView text) = nullptr; // and passes this test

    bool mayMatch(QStringView text) const;
};

// A rule of the normaliser: a pattern with either a replacement template or
// a transform, and its pre-check. Compiled once; safe on any thread.
class SpeechPass {
public:
    SpeechPass(const QString& pattern, const QString& replacement, PreCheck check = {},
               IcuRegex::Case c = IcuRegex::Case::Sensitive);
    SpeechPass(const QString& pattern, IcuRegex::Transform transform, PreCheck check = {});

    // The text with every match rewritten; the text as it was when the pass
    // cannot apply, fails to compile or runs into its time limit.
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

bool containsAsciiDigit(QStringView text);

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
