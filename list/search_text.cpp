#include "list/search_text.h"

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
    if (field == kSearchBodyField && text.contains(u'<'))
        return foldedForSearch(detail::tagBreaksAsSpaces(text, nullptr));
    return foldedForSearch(text);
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
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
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
    // A target: up to the closing parenthesis, one level of parentheses
    // inside it (as in encyclopaedia addresses), or a <...> form, and an
    // optional quoted title.
    static const QString target = QStringLiteral(R"(\((?:<[^>\n]*>|(?:[^()\s]|\([^()\s]*\))*)(?:\s+"[^"\n]*")?\s*\))");
    static const QRegularExpression superscripts(QStringLiteral("<sup>[^<]*</sup>"));
    // A picture goes whole: its words are a description, not the text.
    static const QRegularExpression pictures(QStringLiteral(R"(!\[(?:[^\[\]\\]|\\.)*\])") + target);
    static const QRegularExpression links(QStringLiteral(R"(\[((?:[^\[\]\\]|\\.)*)\])") + target);
    // A backslash at a line's end is Markdown's own line break.
    static const QRegularExpression hardBreaks(QStringLiteral(R"((?<!\\)\\\n)"));
    // An escaped "<" is text the reader shows, not a tag.
    static const QRegularExpression tags(QStringLiteral(R"((?<!\\)</?[a-zA-Z][^>]*>?)"));
    static const QRegularExpression linkTargets(QStringLiteral("\\(https?://[^)]*\\)"));
    // Markup written as text ("\<b>") keeps its closing ">" from the marks.
    static const QRegularExpression escapedTags(QStringLiteral(R"((\\<[^<>\n]*)>)"));
    static const QRegularExpression marks(QStringLiteral(R"((?<!\\)[#>*_`\[\]])"));
    static const QRegularExpression escapes(QStringLiteral(R"(\\([!-/:-@\[-`{-~]))"));
    static const QRegularExpression spaces(QStringLiteral("\\s+"),
                                           QRegularExpression::UseUnicodePropertiesOption);
    QString text = piece;
    text.remove(superscripts);
    text.remove(pictures);
    text.replace(links, QStringLiteral("\\1"));
    text.replace(tagBreaks(), QStringLiteral(" "));
    text.replace(hardBreaks, QStringLiteral("\n"));
    text.remove(tags);
    text.remove(linkTargets);
    text.replace(escapedTags, QStringLiteral("\\1\\>"));
    text.remove(marks);
    text.replace(escapes, QStringLiteral("\\1"));
    text.replace(spaces, QStringLiteral(" "));
    return trimBlanks(text).toString();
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
    const QString needle = detail::looseKey(detail::cleanedSnippet(*q), nullptr);
    if (needle.isEmpty())
        return std::nullopt;
    const QString& body = article.body;
    const QString rawNeedle = detail::looseKey(*q, nullptr);
    // Looked for as the list's search looks: with breaks written as tags
    // read as spaces; `origin` leads back to the body itself.
    QList<qsizetype> spacedOrigin;
    QList<qsizetype> origin;
    const QString haystack = detail::looseKey(detail::tagBreaksAsSpaces(body, &spacedOrigin), &origin);
    for (qsizetype& at : origin)
        at = spacedOrigin.at(at);

    // Only the paragraphs around a match are cleaned, widened until they
    // hold the window's characters or reach the body's ends. A raw match
    // that cleaning takes away (in an address) passes on to the next one.
    qsizetype from = 0;
    while (from < haystack.size()) {
        qsizetype at = haystack.indexOf(needle, from);
        const qsizetype rawAt = rawNeedle.isEmpty() ? -1 : haystack.indexOf(rawNeedle, from);
        if (at < 0 || (rawAt >= 0 && rawAt < at))
            at = rawAt;
        if (at < 0)
            return std::nullopt;
        const qsizetype matchStart = origin.at(at);
        qsizetype start = paragraphStart(body, matchStart);
        qsizetype end = paragraphEnd(body, matchStart);
        std::optional<CleanMatch> found;
        for (;;) {
            found = matchInCleaned(body.mid(start, end - start), needle);
            if (!found)
                break;
            const qsizetype graphemes = qsizetype(found->bounds.size()) - 1;
            // More than the window takes on a side that does not reach the
            // body's end, so the window is cut there and shows its "…".
            const bool enoughBefore = start == 0 || found->first > CharactersBefore;
            const bool enoughAfter = end == body.size() || graphemes - found->last - 1 > CharactersAfter;
            if (enoughBefore && enoughAfter)
                break;
            // Widened by at least what the piece holds, so a body of many
            // empty paragraphs is cleaned a few times, not once for each.
            const qsizetype step = std::max<qsizetype>(256, end - start);
            if (!enoughBefore)
                start = paragraphStart(body, std::max<qsizetype>(0, start - step));
            if (!enoughAfter)
                end = paragraphEnd(body, std::min(body.size(), end + step));
        }
        if (!found) {
            // Go on past the match's own paragraph: its text cleaned away.
            const qsizetype paragraphEndKey =
                std::lower_bound(origin.cbegin(), origin.cend(), paragraphEnd(body, matchStart)) - origin.cbegin();
            from = std::max(at + 1, paragraphEndKey);
            continue;
        }
        const std::vector<qsizetype>& bounds = found->bounds;
        const qsizetype graphemes = qsizetype(bounds.size()) - 1;
        const qsizetype first = std::max<qsizetype>(0, found->first - CharactersBefore);
        const qsizetype last = std::min(graphemes, found->last + 1 + CharactersAfter);
        QString snippet = trimBlanks(QStringView(found->text).sliced(bounds[first], bounds[last] - bounds[first])).toString();
        if (first > 0)
            snippet.prepend(QChar(0x2026));
        if (last < graphemes)
            snippet.append(QChar(0x2026));
        return snippet;
    }
    return std::nullopt;
}

} // namespace quillmar
