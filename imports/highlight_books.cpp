/*
 * Reads a highlight export into books and merges each book into the library as an article.
 * highlightBooks picks a reader by file extension; addBook then looks for the article an earlier
 * import left, has passagesByChapter merge its notes and highlights with the new passages, and
 * writes the result back. The exact text of a quote is the key in that merge, so a quote whose
 * wording changed counts as a new one. highlightImportMessage words the outcome from the BookAdded
 * results.
 */
#include "imports/highlight_books.h"

#include "imports/kindle_import.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/text.h"
#include "store/library.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <limits>

namespace quillmar {

namespace {

QString phrase(qint64 count)
{
    return count == 1 ? QStringLiteral("One highlight") : QString::number(count) + QStringLiteral(" highlights");
}

// A missing author differs from an empty one, which value_or alone would hide; hence the has_value
// comparison.
bool sameByline(const std::optional<QString>& a, const std::optional<QString>& b)
{
    return a.value_or(QString()) == b.value_or(QString()) && a.has_value() == b.has_value();
}

// The book's article from an earlier import: on the same service and a book
// address there, found by its address, or by its title when the author is
// the same too (two books may share a title).
std::optional<Article> bookArticle(const Library& library, const LibbyBook& book)
{
    const QString address = book.url.toString(QUrl::FullyEncoded);
    for (const Article& article : library.articles()) {
        if (article.site != book.site || !isBook(article))
            continue;
        if (article.url.toString(QUrl::FullyEncoded) == address
            || (article.title == book.title && sameByline(article.byline, book.author)))
            return article;
    }
    return std::nullopt;
}

} // namespace

std::optional<QList<LibbyBook>> highlightBooks(const QString& path)
{
    const QFileInfo info(path);
    const QString extension = info.suffix().toLower();
    if (extension == u"json" || extension == u"csv") {
        const std::optional<QByteArray> bytes = readRegularFile(path, KindleImport::kHighlightExportMaxBytes);
        if (!bytes)
            return std::nullopt;
        // The content decides here, not the extension: JSON is tried first for both, and what does
        // not read as a book that way goes to the text reader with the file's base name.
        std::optional<LibbyBook> book = libbyBookFromJSON(*bytes);
        if (!book) {
            // Checked before decoding, because fromUtf8 turns malformed bytes into replacement
            // characters without reporting it.
            if (!isValidUtf8(*bytes))
                return std::nullopt;
            QString text = QString::fromUtf8(*bytes);
            if (text.startsWith(QChar(0xFEFF)))
                text.remove(0, 1);
            book = libbyBookFromText(text, info.completeBaseName());
        }
        if (!book)
            return std::nullopt;
        return QList<LibbyBook>{*book};
    }
    if (extension == u"txt" || extension == u"html" || extension == u"htm")
        return KindleImport::kindleBooks(path);
    return std::nullopt;
}

QString escapeBookMarkdown(const QString& text)
{
    static const QString special = QStringLiteral("\\`*_[]<>|~");
    QString out;
    out.reserve(text.size() + 8);
    for (QChar c : text) {
        if (special.contains(c))
            out += u'\\';
        out += c;
    }
    // These marks matter only at the start. A first character already escaped above leaves a
    // backslash in out[0], so it is not escaped twice.
    if (!out.isEmpty() && QStringView(u"#>-+=").contains(out[0])) {
        out.prepend(u'\\');
        return out;
    }
    // A leading number with "." or ")" after it would open an ordered list: "1984. A year" becomes
    // "1984\. A year", while "1984 was" stays as it is.
    qsizetype digits = 0;
    while (digits < out.size() && out[digits] >= u'0' && out[digits] <= u'9')
        ++digits;
    if (digits > 0 && digits < out.size() && (out[digits] == u'.' || out[digits] == u')'))
        out.insert(digits, u'\\');
    return out;
}

std::pair<QString, QList<Highlight>> passagesByChapter(const LibbyBook& book, const QList<Highlight>& existing)
{
    // Notes by quote text. When several existing highlights share a quote, the first one that has
    // a note supplies it.
    QHash<QString, QString> notes;
    for (const Highlight& highlight : existing) {
        if (highlight.note && !notes.contains(highlight.t))
            notes.insert(highlight.t, *highlight.note);
    }
    QList<LibbyBook::Passage> passages;
    QSet<QString> quotes;
    for (const LibbyBook::Passage& passage : book.passages) {
        if (quotes.contains(passage.quote))
            continue;
        quotes.insert(passage.quote);
        passages.append(passage);
    }
    // Highlights the export does not hold are kept. With the largest percent and no chapter they
    // sort behind the export's passages.
    for (const Highlight& highlight : existing) {
        if (quotes.contains(highlight.t))
            continue;
        quotes.insert(highlight.t);
        passages.append({highlight.t, QString(), std::numeric_limits<double>::max(), highlight.note, std::nullopt});
    }
    // Stable, so passages at the same percent keep the export's order and the carried-over ones,
    // all tied at the maximum, keep theirs.
    std::stable_sort(passages.begin(), passages.end(),
                     [](const LibbyBook::Passage& a, const LibbyBook::Passage& b) { return a.percent < b.percent; });

    QStringList blocks;
    QList<Highlight> highlights;
    highlights.reserve(passages.size());
    QString chapter;
    for (const LibbyBook::Passage& passage : std::as_const(passages)) {
        // A heading is written only where the chapter changes. Since `chapter` starts empty,
        // leading passages without one get no heading; "Other highlights" appears only after a
        // named chapter.
        if (passage.chapter != chapter) {
            blocks << QStringLiteral("## ")
                          + (passage.chapter.isEmpty() ? QStringLiteral("Other highlights")
                                                       : escapeBookMarkdown(passage.chapter));
            chapter = passage.chapter;
        }
        blocks << escapeBookMarkdown(passage.quote);
        const auto note = notes.constFind(passage.quote);
        // The note already in the library wins over the export's. The quote stays unescaped here,
        // unlike in the body, so the next import can match it.
        highlights.append({passage.quote, 0, note != notes.cend() ? std::optional<QString>(*note) : passage.note});
    }
    return {blocks.join(QStringLiteral("\n\n")), highlights};
}

BookAdded addBook(Library& library, const LibbyBook& book)
{
    const std::optional<Article> found = bookArticle(library, book);
    const QDateTime now = Clock::now();
    auto [body, highlights] = passagesByChapter(book, found ? found->highlights : QList<Highlight>());
    // Distinct existing quotes all survive the merge, so the growth in size is what is new.
    // Duplicates among the old highlights are merged and can make this negative: 5 old with one
    // repeated and nothing new gives 4 - 5 = -1, which the return clamps to 0.
    const qsizetype added = highlights.size() - (found ? found->highlights.size() : 0);

    Article article;
    if (found) {
        // Starting from the found article keeps its id, title and saved date; read and archive
        // dates are filled in only where missing.
        article = *found;
        if (!article.readAt)
            article.readAt = now;
        if (!article.archivedAt)
            article.archivedAt = now;
    } else {
        article.id = library.makeArticleID(book.title, now);
        article.title = book.title;
        article.url = book.url;
        article.site = book.site;
        article.byline = book.author;
        article.savedAt = now;
        article.readAt = now;
        article.archivedAt = now;
    }
    article.excerpt = highlights.isEmpty() ? QString() : firstCharacters(highlights.first().t, 220).toString();
    // Must come before the body is moved into the article below.
    article.wordCount = countWords(body);
    article.progress = 1.0;
    article.body = std::move(body);
    article.highlights = std::move(highlights);
    const QString id = library.add(article);
    // Read back by id so that the hook and the caller get the article as the library holds it,
    // with the local copy as fallback.
    const Article written = library.article(id).value_or(article);
    library.hooks().highlightsChanged(written);
    return {written, int(std::max<qsizetype>(added, 0))};
}

QString highlightImportMessage(const QList<BookAdded>& added)
{
    if (added.size() == 1) {
        const BookAdded& one = added.first();
        // 12 added to an article that now has 12 reads as a new book; 3 added to one that now has
        // 15 reads as an addition.
        if (one.added == one.article.highlights.size())
            return phrase(one.added) + QStringLiteral(" from ") + one.article.title
                   + QStringLiteral(", kept in the Archive and in Highlights.");
        if (one.added == 0)
            return one.article.title + QStringLiteral(" was already here, with nothing new.");
        return phrase(one.added) + QStringLiteral(" added to ") + one.article.title + u'.';
    }
    qint64 sum = 0;
    for (const BookAdded& book : added)
        sum += book.added;
    // The book count includes books that brought nothing new: 5, 0 and 2 added read as 7
    // highlights from 3 books.
    if (sum > 0)
        return phrase(sum) + QStringLiteral(" from ") + QString::number(added.size())
               + QStringLiteral(" books, kept in the Archive and in Highlights.");
    return QStringLiteral("All ") + QString::number(added.size())
           + QStringLiteral(" books were already here, with nothing new.");
}

} // namespace quillmar
