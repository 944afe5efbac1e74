#include "imports/epub_pictures.h"

#include "imports/import_text.h"

#include <QRegularExpression>
#include <QStringList>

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
    const QString decoded = decodePercentEscapes(href).value_or(href);
    QStringList kept;
    const QStringList pieces = (base + decoded).split(u'/', Qt::SkipEmptyParts);
    for (const QString& piece : pieces) {
        if (piece == QLatin1String("."))
            continue;
        if (piece == QLatin1String("..")) {
            if (!kept.isEmpty())
                kept.removeLast();
            continue;
        }
        kept.append(piece);
    }
    return kept.join(u'/');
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
        return s + 6 < n && isPatternSpace(html[s]) && isLetter(html[s + 1], u's') && isLetter(html[s + 2], u'r')
               && isLetter(html[s + 3], u'c') && html[s + 4] == u'=' && isQuote(html[s + 5]) && !isQuote(html[s + 6])
               && lastQuote > s + 6;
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
        qsizetype p = html.indexOf(u'<', at);
        while (p >= 0 && !(p + 3 < n && isLetter(html[p + 1], u'i') && isLetter(html[p + 2], u'm') && isLetter(html[p + 3], u'g')))
            p = html.indexOf(u'<', p + 1);
        if (p < 0)
            break;
        // Openings before the last tag's end share that end.
        qsizetype end = searchedEnd >= p + 4 ? searchedEnd : html.indexOf(u'>', p + 4);
        if (end < 0)
            end = n;
        if (end != searchedEnd) {
            searchedEnd = end;
            best = -1;
            for (qsizetype s = end - 1; s >= p + 4; --s) {
                if (sourceAt(s)) {
                    best = s;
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

} // namespace detail

QString rewriteEPUBImages(const QString& html, const QString& folder, const ZipArchive& archive,
                          EPUBPictures& pictures, ZipBudget& budget)
{
    static const QRegularExpression svgPicture(
        QStringLiteral("<svg[^>]*>\\s*<image[^>]*(?:xlink:)?href=[\"']([^\"']+)[\"'][^>]*/?>\\s*(?:</image>\\s*)?</svg>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    QString text = html;
    text.replace(svgPicture, QStringLiteral("<img src=\"\\1\" alt=\"\"/>"));

    QString result;
    result.reserve(text.size());
    qsizetype copied = 0;
    for (const detail::PictureSource& match : detail::pictureSources(text)) {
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
