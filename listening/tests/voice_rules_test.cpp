/*
 * Checks the rules that pick a system voice, remember whether a language has a good one, turn a
 * stored speed into a rate, choose the pause after a block and store the voice choice. Most tests
 * walk a table of cases and name the running case with SCOPED_TRACE. Platform lookups are replaced
 * by lambdas, which lets a test see what was asked and how often. The voice choice test works on
 * the shared Defaults, so it resets them before each case.
 */
#include "listening/voice_rules.h"

#include "platform/defaults.h"

#include <gtest/gtest.h>

namespace quillmar {
namespace {

// Uses the id for the first two fields, so a case needs to name just what the choice depends on.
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
    // In the first case two voices match en-GB, and gb-enh wins over gb-def by quality 2 against
    // 1. `askTag` selects the lookup that answers with a voice; the other lookup finds nothing.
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
        // Neither lambda captures anything, so both convert to one function pointer type and can
        // stand in the same conditional. A capture in either would stop this compiling.
        const auto best = bestSystemVoice(c.language, c.installed, c.userLocale, c.askTag ? byTag : none);
        EXPECT_EQ(best ? std::optional<QString>(best->identifier) : std::nullopt, c.best);
    }
    // With no matching voice installed and nothing from the lookup, there is no answer, not some
    // English voice.
    EXPECT_EQ(bestSystemVoice(QStringLiteral("pt-BR"), english, "en_US", none), std::nullopt);
}

// espeak-ng's voices as it lists them: every one of the same quality, the
// Caribbean one first, British English the main voice for "en".
QList<SystemVoiceInfo> espeakLike()
{
    // `main` lists the languages a voice is the main one for. gmw/en is tagged en-gb but is main
    // for "en", while gmw/en-029 comes earlier in the list and is main for nothing.
    const auto v = [](const char* id, const char* language, QStringList main = {}) {
        SystemVoiceInfo info{QString::fromLatin1(id), QString::fromLatin1(id), QString::fromLatin1(language), 2, main};
        return info;
    };
    return {v("gmw/af", "af", {"af"}), v("gmw/de", "de", {"de"}), v("gmw/en-029", "en-029"),
            v("gmw/en-GB-scotland", "en-gb-scotland"), v("gmw/en", "en-gb", {"en"}), v("gmw/en-US", "en-us"),
            v("gmw/en-US-nyc", "en-us-nyc"), v("roa/fr", "fr", {"fr"}), v("roa/pt", "pt", {"pt"}),
            v("roa/pt-BR", "pt-br"), v("roa/it", "it", {"it"})};
}

TEST(VoiceRules, TheArticlesRegionThenTheUsersThenTheMainVoiceOfTheLanguage)
{
    const auto none = [](const QString&) -> std::optional<SystemVoiceInfo> { return std::nullopt; };
    // Locales come in the forms a system gives them: with an encoding as in en_US.UTF-8, or C and
    // POSIX, which name no language and end at English.
    const struct {
        std::optional<QString> article;
        const char* locale;
        const char* best;
    } cases[] = {
        // The article's own region.
        {QStringLiteral("en-US"), "de_DE", "gmw/en-US"},
        {QStringLiteral("en_GB"), "en_US", "gmw/en"},
        {QStringLiteral("pt-BR"), "C", "roa/pt-BR"},
        {QStringLiteral("PT-br"), "pt_PT", "roa/pt-BR"},
        // No region in the tag: the user's region when the language is theirs.
        {QStringLiteral("en"), "en_US", "gmw/en-US"},
        {QStringLiteral("en"), "en_US.UTF-8", "gmw/en-US"},
        {QStringLiteral("pt"), "pt_BR", "roa/pt-BR"},
        // Else the main voice of the language, never the first listed.
        {QStringLiteral("en"), "C", "gmw/en"},
        {QStringLiteral("en"), "de_DE", "gmw/en"},
        {QStringLiteral("en"), "en_IN", "gmw/en"},
        {QStringLiteral("pt"), "C", "roa/pt"},
        {QStringLiteral("pt"), "en_US", "roa/pt"},
        {QStringLiteral("it"), "de_DE", "roa/it"},
        // No language: the user's, else English.
        {std::nullopt, "C", "gmw/en"},
        {QString(), "C", "gmw/en"},
        {QString(), "POSIX", "gmw/en"},
        {std::nullopt, "de_DE", "gmw/de"},
        {QString(), "fr_CA", "roa/fr"},
        {std::nullopt, "en_US", "gmw/en-US"},
        {std::nullopt, "ja_JP", "gmw/en"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.article ? c.article->toStdString() : std::string("(none)")) + " in " + c.locale);
        // Every voice in the list has quality 2, so region and main language decide. The lookup
        // finds nothing, so an answer must come from the list.
        const auto best = bestSystemVoice(c.article, espeakLike(), QString::fromLatin1(c.locale), none);
        ASSERT_TRUE(best);
        EXPECT_EQ(best->identifier, QString::fromLatin1(c.best));
    }
    // A language no voice reads is asked of the platform as it was written.
    QString asked;
    // The returned voice does not matter here; the lambda records the tag to show that "ja-JP"
    // arrives with its hyphen and case unchanged.
    bestSystemVoice(QStringLiteral("ja-JP"), espeakLike(), QStringLiteral("C"), [&](const QString& tag) {
        asked = tag;
        return std::optional<SystemVoiceInfo>();
    });
    EXPECT_EQ(asked, "ja-JP");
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
    // Asking again would now give quality 2 and true, so the false below can only be the
    // remembered answer.
    best = voice("de", "de", 2);
    EXPECT_FALSE(cache.hasGoodSystemVoice(QStringLiteral("de"), false, ask)); // remembered
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(cache.hasGoodSystemVoice(QStringLiteral("de"), true, ask)); // any voice will do, nothing asked
    EXPECT_EQ(asked, 1);
    // A missing language and an empty one share the empty key.
    EXPECT_TRUE(cache.hasGoodSystemVoice(std::nullopt, false, ask));
    // With no voice left to find, a new question would answer false. The empty string still gets
    // true and `asked` stays at 2, which shows that it shares the key of the missing language.
    best.reset();
    EXPECT_TRUE(cache.hasGoodSystemVoice(QString(), false, ask));
    EXPECT_EQ(asked, 2);
    cache.forget();
    // The first answer for "de" was false; after forget() the language is asked about again and
    // the better voice counts.
    best = voice("de", "de", 2);
    EXPECT_TRUE(cache.hasGoodSystemVoice(QStringLiteral("de"), false, ask));
}

