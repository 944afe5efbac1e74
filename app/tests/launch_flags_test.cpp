/*
 * Pins down how takeLaunchFlags sorts a command line: each test hands it a list of words and
 * checks the LaunchFlags that come back. Options of the program fill their own fields, quillmar:
 * links are collected, and the program's name, settings with one dash and words meant for Qt stay
 * in rest. What cannot be accepted is reported as a sentence in problems. The first test covers
 * this sorting and which options go together, the second the looser spellings.
 */
#include "app/launch_flags.h"

#include <gtest/gtest.h>

namespace quillmar {
namespace {

TEST(LaunchFlags, IntentsActionsAndLinksComeOffBeforeTheSettings)
{
    // The word after --save-link is taken as its value even though it looks like a setting. The
    // link is known by its scheme in capitals too, and keeps the spelling it was typed in.
    const LaunchFlags flags = takeLaunchFlags({"quillmar", "--save-link", "-readerSize", "QUILLMAR://save?u=x",
                                               "-appearance", "dark"});
    EXPECT_EQ(flags.instance.saveLink, "-readerSize") << "a flag's value is never read as a setting";
    EXPECT_EQ(flags.instance.links, QStringList({"QUILLMAR://save?u=x"}));
    EXPECT_EQ(flags.rest, QStringList({"quillmar", "-appearance", "dark"}));
    EXPECT_TRUE(flags.problems.isEmpty());

    struct Case {
        QStringList arguments;
        bool problem;
    };
    // Among the rules these rows hold: --read-latest and --unread-count exclude each other;
    // options that set up a picture, such as --window, --sheet and --hover, need --screenshot;
    // letter case counts, so Library is a settings tab and library is not; --hover takes a title
    // or a number, while --hover-heading refuses -1. An option or setting whose value is missing
    // before --webEngineArgs is a problem, but the --no-sandbox after it is not.
    const QList<Case> cases = {
        {{"quillmar", "--read-latest"}, false},
        {{"quillmar", "--unread-count"}, false},
        {{"quillmar", "--action", "read-latest"}, false},
        {{"quillmar", "--action", "launch-missiles"}, true},
        {{"quillmar", "--read-latest", "--unread-count"}, true},
        {{"quillmar", "--screenshot", "s.png", "--window", "settings", "--settings-tab", "Library"}, false},
        {{"quillmar", "--screenshot", "s.png", "--window", "shortcuts"}, false},
        {{"quillmar", "--screenshot", "s.png", "--window", "preferences"}, true},
        {{"quillmar", "--screenshot", "s.png", "--window", "settings", "--settings-tab", "library"}, true},
        {{"quillmar", "--window", "settings"}, true},
        {{"quillmar", "--screenshot", "a.png", "--sheet", "sign-in", "--saving", "failed"}, false},
        {{"quillmar", "--screenshot", "a.png", "--saving", "halfway"}, true},
        {{"quillmar", "--screenshot", "a.png", "--chrome", "away", "--hover-heading", "2"}, false},
        {{"quillmar", "--screenshot", "a.png", "--chrome", "back"}, true},
        {{"quillmar", "--screenshot", "a.png", "--hover-heading", "-1"}, true},
        {{"quillmar", "--sheet", "share", "--quote", "q.txt"}, true},
        {{"quillmar", "--screenshot", "a.png", "--hover", "Coast Letters", "--popover", "latest"}, false},
        {{"quillmar", "--screenshot", "a.png", "--hover", "3", "--menu", "publication"}, false},
        {{"quillmar", "--screenshot", "a.png", "--menu", "daily", "--drop-target", "Notes"}, false},
        {{"quillmar", "--screenshot", "a.png", "--alert", "delete-publication"}, false},
        {{"quillmar", "--screenshot", "a.png", "--alert", "delete"}, true},
        {{"quillmar", "--hover", "2"}, true},
        // Misspelt and unknown options, and options without their value.
        {{"quillmar", "--sav-link", "http://x"}, true},
        {{"quillmar", "--save-link"}, true},
        {{"quillmar", "--unread-count", "--verbose"}, true},
        {{"quillmar", "--screenshot"}, true},
        {{"quillmar", "-appearance"}, true},
        // Settings for this run, whatever their values read, and the web engine's flags.
        {{"quillmar", "-appearance", "dark", "-libraryPath", "--odd-folder-name", "--read-latest"}, false},
        {{"quillmar", "quillmar://save?u=x", "--webEngineArgs", "--no-sandbox", "--disable-gpu"}, false},
        {{"quillmar", "--save-link", "--webEngineArgs", "--no-sandbox"}, true},
        {{"quillmar", "-appearance", "--webEngineArgs", "--no-sandbox"}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(!takeLaunchFlags(c.arguments).problems.isEmpty(), c.problem) << c.arguments.join(' ').toStdString();

    // Whole lists are compared, so one slip has to give one message: the address left over after
    // the misspelt option adds no second.
    EXPECT_EQ(takeLaunchFlags({"quillmar", "--sav-link", "http://x"}).problems,
              QStringList{"--sav-link is not an option of Quillmar (quillmar --help lists them)"});
    EXPECT_EQ(takeLaunchFlags({"quillmar", "--save-link"}).problems,
              QStringList{"--save-link wants the address of the page to save"});
    // --odd stays because it is the value of -libraryPath; --webEngineArgs and the flag after it
    // are passed along in their order.
    EXPECT_EQ(takeLaunchFlags({"quillmar", "-libraryPath", "--odd", "--webEngineArgs", "--no-sandbox"}).rest,
              QStringList({"quillmar", "-libraryPath", "--odd", "--webEngineArgs", "--no-sandbox"}));
}

// Spellings a person types from habit: one dash, an equals sign, -h. Each
// is the option it names, or a problem; none becomes a setting.
TEST(LaunchFlags, OneDashEqualsSignsAndShortHelpAreTheOptionsTheyName)
{
    struct Case {
        QStringList arguments;
        // Without a value no link is to be saved, which is also the outcome when the address was
        // forgotten.
        std::optional<QString> saveLink;
        bool help;
        bool version;
        QStringList rest;
        QStringList problems;
    };
    // The address has an equals sign of its own, so the joined spellings also show that the split
    // is made at the first one.
    const QString url = QStringLiteral("https://example.com/a?b=c");
    // An empty value counts as a forgotten one: after --save-link= the word next is not drawn in
    // and stays in rest. As a value of --save-link, -h is refused because it is an option of the
    // program, but -appearance is the name of a setting and is taken. -reverse stands alone, so
    // the --save-link behind it is still read as an option and not as its value.
    const QList<Case> cases = {
        {{"quillmar", "-save-link", url}, url, false, false, {"quillmar"}, {}},
        {{"quillmar", "--save-link=" + url}, url, false, false, {"quillmar"}, {}},
        {{"quillmar", "-save-link=" + url}, url, false, false, {"quillmar"}, {}},
        {{"quillmar", "-save-link"}, {}, false, false, {"quillmar"}, {"--save-link wants the address of the page to save"}},
        {{"quillmar", "--save-link=", "next"}, {}, false, false, {"quillmar", "next"},
         {"--save-link wants the address of the page to save"}},
        {{"quillmar", "-h"}, {}, true, false, {"quillmar"}, {}},
        {{"quillmar", "-help"}, {}, true, false, {"quillmar"}, {}},
        {{"quillmar", "--version"}, {}, false, true, {"quillmar"}, {}},
        {{"quillmar", "-version"}, {}, false, true, {"quillmar"}, {}},
        {{"quillmar", "--help=yes"}, {}, false, false, {"quillmar"}, {"--help takes no value"}},
        {{"quillmar", "--sav-link=x"}, {}, false, false, {"quillmar"},
         {"--sav-link is not an option of Quillmar (quillmar --help lists them)"}},
        // Settings keep their one dash, and a value is never taken apart.
        {{"quillmar", "-appearance", "dark"}, {}, false, false, {"quillmar", "-appearance", "dark"}, {}},
        {{"quillmar", "-libraryPath", "--save-link=x"}, {}, false, false, {"quillmar", "-libraryPath", "--save-link=x"}, {}},
        // An option of Quillmar in a value's place: the value was forgotten.
        {{"quillmar", "--save-link", "-h"}, {}, false, false, {"quillmar"}, {"--save-link wants a value, not the option -h"}},
        {{"quillmar", "--save-link", "--unread-count"}, {}, false, false, {"quillmar"},
         {"--save-link wants a value, not the option --unread-count"}},
        {{"quillmar", "--action", "-read-latest"}, {}, false, false, {"quillmar"},
         {"--action wants a value, not the option -read-latest"}},
        {{"quillmar", "--save-link", "-appearance"}, QStringLiteral("-appearance"), false, false, {"quillmar"}, {}},
        // Qt's own options that stand alone, before the application takes them off.
        {{"quillmar", "-reverse", "--save-link", url}, url, false, false, {"quillmar", "-reverse"}, {}},
    };
    for (const Case& c : cases) {
        // Adds the command line to the report of whichever check below fails.
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const LaunchFlags flags = takeLaunchFlags(c.arguments);
        EXPECT_EQ(flags.instance.saveLink, c.saveLink);
        EXPECT_EQ(flags.help, c.help);
        EXPECT_EQ(flags.version, c.version);
        EXPECT_EQ(flags.rest, c.rest);
        EXPECT_EQ(flags.problems, c.problems);
    }
    // The same word that is refused as the value of --action above is, on its own, the option
    // itself.
    const LaunchFlags read = takeLaunchFlags({"quillmar", "-read-latest"});
    EXPECT_TRUE(read.instance.readLatest);
    EXPECT_TRUE(read.problems.isEmpty());
}

} // namespace
} // namespace quillmar
