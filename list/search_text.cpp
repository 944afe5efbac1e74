#include "list/search_text.h"

#include "platform/html_entities.h"
#include "platform/text.h"

#include <QHash>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <vector>

namespace quillmar {
namespace {

QString hostWithoutWww(const QUrl& url)
{
    QString host = url.host();
    if (host.startsWith(QStringLiteral("www."), Qt::CaseSensitive))
        host.remove(0, 4);
    return host;
}

// A line break, and the edge of a block, part the words on either side as
// the reader shows them: on lines, or in blocks, of their own. The
// attributes stop at a "<", so no try runs past the next tag. An escaped
// "<" is text the reader shows.
const QRegularExpression& tagBreaks()
{
    static const QRegularExpression breaks(
        QStringLiteral(R"((?<!\\)</?(?:br|p|div|li|h[1-6]|blockquote|pre|figcaption|td|th|dt|dd|hr)(?:[\s/][^<>]*)?>)"),
        QRegularExpression::CaseInsensitiveOption);
    return breaks;
}

// The loose key of one code point: folded, decomposed, without its marks.
QString looseKeyOf(char32_t codePoint)
{
    const QString folded = foldedForSearch(QString::fromUcs4(&codePoint, 1));
    const QString decomposed = folded.normalized(QString::NormalizationForm_D);
    QString key;
    for (QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing)
            key.append(c);
    }
    return key;
}

bool isAsciiPunctuation(char16_t c)
{
    return (c >= u'!' && c <= u'/') || (c >= u':' && c <= u'@') || (c >= u'[' && c <= u'`') || (c >= u'{' && c <= u'~');
}

bool isAsciiLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Whether a blank line begins at the line end at `at`: nothing inline runs
// across one.
bool blankLineAt(QStringView text, qsizetype at)
{
    if (text[at] != u'\n')
        return false;
    for (qsizetype i = at + 1; i < text.size(); ++i) {
        if (text[i] == u'\n')
            return true;
        if (text[i] != u' ' && text[i] != u'\t')
            return false;
    }
    return false;
}

// The end of a link's or picture's target that begins with the "(" at
// `at`: up to its ")", with one level of parentheses inside it (as in
// encyclopaedia addresses) or a <...> form, and an optional quoted title;
// -1 when there is none.
qsizetype targetEnd(QStringView text, qsizetype at)
{
    const qsizetype n = text.size();
    if (at >= n || text[at] != u'(')
        return -1;
    qsizetype i = at + 1;
    if (i < n && text[i] == u'<') {
        ++i;
        while (i < n && text[i] != u'>' && text[i] != u'\n')
            ++i;
        if (i >= n || text[i] != u'>')
            return -1;
        ++i;
    } else {
        while (i < n) {
            const QChar c = text[i];
            if (c == u'(') {
                qsizetype j = i + 1;
                while (j < n && text[j] != u'(' && text[j] != u')' && !text[j].isSpace())
                    ++j;
                if (j >= n || text[j] != u')')
                    break;
                i = j + 1;
            } else if (c == u')' || c.isSpace()) {
                break;
            } else {
                ++i;
            }
        }
    }
    // The blanks before a title or the ")" may hold a line's end, never a
    // blank line, which ends the paragraph and any link in it.
    const auto pastBlanks = [&](qsizetype from) {
        while (from < n && text[from].isSpace() && !blankLineAt(text, from))
            ++from;
        return from;
    };
    qsizetype spaced = pastBlanks(i);
    if (spaced > i && spaced < n && text[spaced] == u'"') {
        qsizetype j = spaced + 1;
        while (j < n && text[j] != u'"' && text[j] != u'\n')
            ++j;
        if (j < n && text[j] == u'"')
            i = pastBlanks(j + 1);
    } else {
        i = spaced;
    }
    return i < n && text[i] == u')' ? i + 1 : -1;
}

// The first `wanted` from `at` on before a blank line; -1 when there is
// none, with where the look stopped in `stopped`.
qsizetype indexBeforeBlankLine(QStringView text, QChar wanted, qsizetype at, qsizetype* stopped = nullptr)
{
    qsizetype i = at;
    for (; i < text.size(); ++i) {
        if (text[i] == wanted)
            return i;
        if (blankLineAt(text, i))
            break;
    }
    if (stopped)
        *stopped = i;
    return -1;
}

// The "]" that closes the bracket opened at `at`, whose text holds no other
// bracket but an escaped one, nor a blank line; -1 when there is none.
qsizetype bracketEnd(QStringView text, qsizetype at)
{
    for (qsizetype i = at + 1; i < text.size(); ++i) {
        const QChar c = text[i];
        // An escape takes the punctuation after it, never a line's end: a
        // backslash closing a paragraph leaves its blank line to end the
        // bracket.
        if (c == u'\\' && i + 1 < text.size() && isAsciiPunctuation(text[i + 1].unicode()))
            ++i;
        else if (c == u'[' || blankLineAt(text, i))
            return -1;
        else if (c == u']')
            return i;
    }
    return -1;
}

// The end of the code span whose run of backticks begins at `at`: past the
// run of as many backticks that closes it before a blank line; -1 when none
// does. `run` is the length of the opening run.
qsizetype codeSpanEnd(QStringView text, qsizetype at, qsizetype* run)
{
    const qsizetype n = text.size();
    qsizetype open = at;
    while (open < n && text[open] == u'`')
        ++open;
    *run = open - at;
    for (qsizetype i = open; i < n;) {
        if (text[i] == u'`') {
            qsizetype close = i;
            while (close < n && text[close] == u'`')
                ++close;
            if (close - i == *run)
                return close;
            i = close;
        } else if (blankLineAt(text, i)) {
            return -1;
        } else {
            ++i;
        }
    }
    return -1;
}

// The name of the tag opened at `at` ("<b", "</td"), lower-cased, and where
// it ends.
QString tagName(QStringView text, qsizetype at, qsizetype* nameEnd)
{
    qsizetype i = at + 1;
    if (i < text.size() && text[i] == u'/')
        ++i;
    QString name;
    while (i < text.size() && (isAsciiLetter(text[i].unicode()) || (text[i] >= u'0' && text[i] <= u'9')))
        name.append(text[i++].toLower());
    *nameEnd = i;
    return name;
}

bool isBreakTag(const QString& name)
{
    using namespace Qt::StringLiterals;
    static const QStringList breaks = {u"br"_s, u"p"_s, u"div"_s, u"li"_s, u"h1"_s, u"h2"_s, u"h3"_s, u"h4"_s,
                                       u"h5"_s, u"h6"_s, u"blockquote"_s, u"pre"_s, u"figcaption"_s, u"td"_s,
                                       u"th"_s, u"dt"_s, u"dd"_s, u"hr"_s};
    return breaks.contains(name);
}

// `text` without footnote marks (<sup>…</sup>) and pictures: a picture
// goes whole, its words are a description, not the text.
QString withoutPicturesAndMarks(QStringView text)
{
    QString out;
    qsizetype kept = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        qsizetype end = -1;
        if (text[i] == u'!' && i + 1 < n && text[i + 1] == u'[') {
            const qsizetype close = bracketEnd(text, i + 1);
            if (close >= 0)
                end = targetEnd(text, close + 1);
        } else if (text[i] == u'<' && text.sliced(i).startsWith(u"<sup>")) {
            const qsizetype inner = i + 5;
            qsizetype j = inner;
            while (j < n && text[j] != u'<')
                ++j;
            if (text.sliced(j).startsWith(u"</sup>"))
                end = j + 6;
        }
        if (end < 0)
            continue;
        out.append(text.sliced(kept, i - kept));
        kept = end;
        i = end - 1;
    }
    if (kept == 0)
        return text.toString();
    out.append(text.sliced(kept));
    return out;
}

