#include "listening/speech_pieces.h"

#include "platform/text.h"

#include <QTextBoundaryFinder>

#include <unicode/uchar.h>

namespace quillmar {
namespace {

constexpr qsizetype longSentence = 360; // longer sentences are cut
constexpr qsizetype cutFrom = 180;      // after this many characters
constexpr qsizetype shortPiece = 12;    // shorter pieces join a neighbour

// True when the text has fewer than `count` characters. Looks at the head
// of the text only, so a long piece costs no more than a short one.
bool fewerCharactersThan(QStringView text, qsizetype count)
{
    return firstCharacters(text, count - 1).size() == text.size();
}

// White space as the regular expressions of the speech rules see it ("\s":
// the Unicode White_Space property, line breaks included; all of it lies in
// the Basic Multilingual Plane, so one code unit tells).
bool isWhiteSpace(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80)
        return u == u' ' || (u >= u'\t' && u <= u'\r');
    return u_isUWhiteSpace(u);
}

bool isSentenceMark(QChar c)
{
    return c == u'.' || c == u'!' || c == u'?' || c == u'\u2026';
}

bool isClosingMark(QChar c)
{
    return c == u'"' || c == u'\u201d' || c == u'\u2019' || c == u')';
}

// Every run of white space one space, then blanks trimmed from both ends.
QString flattened(const QString& text)
{
    QString flat(text.size(), Qt::Uninitialized);
    QChar* out = flat.data();
    qsizetype length = 0;
    for (qsizetype i = 0; i < text.size();) {
        if (!isWhiteSpace(text[i])) {
            out[length++] = text[i++];
            continue;
        }
        out[length++] = u' ';
        while (i < text.size() && isWhiteSpace(text[i]))
            ++i;
    }
    flat.truncate(length);
    const QStringView trimmed = trimBlanks(flat);
    if (trimmed.size() == flat.size())
        return flat;
    return trimmed.toString();
}

// The sentences of a flattened text, as the pattern
//   [^.!?…](?:[^.!?…]++|[.!?…]++(?=[^.!?…\s"”’)]))*+[.!?…]++(?:["”’)]|(?=\s|$))\s*+
//   |[^.!?…](?:[^.!?…]++|[.!?…]++(?=[^.!?…\s"”’)]))*+$
// finds them, in one pass and without an engine that could give up on a
// long block. A sentence starts with a character that is not a sentence mark
// and runs to a run of marks followed by white space, a closing mark or the
// end; a run of marks followed by anything else ("3.5", "p.m",
// "wait…what") is part of the sentence. A closing mark right after the run
// and the white space after that go with the sentence. Marks where no
// sentence can start (at the very start of the text) are dropped.
template <typename OnSentence>
void forEachSentence(QStringView text, OnSentence&& onSentence)
{
    const qsizetype n = text.size();
    qsizetype start = 0;
    while (start < n) {
        if (isSentenceMark(text[start])) {
            ++start;
            continue;
        }
        qsizetype i = start + 1;
        qsizetype end = n;
        while (i < n) {
            if (!isSentenceMark(text[i])) {
                ++i;
                continue;
            }
            qsizetype after = i;
            while (after < n && isSentenceMark(text[after]))
                ++after;
            if (after < n && !isWhiteSpace(text[after]) && !isClosingMark(text[after])) {
                i = after; // marks inside the sentence
                continue;
            }
            end = after;
            if (end < n && isClosingMark(text[end]))
                ++end;
            while (end < n && isWhiteSpace(text[end]))
                ++end;
            break;
        }
        onSentence(text.mid(start, end - start));
        start = end;
    }
}

// Cuts a sentence longer than 360 characters after the first ";" or "," past
// its 180th character, again and again; a sentence with no such mark stays
// whole however long. One pass: each cut looks only at the head of what is
// left, so a run-on block of any length costs time in proportion to it.
void cutLongSentence(QStringView sentence, QList<QStringView>& pieces)
{
    QStringView rest = sentence;
    while (!fewerCharactersThan(rest, longSentence + 1)) {
        qsizetype mark = firstCharacters(rest, cutFrom).size();
        while (mark < rest.size() && rest[mark] != u';' && rest[mark] != u',')
            ++mark;
        if (mark == rest.size())
            break;
        // The piece ends after the mark's whole character.
        const qsizetype end = mark + firstCharacters(rest.mid(mark), 1).size();
        pieces << rest.left(end);
        rest = trimBlanks(rest.mid(end));
    }
    if (!rest.isEmpty())
        pieces << rest;
}

} // namespace

QStringList speechSentences(const QString& text)
{
    const QString flat = flattened(text);
    if (flat.isEmpty())
        return {};

    QList<QStringView> pieces;
    forEachSentence(flat, [&](QStringView sentence) { cutLongSentence(trimBlanks(sentence), pieces); });

    // Only whether a piece is short matters, never its full length: a run of
    // many short sentences grows one piece without counting it again.
    QStringList merged;
    bool lastShort = false;
    for (const QStringView piece : std::as_const(pieces)) {
        const bool isShort = fewerCharactersThan(piece, shortPiece);
        if (!merged.isEmpty() && (isShort || lastShort)) {
            QString& last = merged.last();
            last += QLatin1Char(' ');
            last += piece;
            lastShort = lastShort && fewerCharactersThan(last, shortPiece);
        } else {
            merged << piece.toString();
            lastShort = isShort;
        }
    }
    return merged;
}

QStringList speechClauses(const QString& text)
{
    // A clause break is a run of white space right after a comma, semicolon,
    // colon, question or exclamation mark and right before a capital, a digit,
    // an opening quote or parenthesis (the pattern
    // (?<=[,;:?!])\s+(?=[A-Z0-9“"‘'(]) ). The text is parted at the breaks,
    // and at any unit separator (U+001F) it already holds, the character that
    // marks a break; empty parts go.
    auto opensClause = [](QChar c) {
        return (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'\u201c' || c == u'"' || c == u'\u2018'
            || c == u'\'' || c == u'(';
    };
    const QStringView all(text);
    QList<QStringView> parts;
    auto addPart = [&](qsizetype from, qsizetype to) {
        if (to > from)
            parts << all.mid(from, to - from);
    };
    qsizetype partStart = 0;
    for (qsizetype i = 0; i < all.size();) {
        if (all[i] == QChar(0x1F)) {
            addPart(partStart, i);
            partStart = ++i;
            continue;
        }
        if (!isWhiteSpace(all[i]) || i == 0 || !QStringView(u",;:?!").contains(all[i - 1])) {
            ++i;
            continue;
        }
        qsizetype after = i;
        while (after < all.size() && isWhiteSpace(all[after]))
            ++after;
        if (after < all.size() && opensClause(all[after])) {
            addPart(partStart, i);
            partStart = after;
        }
        i = after;
    }
    addPart(partStart, all.size());
    if (parts.size() < 2)
        return speechSentences(text);

    QStringList clauses;
    for (const QStringView part : std::as_const(parts)) {
        const QStringView trimmed = trimBlanks(part);
        if (trimmed.isEmpty())
            continue;
        // Trimmed, a part with a space inside has two runs of characters
        // between single spaces: more than one word.
        const bool oneWord = !trimmed.contains(u' ');
        if (oneWord && !clauses.isEmpty()) {
            QString& last = clauses.last();
            last += QLatin1Char(' ');
            last += trimmed;
        } else {
            clauses << trimmed.toString();
        }
    }
    QStringList pieces;
    for (const QString& clause : std::as_const(clauses))
        pieces << speechSentences(clause);
    return pieces;
}

} // namespace quillmar
