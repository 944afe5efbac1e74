#include "imports/epub_import.h"

#include "platform/files.h"
#include "platform/text.h"
#include "saving/save_link.h"
#include "store/article_pictures.h"
#include "store/library.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>

namespace quillmar {

namespace {

bool isDigits(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

} // namespace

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
    }
    return {};
}

QString bookExcerpt(const std::optional<QString>& description, const QString& body)
{
    QString chosen;
    if (description) {
        chosen = *description;
    } else {
        for (const QString& paragraph : body.split(QStringLiteral("\n\n"))) {
            if (paragraph.startsWith(u'#') || paragraph.startsWith(u'<') || paragraph.startsWith(u'-')
                || paragraph.startsWith(u'!'))
                continue;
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

    QString body = book.markdown;
    for (auto it = book.pictures.cbegin(); it != book.pictures.cend(); ++it) {
        const QString number = it.key().section(u'-', -1);
        if (!isDigits(number))
            continue;
        const QString fileName = id + QStringLiteral("-e") + number + u'.' + it->ext;
        if (!writeFileAtomically(QDir(originals).filePath(fileName), it->data))
            continue;
        // The closing parenthesis keeps picture 1 from matching inside 12.
        body.replace(QStringLiteral("](") + it.key() + u')',
                     QStringLiteral("](quillmar-file:Originals/") + fileName + u')');
    }

    Article article;
    article.id = id;
    article.title = book.title;
    article.url = QUrl(QStringLiteral("quillmar-file:Originals/") + id + QStringLiteral(".epub"));
    article.site = QStringLiteral("Book");
    article.byline = book.author;
    article.excerpt = bookExcerpt(book.description, body);
    article.lang = book.lang;
    article.wordCount = countWords(body);
    article.savedAt = savedAt;
    article.body = body;
    library.add(article);
    dismissPending(library, rowID);
    co_return article;
}

} // namespace quillmar
