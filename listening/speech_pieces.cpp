#include "listening/speech_pieces.h"

#include "platform/icu_regex.h"

#include <QTextBoundaryFinder>

#include <vector>

namespace quillmar {
namespace {

constexpr qsizetype longSentence = 360; // longer sentences are cut
constexpr qsizetype cutFrom = 180;      // after this many characters
constexpr qsizetype shortPiece = 12;    // shorter pieces join a neighbour

// Offsets (in UTF-16 units) where each grapheme starts, plus the text's end.
std::vector<qsizetype> graphemeStarts(const QString& text)
{
    std::vector<qsizetype> starts{0};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary())
        starts.push_back(at);
    return starts;
}

QString trimBlanks(QStringView text)
{
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
    return text.mid(start, end - start).toString();
}

const IcuRegex& whiteSpaceRuns()
{
    static const IcuRegex regex(QStringLiteral("\\s+"));
    return regex;
}

// A sentence starts with a character that is not a sentence mark and runs to
// a run of marks followed by white space, a closing mark or the end. A run
// of marks followed by anything else ("3.5", "p.m", "wait…what") is part of
// the sentence. The body never has to give back what it took, so its
// quantifiers are possessive: a long block keeps no backtracking state.
const IcuRegex& sentencePattern()
{
    static const IcuRegex regex(QString::fromUtf8(
        "[^.!?…](?:[^.!?…]++|[.!?…]++(?=[^.!?…\\s\"”’)]))*+[.!?…]++(?:[\"”’)]|(?=\\s|$))\\s*+"
        "|[^.!?…](?:[^.!?…]++|[.!?…]++(?=[^.!?…\\s\"”’)]))*+$"));
    return regex;
}

const IcuRegex& clauseBreaks()
{
    static const IcuRegex regex(QString::fromUtf8("(?<=[,;:?!])\\s+(?=[A-Z0-9“\"‘'(])"));
    return regex;
}

// Cuts a sentence longer than 360 characters after the first ";" or "," past
// its 180th character, again and again; a sentence with no such mark stays
// whole however long.
void cutLongSentence(QString sentence, QStringList& pieces)
{
    while (true) {
        const std::vector<qsizetype> starts = graphemeStarts(sentence);
        const qsizetype count = qsizetype(starts.size()) - 1;
        if (count <= longSentence)
            break;
        qsizetype cutAt = -1;
        for (qsizetype g = cutFrom; g < count; ++g) {
            const QChar c = sentence[starts[size_t(g)]];
            if (c == u';' || c == u',') {
                cutAt = starts[size_t(g) + 1];
                break;
            }
        }
        if (cutAt < 0)
            break;
        pieces << sentence.left(cutAt);
        sentence = trimBlanks(QStringView(sentence).mid(cutAt));
    }
    if (!sentence.isEmpty())
        pieces << sentence;
}

} // namespace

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

QStringList speechSentences(const QString& text)
{
    const QString flat = trimBlanks(orUnchanged(whiteSpaceRuns().replaceAll(text, IcuTemplate(QStringLiteral(" "))), text));
    if (flat.isEmpty())
        return {};

    QStringList sentences;
    const auto found = sentencePattern().findAll(flat);
    if (found.ok()) {
        for (const IcuMatch& m : found.value())
            sentences << m.group(0);
    } else {
        sentences << flat; // a block the pattern gave up on is read as one sentence
    }

    QStringList pieces;
    for (const QString& sentence : sentences)
        cutLongSentence(trimBlanks(sentence), pieces);

    QStringList merged;
    qsizetype lastLength = 0;
    for (const QString& piece : pieces) {
        const qsizetype length = graphemeCount(piece);
        if (!merged.isEmpty() && (length < shortPiece || lastLength < shortPiece)) {
            merged.last() += QLatin1Char(' ') + piece;
            lastLength = graphemeCount(merged.last());
        } else {
            merged << piece;
            lastLength = length;
        }
    }
    return merged;
}

QStringList speechClauses(const QString& text)
{
    const QChar unitSeparator(0x1F);
    const QString marked = orUnchanged(clauseBreaks().replaceAll(text, IcuTemplate(QString(unitSeparator))), text);
    const QStringList parts = marked.split(unitSeparator, Qt::SkipEmptyParts);
    if (parts.size() < 2)
        return speechSentences(text);

    QStringList clauses;
    for (const QString& part : parts) {
        const QString trimmed = trimBlanks(part);
        if (trimmed.isEmpty())
            continue;
        const bool oneWord = trimmed.split(QLatin1Char(' '), Qt::SkipEmptyParts).size() < 2;
        if (oneWord && !clauses.isEmpty())
            clauses.last() += QLatin1Char(' ') + trimmed;
        else
            clauses << trimmed;
    }
    QStringList pieces;
    for (const QString& clause : clauses)
        pieces << speechSentences(clause);
    return pieces;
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
