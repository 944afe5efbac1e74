// Notes and highlight books from the command line.
//   note-read FILE                          the note as read, as JSON
//   note-import FILE --library FOLDER       the article made or brought in again
//   highlights-read FILE                    the books of a Kindle or Libby export
//   highlights-import FILE --library FOLDER the book articles and the outcome
#include "tools/probe/probe.h"

#include "imports/highlight_books.h"
#include "imports/kindle_import.h"
#include "imports/markdown_note.h"
#include "imports/note_import.h"
#include "platform/files.h"
#include "store/article_pictures.h"
#include "store/library.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace quillmar::probe {
namespace {

// QJsonObject sorts its keys, so the printed order is alphabetical whatever order the callers list
// them in: "byline" comes out before "id". Compact form escapes line breaks inside strings, which
// keeps each answer on one line.
QString json(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) + u'\n';
}

// An absent value prints as null and an empty one as "", so a script can tell the two apart.
QJsonValue noteOrNull(const std::optional<QString>& text)
{
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

// Dates are moved to UTC so that they share one form: 10:00 at +02:00 prints as 08:00 with a Z.
// Qt::ISODate leaves out milliseconds.
QJsonValue dateOrNull(const std::optional<QDateTime>& date)
{
    return date ? QJsonValue(date->toUTC().toString(Qt::ISODate)) : QJsonValue(QJsonValue::Null);
}

// FILE --library FOLDER, in either order.
std::optional<std::pair<QString, QString>> fileAndLibrary(const QStringList& args)
{
    const qsizetype flag = args.indexOf(QStringLiteral("--library"));
    // With three words the flag may stand at 0 or 1. At 2 no folder would follow it, and at(flag +
    // 1) below would run past the end.
    if (args.size() != 3 || flag < 0 || flag == 2)
        return std::nullopt;
    // `--library L F` has the flag at 0, so the file is word 2 and the folder word 1; `F --library
    // L` has it at 1, so the file is word 0 and the folder word 2.
    return std::pair{args.at(flag == 0 ? 2 : 0), QDir(args.at(flag + 1)).absolutePath()};
}

// Exit status 2 means the words were wrong, 1 that the note gave nothing, 0 that JSON was printed.
// The other commands here use the same three.
int noteRead(const QStringList& args)
{
    if (args.size() != 1) {
        err(QStringLiteral("usage: quillmar-probe note-read FILE\n"));
        return 2;
    }
    const std::optional<ImportedNote> note = importNote(args.first());
    if (!note) {
        err(QStringLiteral("Nothing could be read from that note.\n"));
        return 1;
    }
    QJsonArray pictures;
    for (const ImportedNote::Picture& picture : note->pictures)
        pictures.append(QJsonObject{{"name", picture.name}, {"file", picture.file}});
    out(json({{"title", note->title},
              {"author", noteOrNull(note->author)},
              {"tags", QJsonArray::fromStringList(note->tags)},
              {"body", note->body},
              {"marked", QJsonArray::fromStringList(note->marked)},
              {"pictures", pictures},
              {"written", dateOrNull(note->written)},
              {"hasLocalPictures", noteHasLocalPictures(args.first())}}));
    return 0;
}

int noteImport(const QStringList& args)
{
    const auto given = fileAndLibrary(args);
    if (!given) {
        err(QStringLiteral("usage: quillmar-probe note-import FILE --library FOLDER\n"));
        return 2;
    }
    Library library(given->second);
    // The web pictures are not waited for.
    library.hooks().keepPictures = [](const QList<Article>&, const QString&, const Library::KeptBody&) {};
    // Starts empty because the result only exists once the coroutine below has finished and filled
    // it.
    std::optional<Result<NoteAdded, QString>> answer;
    // waitFor runs an event loop until the task is done, so answer is set when it returns. The
    // lambda is a temporary that lives to the end of this statement, which keeps its captured
    // references valid for the coroutine's whole run.
    QCoro::waitFor([&]() -> QCoro::Task<> { answer.emplace(co_await addNote(library, given->first)); }());
    const Result<NoteAdded, QString> added = std::move(*answer);
    if (!added) {
        err(added.error() + u'\n');
        return 1;
    }
    // Flushed before the originals folder is listed below and before the process ends, so that
    // neither comes ahead of writes still waiting.
    library.flushWrites();
    const Article& a = added->article;
    QJsonArray highlights;
    for (const Highlight& h : a.highlights)
        highlights.append(QJsonObject{{"t", h.t}, {"n", h.n}, {"note", noteOrNull(h.note)}});
    // This note's files: "<id>.md" and its pictures "<id>-n<k>.<ext>".
    const QRegularExpression own(QStringLiteral("^") + QRegularExpression::escape(a.id)
                                 + QStringLiteral("(\\.md|-n\\d+\\.[a-z]+)$"));
    QJsonArray originals;
    // The order is by plain text, not by number: "-n10.png" is listed before "-n2.png". A folder
    // that does not exist gives an empty list.
    for (const QString& name : QDir(originalsFolder(library.folder())).entryList(QDir::Files, QDir::Name)) {
        // The library may hold other articles' files, so names are matched against this id alone.
        // For id "ab", "ab.md" and "ab-n2.png" match, while "abc.md" does not; escaping the id
        // keeps its characters from acting as pattern signs.
        if (own.match(name).hasMatch())
            originals.append(name);
    }
    out(json({{"id", a.id},
              {"isNew", added->isNew},
              {"title", a.title},
              {"url", a.url.toString()},
              {"site", noteOrNull(a.site)},
              {"byline", noteOrNull(a.byline)},
              {"excerpt", a.excerpt},
              {"wordCount", a.wordCount},
              {"tags", QJsonArray::fromStringList(a.tags)},
              {"highlights", highlights},
              {"originals", originals}}));
    return 0;
}

// Works out the reader's name afresh from the file and the books, since highlightBooks hands back
// only the books. It serves the printed answer and has no effect on how the file is read.
QString readerName(const QString& path, const QList<LibbyBook>& books)
{
    const QString extension = QFileInfo(path).suffix().toLower();
    if (extension == u"json" || extension == u"csv") {
        const std::optional<QByteArray> bytes = readRegularFile(path, KindleImport::kHighlightExportMaxBytes);
        // The content decides, not the extension: a .csv file holding Libby JSON is named
        // libby-json. Whatever does not parse as such, or cannot be read, falls to libby-csv.
        return bytes && libbyBookFromJSON(*bytes) ? QStringLiteral("libby-json") : QStringLiteral("libby-csv");
    }
    // The tests run from left to right: the size check guards first() against an empty list, and
    // the file is read again only for a single book with a valid address. Without a noteHeading
    // class in either quote style the answer is kindle-clippings.
    const bool notebook = books.size() == 1 && books.first().url.isValid()
                          && [&] {
                                 const std::optional<QByteArray> bytes =
                                     readRegularFile(path, KindleImport::kHighlightExportMaxBytes);
                                 return bytes
                                        && (bytes->contains("class=\"noteHeading\"")
                                            || bytes->contains("class='noteHeading'"));
                             }();
    return notebook ? QStringLiteral("kindle-notebook") : QStringLiteral("kindle-clippings");
}

// An empty list of books is still an answer here and prints "books":[] with status 0;
// highlights-import treats the same list as a failure.
int highlightsRead(const QStringList& args)
{
    if (args.size() != 1) {
        err(QStringLiteral("usage: quillmar-probe highlights-read FILE\n"));
        return 2;
    }
    const std::optional<QList<LibbyBook>> books = highlightBooks(args.first());
    if (!books) {
        err(QStringLiteral("no highlights in that file\n"));
        return 1;
    }
    QJsonArray list;
    for (const LibbyBook& book : *books) {
        QJsonArray passages;
        for (const LibbyBook::Passage& p : book.passages)
            passages.append(QJsonObject{{"quote", p.quote},
                                        {"chapter", p.chapter},
                                        {"percent", p.percent},
                                        {"note", noteOrNull(p.note)},
                                        {"date", dateOrNull(p.date)}});
        // The address is printed percent-encoded, so a space shows as %20. note-import prints its
        // address in Qt's readable form instead.
        list.append(QJsonObject{{"title", book.title},
                                {"author", noteOrNull(book.author)},
                                {"url", book.url.toString(QUrl::FullyEncoded)},
                                {"site", book.site},
                                {"passages", passages}});
    }
    out(json({{"reader", readerName(args.first(), *books)}, {"books", list}}));
    return 0;
}

int highlightsImport(const QStringList& args)
{
    const auto given = fileAndLibrary(args);
    if (!given) {
        err(QStringLiteral("usage: quillmar-probe highlights-import FILE --library FOLDER\n"));
        return 2;
    }
    const std::optional<QList<LibbyBook>> books = highlightBooks(given->first);
    if (!books || books->isEmpty()) {
        err(QStringLiteral("no highlights in that file\n"));
        return 1;
    }
    // One library serves all the books, so each addBook call works on what the earlier ones left
    // behind.
    Library library(given->second);
    // The user's highlights folder is the application's to keep.
    library.hooks().highlightsChanged = [](const Article&) {};
    QList<BookAdded> added;
    for (const LibbyBook& book : *books)
        added << addBook(library, book);
    library.flushWrites();
    QJsonArray articles;
    // as_const keeps the range loop from detaching, and so copying, the list, which is still
    // needed whole for the message below.
    for (const BookAdded& book : std::as_const(added)) {
        const Article& a = book.article;
        // "highlights" is the article's total count here, whereas note-import prints the
        // highlights themselves under that key.
        articles.append(QJsonObject{{"id", a.id},
                                    {"title", a.title},
                                    {"url", a.url.toString(QUrl::FullyEncoded)},
                                    {"site", noteOrNull(a.site)},
                                    {"added", book.added},
                                    {"highlights", int(a.highlights.size())},
                                    {"archived", a.isArchived()},
                                    {"read", a.isRead()}});
    }
    out(json({{"message", highlightImportMessage(added)}, {"articles", articles}}));
    return 0;
}

// These objects exist for their constructors, which fill the command table before main looks a
// name up. needsWebEngine is left at false, so the commands run under a plain QCoreApplication.
// Command stores bare pointers for name and usage, which is why both are string literals.
const Registration noteReadCommand({"note-read", "FILE: the Markdown note as read, as JSON", noteRead});
const Registration noteImportCommand(
    {"note-import", "FILE --library FOLDER: the note's article, new or brought in again", noteImport});
const Registration highlightsReadCommand(
    {"highlights-read", "FILE: the books of a Kindle or Libby highlight export", highlightsRead});
const Registration highlightsImportCommand(
    {"highlights-import", "FILE --library FOLDER: the book articles and the outcome", highlightsImport});

} // namespace
} // namespace quillmar::probe
