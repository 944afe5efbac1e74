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

SearchFields foldedSearchFieldsOf(const Article& article)
{
    SearchFields fields = searchFieldsOf(article);
    for (QString& field : fields.field)
        field = foldedForSearch(field);
    return fields;
}

bool articleMatches(const Article& article, const QString& query)
{
    const QString folded = foldedForSearch(query);
    const SearchFields fields = searchFieldsOf(article);
    for (const QString& field : fields.field) {
        if (foldedForSearch(field).contains(folded))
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

QString cleanedSnippet(const QString& piece)
{
    static const QRegularExpression superscripts(QStringLiteral("<sup>[^<]*</sup>"));
    static const QRegularExpression tags(QStringLiteral("</?[a-zA-Z][^>]*>?"));
    static const QRegularExpression linkTargets(QStringLiteral("\\(https?://[^)]*\\)"));
    static const QRegularExpression marks(QStringLiteral("[#>*_`\\[\\]]"));
    static const QRegularExpression spaces(QStringLiteral("\\s+"),
                                           QRegularExpression::UseUnicodePropertiesOption);
    QString text = piece;
    text.remove(superscripts);
    text.remove(tags);
    text.remove(linkTargets);
    text.remove(marks);
    text.replace(spaces, QStringLiteral(" "));
    return trimBlanks(text).toString();
}

} // namespace detail

std::optional<QString> searchSnippet(const Article& article, const QString& query)
{
    const std::optional<QString> q = trimmedQuery(query);
    if (!q)
        return std::nullopt;
    const QString folded = foldedForSearch(*q);
    if (foldedForSearch(article.title).contains(folded) || foldedForSearch(article.excerpt).contains(folded))
        return std::nullopt;

    const QString needle = detail::looseKey(*q, nullptr);
    if (needle.isEmpty())
        return std::nullopt;
    QList<qsizetype> origin;
    const QString haystack = detail::looseKey(article.body, &origin);
    const qsizetype at = haystack.indexOf(needle);
    if (at < 0)
        return std::nullopt;
    const qsizetype matchStart = origin.at(at);
    const qsizetype matchLast = origin.at(at + needle.size() - 1);

    // Characters are counted as the reader sees them: grapheme clusters.
    const QString& body = article.body;
    std::vector<qsizetype> bounds{0};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, body);
    while (finder.toNextBoundary() > 0)
        bounds.push_back(finder.position());
    if (bounds.back() != body.size())
        bounds.push_back(body.size());
    const qsizetype graphemes = qsizetype(bounds.size()) - 1;
    auto graphemeAt = [&](qsizetype offset) {
        // The cluster that holds the code unit at `offset`.
        auto it = std::upper_bound(bounds.begin(), bounds.end(), offset);
        return qsizetype(it - bounds.begin()) - 1;
    };
    const qsizetype first = graphemeAt(matchStart);
    const qsizetype last = graphemeAt(matchLast);
    const qsizetype start = std::max<qsizetype>(0, first - 70);
    const qsizetype end = std::min(graphemes, last + 1 + 90);

    QString snippet = detail::cleanedSnippet(body.mid(bounds[start], bounds[end] - bounds[start]));
    if (start > 0)
        snippet.prepend(QChar(0x2026));
    if (end < graphemes)
        snippet.append(QChar(0x2026));
    return snippet;
}

} // namespace quillmar
