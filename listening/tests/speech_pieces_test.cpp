#include "listening/speech_pieces.h"
#include "platform/text.h"

#include "platform/icu_regex.h"
#include "platform/testing/ci.h"

#include <QString>
#include <QStringList>
#include <QTextBoundaryFinder>

#include <random>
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

namespace {

// The cutting as first written: the engine's patterns over the text, and
// every length counted anew over the whole sentence or piece. Slow on long
// blocks, but the answers the one-pass cut must still give.
namespace reference {

QString trimmed(QStringView text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    auto blank = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
    return text.mid(start, end - start).toString();
}

std::vector<qsizetype> graphemeStarts(const QString& text)
{
    std::vector<qsizetype> starts{0};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary())
        starts.push_back(at);
    return starts;
}

QStringList speechSentences(const QString& text)
{
    static const IcuRegex spaces(QStringLiteral("\\s+"));
    static const IcuRegex sentence(QString::fromUtf8(
        "[^.!?…](?:[^.!?…]++|[.!?…]++(?=[^.!?…\\s\"”’)]))*+[.!?…]++(?:[\"”’)]|(?=\\s|$))\\s*+"
        "|[^.!?…](?:[^.!?…]++|[.!?…]++(?=[^.!?…\\s\"”’)]))*+$"));
    const QString flat = trimmed(spaces.replaceAll(text, IcuTemplate(QStringLiteral(" "))).value());
    if (flat.isEmpty())
        return {};
    QStringList pieces;
    const auto found = sentence.findAll(flat);
    for (const IcuMatch& m : found.value()) {
        QString rest = trimmed(m.group(0));
        while (true) {
            const std::vector<qsizetype> starts = graphemeStarts(rest);
            const qsizetype count = qsizetype(starts.size()) - 1;
            if (count <= 360)
                break;
            qsizetype cutAt = -1;
            for (qsizetype g = 180; g < count; ++g) {
                if (rest[starts[size_t(g)]] == u';' || rest[starts[size_t(g)]] == u',') {
                    cutAt = starts[size_t(g) + 1];
                    break;
                }
            }
            if (cutAt < 0)
                break;
            pieces << rest.left(cutAt);
            rest = trimmed(QStringView(rest).mid(cutAt));
        }
        if (!rest.isEmpty())
            pieces << rest;
    }
    QStringList merged;
    for (const QString& piece : pieces) {
        if (!merged.isEmpty() && (graphemeCount(piece) < 12 || graphemeCount(merged.last()) < 12))
            merged.last() += QLatin1Char(' ') + piece;
        else
            merged << piece;
    }
    return merged;
}

QStringList speechClauses(const QString& text)
{
    static const IcuRegex breaks(QString::fromUtf8("(?<=[,;:?!])\\s+(?=[A-Z0-9“\"‘'(])"));
    const QChar separator(0x1F);
    const QString marked = breaks.replaceAll(text, IcuTemplate(QString(separator))).value();
    const QStringList parts = marked.split(separator, Qt::SkipEmptyParts);
    if (parts.size() < 2)
        return speechSentences(text);
    QStringList clauses;
    for (const QString& part : parts) {
        const QString t = trimmed(part);
        if (t.isEmpty())
            continue;
        if (t.split(QLatin1Char(' '), Qt::SkipEmptyParts).size() < 2 && !clauses.isEmpty())
            clauses.last() += QLatin1Char(' ') + t;
        else
            clauses << t;
    }
    QStringList pieces;
    for (const QString& clause : clauses)
        pieces << speechSentences(clause);
    return pieces;
}

} // namespace reference

} // namespace

TEST(SpeechPieces, OnePassCutGivesTheAnswersOfThePatterns)
{
    // Random blocks over the characters the rules look at: sentence marks,
    // closing and opening marks, white space of several kinds, commas before
    // capitals and small letters, letters with accents, emoji with a skin
    // tone, and the unit separator. Long enough that sentences get cut.
    const std::vector<QString> alphabet = {
        QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("word"), QStringLiteral("W"), QStringLiteral("7"),
        QStringLiteral(" "), QStringLiteral(" "), QStringLiteral(" "), QStringLiteral("  "), QStringLiteral("\n"),
        QStringLiteral("\t"), QStringLiteral("\u00a0"), QStringLiteral("\u2028"), QStringLiteral("."),
        QStringLiteral("!"), QStringLiteral("?"), QStringLiteral("\u2026"), QStringLiteral("\""),
        QStringLiteral("\u201d"), QStringLiteral("\u2019"), QStringLiteral(")"), QStringLiteral("("),
        QStringLiteral("\u201c"), QStringLiteral("'"), QStringLiteral(","), QStringLiteral(", "),
        QStringLiteral(", W"), QStringLiteral("? \u2018"), QStringLiteral(";\n("), QStringLiteral(", 7"),
        QStringLiteral(", \u201c"), QStringLiteral("\u2018"), QStringLiteral(";"), QStringLiteral(": "), QStringLiteral("e\u0301"),
        QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"), QStringLiteral("\x1f"), QStringLiteral("\r\n"),
    };
    for (const unsigned seed : quillmar::testing::testSeeds({20240501u})) {
        SCOPED_TRACE("QUILLMAR_TEST_SEED=" + std::to_string(seed));
        std::mt19937 random(seed);
        for (int round = 0; round < 400; ++round) {
            // Mostly letters and spaces, so that some sentences pass 360 characters.
            const int length = int(random() % 900);
            const int markRate = 2 + int(random() % 60);
            QString text;
            for (int i = 0; i < length; ++i) {
                const size_t pick = random() % size_t(markRate) == 0 ? random() % alphabet.size() : random() % 6;
                text += alphabet[pick];
            }
            ASSERT_EQ(speechSentences(text), reference::speechSentences(text)) << round << ": " << text.toStdString();
            ASSERT_EQ(speechClauses(text), reference::speechClauses(text)) << round << ": " << text.toStdString();
        }
    }
}