// Whether the words of a paragraph may show otherwise than they are
// written: marks, tags, links, escapes, an address in parentheses, or a line
// end, another blank than a space or more than one blank between them.
bool showsOtherwise(QStringView paragraph)
{
    const qsizetype n = paragraph.size();
    for (qsizetype i = 0; i < n; ++i) {
        switch (paragraph[i].unicode()) {
        case u'*':
        case u'_':
        case u'`':
        case u'[':
        case u']':
        case u'<':
        case u'>':
        case u'#':
        case u'\\':
        case u'\n':
        case u'\t':
        case u'&':
            return true;
        case u'(':
            if (i + 1 < n && paragraph[i + 1] == u'h')
                return true;
            break;
        case u' ':
            if (i + 1 < n && paragraph[i + 1].isSpace())
                return true;
            break;
        default:
            // Any other blank (a no-break space, a form feed) shows as a
            // space.
            if (paragraph[i].unicode() >= 0x80 ? paragraph[i].isSpace() : paragraph[i] == u'\r' || paragraph[i] == u'\f' || paragraph[i] == u'\v')
                return true;
            break;
        }
    }
    return false;
}

} // namespace

namespace detail {

// One pass over the piece, as the reader would show it: links keep their
// words and lose their targets, tags go (a break or a block's edge is a
// space), Markdown's marks go, an escape shows what it escapes, and every
// run of white space is one space.
void appendShownText(QStringView piece, QString& shown)
{
    QString source;
    if (piece.contains(u"![") || piece.contains(u"<sup>")) {
        source = withoutPicturesAndMarks(piece);
        piece = source;
    }
    const QStringView text = piece;
    const qsizetype n = text.size();
    // Written in place: the text only shrinks.
    const qsizetype begin = shown.size();
    shown.resize(begin + n + 1);
    QChar* const start = shown.data() + begin;
    QChar* out = start;
    bool space = false;
    const auto put = [&](QChar c) {
        if (space && out != start)
            *out++ = u' ';
        space = false;
        *out++ = c;
    };
    qsizetype linkClose = -1; // the "]" of the link being read, and where its target ends
    qsizetype linkEnd = -1;
    bool keepGreaterThan = false; // markup written as text ("\<b>") keeps its ">"
    qsizetype noCloseUntil = 0;   // no ")" before a blank line from here up to this
    for (qsizetype i = 0; i < n;) {
        const QChar c = text[i];
        if (i == linkClose) {
            i = linkEnd;
            linkClose = -1;
            continue;
        }
        if (c.isSpace()) {
            space = true;
            if (c == u'\n')
                keepGreaterThan = false;
            ++i;
            continue;
        }
        switch (c.unicode()) {
        case u'\\':
            if (i + 1 < n && text[i + 1] == u'\n' && !blankLineAt(text, i + 1)) {
                space = true; // Markdown's own line break, inside a paragraph
                i += 2;
            } else if (i + 1 < n && isAsciiPunctuation(text[i + 1].unicode())) {
                if (text[i + 1] == u'<')
                    keepGreaterThan = true;
                put(text[i + 1]);
                i += 2;
            } else {
                put(c);
                ++i;
            }
            continue;
        case u'<': {
            keepGreaterThan = false;
            const qsizetype after = i + 1 < n && text[i + 1] == u'/' ? i + 2 : i + 1;
            if (after >= n || !isAsciiLetter(text[after].unicode())) {
                put(c);
                ++i;
                continue;
            }
            qsizetype nameEnd = 0;
            const QString name = tagName(text, i, &nameEnd);
            if (isBreakTag(name) && nameEnd < n && (text[nameEnd] == u'>' || text[nameEnd] == u'/' || text[nameEnd].isSpace())) {
                qsizetype j = nameEnd;
                while (j < n && text[j] != u'>' && text[j] != u'<')
                    ++j;
                if (j < n && text[j] == u'>') {
                    space = true;
                    i = j + 1;
                    continue;
                }
            }
            // Any other tag, to its ">" or the paragraph's end.
            const qsizetype close = indexBeforeBlankLine(text, u'>', nameEnd);
            if (close >= 0) {
                i = close + 1;
            } else {
                i = nameEnd;
                while (i < n && !blankLineAt(text, i))
                    ++i;
            }
            continue;
        }
        case u'[': {
            const qsizetype close = bracketEnd(text, i);
            if (close >= 0 && linkClose < 0) {
                const qsizetype end = targetEnd(text, close + 1);
                if (end >= 0) {
                    linkClose = close;
                    linkEnd = end;
                }
            }
            ++i;
            continue;
        }
        case u'(':
            // An address in parentheses goes. Once a look for its ")" has
            // failed, a later one in the same stretch fails too, so a run of
            // unclosed ones costs their length once.
            if (i >= noCloseUntil && (text.sliced(i).startsWith(u"(http://") || text.sliced(i).startsWith(u"(https://"))) {
                const qsizetype close = indexBeforeBlankLine(text, u')', i, &noCloseUntil);
                if (close >= 0) {
                    i = close + 1;
                    continue;
                }
            }
            put(c);
            ++i;
            continue;
        case u'>':
            if (keepGreaterThan) {
                keepGreaterThan = false;
                put(c);
            }
            ++i;
            continue;
        case u'&':
            // A character reference shows as its character; a no-break
            // space as a space.
            if (const std::optional<detail::HtmlReference> reference = detail::htmlReferenceAt(text, i)) {
                if (reference->code < 0x10000 && QChar(char16_t(reference->code)).isSpace()) {
                    space = true;
                } else {
                    for (QChar unit : QString::fromUcs4(&reference->code, 1))
                        put(unit);
                }
                i = reference->end;
                continue;
            }
            put(c);
            ++i;
            continue;
        case u'`': {
            // Code shows as written: its tags, references and marks are
            // text, only its line ends read as spaces.
            qsizetype run = 0;
            const qsizetype end = codeSpanEnd(text, i, &run);
            if (end < 0) {
                i += run;
                continue;
            }
            for (qsizetype j = i + run; j < end - run; ++j) {
                if (text[j].isSpace())
                    space = true;
                else
                    put(text[j]);
            }
            i = end;
            continue;
        }
        case u'#':
        case u'*':
        case u'_':
        case u']':
            ++i;
            continue;
        default:
            put(c);
            ++i;
        }
    }
    if (space && out != start)
        *out++ = u' ';
    shown.resize(begin + (out - start));
}

QString shownText(QStringView piece)
{
    QString shown;
    appendShownText(piece, shown);
    return shown;
}

} // namespace detail

