#include "imports/epub_pictures.h"

#include "imports/import_text.h"

#include <QRegularExpression>
#include <QStringList>
#include <QStringTokenizer>
#include <QVarLengthArray>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace quillmar {

namespace {

// Pictures of this size or smaller are spacers and tracking dots.
constexpr qint64 SmallestPicture = 600;

QString escapeHTML(QString text)
{
    text.replace(u'&', QStringLiteral("&amp;"));
    text.replace(u'<', QStringLiteral("&lt;"));
    text.replace(u'>', QStringLiteral("&gt;"));
    return text;
}

bool isWebSource(const QString& source)
{
    return source.startsWith(QLatin1String("http:"), Qt::CaseInsensitive)
           || source.startsWith(QLatin1String("https:"), Qt::CaseInsensitive);
}

// The picture's name once it is taken, or none.
std::optional<QString> takePicture(const QString& source, const QString& folder, const ZipArchive& archive,
                                   EPUBPictures& pictures, ZipBudget& budget)
{
    if (pictures.byName.size() >= EPUBPictureCountLimit || pictures.bytes >= EPUBPicturesTotalLimit)
        return std::nullopt;
    const QString path = resolveEPUBPath(folder, source);
    const ZipEntryBytes read = readZipEntry(path, archive, EPUBPictureLimit, budget);
    if (!read.bytes || read.bytes->size() <= SmallestPicture)
        return std::nullopt;
    const QString name = QStringLiteral("quillmar-epub-") + QString::number(pictures.byName.size() + 1);
    pictures.bytes += read.bytes->size();
    pictures.byName.insert(name, EPUBPicture{*read.bytes, pictureExtension(path)});
    return name;
}

// The first position at or after `from` holding `a` or `b`, or the text's
// size: the next quote of either kind, eight characters at a time, which a
// crafted chapter's long unclosed sources need.
qsizetype findEither(QStringView text, qsizetype from, char16_t a, char16_t b)
{
    const char16_t* data = text.utf16();
    const qsizetype n = text.size();
    qsizetype i = from;
#if defined(__x86_64__)
    const __m128i wantedA = _mm_set1_epi16(short(a));
    const __m128i wantedB = _mm_set1_epi16(short(b));
    for (; i + 8 <= n; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const unsigned mask =
            unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(v, wantedA), _mm_cmpeq_epi16(v, wantedB))));
        if (mask)
            return i + __builtin_ctz(mask) / 2;
    }
#endif
    for (; i < n; ++i) {
        if (data[i] == a || data[i] == b)
            return i;
    }
    return n;
}

// The last position before `before` holding `c`, or -1.
qsizetype lastIndexOfChar(QStringView text, char16_t c, qsizetype before)
{
    const char16_t* data = text.utf16();
    qsizetype i = std::min(before, text.size());
#if defined(__x86_64__)
    const __m128i wanted = _mm_set1_epi16(short(c));
    for (; i >= 8; i -= 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i - 8));
        const unsigned mask = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(v, wanted)));
        if (mask)
            return i - 8 + (31 - __builtin_clz(mask)) / 2;
    }
#endif
    while (--i >= 0) {
        if (data[i] == c)
            return i;
    }
    return -1;
}

// QStringView::indexOf for one character. The next few characters are
// looked at in place: between the tags of a crafted chapter the distances
// are short, and the general search's preamble cost more than the search.
// Further on, its wide search, which a chapter's long runs of text need.
qsizetype indexOfChar(QStringView text, char16_t c, qsizetype from)
{
    const char16_t* data = text.utf16();
    const qsizetype near = std::min(text.size(), from + 16);
    for (qsizetype i = from; i < near; ++i) {
        if (data[i] == c)
            return i;
    }
    return near < text.size() ? text.indexOf(QChar(c), near) : -1;
}

// The first position at or after `from` holding a "<" whose next character
// is `lower` or its capital (or the long s, when `lower` is "s"), or -1.
qsizetype findOpening(QStringView text, qsizetype from, char16_t lower)
{
    const char16_t upper = lower - 32;
    const char16_t folded = lower == u's' ? char16_t(0x017F) : upper;
    for (qsizetype p = indexOfChar(text, u'<', from); p >= 0; p = indexOfChar(text, u'<', p + 1)) {
        const char16_t next = p + 1 < text.size() ? text[p + 1].unicode() : 0;
        if (next == lower || next == upper || next == folded)
            return p;
    }
    return -1;
}

} // namespace

