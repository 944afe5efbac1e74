/*
 * Checks how settings from an earlier program's INI file are carried into the shared defaults.
 * Each test starts from reset defaults and a temporary folder, may write an earlier file there,
 * runs the carry-over and reads the defaults back. The "carriedFromVorrel" flag is expected
 * afterwards whether or not a file was found.
 */
#include "app/carry_over.h"

#include "platform/defaults.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quillmar {
namespace {

class CarryOverTest : public ::testing::Test {
protected:
    void SetUp() override { Defaults::shared().resetForTesting(); }
    void TearDown() override { Defaults::shared().resetForTesting(); }
    // Writes the values under the test's folder and returns the file's path. A second call adds to
    // the same file.
    QString writeEarlier(const QVariantMap& values)
    {
        const QString path = folder.path() + "/Vorrel/Vorrel.conf";
        QDir().mkpath(folder.path() + "/Vorrel");
        QSettings earlier(path, QSettings::IniFormat);
        for (auto it = values.begin(); it != values.end(); ++it)
            earlier.setValue(it.key(), it.value());
        earlier.sync();
        return path;
    }
    QTemporaryDir folder;
};

TEST_F(CarryOverTest, CopiesOnlyMissingKeysAndOnlyOnce)
{
    Defaults& defaults = Defaults::shared();
    // Set before the carry-over, so 14.5 must win over the earlier file's 19.5.
    defaults.setValue("readerSize", 14.5);
    const QString earlier = writeEarlier({{"readerSize", 19.5}, {"sidebarWidth", 310}, {"lastOpen", "2026-01-02-a"},
                                          {"unrelated", "x"}});
    carryOverDefaults(defaults, earlier);
    EXPECT_EQ(defaults.number("readerSize"), 14.5);
    EXPECT_EQ(defaults.number("sidebarWidth"), 310);
    EXPECT_EQ(defaults.string("lastOpen"), "2026-01-02-a");
    EXPECT_FALSE(defaults.value("unrelated").isValid());
    EXPECT_TRUE(defaults.boolean("carriedFromVorrel"));

    // "appearance" was not in the file the first time, so its absence afterwards shows that the
    // second call copied nothing.
    writeEarlier({{"appearance", "dark"}});
    carryOverDefaults(defaults, earlier);
    EXPECT_FALSE(defaults.value("appearance").isValid()) << "the earlier file is read once";
}

TEST_F(CarryOverTest, NoEarlierFileStillMarksItDone)
{
    Defaults& defaults = Defaults::shared();
    carryOverDefaults(defaults, folder.path() + "/Vorrel/Vorrel.conf");
    EXPECT_TRUE(defaults.boolean("carriedFromVorrel"));
    EXPECT_FALSE(defaults.value("readerSize").isValid());
}

} // namespace
} // namespace quillmar
