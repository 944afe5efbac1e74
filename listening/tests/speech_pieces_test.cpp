#include "listening/speech_pieces.h"

#include <QString>
#include <QStringList>

#include <vector>

#include <gtest/gtest.h>

using namespace quillmar;

namespace {

QString letters(int count, QChar letter = u'a')
{
    return QString(count, letter);
}

// A sentence of exactly `length` characters ending in a full stop.
QString sentence(int length)
{
    return letters(length - 1) + QLatin1Char('.');
}

} // namespace

TEST(SpeechPieces, NothingSpeakableGivesNoPieces)
{
    for (const char* text : {"", "   \n\t  ", "?!...…", "!!!"}) {
        EXPECT_TRUE(speechSentences(QString::fromUtf8(text)).isEmpty()) << text;
        EXPECT_TRUE(speechClauses(QString::fromUtf8(text)).isEmpty()) << text;
    }
}

TEST(SpeechPieces, SentencesEndOnlyBeforeSpaceClosingMarkOrEnd)
{
    // Decimals and the normaliser's "p.m" are no sentence ends; a closing
    // quote or parenthesis goes with the sentence it closes.
    struct Case { const char* text; std::vector<const char*> pieces; };
    const std::vector<Case> cases = {
        {"The rate rose to 3.5 percent last year. Prices fell again in the spring!",
         {"The rate rose to 3.5 percent last year.", "Prices fell again in the spring!"}},
        {"The shop opens at 5 p.m tomorrow morning. Everyone is welcome to come.",
         {"The shop opens at 5 p.m tomorrow morning.", "Everyone is welcome to come."}},
        {"She said \"we will win this.\" Then the crowd went home quietly.",
         {"She said \"we will win this.\"", "Then the crowd went home quietly."}},
        {"He waited for a long time (as usual.) Nothing happened after that…",
         {"He waited for a long time (as usual.)", "Nothing happened after that…"}},
        {"Is this the end of it?! No, it is only the very beginning",
         {"Is this the end of it?!", "No, it is only the very beginning"}},
        {"...and so it began with a whisper. The end came later on",
         {"and so it began with a whisper.", "The end came later on"}},
        {"Line one of the text\n\nand its second line, joined.",
         {"Line one of the text and its second line, joined."}},
    };
    for (const Case& c : cases) {
        QStringList expected;
        for (const char* piece : c.pieces)
            expected << QString::fromUtf8(piece);
        EXPECT_EQ(speechSentences(QString::fromUtf8(c.text)), expected) << c.text;
    }
}

TEST(SpeechPieces, ShortPiecesJoinTheirNeighbour)
{
    // 4, 3 and 30 characters: the second joins the first (short), the third
    // joins them too, since the merged piece of 8 characters is still short.
    const QString three = sentence(4) + QLatin1Char(' ') + sentence(3) + QLatin1Char(' ') + sentence(30);
    EXPECT_EQ(speechSentences(three), QStringList{three});

    // A first sentence of 11 characters takes in a long one; one of 12 does not.
    const QString eleven = sentence(11) + QLatin1Char(' ') + sentence(40);
    EXPECT_EQ(speechSentences(eleven).size(), 1);
    const QString twelve = sentence(12) + QLatin1Char(' ') + sentence(40);
    EXPECT_EQ(speechSentences(twelve), (QStringList{sentence(12), sentence(40)}));
}

TEST(SpeechPieces, LongSentencesAreCutAfterACommaPastTheMiddle)
{
    // 500 characters with a comma at character 250: a head of 250 and the rest.
    const QString withComma = letters(249) + QLatin1Char(',') + QLatin1Char(' ') + letters(248) + QLatin1Char('.');
    ASSERT_EQ(withComma.size(), 500);
    const QStringList cut = speechSentences(withComma);
    ASSERT_EQ(cut.size(), 2);
    EXPECT_EQ(cut[0].size(), 250);
    EXPECT_TRUE(cut[0].endsWith(QLatin1Char(',')));
    EXPECT_EQ(cut[1], letters(248) + QLatin1Char('.'));

    // A comma before character 181 does not count; with no later mark the
    // sentence stays whole however long.
    const QString early = letters(100) + QStringLiteral(", ") + letters(397) + QLatin1Char('.');
    EXPECT_EQ(speechSentences(early), QStringList{early});

    // Characters are counted as the user sees them: 400 accented letters
    // written as letter plus combining accent are 400 characters, not 800.
    QString accented;
    for (int i = 0; i < 400; ++i)
        accented += QStringLiteral("e\u0301");
    const QString accentedSentence = accented.left(2 * 200) + QStringLiteral(", ") + accented.mid(400) + QLatin1Char('.');
    const QStringList accentedCut = speechSentences(accentedSentence);
    ASSERT_EQ(accentedCut.size(), 2);
    EXPECT_EQ(graphemeCount(accentedCut[0]), 201);
}

TEST(SpeechPieces, TitlesSplitAtClauseBreaks)
{
    struct Case { const char* title; std::vector<const char*> pieces; };
    const std::vector<Case> cases = {
        // After the colon only: the comma before a small letter is no break.
        {"The long road home: How one town rebuilt, and what it cost",
         {"The long road home:", "How one town rebuilt, and what it cost"}},
        // A one-word part is joined back, so the title stays one clause.
        {"Goodbye, Everyone", {"Goodbye, Everyone"}},
        // No break: cut as sentences.
        {"An ordinary title without any breaks in it", {"An ordinary title without any breaks in it"}},
        {"Why now? \"Because we must,\" says the minister of state",
         {"Why now?", "\"Because we must,\" says the minister of state"}},
    };
    for (const Case& c : cases) {
        QStringList expected;
        for (const char* piece : c.pieces)
            expected << QString::fromUtf8(piece);
        EXPECT_EQ(speechClauses(QString::fromUtf8(c.title)), expected) << c.title;
    }
}

TEST(SpeechPieces, LastCharacterIsWholeGrapheme)
{
    EXPECT_FALSE(lastCharacter(QString()).has_value());
    EXPECT_EQ(lastCharacter(QStringLiteral("caf\u00e9")), QStringLiteral("\u00e9"));
    EXPECT_EQ(lastCharacter(QStringLiteral("cafe\u0301")), QStringLiteral("e\u0301"));
    EXPECT_EQ(lastCharacter(QString::fromUtf8("ok \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD")), QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"));
    EXPECT_EQ(lastCharacter(QStringLiteral("end.")), QStringLiteral("."));
}

TEST(SpeechPieces, HugeBlockWithoutMarksStaysOnePiece)
{
    // A pasted wall of text from outside: no sentence mark, no comma. It
    // must come back whole rather than be lost to the engine's limits.
    QString wall;
    for (int i = 0; i < 40000; ++i)
        wall += QStringLiteral("word ");
    const QStringList pieces = speechSentences(wall);
    ASSERT_EQ(pieces.size(), 1);
    EXPECT_EQ(pieces[0], wall.trimmed());
}
