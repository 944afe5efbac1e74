#pragma once

// Which voice reads an article: whether the built-in voice serves its
// language, which installed system voice reads it best and whether that one
// is good enough to start without asking, and the Listening settings' choice
// text. Rules over their inputs, plus the remembered good-voice answers.

#include <QHash>
#include <QList>
#include <QStringList>
#include <QString>

#include <functional>
#include <optional>

namespace quillmar {

// One installed system voice. Quality: 1 default, 2 enhanced, 3 premium.
struct SystemVoiceInfo {
    QString identifier;
    QString name;
    QString language; // a tag such as "en-GB"
    int quality = 1;
    // Bare languages ("en", "pt") for which the engine takes this voice first:
    // British English for "en", European Portuguese for "pt".
    QStringList mainFor;

    bool operator==(const SystemVoiceInfo&) const = default;
};

// The built-in voice reads this language: the engine setting is the
// built-in voice (or unset), and the language is missing, empty or English.
bool usesOwnVoice(const std::optional<QString>& language, const std::optional<QString>& voiceEngine);
bool usesOwnVoice(const std::optional<QString>& language); // reads the settings

// The installed voice to read `language` with: of its language, the one of
// the region the tag names, else of the user's region, else the engine's main
// voice for the language, better qualities first. A missing or empty language
// is the user's language, and English where that has no voice. `voiceForTag`
// answers for a tag no installed voice's language starts like.
std::optional<SystemVoiceInfo> bestSystemVoice(
    const std::optional<QString>& language, const QList<SystemVoiceInfo>& installed, const QString& userLocale,
    const std::function<std::optional<SystemVoiceInfo>(const QString& tag)>& voiceForTag);

// The tags a language is looked for under, in order: the language itself, or
// for none the user's locale and then English.
QStringList voiceLanguageTags(const std::optional<QString>& language, const QString& userLocale);
// The language subtag of a tag or locale name, lower-cased: "pt" of "pt_BR.UTF-8".
QString primaryLanguage(const QString& tag);

// A candidate's score: quality × 10, 4 more for the region the language names
// (none for a bare language), 2 more for the user's own form, 1 more for the
// engine's main voice of the language.
int systemVoiceScore(const SystemVoiceInfo& voice, const std::optional<QString>& language, const QString& userLocale);

// Remembers per language whether a good system voice exists, until the next
// activation forgets it (voices may have been installed meanwhile).
class GoodVoiceCache {
public:
    // True at once with `anyVoice`; else the remembered answer, or `best()`
    // asked once and remembered: a voice above default quality.
    bool hasGoodSystemVoice(const std::optional<QString>& language, bool anyVoice,
                            const std::function<std::optional<SystemVoiceInfo>()>& best);
    void forget() { m_answers.clear(); }
    qsizetype size() const { return m_answers.size(); }

private:
    QHash<QString, bool> m_answers;
};

// The speed factor a stored `voiceSpeed` asks for: none when it is 0,
// negative or unreadable; else within 0.1–10, so a hand-edited value cannot
// ask for absurd rates.
std::optional<double> storedVoiceSpeed(const QVariant& stored);
std::optional<double> storedVoiceSpeed(); // reads the settings

// The system voice's rate on its 0–1 scale, 0.5 being normal: 0.5 × speed
// within 0.1–1.0, 0.5 with no speed.
double systemVoiceRate(std::optional<double> speed);
// Words a minute for the system voice's engine: 350 × rate within 80–450.
int wordsPerMinute(double rate);
// Seconds of quiet after a block: shorter after a long block or a sentence.
double pauseAfterBlock(const QString& block);
// Whether the system voice rewrites blocks for speech: a missing language
// counts as English, an empty one does not.
bool readsAsEnglish(const std::optional<QString>& language);

// The Listening settings' view of `voiceEngine` and `voiceSpeaker`:
// "system", "none" or "quillmar:<speaker>".
QString voiceChoice();
void setVoiceChoice(const QString& choice);

} // namespace quillmar
