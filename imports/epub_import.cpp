/*
 * Turns an EPUB file into an article in the library, showing a pending row while it works. The
 * import coroutine reads the book, and a failed reading becomes the row's error text before any
 * file is written. On success one article ID names the copied book, its picture files and the
 * article itself. A background task then writes the pictures and points the Markdown at them, and
 * the excerpt and word count are taken from that finished text. The library may go away during
 * either wait, so it is checked after each one before it is used again.
 */
#include "imports/epub_import.h"

#include "platform/background_work.h"
#include "platform/files.h"
#include "platform/text.h"
#include "saving/save_link.h"
#include "store/article_pictures.h"
#include "store/library.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <fcntl.h>
#include <unistd.h>

namespace quillmar {

namespace {

// Starts with the "](" of a Markdown link, so only link targets match, not the bare name in
// running text; uses that need the name alone skip those two characters.
const QLatin1StringView kPictureReference("](quillmar-epub-");

// The number of a picture name ("quillmar-epub-12"), or -1.
qint64 pictureNumber(QStringView name)
{
    if (!name.startsWith(kPictureReference.sliced(2)))
        return -1;
    const QStringView digits = name.sliced(kPictureReference.size() - 2);
    // Nine digits at most, so the sum below cannot overflow.
    if (digits.isEmpty() || digits.size() > 9)
        return -1;
    qint64 number = 0;
    for (QChar c : digits) {
        if (c < u'0' || c > u'9')
            return -1;
        number = number * 10 + (c.unicode() - u'0');
    }
    return number;
}

// A new file of a plain write: never over an existing one, and not synced
// one by one (a book of thousands of pictures would wait on each).
bool writeNewFile(const QString& path, const QByteArray& bytes)
{
    // O_EXCL makes the open fail when the path exists, so the removal further down can only hit a
    // file created here.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = writeAll(fd, bytes);
    // A write error may show only at closing, so the file counts as written only if both succeed;
    // otherwise the partial file is removed.
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        ::unlink(QFile::encodeName(path).constData());
        return false;
    }
    return true;
}

} // namespace

QString placeBookPictures(const QString& markdown, const QHash<QString, EPUBPicture>& pictures, const QString& id,
                          const QString& originals)
{
    QHash<qint64, QString> fileOf;
    fileOf.reserve(pictures.size());
    for (auto it = pictures.cbegin(); it != pictures.cend(); ++it) {
        const qint64 number = pictureNumber(it.key());
        if (number < 0)
            continue;
        const QString fileName = id + QStringLiteral("-e") + QString::number(number) + u'.' + it->ext;
        if (writeNewFile(QDir(originals).filePath(fileName), it->data))
            fileOf.insert(number, fileName);
    }
    // With no picture written there is nothing to point at, and the text goes back unchanged.
    if (fileOf.isEmpty())
        return markdown;
    // Every reference in one pass. The closing parenthesis must follow the
    // digits, so picture 1 never takes the place of 12.
    const QStringView body(markdown);
    QString out;
    out.reserve(markdown.size() + fileOf.size() * (id.size() + 32));
    // Everything before `copied` is already in `out`. A reference that is passed over leaves it
    // where it is, so its text goes out unchanged with the next piece.
    qsizetype copied = 0;
    for (qsizetype at = body.indexOf(kPictureReference); at >= 0; at = body.indexOf(kPictureReference, at + 1)) {
        const qsizetype digits = at + kPictureReference.size();
        qsizetype end = digits;
        // Stops after a tenth digit, which is enough to reject the number as too long.
        while (end < body.size() && end - digits <= 9 && body[end] >= u'0' && body[end] <= u'9')
            ++end;
        if (end == digits || end - digits > 9 || end >= body.size() || body[end] != u')')
            continue;
        const auto file = fileOf.constFind(body.sliced(digits, end - digits).toLongLong());
        if (file == fileOf.cend())
            continue;
        // Copies up to and including "](", then puts the file in place of the name and resumes at
        // the ")". With picture 12 written as X-e12.png, "![a](quillmar-epub-12)" becomes
        // "![a](quillmar-file:Originals/X-e12.png)".
        out += body.sliced(copied, at + 2 - copied);
        out += QStringLiteral("quillmar-file:Originals/");
        out += *file;
        copied = end;
    }
    out += body.sliced(copied);
    return out;
}

