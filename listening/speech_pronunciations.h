#pragma once

#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

#include "platform/icu_regex.h"

namespace quillmar {

// One line of voice/pronunciations.txt: the word or phrase as articles write
// it, and the text the voice is given instead.
struct Pronunciation {
    QString key;
    QString value;
    bool operator==(const Pronunciation&) const = default;
};

// "key = value", split at the first "=", both sides trimmed of spaces and
// tabs; none for a comment ("#"), a line without "=" or an empty side.
std::optional<Pronunciation> parsePronunciationLine(QStringView line);
// Every line of a file's text, longest key first (a stable sort, so keys of
// equal length keep the file's order).
std::vector<Pronunciation> parsePronunciations(const QString& text);
// The file at `path`; empty when it is missing, unreadable or not UTF-8.
std::vector<Pronunciation> loadPronunciations(const QString& path);
// The bundle's voice/pronunciations.txt.
std::vector<Pronunciation> loadPronunciations();

// The pronunciations compiled, each key matching itself exactly and
// case-sensitively where no letter or hyphen touches it. Read-only once
// made; safe on any thread.
class PronunciationRules {
public:
    PronunciationRules() = default;
    explicit PronunciationRules(const std::vector<Pronunciation>& pronunciations);

    // The bundle's rules, read from the file once per process: a changed
    // file takes effect at the next launch.
    static const PronunciationRules& bundled();

    // Each rule in order, each seeing the result of the ones before.
    QString apply(const QString& text) const;
    qsizetype size() const { return qsizetype(m_rules.size()); }

private:
    struct Rule {
        QString key;
        IcuRegex regex;
        IcuTemplate value; // taken literally: "$" and backslashes are plain
    };
    std::vector<Rule> m_rules;
};

// Stage 1 of the speech text.
QString applyPronunciations(const QString& text, const PronunciationRules& rules);

} // namespace quillmar
