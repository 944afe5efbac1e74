/*
 * Follows pronunciation rules from a line of text to a changed sentence. A line is parsed into a
 * key and a value, a file of such lines is loaded in the order in which its rules must be tried,
 * and the compiled rules are then applied to text. The last test runs the shipped rule file
 * through the same steps, so a bad line there fails here.
 */
#include "listening/speech_pronunciations.h"
#include "listening/speech_text.h"

#include "platform/files.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quillmar;

TEST(SpeechPronunciations, LinesParseOrAreSkipped)
{
    // A null key marks a line that must give no rule. The split is at the first equals sign, so a
    // value may contain more of them, and both sides are trimmed before they are checked for being
    // empty.
    struct Case { const char* line; const char* key; const char* value; };
    const Case cases[] = {
        {"Nvidia = en vidia", "Nvidia", "en vidia"},
        {"\t Nvidia\t=\ten vidia  ", "Nvidia", "en vidia"},
        {"a = b = c", "a", "b = c"},
        {"# comment = not a rule", nullptr, nullptr},
        {"   # indented comment", nullptr, nullptr},
        {"=x", nullptr, nullptr},
        {"x=", nullptr, nullptr},
        {"x =   ", nullptr, nullptr},
        {"no equals sign", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const auto parsed = parsePronunciationLine(QString::fromUtf8(c.line));
        if (!c.key) {
            EXPECT_FALSE(parsed.has_value()) << c.line;
            continue;
        }
        // This has to be an ASSERT, because the lines below dereference the result.
        ASSERT_TRUE(parsed.has_value()) << c.line;
        EXPECT_EQ(parsed->key, QString::fromUtf8(c.key)) << c.line;
        EXPECT_EQ(parsed->value, QString::fromUtf8(c.value)) << c.line;
    }
}

TEST(SpeechPronunciations, FileIsSortedLongestKeyFirstKeepingFileOrder)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pronunciations.txt"));
    ASSERT_TRUE(writeFileAtomically(path, "# test file\n\nab = 1\nNew York = noo york\ncd = 2\n\nYork = yawk\n"));
    const std::vector<Pronunciation> loaded = loadPronunciations(path);
    ASSERT_EQ(loaded.size(), 4u);
    // The longest key comes first so that "New York" is tried before "York" can take its second
    // word. "ab" and "cd" are equally long and keep their order in the file.
    EXPECT_EQ(loaded[0].key, QStringLiteral("New York"));
    EXPECT_EQ(loaded[1].key, QStringLiteral("York"));
    EXPECT_EQ(loaded[2].key, QStringLiteral("ab"));
    EXPECT_EQ(loaded[3].key, QStringLiteral("cd"));

    EXPECT_TRUE(loadPronunciations(dir.filePath(QStringLiteral("missing.txt"))).empty());
    const QString bad = dir.filePath(QStringLiteral("bad.txt"));
    // The byte E9 followed by a space is not valid UTF-8, and such a file gives no rules, just
    // like a missing one.
    ASSERT_TRUE(writeFileAtomically(bad, "caf\xe9 = cafe\n"));
    EXPECT_TRUE(loadPronunciations(bad).empty());
}

TEST(SpeechPronunciations, KeysMatchExactlyWhereNoLetterOrHyphenTouches)
{
    // The value of "cost" looks like group references in a replacement template; it must come out
    // letter for letter.
    const PronunciationRules rules({
        {QStringLiteral("New York"), QStringLiteral("noo yawk")},
        {QStringLiteral("York"), QStringLiteral("yawk")},
        {QStringLiteral("Nvidia"), QStringLiteral("en vidia")},
        {QStringLiteral("C++"), QStringLiteral("see plus plus")},
        {QStringLiteral("cost"), QStringLiteral("$5 \\1")},
    });
    struct Case { const char* input; const char* expected; };
    const Case cases[] = {
        {"Nvidia2 and Nvidia, Nvidia.", "en vidia2 and en vidia, en vidia."},
        {"Nvidias and pro-Nvidia and Nvidia-like", "Nvidias and pro-Nvidia and Nvidia-like"},
        {"NVIDIA and nvidia", "NVIDIA and nvidia"},
        {"New York and York", "noo yawk and yawk"},
        {"I write C++ daily", "I write see plus plus daily"},
        {"the cost", "the $5 \\1"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(applyPronunciations(QString::fromUtf8(c.input), rules), QString::fromUtf8(c.expected)) << c.input;
}

TEST(SpeechPronunciations, ShippedFileParsesAndCompiles)
{
    // Every line of the shipped file that is not a comment must be a rule
    // whose key compiles.
    const QString path = QStringLiteral(QUILLMAR_SOURCE_DIR "/resources/voice/pronunciations.txt");
    QString text;
    ASSERT_TRUE(readUtf8File(path, &text));
    int ruleLines = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
            continue;
        ++ruleLines;
        EXPECT_TRUE(parsePronunciationLine(line).has_value()) << line.toStdString();
    }
    const std::vector<Pronunciation> loaded = loadPronunciations(path);
    EXPECT_EQ(int(loaded.size()), ruleLines);
    // Without a lower bound an empty file would pass, as all the counts would agree at zero.
    EXPECT_GT(ruleLines, 20);
    // The set's size must equal the number of rule lines, so a key that was dropped while
    // compiling shows up as a difference.
    EXPECT_EQ(PronunciationRules(loaded).size(), ruleLines);
}
