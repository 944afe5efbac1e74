// Books from the command line: the ZIP reader, the XML tree, the chapter
// converter, the book reader and the book import, each on one file.
//   zip-list FILE               the entry table as JSON, sorted by name
//   zip-entry FILE NAME         one entry's bytes on standard output
//   xml-tree FILE               the element tree as JSON
//   html-markdown FILE          the converter's Markdown of an HTML file
//   epub-read FILE              the book as JSON, or its error
//   epub-import FILE --library FOLDER   the article made, or the pending text
#include "tools/probe/probe.h"

#include "imports/epub_book.h"
#include "imports/epub_import.h"
#include "imports/web/web_converter.h"
#include "imports/xml_tree.h"
#include "imports/zip_archive.h"
#include "platform/files.h"
#include "store/library.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>

#include <algorithm>
#include <cstdio>

namespace quillmar::probe {
namespace {

// 512 MiB, or 536870912 bytes. The multiplication starts from a qint64 so that it is done in 64
// bits.
constexpr qint64 BookFileLimit = qint64(512) * 1024 * 1024;

QString json(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) + u'\n';
}

// Reads the archive into memory and parses its directory from there. A file that cannot be read
// and one whose directory cannot be parsed both come back as nullopt, so callers have a single
// message for the two.
std::optional<ZipArchive> archiveAt(const QString& path)
{
    // The limit is the file's own size or BookFileLimit, whichever is smaller: a 10 KB file is
    // read with a limit of 10 KB, a 600 MiB file with one of 512 MiB. For a missing file QFileInfo
    // gives size 0.
    const std::optional<QByteArray> bytes = readRegularFile(path, std::min(BookFileLimit, QFileInfo(path).size()));
    return bytes ? readZipDirectory(*bytes) : std::nullopt;
}

int zipList(const QStringList& args)
{
    if (args.size() != 1) {
        err(QStringLiteral("usage: quillmar-probe zip-list FILE\n"));
        return 2;
    }
    const std::optional<ZipArchive> archive = archiveAt(args.first());
    if (!archive) {
        err(QStringLiteral("not a readable archive\n"));
        return 1;
    }
    QStringList names = archive->entries.keys();
    // QString compares by code unit, so capitals come first: "Z.html" stands before "a.html".
    std::sort(names.begin(), names.end());
    QJsonArray entries;
    for (const QString& name : names) {
        const ZipEntry& e = archive->entries[name];
        // The sizes and the offset go in as doubles, the number type of JSON values, which hold
        // whole numbers exactly up to 2^53.
        entries.append(QJsonObject{{"name", name}, {"method", e.method}, {"size", double(e.size)},
                                   {"full", double(e.full)}, {"offset", double(e.offset)}});
    }
    out(json({{"entries", entries}}));
    return 0;
}

int zipEntry(const QStringList& args)
{
    if (args.size() != 2) {
        err(QStringLiteral("usage: quillmar-probe zip-entry FILE NAME\n"));
        return 2;
    }
    const std::optional<ZipArchive> archive = archiveAt(args.first());
    if (!archive) {
        err(QStringLiteral("not a readable archive\n"));
        return 1;
    }
    ZipBudget budget;
    const ZipEntryBytes read = readZipEntry(args.at(1), *archive, ZipEntryDefaultLimit, budget);
    if (!read.bytes) {
        // Only the limit has its own message; whatever else leaves the bytes unset is reported as
        // a missing entry.
        err(read.overLimit ? QStringLiteral("the entry is over its limit\n") : QStringLiteral("no such entry\n"));
        return 1;
    }
    // An entry may be binary, so its bytes bypass out(), which is given text elsewhere. The
    // explicit length lets zero bytes through, and nothing is appended, so the output can be
    // compared with the original file.
    std::fwrite(read.bytes->constData(), 1, size_t(read.bytes->size()), stdout);
    std::fflush(stdout);
    return 0;
}

// Builds the object depth first, calling itself once for each child, so the recursion goes as deep
// as the document nests. Children keep their order in an array, while attributes land in a
// QJsonObject, which sorts by key: b="1" a="2" prints a first.
QJsonObject treeObject(const XMLNode& node)
{
    QJsonObject attrs;
    for (auto it = node.attrs().cbegin(); it != node.attrs().cend(); ++it)
        attrs.insert(it.key(), it.value());
    QJsonArray children;
    for (const auto& child : node.children())
        children.append(treeObject(*child));
    return {{"name", node.name()}, {"attrs", attrs}, {"text", node.text()}, {"children", children}};
}

int xmlTree(const QStringList& args)
{
    if (args.size() != 1) {
        err(QStringLiteral("usage: quillmar-probe xml-tree FILE\n"));
        return 2;
    }
    const std::optional<QByteArray> bytes = readRegularFile(args.first(), qint64(32) * 1024 * 1024);
    // An unreadable file and a text without a root both end as nullopt and share the message
    // below. Bytes that are not valid UTF-8 become replacement characters before parsing and do
    // not stop it.
    const std::optional<XMLNode> root = bytes ? XMLNode::parse(QString::fromUtf8(*bytes)) : std::nullopt;
    if (!root) {
        err(QStringLiteral("no elements\n"));
        return 1;
    }
    out(json(treeObject(*root)));
    return 0;
}

// Runs one task inside the event loop and answers its status.
int runInLoop(std::function<QCoro::Task<int>()> make)
{
    // Stands as a failure until the task has returned its own status.
    int status = 1;
    auto run = [&]() -> QCoro::Task<> {
        // Gives control back until the loop is running. A task that finished without waiting would
        // otherwise call exit() before exec(), where it has no effect, and the loop would then
        // never end.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        // A coroutine lambda reads its captures from the closure, not from its own frame. The
        // closure is the parameter `make`, which lives until this function returns, so captures
        // stay valid across each co_await.
        auto task = make();
        status = co_await task;
        QCoreApplication::exit(status);
    };
    auto task = run();
    QCoreApplication::exec();
    return status;
}

int htmlMarkdown(const QStringList& args)
{
    if (args.size() != 1) {
        err(QStringLiteral("usage: quillmar-probe html-markdown FILE\n"));
        return 2;
    }
    const std::optional<QByteArray> bytes = readRegularFile(args.first(), qint64(32) * 1024 * 1024);
    if (!bytes) {
        err(QStringLiteral("cannot read the file\n"));
        return 1;
    }
    const QString html = QString::fromUtf8(*bytes);
    return runInLoop([html]() -> QCoro::Task<int> {
        const std::optional<QString> markdown = co_await WebConverter::shared().markdown(html);
        if (!markdown) {
            err(QStringLiteral("the conversion took too long\n"));
            co_return 1;
        }
        out(*markdown + u'\n');
        co_return 0;
    });
}

// Has no default case, so a compiler that checks enum switches can point out a code added later. A
// value outside the enum falls through to an empty string.
QString errorName(EPUBError::Code code)
{
    switch (code) {
    case EPUBError::Code::notEPUB:
        return QStringLiteral("notEPUB");
    case EPUBError::Code::locked:
        return QStringLiteral("locked");
    case EPUBError::Code::empty:
        return QStringLiteral("empty");
    case EPUBError::Code::tooLarge:
        return QStringLiteral("tooLarge");
    case EPUBError::Code::tooLong:
        return QStringLiteral("tooLong");
    case EPUBError::Code::unconverted:
        return QStringLiteral("unconverted");
    }
    return {};
}

// Keeps the key in the output with null for an absent text, so a reader can tell it from one that
// is present but empty.
QJsonValue optionalText(const std::optional<QString>& text)
{
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

int epubRead(const QStringList& args)
{
    if (args.size() != 1) {
        err(QStringLiteral("usage: quillmar-probe epub-read FILE\n"));
        return 2;
    }
    const QString path = args.first();
    return runInLoop([path]() -> QCoro::Task<int> {
        const Result<EPUBBook, EPUBError> book = co_await readEPUB(path, WebConverter::shared());
        if (!book) {
            // The error goes to standard output as JSON, unlike the plain messages of the other
            // commands, so a script can parse either outcome and tell them apart by the status.
            out(json({{"error", errorName(book.error().code)}, {"text", epubErrorText(book.error())}}));
            co_return 1;
        }
        QStringList names = book->pictures.keys();
        // Orders by the number after the last hyphen, since plain text order would put a name
        // ending in "-10" before one ending in "-2". An ending that is not a number counts as 0,
        // and names with equal numbers come in no fixed order.
        std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
            return a.section(u'-', -1).toInt() < b.section(u'-', -1).toInt();
        });
        QJsonArray pictures;
        for (const QString& name : names) {
            const EPUBPicture& picture = book->pictures[name];
            pictures.append(QJsonObject{{"name", name}, {"ext", picture.ext}, {"bytes", double(picture.data.size())}});
        }
        out(json({{"title", book->title},
                  {"author", optionalText(book->author)},
                  {"lang", optionalText(book->lang)},
                  {"description", optionalText(book->description)},
                  {"chapters", book->chapters},
                  {"markdown", book->markdown},
                  {"pictures", pictures}}));
        co_return 0;
    });
}

