// Highlights as Markdown and the highlights folder.
#include "reader/highlights_export.h"

#include "platform/defaults.h"
#include "platform/files.h"
#include "platform/text.h"
#include "store/source_name.h"

#include <QDir>
#include <QFile>
#include <QTextBoundaryFinder>

namespace quillmar {
namespace {

const QString kBookmarkKey = QStringLiteral("highlightsFolderBookmark");
const QString kFolderKey = QStringLiteral("highlightsFolder");

// The longest name before ".md" that still fits a 255-byte file name.
constexpr qsizetype kNameBytes = 255 - 3;
constexpr int kNameCharacters = 80;

// The resolved folder; the process holds it until the folder is replaced or
// forgotten.
std::optional<QString>& folderCache()
{
    static std::optional<QString> cache;
    return cache;
}

bool isNewline(char32_t c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isRefusedInNames(char32_t c)
{
    switch (c) {
    case U'/': case U'\\': case U':': case U'?': case U'*':
    case U'"': case U'<': case U'>': case U'|':
        return true;
    default:
        return isNewline(c);
    }
}

// The text's lines at each line feed that stands alone: a carriage return
// and line feed together are one character of the text and do not cut it.
QStringList highlightLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'\n' && (i == 0 || text.at(i - 1) != u'\r')) {
            lines << text.mid(start, i - start);
            start = i + 1;
        }
    }
    lines << text.mid(start);
    return lines;
}

QString sourceLine(const Article& article)
{
    QString line = sourceName(article);
    if (article.byline && !article.byline->isEmpty())
        line += QStringLiteral(" \u00B7 ") + *article.byline;
    if (article.url.scheme().startsWith(QLatin1String("http")))
        line += QStringLiteral(" \u00B7 [Original](") + QString::fromUtf8(article.url.toEncoded()) + u')';
    return line;
}

// The reference that reaches a folder again: on this system its path.
QByteArray makeBookmark(const QString& folder)
{
    const QString absolute = QDir(folder).absolutePath();
    if (folder.isEmpty())
        return {};
    return absolute.toUtf8();
}

std::optional<QString> resolveBookmark(const QByteArray& bookmark)
{
    const QString path = QString::fromUtf8(bookmark);
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return std::nullopt;
    return path;
}

} // namespace

QString highlightsMarkdown(const QList<Article>& articles)
{
    QStringList blocks;
    for (const Article& article : articles) {
        if (article.highlights.isEmpty())
            continue;
        blocks << QStringLiteral("## ") + article.title;
        blocks << sourceLine(article);
        for (const Highlight& highlight : article.highlights) {
            QStringList quoted;
            for (const QString& line : highlightLines(highlight.t))
                quoted << QStringLiteral("> ") + line;
            QString block = quoted.join(u'\n');
            if (highlight.note && !highlight.note->isEmpty()) {
                QString note = *highlight.note;
                note.replace(u'\n', u' ');
                block += QStringLiteral("\n>\n> *") + note + u'*';
            }
            blocks << block;
        }
    }
    return blocks.join(QStringLiteral("\n\n")) + u'\n';
}

QString highlightsFileName(const Article& article)
{
    QString name;
    name.reserve(article.title.size());
    for (char32_t c : article.title.toUcs4()) {
        if (isRefusedInNames(c))
            name += u' ';
        else
            name += QString::fromUcs4(&c, 1);
    }

    name = trimBlanks(name).toString();

    // Cut between user-perceived characters, never inside one: first to 80
    // of them, then further while the name is too long for the file system
    // (a title of emoji sequences or CJK text reaches 255 bytes well before
    // 80 characters, and a longer name could never be written).
    QList<qsizetype> ends;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary())
        ends << at;
    qsizetype count = std::min<qsizetype>(ends.size(), kNameCharacters);
    while (count > 0 && name.left(ends.at(count - 1)).toUtf8().size() > kNameBytes)
        --count;
    name = count > 0 ? name.left(ends.at(count - 1)) : QString();

    return name.isEmpty() ? article.id : name;
}

std::optional<QString> highlightsFolderPath()
{
    const QString path = Defaults::shared().string(kFolderKey);
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

std::optional<QString> highlightsFolderURL()
{
    if (folderCache())
        return folderCache();
    if (!highlightsFolderPath())
        return std::nullopt;
    const QByteArray bookmark = Defaults::shared().value(kBookmarkKey).toByteArray();
    if (bookmark.isEmpty())
        return std::nullopt;
    // Not cached on failure: the next call tries again. A path never goes
    // stale, so the stored reference is never renewed.
    std::optional<QString> folder = resolveBookmark(bookmark);
    if (!folder)
        return std::nullopt;
    folderCache() = folder;
    return folder;
}

bool highlightsFolderNeedsChoosing()
{
    return highlightsFolderPath() && Defaults::shared().value(kBookmarkKey).toByteArray().isEmpty();
}

void writeHighlightsFile(const Article& article)
{
    const std::optional<QString> folder = highlightsFolderURL();
    if (!folder)
        return;
    const QString target = *folder + u'/' + highlightsFileName(article) + QStringLiteral(".md");
    if (article.highlights.isEmpty()) {
        QFile::remove(target);
        return;
    }
    QDir().mkpath(*folder);
    // A failure is not reported: the next change of this article tries again.
    writeFileAtomically(target, highlightsMarkdown({article}).toUtf8());
}

void writeHighlightsFiles(const QList<Article>& articles)
{
    for (const Article& article : articles) {
        if (!article.highlights.isEmpty())
            writeHighlightsFile(article);
    }
}

void setHighlightsFolder(const QString& folder)
{
    const QByteArray bookmark = makeBookmark(folder);
    folderCache().reset();
    if (bookmark.isEmpty())
        Defaults::shared().remove(kBookmarkKey);
    else
        Defaults::shared().setValue(kBookmarkKey, bookmark);
    Defaults::shared().setValue(kFolderKey, folder);
}

void clearHighlightsFolder()
{
    folderCache().reset();
    Defaults::shared().remove(kBookmarkKey);
    Defaults::shared().setValue(kFolderKey, QString());
}

} // namespace quillmar