namespace {

} // namespace

std::optional<QString> trimmedQuery(const QString& query)
{
    QString trimmed = trimBlanks(query).toString();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

QString foldedForSearch(QStringView text)
{
    if (text.isEmpty())
        return {};
    // Full folding grows a text by at most three times (U+0390 and the like).
    QString folded(text.size() * 3, Qt::Uninitialized);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = u_strFoldCase(reinterpret_cast<UChar*>(folded.data()), int32_t(folded.size()),
                                         reinterpret_cast<const UChar*>(text.utf16()),
                                         int32_t(text.size()), U_FOLD_CASE_DEFAULT, &status);
    if (U_FAILURE(status))
        return text.toString().toCaseFolded();
    folded.resize(length);
    return folded;
}

SearchFields searchFieldsOf(const Article& article)
{
    return SearchFields{{article.title, article.site.value_or(QString()), hostWithoutWww(article.url),
                         article.byline.value_or(QString()), article.excerpt, article.body}};
}

QString foldedSearchField(const SearchFields& fields, int field)
{
    const QString& text = fields.field[field];
    if (field != kSearchBodyField)
        return foldedForSearch(text);
    QString folded = foldedForSearch(text.contains(u'<') ? detail::tagBreaksAsSpaces(text, nullptr) : text);
    // Each paragraph whose words show otherwise than they are written comes
    // again as the reader shows it, so a phrase read across a link, an
    // emphasis, a tag or a line end ("the *lazy* dog") is found as it reads.
    // A NUL before each cannot be typed, so no match runs across it.
    QString shown;
    const QStringView body(text);
    for (qsizetype from = 0; from < body.size();) {
        qsizetype end = body.indexOf(u"\n\n", from);
        if (end < 0)
            end = body.size();
        const QStringView paragraph = body.sliced(from, end - from);
        if (showsOtherwise(paragraph)) {
            if (shown.isEmpty())
                shown.reserve(body.size() - from + 1);
            shown.append(QChar(0));
            detail::appendShownText(paragraph, shown);
        }
        from = end + 2;
    }
    if (!shown.isEmpty())
        folded.append(foldedForSearch(shown));
    return folded;
}

SearchFields foldedSearchFieldsOf(const Article& article)
{
    const SearchFields fields = searchFieldsOf(article);
    SearchFields folded;
    for (int i = 0; i < kSearchFieldCount; ++i)
        folded.field[i] = foldedSearchField(fields, i);
    return folded;
}

bool articleMatches(const Article& article, const QString& query)
{
    const QString folded = foldedForSearch(query);
    const SearchFields fields = searchFieldsOf(article);
    for (int i = 0; i < kSearchFieldCount; ++i) {
        if (foldedSearchField(fields, i).contains(folded))
            return true;
    }
    return false;
}

namespace detail {

QString looseKey(QStringView text, QList<qsizetype>* origin)
{
    // Most characters of most bodies are ASCII; the rest go through folding
    // and decomposition once per distinct character.
    thread_local QHash<char32_t, QString> keys;
    QString key;
    key.reserve(text.size());
    if (origin) {
        origin->clear();
        origin->reserve(text.size());
    }
    for (qsizetype i = 0; i < text.size();) {
        const char16_t unit = text.at(i).unicode();
        if (unit < 0x80) {
            key.append(QChar(unit >= u'A' && unit <= u'Z' ? unit + 32 : unit));
            if (origin)
                origin->append(i);
            ++i;
            continue;
        }
        char32_t codePoint = unit;
        qsizetype width = 1;
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(unit, text.at(i + 1).unicode());
            width = 2;
        }
        auto found = keys.constFind(codePoint);
        if (found == keys.constEnd())
            found = keys.insert(codePoint, looseKeyOf(codePoint));
        key.append(*found);
        if (origin) {
            for (qsizetype n = 0; n < found->size(); ++n)
                origin->append(i);
        }
        i += width;
    }
    return key;
}

QString tagBreaksAsSpaces(const QString& text, QList<qsizetype>* origin)
{
    if (origin)
        origin->clear();
    QString spaced;
    qsizetype from = 0;
    QRegularExpressionMatchIterator it = tagBreaks().globalMatch(text);
    if (!it.hasNext()) {
        if (origin) {
            origin->reserve(text.size());
            for (qsizetype i = 0; i < text.size(); ++i)
                origin->append(i);
        }
        return text;
    }
    spaced.reserve(text.size());
    if (origin)
        origin->reserve(text.size());
    const auto keep = [&](qsizetype end) {
        spaced.append(QStringView(text).sliced(from, end - from));
        if (origin)
            for (qsizetype i = from; i < end; ++i)
                origin->append(i);
    };
    // A tag inside code is text the reader shows as written.
    std::vector<std::pair<qsizetype, qsizetype>> code;
    for (qsizetype i = text.indexOf(u'`'); i >= 0; i = text.indexOf(u'`', i)) {
        qsizetype run = 0;
        const qsizetype end = codeSpanEnd(text, i, &run);
        if (end >= 0)
            code.emplace_back(i, end);
        i = end >= 0 ? end : i + run;
    }
    auto nextCode = code.cbegin();
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        while (nextCode != code.cend() && nextCode->second <= match.capturedStart())
            ++nextCode;
        if (nextCode != code.cend() && nextCode->first < match.capturedStart())
            continue;
        keep(match.capturedStart());
        // Tags in a row, and the spaces and line ends around them, part the
        // words once: "one</p>\n<p>two" reads "one two".
        qsizetype spaceFrom = match.capturedStart();
        while (!spaced.isEmpty() && spaced.back().isSpace()) {
            spaced.chop(1);
            if (origin)
                spaceFrom = origin->takeLast();
        }
        spaced.append(u' ');
        if (origin)
            origin->append(spaceFrom);
        from = match.capturedEnd();
        while (from < text.size() && text.at(from).isSpace())
            ++from;
    }
    keep(text.size());
    return spaced;
}

