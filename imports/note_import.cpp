#include "imports/note_import.h"

#include "imports/markdown_note.h"
#include "imports/scan_text.h"
#include "platform/background_work.h"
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
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>

#include <cerrno>
#include <chrono>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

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

namespace {

// One note at a time: a note dropped twice finds the article its first
// import made, and two notes of one title never take one name.
bool g_noteImporting = false;

struct NoteTurn {
    NoteTurn() { g_noteImporting = true; }
    ~NoteTurn() { g_noteImporting = false; }
    NoteTurn(const NoteTurn&) = delete;
    NoteTurn& operator=(const NoteTurn&) = delete;
};

// The note file read and converted. Any thread.
struct NoteRead {
    QString file; // absolute
    QByteArray bytes;
    ImportedNote note;
};

Result<NoteRead, QString> readNote(const QString& path)
{
    const QString file = QFileInfo(path).absoluteFilePath();
    const QFileInfo info(file);
    if (info.isFile() && info.size() > kNoteMaxBytes)
        return kTooLarge;
    std::optional<QByteArray> bytes = readRegularFile(file, kNoteMaxBytes);
    if (!bytes)
        return kNothingRead;
    ImportedNote note = importNoteBytes(*bytes, file);
    if (note.body.isEmpty())
        return kNothingRead;
    return NoteRead{file, std::move(*bytes), std::move(note)};
}

// The note's copy and its pictures' copies in Originals under the article's
// id, and the body pointed at them. Any thread.
struct NotePlaced {
    QString body;
    QString excerpt;
    int wordCount = 0;
};

NotePlaced placeNote(const NoteRead& read, const QString& id, const QString& originals)
{
    // A copy under a temporary name, then a rename: an old copy is never
    // removed before its replacement is there.
    writeFileAtomically(QDir(originals).filePath(id + QStringLiteral(".md")), read.bytes);

    QHash<QString, QString> copies;
    qint64 copiedBytes = 0;
    int k = 0;
    for (const ImportedNote::Picture& picture : read.note.pictures) {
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
    NotePlaced placed;
    placed.body = pointAtCopies(read.note.body, copies);
    placed.excerpt = noteExcerpt(placed.body);
    placed.wordCount = countWords(placed.body);
    return placed;
}

// A new article's name taken at once with an empty copy of the note, so no
// save meanwhile takes it (a taken name is one with a file in Originals).
QString claimNewID(Library& library, const QString& title, const QDateTime& now, const QString& originals)
{
    QString id = library.makeArticleID(title, now);
    for (int tries = 0; tries < 100; ++tries) {
        const int fd = ::open(QFile::encodeName(QDir(originals).filePath(id + QStringLiteral(".md"))).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            return id;
        }
        if (errno != EEXIST)
            return id;
        id = library.makeArticleID(title, now);
    }
    return id;
}

} // namespace

QCoro::Task<Result<NoteAdded, QString>> addNote(Library& library, QString path)
{
    QPointer<Library> guard(&library);
    while (g_noteImporting)
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
    if (!guard)
        co_return kNothingRead;
    const NoteTurn turn;

    // Reading and converting the note touches no library state: off the
    // main thread.
    QFuture<Result<NoteRead, QString>> reading = QtConcurrent::run(&backgroundPool(), [path] { return readNote(path); });
    Result<NoteRead, QString> read = co_await reading;
    if (!guard)
        co_return kNothingRead;
    if (!read)
        co_return read.error();
    const ImportedNote& note = read->note;

    const QString originals = originalsFolder(guard->folder());
    QDir().mkpath(originals);
    const std::optional<Article> existing = sameNote(*guard, note, read->file);
    const QDateTime now = Clock::now();
    const QString id = existing ? existing->id : claimNewID(*guard, note.title, now, originals);

    // The copies of the note and its pictures are written off the main
    // thread too: a vault's pictures may be hundreds of megabytes.
    QFuture<NotePlaced> placing = QtConcurrent::run(
        &backgroundPool(), [read = read.value(), id, originals] { return placeNote(read, id, originals); });
    const NotePlaced placed = co_await placing;
    if (!guard)
        co_return kNothingRead;
    Library& lib = *guard;

    // The earlier article as it is now: highlights made meanwhile count.
    const std::optional<Article> current = existing ? lib.article(existing->id) : std::nullopt;
    QList<Highlight> highlights;
    if (current) {
        for (const Highlight& highlight : current->highlights) {
            if (placed.body.contains(highlight.t))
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
    if (current) {
        article = *current;
        article.place.reset();
    } else {
        // New, or its earlier article deleted while the note was read.
        article.id = id;
        article.title = note.title;
        article.url = QUrl(QStringLiteral("quillmar-file:Originals/") + id + QStringLiteral(".md"));
        article.site = QStringLiteral("Notes");
        article.savedAt = now;
        article.publishedAt = note.written;
    }
    article.body = placed.body;
    article.excerpt = placed.excerpt;
    article.wordCount = placed.wordCount;
    article.highlights = highlights;
    if (note.author)
        article.byline = note.author;
    for (const QString& tag : note.tags) {
        if (!article.tags.contains(tag))
            article.tags << tag;
    }
    setNoteFile(article, read->file);

    const QString storedID = lib.add(article);
    const Article stored = lib.article(storedID).value_or(article);
    if (hasRemotePictures(stored.body)) {
        lib.hooks().keepPictures({stored}, lib.folder(), [guard](const Article& started, const QString& kept) {
            if (!guard)
                return;
            // Gone meanwhile: deleted, so not added back.
            if (const std::optional<Article> result = keptPicturesResult(guard->article(started.id), started, kept))
                guard->add(*result);
        });
    }
    co_return NoteAdded{stored, !current};
}

} // namespace quillmar