QString pictureExtension(const QString& path)
{
    static const QStringList known = {"jpg", "jpeg", "png", "gif", "webp", "avif", "svg", "bmp", "tif", "tiff"};
    const QString last = path.section(u'/', -1);
    const qsizetype dot = last.lastIndexOf(u'.');
    if (dot < 0)
        return QStringLiteral("jpg");
    const QString ext = last.mid(dot + 1).toLower();
    return known.contains(ext) ? ext : QStringLiteral("jpg");
}

QString resolveEPUBPath(const QString& base, const QString& href)
{
    // Walked as views of one string, without a string per piece: a crafted
    // chapter may hold a few hundred thousand pictures.
    const QString path = base + decodePercentEscapes(href).value_or(href);
    QVarLengthArray<QStringView, 16> kept;
    for (const QStringView piece : QStringView(path).tokenize(u'/', Qt::SkipEmptyParts)) {
        if (piece == u".")
            continue;
        if (piece == u"..") {
            if (!kept.isEmpty())
                kept.removeLast();
            continue;
        }
        kept.append(piece);
    }
    QString resolved;
    resolved.reserve(path.size());
    for (qsizetype i = 0; i < kept.size(); ++i) {
        if (i > 0)
            resolved += u'/';
        resolved += kept[i];
    }
    return resolved;
}