QString cleanedSnippet(const QString& piece)
{
    return trimBlanks(shownText(piece)).toString();
}

} // namespace detail

namespace {

constexpr qsizetype CharactersBefore = 70;
constexpr qsizetype CharactersAfter = 90;

// Where the paragraph holding `at` starts and where the one holding `at`
// ends: links, pictures and escapes never cross a blank line, so a piece
// cut there cleans as the whole body would.
qsizetype paragraphStart(const QString& body, qsizetype at)
{
    if (at <= 0)
        return 0;
    const qsizetype blank = body.lastIndexOf(QLatin1StringView("\n\n"), std::min(at, body.size() - 1));
    return blank < 0 ? 0 : blank + 2;
}

qsizetype paragraphEnd(const QString& body, qsizetype at)
{
    if (at >= body.size())
        return body.size();
    const qsizetype blank = body.indexOf(QLatin1StringView("\n\n"), at);
    return blank < 0 ? body.size() : blank;
}

// Grapheme boundaries of `text`, its start and end included.
std::vector<qsizetype> graphemeBounds(const QString& text)
{
    std::vector<qsizetype> bounds{0};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    while (finder.toNextBoundary() > 0)
        bounds.push_back(finder.position());
    if (bounds.back() != text.size())
        bounds.push_back(text.size());
    return bounds;
}

// The cluster that holds the code unit at `offset`.
qsizetype graphemeAt(const std::vector<qsizetype>& bounds, qsizetype offset)
{
    auto it = std::upper_bound(bounds.begin(), bounds.end(), offset);
    return qsizetype(it - bounds.begin()) - 1;
}

struct CleanMatch {
    QString text;       // the cleaned piece
    qsizetype first;    // grapheme of the match's start in it
    qsizetype last;     // grapheme of the match's end in it
    std::vector<qsizetype> bounds;
};

// The first match of `needle` in the cleaned `piece`, ignoring case and
// accents; none when cleaning took it away (it was inside an address).
std::optional<CleanMatch> matchInCleaned(const QString& piece, const QString& needle)
{
    CleanMatch found{detail::cleanedSnippet(piece), 0, 0, {}};
    QList<qsizetype> origin;
    const QString haystack = detail::looseKey(found.text, &origin);
    const qsizetype at = haystack.indexOf(needle);
    if (at < 0)
        return std::nullopt;
    found.bounds = graphemeBounds(found.text);
    found.first = graphemeAt(found.bounds, origin.at(at));
    found.last = graphemeAt(found.bounds, origin.at(at + needle.size() - 1));
    return found;
}

// About CharactersBefore characters before the match and CharactersAfter
// after it, with "…" where the text goes on.
QString windowAround(const CleanMatch& found)
{
    const std::vector<qsizetype>& bounds = found.bounds;
    const qsizetype graphemes = qsizetype(bounds.size()) - 1;
    const qsizetype first = std::max<qsizetype>(0, found.first - CharactersBefore);
    const qsizetype last = std::min(graphemes, found.last + 1 + CharactersAfter);
    QString snippet = trimBlanks(QStringView(found.text).sliced(bounds[first], bounds[last] - bounds[first])).toString();
    if (first > 0)
        snippet.prepend(QChar(0x2026));
    if (last < graphemes)
        snippet.append(QChar(0x2026));
    return snippet;
}

// The match of `needle` in the paragraphs from `start` to `end` cleaned,
// widened until they hold the window's characters or reach the body's
// ends.
std::optional<CleanMatch> widenedAround(const QString& body, qsizetype start, qsizetype end, const QString& needle)
{
    for (;;) {
        std::optional<CleanMatch> found = matchInCleaned(body.mid(start, end - start), needle);
        if (!found)
            return found;
        const qsizetype graphemes = qsizetype(found->bounds.size()) - 1;
        // More than the window takes on a side that does not reach the
        // body's end, so the window is cut there and shows its "…".
        const bool enoughBefore = start == 0 || found->first > CharactersBefore;
        const bool enoughAfter = end == body.size() || graphemes - found->last - 1 > CharactersAfter;
        if (enoughBefore && enoughAfter)
            return found;
        // Widened by at least what the piece holds, so a body of many
        // empty paragraphs is cleaned a few times, not once for each.
        const qsizetype step = std::max<qsizetype>(256, end - start);
        if (!enoughBefore)
            start = paragraphStart(body, std::max<qsizetype>(0, start - step));
        if (!enoughAfter)
            end = paragraphEnd(body, std::min(body.size(), end + step));
    }
}

} // namespace

