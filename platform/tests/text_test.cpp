#include "platform/text.h"

#include <QString>
#include <QTextBoundaryFinder>

#include <gtest/gtest.h>

namespace quillmar {
namespace {

TEST(Text, BlanksAreSpacesAndTabsOfEveryKindButNeverLineBreaks)
{
    struct Case { const char16_t* text; const char16_t* trimmed; };
    const Case cases[] = {
        {u" \tword\t ", u"word"},
        {u"\u00a0\u2009word\u3000\u202f", u"word"},  // no-break, thin, ideographic, narrow no-break
        {u"\nword\r\n", u"\nword\r\n"},              // line breaks are text
        {u" \u2028word\u0085 ", u"\u2028word\u0085"}, // and so are the other breaks
        {u"two  words", u"two  words"},
        {u" \t ", u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(trimBlanks(QStringView(c.text)).toString(), QString::fromUtf16(c.trimmed))
            << QString::fromUtf16(c.text).toStdString();
}

TEST(Text, FirstCharactersCountWhatTheUserSees)
{
    const QString accented = QStringLiteral("e\u0301").repeated(5);        // five letters, ten code units
    const QString flags = QString::fromUtf8("\xF0\x9F\x87\xAC\xF0\x9F\x87\xA7").repeated(3); // three flags
    const QString family = QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7");
    struct Case { QString text; qsizetype count; QString first; };
    const Case cases[] = {
        {QStringLiteral("abc"), 5, QStringLiteral("abc")},
        {QStringLiteral("abc"), 3, QStringLiteral("abc")},
        {QStringLiteral("abcdef"), 3, QStringLiteral("abc")},
        {QStringLiteral("abc"), 0, QString()},
        {accented, 2, QStringLiteral("e\u0301e\u0301")},
        {accented, 5, accented},
        {flags, 2, flags.left(8)},
        {family + QStringLiteral("x"), 1, family},
    };
    for (const Case& c : cases)
        EXPECT_EQ(firstCharacters(c.text, c.count).toString(), c.first) << c.text.toStdString() << " " << c.count;

    // Far past the first look at the head: 300 letters, each with 40 marks.
    const QString heavy = (QStringLiteral("a") + QString(40, QChar(0x0301))).repeated(300);
    EXPECT_EQ(firstCharacters(heavy, 299).size(), 299 * 41);
    EXPECT_EQ(firstCharacters(heavy, 300).size(), heavy.size());

    // Against the whole text segmented at once, wherever the looks at the
    // head happen to stop: inside a pair of surrogates (a skin tone belongs
    // to the hand before it) or between a letter and its marks.
    const QString hand = QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD");
    for (int accents = 0; accents < 80; ++accents) {
        const QString text = QStringLiteral("e\u0301").repeated(accents) + hand.repeated(40);
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
        for (qsizetype count = 1; count <= accents + 40; ++count) {
            finder.toNextBoundary();
            ASSERT_EQ(firstCharacters(text, count).size(), finder.position()) << accents << " " << count;
        }
    }
}

} // namespace

TEST(Text, LastCharacterIsWholeGrapheme)
{
    EXPECT_FALSE(lastCharacter(QString()).has_value());
    EXPECT_EQ(lastCharacter(QStringLiteral("caf\u00e9")), QStringLiteral("\u00e9"));
    EXPECT_EQ(lastCharacter(QStringLiteral("cafe\u0301")), QStringLiteral("e\u0301"));
    EXPECT_EQ(lastCharacter(QString::fromUtf8("ok \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD")), QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"));
    EXPECT_EQ(lastCharacter(QStringLiteral("end.")), QStringLiteral("."));
}

} // namespace quillmar