TEST(VoiceRules, RatesPausesAndLanguages)
{
    // The rate is half the speed, held to 0.1 through 1.0: 1.5 gives 0.75 and 3.0 stops at 1.0.
    // Words per minute are 350 times the rate, rounded, and at least 80: 0.75 gives 262.5, so 263,
    // and 0.1 gives 35, so 80. Missing, zero, negative and unreadable speeds count as 1.0.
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
    // The stored speed has its own limits, 0.1 to 10, applied before the rate is worked out.
    EXPECT_EQ(storedVoiceSpeed(QVariant(50.0)), 10.0);
    EXPECT_EQ(storedVoiceSpeed(QVariant(0.05)), 0.1);

    // A short line without closing punctuation gets the long pause, as a heading does. A full
    // stop, or a length of 80 characters, gives the short one.
    EXPECT_DOUBLE_EQ(pauseAfterBlock(QStringLiteral("A short heading")), 0.35);
    EXPECT_DOUBLE_EQ(pauseAfterBlock(QStringLiteral("A sentence.")), 0.15);
    EXPECT_DOUBLE_EQ(pauseAfterBlock(QString(80, u'x')), 0.15);
    EXPECT_DOUBLE_EQ(pauseAfterBlock(QString(79, u'x')), 0.35);
    // Characters, not UTF-16 units: 60 emoji or supplementary ideographs are
    // a short line, as 60 letters are.
    EXPECT_DOUBLE_EQ(pauseAfterBlock(QString::fromUcs4(std::u32string(60, U'\U0001F600').c_str())), 0.35);
    // 79 of these take 158 UTF-16 units, so counting units would wrongly pass the limit of 80.
    EXPECT_DOUBLE_EQ(pauseAfterBlock(QString::fromUcs4(std::u32string(79, U'\U00020000').c_str())), 0.35);
    EXPECT_DOUBLE_EQ(pauseAfterBlock(QString::fromUcs4(std::u32string(80, U'\U00020000').c_str())), 0.15);

    // A missing language reads as English but an empty one does not. usesOwnVoice still accepts an
    // empty language when no engine is stored.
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
        // Speaker 5 is stored first so that the "system" and "none" cases can show it left alone,
        // while a "quillmar:" choice with no readable number sets 0.
        defaults.setValue("voiceSpeaker", 5);
        setVoiceChoice(QString::fromLatin1(c.set));
        EXPECT_EQ(defaults.value("voiceEngine"), c.engine);
        EXPECT_EQ(defaults.value("voiceSpeaker").toInt(), c.speaker.toInt());
        EXPECT_EQ(voiceChoice(), QString::fromLatin1(c.choice));
    }
    defaults.resetForTesting();
    // With nothing stored the choice is speaker 6, unlike the 0 that an unreadable number gives.
    EXPECT_EQ(voiceChoice(), "quillmar:6");
    // An engine name that is not known reads as the built-in voice, and the stored speaker still
    // counts.
    defaults.setValue("voiceEngine", "kokoro");
    defaults.setValue("voiceSpeaker", 8);
    EXPECT_EQ(voiceChoice(), "quillmar:8");
}

} // namespace
} // namespace quillmar
