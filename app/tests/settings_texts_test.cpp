/*
 * Calls the functions behind the settings window's help texts and picker choices directly, with
 * plain arguments and no window. The tables pair inputs with expected results, and a failed check
 * prints the input or the text it got, so the failing row can be told from the others. The
 * expected wording is spelled out here, whole or by its opening words, so rewording a text in the
 * application means changing it here too.
 */
#include "app/settings_texts.h"

#include <gtest/gtest.h>

using namespace quillmar;
using namespace quillmar::settings;

// An empty code gets a general instruction, a listed one a sentence with the language's name. "pt"
// falls back to "this language" although "pt-BR" is listed, so matching by the first letters would
// fail here.
TEST(SettingsTexts, TranslationHelpNamesTheLanguageOnlyForAnExactCode)
{
    const QString none = translationHelp(QString());
    EXPECT_TRUE(none.startsWith("Select text in an article and choose Translate")) << none.toStdString();
    const struct {
        const char* code;
        const char* name;
    } cases[] = {
        {"de", "German"},
        {"zh-Hant", "Chinese (Traditional)"},
        {"pt-BR", "Portuguese"},
        {"sv", "this language"},      // outside the table, set by hand
        {"DE", "this language"},      // codes compare exactly
        {"pt", "this language"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(translationHelp(QString::fromLatin1(c.code)),
                  QStringLiteral("Select text and choose Translate to see it in %1 under the passage, from the next "
                                 "article you open.")
                      .arg(QString::fromLatin1(c.name)))
            << c.code;
    // The picker holds one choice more than the language list, 20 against 19, because "None" comes
    // first.
    EXPECT_EQ(translationLanguages().size(), 19);
    EXPECT_EQ(translationPicker().choices.size(), 20);
    EXPECT_EQ(translationPicker().choices.first().label, "None");
}

TEST(SettingsTexts, KeepDaysHelpSaysTheDaysCountFromArchiving)
{
    EXPECT_EQ(keepDaysHelp(0), "Archived articles stay in the library until you delete them yourself.");
    // 45 is not a choice of the keep days picker, as a test below shows, yet the sentence must
    // still name it: the text follows the number given, not the choices.
    for (const int days : {30, 45})
        EXPECT_EQ(keepDaysHelp(days), QStringLiteral("Archived articles go to the Bin %1 days after they are archived. "
                                                     "Articles that are not archived are never deleted.")
                                          .arg(days));
}

TEST(SettingsTexts, HelpTextsFollowTheirSetting)
{
    // The unknown values "other" and "sideways" must read like "listen" and "scroll". In the last
    // row the flag is true but the path is empty, and the request to choose again must not appear.
    const struct {
        QString text;
        const char* starts;
    } cases[] = {
        {listeningHelp("none"), "Quillmar is a reader alone"},
        {listeningHelp("quillmar"), "Any article can be read aloud"},
        {listeningHelp("system"), "Any article can be read aloud"},
        {audioKeepingHelp("auto"), "Made in the background for every article you save"},
        {audioKeepingHelp("listen"), "Saved as the article is read the first time"},
        {audioKeepingHelp("other"), "Saved as the article is read the first time"},
        {readingModeHelp("pages"), "← and → turn the page"},
        {readingModeHelp("scroll"), "← and → scroll a screen at a time"},
        {readingModeHelp("sideways"), "← and → scroll a screen at a time"},
        {highlightsFolderHelp("/home/u/Notes", true), "Choose this folder again"},
        {highlightsFolderHelp("/home/u/Notes", false), "One Markdown file here"},
        {highlightsFolderHelp("", true), "One Markdown file here"},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(c.text.startsWith(QString::fromUtf8(c.starts))) << c.text.toStdString();
}

TEST(SettingsTexts, AStoredValueOutsideThePickerChoosesNothing)
{
    // A stored value may come as a number or as text, and text that does not convert must give -1.
    // Qt's plain conversions would hide the failure: "lots" becomes 0, which is the value for
    // keeping articles forever, and "maybe" becomes true, which would choose entry 1 of the list
    // picker.
    const struct {
        SettingPicker picker;
        QVariant stored;
        int index;
    } cases[] = {
        {wordsPerMinutePicker(), 230.0, 1},
        {wordsPerMinutePicker(), QStringLiteral("340"), 3}, // as the settings file gives it back
        {wordsPerMinutePicker(), 250.0, -1},
        {keepDaysPicker(), 45, -1},
        {keepDaysPicker(), QStringLiteral("14"), 1},
        {keepDaysPicker(), QStringLiteral("lots"), -1},
        {listPicker(), QStringLiteral("true"), 1},
        {listPicker(), false, 0},
        {listPicker(), QStringLiteral("maybe"), -1},
        {speedPicker(), 1.5, 5},
        {speedPicker(), 1.25, -1},
        {translationPicker(), QString(), 0},
        {translationPicker(), QStringLiteral("sv"), -1},
        {voicePicker(), QStringLiteral("quillmar:3"), 2},
        {voicePicker(), QStringLiteral("system"), 6},
        {voicePicker(), QStringLiteral("none"), -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(choiceIndex(c.picker, c.stored), c.index)
            << c.picker.title.toStdString() << " " << c.stored.toString().toStdString();
}

TEST(SettingsTexts, SpeedsAndFoldersReadAsShown)
{
    QStringList speeds;
    for (const SettingChoice& choice : speedPicker().choices)
        speeds.append(choice.label);
    EXPECT_EQ(speeds, (QStringList{"0.8×", "0.9×", "1×", "1.1×", "1.2×", "1.5×", "2×"}));

    // The home folder is passed in, so the result does not depend on the machine. Replacing
    // "/home/ada" as a mere prefix would turn "/home/adam/Notes" into "~m/Notes".
    const struct {
        const char* folder;
        const char* shown;
    } cases[] = {
        {"", "None"},
        {"/home/ada/Notes/Highlights", "~/Notes/Highlights"},
        {"/home/ada", "~"},
        {"/home/adam/Notes", "/home/adam/Notes"}, // only looks like the home folder
        {"/srv/notes", "/srv/notes"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(highlightsFolderText(QString::fromUtf8(c.folder), "/home/ada"), QString::fromUtf8(c.shown)) << c.folder;
}

// The switch stays, but the help text promises nothing this build cannot do:
// without a sentence embedding no tag is ever suggested.
TEST(SettingsTexts, SuggestTagsHelpSaysTheEmbeddingIsMissing)
{
    // The argument says whether an embedding is available. The window tests look for the phrase
    // "no tags are suggested" as well, so it has to change in both places.
    const QString help = suggestTagsHelp(false);
    EXPECT_TRUE(help.contains(QStringLiteral("sentence embedding"))) << help.toStdString();
    EXPECT_TRUE(help.contains(QStringLiteral("no tags are suggested"))) << help.toStdString();
    const QString able = suggestTagsHelp(true);
    EXPECT_FALSE(able.contains(QStringLiteral("no tags are suggested"))) << able.toStdString();
    EXPECT_FALSE(able.contains(QStringLiteral("Mac"))) << able.toStdString();
}