int epubImport(const QStringList& args)
{
    const qsizetype flag = args.indexOf(QStringLiteral("--library"));
    // Exactly three arguments, with the flag not last, leave two valid forms: FILE --library
    // FOLDER and --library FOLDER FILE.
    if (args.size() != 3 || flag < 0 || flag == args.size() - 1) {
        err(QStringLiteral("usage: quillmar-probe epub-import FILE --library FOLDER\n"));
        return 2;
    }
    const QString folder = QDir(args.at(flag + 1)).absolutePath();
    // With the flag first, the folder is argument 1 and the file argument 2; with the flag in the
    // middle, the folder is argument 2 and the file argument 0.
    const QString path = QFileInfo(args.at(flag == 0 ? 2 : 0)).absoluteFilePath();
    Library library(folder);
    // Taken before the import starts, as the new originals are found by comparing against this
    // list. A folder that does not exist yet gives an empty list.
    const QStringList before = QDir(folder + QStringLiteral("/Originals")).entryList(QDir::Files);
    // Capturing by reference works because runInLoop blocks until the task is done, so the
    // library, path and list outlive it.
    return runInLoop([&]() -> QCoro::Task<int> {
        const std::optional<Article> article = co_await importEPUB(library, path, WebConverter::shared());
        if (!article) {
            // The reason for a failure is read from the last pending save; without one, or without
            // an error on it, the general sentence is printed.
            const QList<PendingSave>& pending = library.pending();
            err((pending.isEmpty() || !pending.last().error ? QStringLiteral("The book was not imported.")
                                                            : *pending.last().error)
                + u'\n');
            co_return 1;
        }
        library.flushWrites();
        QJsonArray originals;
        for (const QString& name : QDir(folder + QStringLiteral("/Originals")).entryList(QDir::Files, QDir::Name)) {
            // If a.epub was there before and b.epub is there now, only b.epub is listed. A file
            // rewritten under its old name does not show up.
            if (!before.contains(name))
                originals.append(name);
        }
        out(json({{"id", article->id},
                  {"title", article->title},
                  {"url", article->url.toString()},
                  {"site", optionalText(article->site)},
                  {"byline", optionalText(article->byline)},
                  {"lang", optionalText(article->lang)},
                  {"excerpt", article->excerpt},
                  {"wordCount", article->wordCount},
                  {"originals", originals}}));
        co_return 0;
    });
}

// These constants register their commands when they are constructed during static initialization,
// so no other code here refers to them. The three commands that use runInLoop also pass true as a
// fourth value.
const Registration zipListCommand{{"zip-list", "FILE", zipList}};
const Registration zipEntryCommand{{"zip-entry", "FILE NAME", zipEntry}};
const Registration xmlTreeCommand{{"xml-tree", "FILE", xmlTree}};
const Registration htmlMarkdownCommand{{"html-markdown", "FILE", htmlMarkdown, true}};
const Registration epubReadCommand{{"epub-read", "FILE", epubRead, true}};
const Registration epubImportCommand{{"epub-import", "FILE --library FOLDER", epubImport, true}};

} // namespace
} // namespace quillmar::probe
