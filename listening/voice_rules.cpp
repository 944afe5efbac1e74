#include "listening/voice_rules.h"

#include "platform/defaults.h"
#include "platform/setting_keys.h"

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
    const QString tag = language.value_or(userLocale);
    const QString wanted = speechForm(tag);
    const QString base = wanted.left(2);

    std::optional<SystemVoiceInfo> best;
    int bestScore = -1;
    for (const SystemVoiceInfo& voice : installed) {
        const QString voiceLanguage = voice.language.toLower();
        if (!voiceLanguage.startsWith(base))
            continue;
        if (voice.identifier.contains(u"speech.synthesis.voice") || voice.identifier.contains(u"eloquence"))
            continue;
        const int score = systemVoiceScore(voice, language, userLocale);
        if (score > bestScore) {
            best = voice;
            bestScore = score;
        }
    }
    if (!best && voiceForTag)
        return voiceForTag(tag);
    return best;
}

int systemVoiceScore(const SystemVoiceInfo& voice, const std::optional<QString>& language, const QString& userLocale)
{
    const QString voiceLanguage = voice.language.toLower();
    int score = voice.quality * 10;
    if (voiceLanguage == speechForm(language.value_or(userLocale)))
        score += 3;
    const QString user = speechForm(userLocale);
    if (voiceLanguage == user || user.startsWith(voiceLanguage))
        score += 2;
    return score;
}

bool GoodVoiceCache::hasGoodSystemVoice(const std::optional<QString>& language, bool anyVoice,
                                        const std::function<std::optional<SystemVoiceInfo>()>& best)
{
    if (anyVoice)
        return true;
    const QString key = language.value_or(QString());
    if (const auto found = m_answers.constFind(key); found != m_answers.cend())
        return *found;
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
    return std::clamp(0.5 * *speed, 0.1, 1.0);
}

int wordsPerMinute(double rate)
{
    return std::clamp(static_cast<int>(std::lround(350 * rate)), 80, 450);
}

double pauseAfterBlock(const QString& block)
{
    return block.size() > 79 || block.endsWith(u'.') ? 0.15 : 0.35;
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
        defaults.setValue(kEngine, choice);
        return;
    }
    defaults.setValue(kEngine, kBuiltIn);
    bool ok = false;
    const int speaker = choice.mid(kChoicePrefix.size()).toInt(&ok);
    defaults.setValue(kSpeaker, ok ? speaker : 0);
}

} // namespace quillmar
