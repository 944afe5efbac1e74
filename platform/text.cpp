#include "platform/text.h"

#include <QTextBoundaryFinder>

namespace quillmar {

bool isBlank(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QStringView trimBlanks(QStringView text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isBlank(text[start]))
        ++start;
    while (end > start && isBlank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

QStringView firstCharacters(QStringView text, qsizetype count)
{
    if (count <= 0)
        return text.left(0);
    if (text.size() <= count)
        return text; // a character is at least one code unit
    // Plain ASCII is one character per code unit, but for a carriage return
    // before a line feed; the unit after the cut must be looked at too, since
    // an accent there would join the last character.
    qsizetype ascii = 0;
    while (ascii <= count && text[ascii].unicode() < 0x80 && text[ascii] != u'\r')
        ++ascii;
    if (ascii > count)
        return text.left(count);
    // The boundary finder segments all it is given up front, so it is given
    // a head of the text, four times longer at each try. Whether a boundary
    // falls between two code units depends only on what precedes it and the
    // character after it, so a boundary found inside the head, before its
    // last character, is one of the whole text. A head never ends inside a
    // surrogate pair, where the character after a boundary would be unknown.
    for (qsizetype head = count + 64;; head *= 4) {
        const bool whole = head >= text.size();
        QStringView part = whole ? text : text.left(head);
        if (!whole && part.back().isHighSurrogate())
            part.chop(1);
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, part.data(), part.size());
        qsizetype found = 0;
        while (found < count && finder.toNextBoundary() >= 0 && finder.position() < part.size())
            ++found;
        if (found == count)
            return text.left(finder.position());
        if (whole)
            return text;
    }
}

qsizetype graphemeCount(QStringView text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

std::optional<QString> lastCharacter(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    const qsizetype end = finder.position();
    const qsizetype start = finder.toPreviousBoundary();
    if (start < 0)
        return text;
    return text.mid(start, end - start);
}

} // namespace quillmar