namespace detail {

bool isPatternSpace(QChar c)
{
    // PCRE's \s with Unicode properties: the separators and the horizontal
    // and vertical spaces, among them U+180E, which Unicode no longer counts.
    return c.isSpace() || c.unicode() == 0x180E;
}

QList<PictureSource> pictureSources(QStringView html)
{
    const qsizetype n = html.size();
    const auto isQuote = [](QChar c) { return c == u'"' || c == u'\''; };
    // Caseless as PCRE folds: the long s (U+017F) is an "s".
    const auto isLetter = [](QChar c, char16_t lower) {
        return c.unicode() == lower || c.unicode() == lower - 32 || (lower == u's' && c.unicode() == 0x017F);
    };
    qsizetype lastQuote = n - 1;
    while (lastQuote >= 0 && !isQuote(html[lastQuote]))
        --lastQuote;
    // `\ssrc=` and a quote at `s`, then a source: at least one character
    // that is no quote, and a quote after it.
    const auto sourceAt = [&](qsizetype s) {
        // Asked only where an "=" stands: the quote after it rules out most.
        return s + 6 < n && html[s + 4] == u'=' && isQuote(html[s + 5]) && isPatternSpace(html[s])
               && isLetter(html[s + 1], u's') && isLetter(html[s + 2], u'r') && isLetter(html[s + 3], u'c')
               && !isQuote(html[s + 6]) && lastQuote > s + 6;
    };

    QList<PictureSource> found;
    // [^>]* backtracks from the tag's first ">", so a tag takes its last
    // attribute that has a source. That choice depends only on where the tag
    // ends: it is looked for once for each end, which keeps the pass linear
    // when many openings share one end.
    qsizetype searchedEnd = -1;
    qsizetype best = -1;
    qsizetype at = 0;
    for (;;) {
        qsizetype p = findOpening(html, at, u'i');
        while (p >= 0 && !(p + 3 < n && isLetter(html[p + 1], u'i') && isLetter(html[p + 2], u'm') && isLetter(html[p + 3], u'g')))
            p = findOpening(html, p + 1, u'i');
        if (p < 0)
            break;
        // Openings before the last tag's end share that end.
        qsizetype end = searchedEnd >= p + 4 ? searchedEnd : indexOfChar(html, u'>', p + 4);
        if (end < 0)
            end = n;
        if (end != searchedEnd) {
            searchedEnd = end;
            best = -1;
            // From one "=" back to the one before it: a source's "=" stands
            // before the tag's end, since "src=" holds no ">".
            for (qsizetype eq = lastIndexOfChar(html, u'=', end); eq >= p + 8; eq = lastIndexOfChar(html, u'=', eq)) {
                if (sourceAt(eq - 4)) {
                    best = eq - 4;
                    break;
                }
            }
        }
        if (best < p + 4) {
            at = p + 1;
            continue;
        }
        qsizetype close = best + 6;
        while (!isQuote(html[close]))
            ++close;
        found.append({p, best + 6, close});
        at = close + 1;
    }
    return found;
}

QList<SVGPicture> svgPictures(QStringView html)
{
    const qsizetype n = html.size();
    const auto isQuote = [](QChar c) { return c == u'"' || c == u'\''; };
    // Caseless as PCRE folds: the long s (U+017F) is an "s". The optional
    // "xlink:" never changes a match, so its Kelvin sign needs no care.
    const auto isLetter = [](QChar c, char16_t lower) {
        return c.unicode() == lower || c.unicode() == lower - 32 || (lower == u's' && c.unicode() == 0x017F);
    };
    // The word's length is known when compiled: a QStringView of a literal
    // would measure it at every call.
    const auto wordAt = [&]<size_t N>(qsizetype at, const char16_t(&word)[N]) {
        constexpr qsizetype size = qsizetype(N) - 1;
        if (at < 0 || at + size > n)
            return false;
        for (qsizetype i = 0; i < size; ++i) {
            const char16_t w = word[i];
            if (w >= u'a' && w <= u'z' ? !isLetter(html[at + i], w) : html[at + i] != QChar(w))
                return false;
        }
        return true;
    };
    const auto spacesFrom = [&](qsizetype at) {
        while (at < n && isPatternSpace(html[at]))
            ++at;
        return at;
    };
    // `\s*(?:</image>\s*)?</svg>` after the image tag's ">" at `e`: where the
    // match ends, or -1. Nothing in it can give back a character and succeed.
    qsizetype closedAfter = -1;
    qsizetype closedEnd = -1;
    const auto closingFrom = [&](qsizetype e) {
        if (e == closedAfter)
            return closedEnd;
        closedAfter = e;
        qsizetype t = spacesFrom(e + 1);
        if (wordAt(t, u"</image>"))
            t = spacesFrom(t + 8);
        closedEnd = wordAt(t, u"</svg>") ? t + 6 : -1;
        return closedEnd;
    };
    // Everything after `<svg[^>]*>` depends only on where that ">" stands,
    // so an opening shares the answer of the one before it that ends there.
    struct Rest {
        qsizetype end = -1;
        qsizetype sourceStart = 0;
        qsizetype sourceEnd = 0;
    };
    const auto restAfter = [&](qsizetype a) {
        Rest rest;
        const qsizetype q = spacesFrom(a + 1);
        if (!wordAt(q, u"<image"))
            return rest;
        // The image tag's attributes run to its first ">", f. `[^>]*` takes
        // them all and gives back one at a time, so the last "href=" (with
        // its quote, which stands before f) whose rest matches is taken.
        qsizetype f = indexOfChar(html, u'>', q + 6);
        if (f < 0)
            f = n;
        // The first quote at or after a source's start, h + 6: looked for
        // once, at the last "href=", then kept up to date walking back.
        // n when there is none.
        qsizetype quote = -1;
        for (qsizetype h = f - 6; h >= q + 6; --h) {
            if (quote >= 0 && isQuote(html[h + 6]))
                quote = h + 6;
            if (!(isQuote(html[h + 5]) && wordAt(h, u"href=")))
                continue;
            if (quote < 0) {
                quote = findEither(html, h + 6, u'"', u'\'');
            }
            // ([^"']+) then a quote: a source of at least one character.
            if (quote >= n || quote == h + 6)
                continue;
            // `[^>]*/?>`: the first ">" after the closing quote.
            const qsizetype e = quote < f ? (f < n ? f : -1) : indexOfChar(html, u'>', quote + 1);
            if (e < 0)
                continue;
            if (const qsizetype end = closingFrom(e); end >= 0)
                return Rest{end, h + 6, quote};
        }
        return rest;
    };

    QList<SVGPicture> found;
    qsizetype sharedEnd = -1;
    Rest shared;
    qsizetype at = 0;
    for (;;) {
        qsizetype p = findOpening(html, at, u's');
        while (p >= 0 && !wordAt(p, u"<svg"))
            p = findOpening(html, p + 1, u's');
        if (p < 0)
            break;
        // Openings before the last one's ">" share it.
        const qsizetype a = sharedEnd >= p + 4 ? sharedEnd : indexOfChar(html, u'>', p + 4);
        if (a < 0)
            break;
        if (a != sharedEnd) {
            sharedEnd = a;
            shared = restAfter(a);
        }
        if (shared.end < 0) {
            at = p + 1;
            continue;
        }
        found.append({p, shared.end, shared.sourceStart, shared.sourceEnd});
        at = shared.end;
    }
    return found;
}

} // namespace detail

