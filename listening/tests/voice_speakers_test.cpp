/*
 * Checks the table of offered speakers and how stored voice settings are put right. The settling
 * test writes a speaker and an engine into the shared Defaults, calls settleVoiceDefaults and
 * compares both settings afterwards. It resets Defaults before each case and once at the end, so
 * no case sees another's values.
 */
#include "listening/voice_speakers.h"

#include "platform/defaults.h"

#include <QVariant>

#include <gtest/gtest.h>

namespace quillmar {
namespace {

struct SettleCase {
    const char* name;
    QVariant storedSpeaker; // invalid: nothing stored
    QVariant storedEngine;
    // The settings expected after settling; an invalid `engine` means that none may be stored.
    qint64 speaker;
    QVariant engine;
};

TEST(VoiceSpeakers, SettlingMendsOnlyWhatNoControlCouldHaveWritten)
{
    // 4294967299 is 2^32 + 3: cut to 32 bits it would become the offered speaker 3, so the
    // expected 6 shows that the whole number is checked. Speaker 0 with "none" is kept, since 0 is
    // offered.
    const SettleCase cases[] = {
        {"nothing stored", {}, {}, 6, {}},
        {"an offered speaker stays", 3, QStringLiteral("quillmar"), 3, QStringLiteral("quillmar")},
        {"a speaker the model has but we do not offer", 2, {}, 6, {}},
        {"beyond 32 bits", QStringLiteral("4294967299"), {}, 6, {}},
        {"not a number", QStringLiteral("hugh"), {}, 6, {}},
        {"listening switched off stays off", 0, QStringLiteral("none"), 0, QStringLiteral("none")},
        {"the system voice stays", 8, QStringLiteral("system"), 8, QStringLiteral("system")},
        {"an unknown engine becomes the built-in voice", 6, QStringLiteral("kokoro"), 6, QStringLiteral("quillmar")},
    };
    Defaults& defaults = Defaults::shared();
    for (const SettleCase& c : cases) {
        defaults.resetForTesting();
        if (c.storedSpeaker.isValid())
            defaults.setValue(QStringLiteral("voiceSpeaker"), c.storedSpeaker);
        if (c.storedEngine.isValid())
            defaults.setValue(QStringLiteral("voiceEngine"), c.storedEngine);
        settleVoiceDefaults();
        EXPECT_EQ(defaults.integer(QStringLiteral("voiceSpeaker")), c.speaker) << c.name;
        EXPECT_EQ(defaults.value(QStringLiteral("voiceEngine")), c.engine) << c.name;
    }
    defaults.resetForTesting();
}

TEST(VoiceSpeakers, TheTableOffersSixSpeakersWithTheDefaultAmongThem)
{
    QList<qint32> ids;
    for (const VoiceSpeaker& speaker : voiceSpeakers())
        ids << speaker.id;
    // Compares the order as well as the ids.
    EXPECT_EQ(ids, (QList<qint32>{0, 1, 3, 6, 7, 8}));
    EXPECT_TRUE(isVoiceSpeaker(DefaultVoiceSpeaker));
    EXPECT_FALSE(isVoiceSpeaker(2));
}

} // namespace
} // namespace quillmar