std::optional<QString> searchSnippet(const Article& article, const QString& query)
{
    const std::optional<QString> q = trimmedQuery(query);
    if (!q)
        return std::nullopt;
    const QString folded = foldedForSearch(*q);
    if (foldedForSearch(article.title).contains(folded) || foldedForSearch(article.excerpt).contains(folded))
        return std::nullopt;

    // The snippet shows the body as the reader does, so the match is looked
    // for in cleaned text, and the window is cut there: never inside a link,
    // a picture's address or an escape. The search text is cleaned alike, so
    // "snake_case" still finds what shows as "snakecase".
    const QString rawNeedle = detail::looseKey(*q, nullptr);
    // Marks alone ("*") are looked for as typed.
    QString needle = detail::looseKey(detail::cleanedSnippet(*q), nullptr);
    if (needle.isEmpty())
        needle = rawNeedle;
    if (needle.isEmpty())
        return std::nullopt;
    const QString& body = article.body;
    // Paragraph by paragraph, each cleaned as the reader shows it (links,
    // pictures and escapes never cross a blank line): a long body is read
    // only up to the paragraph that shows the match, and no more than a
    // paragraph is ever cleaned at once unless the window needs more. A
    // search text the cleaning changes ("one<br>two", "**bold**") is looked
    // for as typed too.
    for (qsizetype from = 0; from < body.size();) {
        const qsizetype paragraphEnds = paragraphEnd(body, from);
        const QString paragraph = body.mid(from, paragraphEnds - from);
        const QString key = detail::looseKey(detail::cleanedSnippet(paragraph), nullptr);
        const QString* found = key.contains(needle) ? &needle
            : (!rawNeedle.isEmpty() && key.contains(rawNeedle)) ? &rawNeedle : nullptr;
        if (found) {
            if (const std::optional<CleanMatch> match = widenedAround(body, from, paragraphEnds, *found))
                return windowAround(*match);
        }
        from = paragraphEnds + 2;
    }
    return std::nullopt;
}

} // namespace quillmar
