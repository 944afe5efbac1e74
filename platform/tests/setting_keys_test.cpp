/*
 * Checks the settings table and the typed readers built on it. The first test reads keys through
 * the shared Defaults store and expects the tabled default wherever nothing is stored. The second
 * looks at the table alone: unique keys, and the marks saying how a key is set. The third writes
 * per-item keys to an INI file of its own in a temporary directory and expects the same keys to
 * find their values again.
 */
#include "platform/defaults.h"
#include "platform/setting_keys.h"

#include <QSet>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quillmar;

namespace {

// Defaults::shared() is one object for the whole process, so the arrivedKeepDays value stored by
// the first test could otherwise reach a later one. Resetting on both sides also keeps out
// whatever ran before.
struct SettingsKeysTest : ::testing::Test {
    void SetUp() override { Defaults::shared().resetForTesting(); }
    void TearDown() override { Defaults::shared().resetForTesting(); }
};

} // namespace

TEST_F(SettingsKeysTest, AnEmptyDomainGivesEveryTabledDefault)
{
    struct Case {
        const char* key;
        SettingType type;
        QVariant expected;
    };
    const Case cases[] = {
        {"sidebarWidth", SettingType::Double, 310.0},
        {"showSidebar", SettingType::Bool, true},
        {"readerSize", SettingType::Double, 17.0},
        {"appearance", SettingType::Text, QStringLiteral("system")},
        {"accent", SettingType::Text, QStringLiteral("seal")},
        {"look", SettingType::Text, QStringLiteral("paper")},
        {"readingMode", SettingType::Text, QStringLiteral("scroll")},
        {"pageTurn", SettingType::Text, QStringLiteral("slide")},
        {"wordsPerMinute", SettingType::Double, 230.0},
        {"translateInto", SettingType::Text, QString()},
        {"voiceEngine", SettingType::Text, QStringLiteral("quillmar")},
        {"voiceSpeaker", SettingType::Int, 6},
        {"voiceSpeed", SettingType::Double, 1.0},
        {"audioKeeping", SettingType::Text, QStringLiteral("listen")},
        {"archiveKeepDays", SettingType::Int, 0},
        {"arrivedKeepDays", SettingType::Int, 14},
        {"suggestTags", SettingType::Bool, true},
        {"dailyReadsTry", SettingType::Bool, false},
    };
    for (const Case& c : cases) {
        const QString key = QString::fromLatin1(c.key);
        const SettingKey* row = settingKey(key);
        // An assertion rather than an expectation, because the next line dereferences the row.
        ASSERT_NE(row, nullptr) << c.key;
        EXPECT_EQ(row->type, c.type) << c.key;
        // Nothing is stored under the key, so the value read below can only be a default. This
        // must hold for the registered rows too, voiceSpeaker and suggestTags.
        EXPECT_FALSE(Defaults::shared().contains(key)) << c.key;
        switch (c.type) {
        case SettingType::Text: EXPECT_EQ(settingText(key), c.expected.toString()) << c.key; break;
        case SettingType::Bool: EXPECT_EQ(settingBool(key), c.expected.toBool()) << c.key; break;
        case SettingType::Double: EXPECT_EQ(settingDouble(key), c.expected.toDouble()) << c.key; break;
        // Of the types listed above, only Int gets here: voiceSpeaker, archiveKeepDays and
        // arrivedKeepDays.
        default: EXPECT_EQ(settingInt(key), c.expected.toLongLong()) << c.key; break;
        }
    }
    // A stored value wins over the table: 3 is read back, not the default 14.
    Defaults::shared().setValue(QStringLiteral("arrivedKeepDays"), 3);
    EXPECT_EQ(settingInt(QStringLiteral("arrivedKeepDays")), 3);
}

