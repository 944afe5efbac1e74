#include "imports/note_import.h"

#include "imports/markdown_note.h"
#include "imports/scan_text.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/text.h"
#include "store/article_pictures.h"
#include "store/library.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QTemporaryFile>

#include <cstdio>

namespace quillmar {

namespace {

const QString kNothingRead = QStringLiteral("Nothing could be read from that note.");
const QString kTooLarge = QStringLiteral("This note is too large to import.");

std::optional<QString> noteFileOf(const Article& article)
{
    const QLatin1String key(kNoteFileKey);
    for (const QString& line : article.extra) {
        if (line.startsWith(key))
            return line.mid(key.size());
    }
    return std::nullopt;
}

void setNoteFile(Article& article, const QString& path)
{
    const QLatin1String key(kNoteFileKey);
    article.extra.removeIf([&](const QString& line) { return line.startsWith(key); });
    article.extra << key + recordedNotePath(path);
}

// The note's earlier article: a note of this title that came from this file
// (recorded either way), or from no file we know of (brought in before the
// tie was written). When no article names this file, one whose note is no
// longer where it was recorded, with the note's title and byline, is the
// note moved with its vault. A different note that happens to share the
// title gets its own article.
std::optional<Article> sameNote(const Library& library, const ImportedNote& note, const QString& path)
{
    std::optional<Article> moved;
    for (const Article& article : library.articles()) {
        if (article.site != u"Notes" || article.title != note.title)
            continue;
        const std::optional<QString> file = noteFileOf(article);
        if (!file || notePathOfRecord(*file) == path)
            return article;
        if (!moved && article.byline == note.author && !QFileInfo::exists(notePathOfRecord(*file)))
            moved = article;
    }
    return moved;
}

// Points each copied picture's references at its copy, the title of a
// reference kept: ![alt](photo.png "title") -> ![alt](quillmar-file:... "title").
QString pointAtCopies(const QString& body, const QHash<QString, QString>& copies)
{
    if (copies.isEmpty())
        return body;
    QString out;
    qsizetype copied = 0;
    for (const NotePictureReference& reference : notePictureReferences(body)) {
        const auto copy = copies.constFind(reference.name(body).toString());
        if (copy == copies.cend())
            continue;
        out += QStringView(body).mid(copied, reference.addressStart - copied);
        out += QStringLiteral("quillmar-file:Originals/") + *copy;
        copied = reference.addressEnd;
    }
    out += QStringView(body).mid(copied);
    return out;
}

// A picture's copy under a hidden temporary name, then renamed over the
// old copy. Not synced to the disk one by one: a note of hundreds of
// pictures would wait on each, and a copy lost to a power cut is made again
// by the next import; the note and its article are written durably.
bool placeCopy(const QString& folder, const QString& name, const QByteArray& bytes)
{
    QTemporaryFile file(folder + QStringLiteral("/.") + name + QStringLiteral("-XXXXXX"));
    if (!file.open() || file.write(bytes) != bytes.size())
        return false;
    file.close();
    if (::rename(QFile::encodeName(file.fileName()).constData(),
                 QFile::encodeName(folder + u'/' + name).constData()) != 0)
        return false;
    file.setAutoRemove(false);
    return true;
}

bool startsPlain(QStringView part)
{
    const QStringView trimmed = part.trimmed();
    if (trimmed.isEmpty())
        return true;
    return !QStringView(u"#!->|").contains(trimmed[0]);
}

} // namespace

QString recordedNotePath(const QString& path)
{
    const QString home = QDir::homePath();
    if (home.size() > 1 && path.startsWith(home + u'/'))
        return QStringLiteral("~") + path.mid(home.size());
    return path;
}

QString notePathOfRecord(const QString& recorded)
{
    if (recorded.startsWith(QLatin1String("~/")))
        return QDir::homePath() + recorded.mid(1);
    return recorded;
}

QString noteExcerpt(const QString& body)
{
    for (const QStringView part : QStringView(body).split(u"\n\n")) {
        if (!startsPlain(part) || graphemeCount(part.trimmed()) <= 40)
            continue;
        // "[*_`\[\]]|\([^)]*\)" removed: emphasis, code and link marks, and
        // anything in parentheses (a parenthesis never closed stays).
        QString plain;
        auto closing = detail::nextOfChar(part, u')');
        for (qsizetype i = 0; i < part.size(); ++i) {
            const QChar c = part[i];
            if (c == u'*' || c == u'_' || c == u'`' || c == u'[' || c == u']')
                continue;
            if (c == u'(') {
                if (const qsizetype end = closing.from(i + 1); end >= 0) {
                    i = end;
                    continue;
                }
            }
            plain += c;
        }
        return firstCharacters(plain, 180).toString();
    }
    return QString();
}

Result<NoteAdded, QString> addNote(Library& library, const QString& path)
{
    const QString file = QFileInfo(path).absoluteFilePath();
    const QFileInfo info(file);
    if (info.isFile() && info.size() > kNoteMaxBytes)
        return kTooLarge;
    const std::optional<QByteArray> bytes = readRegularFile(file, kNoteMaxBytes);
    if (!bytes)
        return kNothingRead;
    const ImportedNote note = importNoteBytes(*bytes, file);
    if (note.body.isEmpty())
        return kNothingRead;

    const QString originals = originalsFolder(library.folder());
    QDir().mkpath(originals);
    const std::optional<Article> existing = sameNote(library, note, file);
    const QDateTime now = Clock::now();
    const QString id = existing ? existing->id : library.makeArticleID(note.title, now);

    // A copy under a temporary name, then a rename: an old copy is never
    // removed before its replacement is there.
    writeFileAtomically(QDir(originals).filePath(id + QStringLiteral(".md")), *bytes);

    QHash<QString, QString> copies;
    qint64 copiedBytes = 0;
    int k = 0;
    for (const ImportedNote::Picture& picture : note.pictures) {
        ++k;
        if (k > kNotePicturesMax)
            break;
        const std::optional<QString> extension = notePictureExtension(picture.file);
        if (!extension)
            continue;
        const qint64 size = QFileInfo(picture.file).size();
        if (copiedBytes + size > kNotePicturesMaxBytes)
            break;
        const std::optional<QByteArray> data = readRegularFile(picture.file, kNotePictureMaxBytes);
        if (!data)
            continue;
        const QString name = id + QStringLiteral("-n") + QString::number(k) + u'.' + *extension;
        if (!placeCopy(originals, name, *data))
            continue;
        copiedBytes += data->size();
        if (!copies.contains(picture.name))
            copies.insert(picture.name, name);
    }
    const QString body = pointAtCopies(note.body, copies);

    QList<Highlight> highlights;
    if (existing) {
        for (const Highlight& highlight : existing->highlights) {
            if (body.contains(highlight.t))
                highlights << highlight;
        }
    }
    for (const QString& marked : note.marked) {
        const bool held = std::any_of(highlights.cbegin(), highlights.cend(),
                                      [&](const Highlight& h) { return h.t == marked; });
        if (!held)
            highlights << Highlight{marked, 0, std::nullopt};
    }

    Article article;
    if (existing) {
        article = *existing;
        article.place.reset();
    } else {
        article.id = id;
        article.title = note.title;
        article.url = QUrl(QStringLiteral("quillmar-file:Originals/") + id + QStringLiteral(".md"));
        article.site = QStringLiteral("Notes");
        article.savedAt = now;
        article.publishedAt = note.written;
    }
    article.body = body;
    article.excerpt = noteExcerpt(body);
    article.wordCount = countWords(body);
    article.highlights = highlights;
    if (note.author)
        article.byline = note.author;
    for (const QString& tag : note.tags) {
        if (!article.tags.contains(tag))
            article.tags << tag;
    }
    setNoteFile(article, file);

    const QString storedID = library.add(article);
    const Article stored = library.article(storedID).value_or(article);
    if (hasRemotePictures(stored.body)) {
        QPointer<Library> guard(&library);
        library.hooks().keepPictures({stored}, library.folder(), [guard](const Article& started, const QString& kept) {
            if (!guard)
                return;
            // Gone meanwhile: deleted, so not added back.
            if (const std::optional<Article> result = keptPicturesResult(guard->article(started.id), started, kept))
                guard->add(*result);
        });
    }
    return NoteAdded{stored, !existing};
}

} // namespace quillmar