QString rewriteEPUBImages(const QString& html, const QString& folder, const ZipArchive& archive,
                          EPUBPictures& pictures, ZipBudget& budget)
{
    // An SVG cover becomes a plain picture of the same source.
    const QList<detail::SVGPicture> covers = detail::svgPictures(html);
    QString text;
    if (covers.isEmpty()) {
        text = html;
    } else {
        text.reserve(html.size());
        qsizetype kept = 0;
        for (const detail::SVGPicture& svg : covers) {
            text += QStringView(html).mid(kept, svg.start - kept);
            text += QLatin1String("<img src=\"");
            text += QStringView(html).mid(svg.sourceStart, svg.sourceEnd - svg.sourceStart);
            text += QLatin1String("\" alt=\"\"/>");
            kept = svg.end;
        }
        text += QStringView(html).mid(kept);
    }

    // A chapter without pictures comes back as it came, shared rather than
    // copied: a copy of a long chapter costs more than scanning it.
    const QList<detail::PictureSource> sources = detail::pictureSources(text);
    if (sources.isEmpty())
        return text;
    QString result;
    result.reserve(text.size());
    qsizetype copied = 0;
    for (const detail::PictureSource& match : sources) {
        result += QStringView(text).mid(copied, match.sourceStart - copied);
        const QString source = text.mid(match.sourceStart, match.sourceEnd - match.sourceStart);
        if (isWebSource(source))
            result += source;
        else if (const std::optional<QString> name = takePicture(source, folder, archive, pictures, budget))
            result += *name;
        copied = match.sourceEnd;
        if (budget.spent)
            break;
    }
    result += QStringView(text).mid(copied);
    return result;
}

AnchoredChapter anchorChapterHeadings(const QString& markdown, const QString& anchor,
                                      const std::optional<QString>& contentsTitle)
{
    QStringList lines = markdown.split(u'\n');
    struct Heading {
        qsizetype line;
        int level;
        QString text;
    };
    QList<Heading> headings;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        int level = 0;
        while (level < line.size() && line[level] == u'#')
            ++level;
        if (level >= 1 && level <= 6 && level < line.size() && line[level] == u' ')
            headings.append({i, level, collapseSpaces(line.mid(level + 1))});
    }
    const QString opening = QStringLiteral("<h2 id=\"") + anchor + QStringLiteral("\">");
    AnchoredChapter chapter;
    if (headings.isEmpty()) {
        if (contentsTitle && !contentsTitle->isEmpty()) {
            lines.prepend(opening + escapeHTML(*contentsTitle) + QStringLiteral("</h2>\n"));
            chapter.title = *contentsTitle;
        }
        chapter.markdown = lines.join(u'\n');
        return chapter;
    }
    int smallest = 6;
    for (const Heading& heading : headings)
        smallest = std::min(smallest, heading.level);
    const int shift = 2 - smallest;
    static const QRegularExpression marks(QStringLiteral("[\\\\*_]"));
    for (qsizetype k = 0; k < headings.size(); ++k) {
        const Heading& heading = headings[k];
        if (k == 0) {
            QString title = heading.text;
            title.remove(marks);
            lines[heading.line] = opening + escapeHTML(title) + QStringLiteral("</h2>");
            chapter.title = title;
        } else {
            const int level = std::max(2, std::min(6, heading.level + shift));
            lines[heading.line] = QString(level, u'#') + u' ' + heading.text;
        }
    }
    chapter.markdown = lines.join(u'\n');
    return chapter;
}

} // namespace quillmar
