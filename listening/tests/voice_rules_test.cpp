#include "listening/voice_rules.h"

#include "platform/defaults.h"

#include <gtest/gtest.h>

namespace quillmar {
namespace {

SystemVoiceInfo voice(const char* id, const char* language, int quality)
{
    return {QString::fromLatin1(id), QString::fromLatin1(id), QString::fromLatin1(language), quality};
}

TEST(VoiceRules, BestSystemVoiceScoresQualityThenTheWantedAndTheUsersForm)
{
    const QList<SystemVoiceInfo> english{voice("us-enh", "en-US", 2), voice("gb-def", "en-GB", 1),
                                         voice("gb-enh", "en-GB", 2)};
    const auto none = [](const QString&) -> std::optional<SystemVoiceInfo> { return std::nullopt; };
    const auto byTag = [](const QString& tag) -> std::optional<SystemVoiceInfo> {
        return SystemVoiceInfo{"tag:" + tag, tag, tag, 1};
    };
    const struct {
        const char* name;
        std::optional<QString> language;
        QList<SystemVoiceInfo> installed;
        QString userLocale;
        std::optional<QString> best;
        bool askTag = false;
    } cases[] = {
        {"en_GB: 23 beats the user's en-US at 22", QStringLiteral("en_GB"), english, "en_US", QStringLiteral("gb-enh")},
        {"a missing language is the user's locale", std::nullopt, english, "en_US", QStringLiteral("us-enh")},
        {"equal scores keep the earliest", QStringLiteral("en"), {voice("first", "en-AU", 2), voice("second", "en-IE", 2)},
         "de_DE", QStringLiteral("first")},
        {"pt-BR with no Portuguese voice asks for the tag as given", QStringLiteral("pt-BR"), english, "en_US",
         QStringLiteral("tag:pt-BR"), true},
        {"the platform's novelty and eloquence voices are left out", QStringLiteral("en"),
         {voice("com.apple.speech.synthesis.voice.Bells", "en-US", 3), voice("com.apple.eloquence.en-US.Eddy", "en-US", 3),
          voice("plain", "en-US", 1)},
         "en_US", QStringLiteral("plain")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto best = bestSystemVoice(c.language, c.installed, c.userLocale, c.askTag ? byTag : none);
        EXPECT_EQ(best ? std::optional<QString>(best->identifier) : std::nullopt, c.best);
    }
    EXPECT_EQ(bestSystemVoice(QStringLiteral("pt-BR"), english, "en_US", none), std::nullopt);
}

TEST(VoiceRules, GoodVoiceAnswersAreRememberedPerLanguageUntilForgotten)
{
    GoodVoiceCache cache;
    int asked = 0;
    std::optional<SystemVoiceInfo> best = voice("de", "de", 1);
    const auto ask = [&] {
        ++asked;
        return best;
    };
    EXPECT_FALSE(cache.hasGoodSystemVoice(QStringLiteral("de"), false, ask)); // default quality is not good
    best = voice("de", "de", 2);
    EXPECT_FALSE(cache.hasGoodSystemVoice(QStringLiteral("de"), false, ask)); // remembered
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(cache.hasGoodSystemVoice(QStringLiteral("de"), true, ask)); // any voice will do, nothing asked
    EXPECT_EQ(asked, 1);
    // A missing language and an empty one share the empty key.
    EXPECT_TRUE(cache.hasGoodSystemVoice(std::nullopt, false, ask));
    best.reset();
    EXPECT_TRUE(cache.hasGoodSystemVoice(QString(), false, ask));
    EXPECT_EQ(asked, 2);
    cache.forget();
    best = voice("de", "de", 2);
    EXPECT_TRUE(cache.hasGoodSystemVoice(QStringLiteral("de"), false, ask));
}

TEST(VoiceRules, RatesPausesAndLanguages)
{
    const struct {
        QVariant stored;
        double rate;
        int wordsPerMinute;
    } speeds[] = {
        {3.0, 1.0, 350}, {0.1, 0.1, 80}, {1.0, 0.5, 175}, {QVariant(), 0.5, 175}, {0, 0.5, 175},
        {-2, 0.5, 175}, {"fast", 0.5, 175}, {0.01, 0.1, 80}, {1e9, 1.0, 350}, {1.5, 0.75, 263},
    };
    for (const auto& s : speeds) {
        SCOPED_TRACE(s.stored.toString().toStdString());
        const double rate = systemVoiceRate(storedVoiceSpeed(s.stored));
        EXPECT_DOUBLE_EQ(rate, s.rate);
        EXPECT_EQ(wordsPerMinute(rate), s.wordsPerMinute);
    }
    EXPECT_EQ(storedVoiceSpeed(QVariant(50.0)), 10.0);
    EXPECT_EQ(storedVoiceSpeed(QVariant(0.05)), 0.1);

    EXPECT_DOUBLE_EQ(pauseAfterBlock(QStringLiteral("A short heading")), 0.35);
    EXPECT_DOUBLE_EQ(pauseAfterBlock(QStringLiteral("A sentence.")), 0.15);
    EXPECT_DOUBLE_EQ(pauseAfterBlock(QString(80, u'x')), 0.15);
    EXPECT_DOUBLE_EQ(pauseAfterBlock(QString(79, u'x')), 0.35);

    EXPECT_TRUE(readsAsEnglish(std::nullopt));
    EXPECT_FALSE(readsAsEnglish(QString()));
    EXPECT_TRUE(readsAsEnglish(QStringLiteral("EN-gb")));
    EXPECT_TRUE(usesOwnVoice(QString(), std::nullopt));
    EXPECT_TRUE(usesOwnVoice(std::nullopt, QStringLiteral("quillmar")));
    EXPECT_FALSE(usesOwnVoice(QStringLiteral("de"), std::nullopt));
    EXPECT_FALSE(usesOwnVoice(QStringLiteral("en"), QStringLiteral("system")));
    EXPECT_FALSE(usesOwnVoice(QStringLiteral("en"), QStringLiteral("none")));
}

TEST(VoiceRules, VoiceChoiceReadsAndStoresTheEngineAndSpeaker)
{
    Defaults& defaults = Defaults::shared();
    const struct {
        const char* set;
        QVariant engine;
        QVariant speaker;
        const char* choice;
    } cases[] = {
        {"quillmar:3", "quillmar", 3, "quillmar:3"},
        {"quillmar:", "quillmar", 0, "quillmar:0"},
        {"quillmar:x", "quillmar", 0, "quillmar:0"},
        {"anything:7", "quillmar", 7, "quillmar:7"}, // the prefix is not compared
        {"system", "system", 5, "system"},            // the speaker stays
        {"none", "none", 5, "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        defaults.resetForTesting();
        defaults.setValue("voiceSpeaker", 5);
        setVoiceChoice(QString::fromLatin1(c.set));
        EXPECT_EQ(defaults.value("voiceEngine"), c.engine);
        EXPECT_EQ(defaults.value("voiceSpeaker").toInt(), c.speaker.toInt());
        EXPECT_EQ(voiceChoice(), QString::fromLatin1(c.choice));
    }
    defaults.resetForTesting();
    EXPECT_EQ(voiceChoice(), "quillmar:6");
    defaults.setValue("voiceEngine", "kokoro");
    defaults.setValue("voiceSpeaker", 8);
    EXPECT_EQ(voiceChoice(), "quillmar:8");
}

} // namespace
} // namespace quillmar