TEST_F(SettingsKeysTest, TheTableIsWholeAndMarksHowEachKeyIsSet)
{
    QSet<QString> seen;
    // A repeated key stops at the contains check, is not inserted again, and fails with its name.
    for (const SettingKey& row : settingKeys())
        EXPECT_TRUE(!seen.contains(row.key) && (seen.insert(row.key), true)) << qPrintable(row.key);
    // Adding or removing a row means changing this number.
    EXPECT_EQ(seen.size(), 65);

    const QStringList launch{"add", "addPDF", "importFile", "listenOnOpen", "makeAudioOnOpen", "readerJS"};
    for (const QString& key : launch)
        EXPECT_EQ(settingKey(key)->origin, SettingOrigin::LaunchOption) << qPrintable(key);
    EXPECT_EQ(settingKey(u"NSTableViewDefaultSizeMode")->origin, SettingOrigin::ReadOnly);
    // An invalid QVariant is how the table says that a key has no default.
    EXPECT_FALSE(settingDefault(u"NSTableViewDefaultSizeMode").isValid());

    QStringList registered, carried;
    for (const SettingKey& row : settingKeys()) {
        if (row.registered)
            registered << row.key;
        if (row.carried)
            carried << row.key;
    }
    // Compared in table order, so swapping these two rows fails here; the carried keys are sorted
    // first and may stand anywhere.
    EXPECT_EQ(registered, (QStringList{"voiceSpeaker", "suggestTags"}));
    carried.sort();
    EXPECT_EQ(carried, (QStringList{"appearance", "archiveKeepDays", "compactList", "lastOpen", "readerSize",
                                    "showSidebar", "sidebarWidth", "speechRate"}));
    EXPECT_EQ(settingKey(u"unknownKey"), nullptr);
}

TEST_F(SettingsKeysTest, PerItemKeysKeepOddFolderPathsWholeThroughTheFile)
{
    // Each path holds something an INI file or QSettings could take for syntax: the slash that
    // separates groups, the equals sign, semicolon and hash, brackets, a backslash. The path with
    // %41 would turn into /home/A/Lib if it were taken for already escaped text.
    const QStringList items{
        QStringLiteral("/home/a b/Library"),   QStringLiteral("/home/x=y;z#w/Lib"),
        QStringLiteral("/home/%41/Lib"),       QStringLiteral("/home/[brackets]/Lib"),
        QStringLiteral("/home/back\\slash/L"), QStringLiteral("/home/Ünïcødé/Bibliothèque"),
        QStringLiteral("/home/u/a/b/c/d"),
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("settings.ini"));
    {
        // The block matters: the destructor of this QSettings writes out pending changes before
        // the second one opens the same file.
        QSettings out(file, QSettings::IniFormat);
        for (const QString& prefix : {QStringLiteral("seeded-"), QStringLiteral("starters-")})
            for (const QString& item : items)
                out.setValue(perItemKey(prefix, item), true);
        out.setValue(perItemKey(u"audioPos:", u"a1b2-c3"), 12.5);
    }
    QSettings in(file, QSettings::IniFormat);
    for (const QString& prefix : {QStringLiteral("seeded-"), QStringLiteral("starters-")}) {
        for (const QString& item : items) {
            const QString key = perItemKey(prefix, item);
            EXPECT_TRUE(in.value(key).toBool()) << qPrintable(key);
            // A full per-item key has no row of its own; the lookup must end at the row of its
            // prefix, such as "seeded-".
            ASSERT_NE(settingKey(key), nullptr);
            EXPECT_EQ(settingKey(key)->key, prefix);
            EXPECT_TRUE(settingKey(key)->prefix);
        }
    }
    // Spelled out instead of built with perItemKey, which pins the stored form: a plain id follows
    // its prefix unchanged.
    EXPECT_EQ(in.value(QStringLiteral("audioPos:a1b2-c3")).toDouble(), 12.5);
    EXPECT_EQ(settingKey(u"audioPos:a1b2-c3")->type, SettingType::Double);
}