QString epubErrorText(EPUBError error)
{
    switch (error.code) {
    case EPUBError::Code::notEPUB:
        return QStringLiteral("This file couldn't be read as an EPUB book.");
    case EPUBError::Code::locked:
        return QStringLiteral("This book is locked with copy protection (DRM), so only the shop's own app can open it. "
                              "Books without it, from Standard Ebooks, Project Gutenberg or many publishers, open here.");
    case EPUBError::Code::empty:
        return QStringLiteral("No text could be read from this book.");
    case EPUBError::Code::tooLarge:
        return QStringLiteral("This book is too large to import.");
    case EPUBError::Code::tooLong:
        return QStringLiteral("Reading this book took too long, so it was stopped.");
    case EPUBError::Code::unconverted:
        return QStringLiteral("A chapter of this book could not be converted, so the book was not imported.");
    }
    return {};
}

QString bookExcerpt(const std::optional<QString>& description, const QString& body)
{
    QString chosen;
    // A description that is present is used even when it is empty; the body is searched only when
    // there is none.
    if (description) {
        chosen = *description;
    } else {
        for (const QString& paragraph : body.split(QStringLiteral("\n\n"))) {
            // Passes over headings, HTML such as the anchored chapter headings, lists and
            // pictures, told by their first character alone.
            if (paragraph.startsWith(u'#') || paragraph.startsWith(u'<') || paragraph.startsWith(u'-')
                || paragraph.startsWith(u'!'))
                continue;
            // The cheap search for a sentence break comes first, so characters are counted only in
            // paragraphs that have one.
            if (paragraph.contains(QLatin1String(". ")) && graphemeCount(paragraph) >= 141) {
                chosen = paragraph;
                break;
            }
        }
    }
    chosen.remove(u'\\');
    return firstCharacters(chosen, 180).toString();
}

QCoro::Task<std::optional<Article>> importEPUB(Library& library, QString path, MarkdownConverter& converter,
                                               EPUBLimits limits)
{
    // Becomes null when the library is destroyed, which the plain reference cannot show after a
    // wait.
    QPointer<Library> guard(&library);
    const QString rowID = appendPendingRow(library, QUrl::fromLocalFile(path));
    // Linux grants file access without security scopes, so there is none to
    // start or end around the reading.
    const Result<EPUBBook, EPUBError> read = co_await readEPUB(path, converter, limits);
    if (!guard)
        co_return std::nullopt;
    if (!read) {
        failRow(library, rowID, epubErrorText(read.error()));
        co_return std::nullopt;
    }
    const EPUBBook& book = read.value();
    const QDateTime savedAt = QDateTime::currentDateTimeUtc();
    const QString id = library.makeArticleID(book.title, savedAt);
    const QString originals = originalsFolder(library.folder());
    QDir().mkpath(originals);
    // Never over an existing file: an old original must not stand in for
    // this book. A failed copy leaves the article's source missing.
    copyFileWithoutReplacing(path, QDir(originals).filePath(id + QStringLiteral(".epub")));

    // Thousands of pictures take a while to write: that, and pointing the
    // body at them, runs off the main thread.
    QFuture<QString> placing = QtConcurrent::run(
        &backgroundPool(), [markdown = book.markdown, pictures = book.pictures, id, originals] {
            return placeBookPictures(markdown, pictures, id, originals);
        });
    const QString body = co_await placing;
    if (!guard)
        co_return std::nullopt;

    Article article;
    article.id = id;
    article.title = book.title;
    // Must name the same file as the copy made above, since this link is how the article finds its
    // source.
    article.url = QUrl(QStringLiteral("quillmar-file:Originals/") + id + QStringLiteral(".epub"));
    article.site = QStringLiteral("Book");
    article.byline = book.author;
    article.excerpt = bookExcerpt(book.description, body);
    article.lang = book.lang;
    article.wordCount = countWords(body);
    article.savedAt = savedAt;
    article.body = body;
    // The article is added before its pending row goes, with no wait between the two.
    library.add(article);
    dismissPending(library, rowID);
    co_return article;
}

} // namespace quillmar
