/*
 * Decides whether the built-in voice or a system voice reads a language, and turns stored settings
 * into speeds, rates and choice text. For a system voice, the language becomes an ordered list of
 * tags, the installed voices are scored against each tag in turn, and the first tag with a usable
 * voice settles it. The engine and speaker settings are shared through Defaults, while the ranking
 * works only on what it is passed.
 */
#include "listening/voice_rules.h"

#include "platform/defaults.h"
#include "platform/setting_keys.h"
#include "platform/text.h"

#include <QLocale>
#include <QVariant>

#include <algorithm>
#include <cmath>

namespace quillmar {
namespace {

const QString kEngine = QStringLiteral("voiceEngine");
const QString kSpeaker = QStringLiteral("voiceSpeaker");
const QString kBuiltIn = QStringLiteral("quillmar");
const QString kChoicePrefix = QStringLiteral("quillmar:");

// Turns "pt_BR" into "pt-br" so locale names and language tags compare alike. An encoding stays
// on: "en_US.UTF-8" becomes "en-us.utf-8".
QString speechForm(const QString& tag)
{
    return QString(tag).replace(u'_', u'-').toLower();
}

std::optional<QString> storedEngine()
{
    Defaults& defaults = Defaults::shared();
    if (!defaults.contains(kEngine))
        return std::nullopt;
    return defaults.string(kEngine);
}

} // namespace

bool usesOwnVoice(const std::optional<QString>& language, const std::optional<QString>& voiceEngine)
{
    if (voiceEngine && *voiceEngine != kBuiltIn)
        return false;
    if (!language || language->isEmpty())
        return true;
    return language->toLower().startsWith(u"en");
}

bool usesOwnVoice(const std::optional<QString>& language)
{
    return usesOwnVoice(language, storedEngine());
}

std::optional<SystemVoiceInfo> bestSystemVoice(
    const std::optional<QString>& language, const QList<SystemVoiceInfo>& installed, const QString& userLocale,
    const std::function<std::optional<SystemVoiceInfo>(const QString& tag)>& voiceForTag)
{
    const QStringList tags = voiceLanguageTags(language, userLocale);
    // A later tag is tried only when the earlier ones found nothing, so a plain voice in the
    // user's language beats a premium English one.
    for (const QString& tag : tags) {
        const QString base = primaryLanguage(speechForm(tag));
        std::optional<SystemVoiceInfo> best;
        int bestScore = -1;
        for (const SystemVoiceInfo& voice : installed) {
            const QString voiceLanguage = voice.language.toLower();
            // The added hyphen keeps a longer code from matching a shorter one: "fil-ph" is not a
            // voice for "fi".
            if (voiceLanguage != base && !voiceLanguage.startsWith(base + u'-'))
                continue;
            // These voices are passed over even when they are the only ones of the language; the
            // search then moves on to the next tag or to voiceForTag.
            if (voice.identifier.contains(u"speech.synthesis.voice") || voice.identifier.contains(u"eloquence"))
                continue;
            const int score = systemVoiceScore(voice, tag, userLocale);
            // Strictly greater, so of two voices with equal scores the one listed first stays.
            if (score > bestScore) {
                best = voice;
                bestScore = score;
            }
        }
        if (best)
            return best;
    }
    if (voiceForTag && !tags.isEmpty())
        return voiceForTag(tags.first());
    return std::nullopt;
}

QStringList voiceLanguageTags(const std::optional<QString>& language, const QString& userLocale)
{
    if (language && !language->isEmpty())
        return {*language};
    QStringList tags;
    // "C" and "POSIX" name no language.
    const QString user = primaryLanguage(speechForm(userLocale));
    if (!user.isEmpty() && user != u"c" && user != u"posix")
        tags << userLocale;
    // "de_DE" gives "de_DE" then "en", "en_GB" gives only itself, and "C" gives only "en".
    if (user != u"en")
        tags << QStringLiteral("en");
    return tags;
}

QString primaryLanguage(const QString& tag)
{
    return tag.section(u'-', 0, 0).section(u'_', 0, 0).section(u'.', 0, 0).section(u'@', 0, 0).toLower();
}

// The extras add up to 7 at most, less than one step of quality. For "en-GB" and a user in
// "en_US", an enhanced en-GB voice scores 20 + 4 = 24, and a premium en-US voice 30 + 2 = 32.
int systemVoiceScore(const SystemVoiceInfo& voice, const std::optional<QString>& language, const QString& userLocale)
{
    const QString voiceLanguage = voice.language.toLower();
    const QStringList tags = voiceLanguageTags(language, userLocale);
    const QString wanted = speechForm(tags.value(0));
    int score = voice.quality * 10;
    // The region the article's tag names outweighs the user's region and the
    // main voice together; a bare language names none.
    if (voiceLanguage == wanted && wanted.contains(u'-'))
        score += 4;
    // Compared by prefix below because the user's locale may carry an encoding: "en-us.utf-8"
    // still matches a voice of "en-us".
    const QString user = speechForm(userLocale);
    // The user's region; a voice of the bare language names no region.
    if (voiceLanguage.contains(u'-') && (voiceLanguage == user || user.startsWith(voiceLanguage)))
        score += 2;
    if (voice.mainFor.contains(primaryLanguage(wanted)))
        score += 1;
    return score;
}

bool GoodVoiceCache::hasGoodSystemVoice(const std::optional<QString>& language, bool anyVoice,
                                        const std::function<std::optional<SystemVoiceInfo>()>& best)
{
    if (anyVoice)
        return true;
    // A missing and an empty language share one key, and so one answer.
    const QString key = language.value_or(QString());
    if (const auto found = m_answers.constFind(key); found != m_answers.cend())
        return *found;
    // Without a callback the answer is no, and that is remembered too until forget() is called.
    const std::optional<SystemVoiceInfo> voice = best ? best() : std::nullopt;
    const bool good = voice && voice->quality > 1;
    m_answers.insert(key, good);
    return good;
}

std::optional<double> storedVoiceSpeed(const QVariant& stored)
{
    bool ok = false;
    const double speed = stored.toDouble(&ok);
    if (!ok || !std::isfinite(speed) || speed <= 0)
        return std::nullopt;
    return std::clamp(speed, 0.1, 10.0);
}

std::optional<double> storedVoiceSpeed()
{
    return storedVoiceSpeed(Defaults::shared().value(QStringLiteral("voiceSpeed")));
}

double systemVoiceRate(std::optional<double> speed)
{
    if (!speed)
        return 0.5;
    // Normal speed gives 0.5 and double speed 1.0; anything faster stays at 1.0.
    return std::clamp(0.5 * *speed, 0.1, 1.0);
}

int wordsPerMinute(double rate)
{
    // The normal rate 0.5 gives 175 words; 0.1 would give 35 and is raised to 80.
    return std::clamp(static_cast<int>(std::lround(350 * rate)), 80, 450);
}

double pauseAfterBlock(const QString& block)
{
    // Only a full stop marks a sentence here, so a short question gets the longer pause.
    return graphemeCount(block) > 79 || block.endsWith(u'.') ? 0.15 : 0.35;
}

bool readsAsEnglish(const std::optional<QString>& language)
{
    return language.value_or(QStringLiteral("en")).toLower().startsWith(u"en");
}

QString voiceChoice()
{
    const QString engine = settingText(kEngine);
    if (engine == u"system" || engine == u"none")
        return engine;
    return kChoicePrefix + QString::number(settingInt(kSpeaker));
}

void setVoiceChoice(const QString& choice)
{
    Defaults& defaults = Defaults::shared();
    if (choice == u"system" || choice == u"none") {
        // The stored speaker is left as it is.
        defaults.setValue(kEngine, choice);
        return;
    }
    defaults.setValue(kEngine, kBuiltIn);
    bool ok = false;
    // The prefix is cut off by its length: "quillmar:7" stores 7, and a rest that is not a number
    // stores 0.
    const int speaker = choice.mid(kChoicePrefix.size()).toInt(&ok);
    defaults.setValue(kSpeaker, ok ? speaker : 0);
}

} // namespace quillmar
