// Notes and highlight books: a large clippings file, one book of many
// highlights, a book imported again onto its article in a 10,000-article
// library, a note whose pictures are found in a large vault, and crafted
// text for the note, class and tag scanners.
#include "bench/library_fixture.h"

#include "imports/highlight_books.h"
#include "imports/kindle_import.h"
#include "imports/markdown_note.h"
#include "imports/note_import.h"
#include "store/library.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace quillmar;

// Makes the parent folders first, so callers can name a file deep in a new tree. The path comes
// back even when the file can't be opened; a benchmark then notices by its count at the end.
QString writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

// Picks words by arithmetic instead of chance, so every run gets the same text: seed 1 gives
// indexes 7, 3, 1, "sail mud tide". The remainder must match the pool's 18 entries. Seeds 18 apart
// give the same words, which is why callers that need distinct passages put a number in front.
QByteArray words(int seed, int count)
{
    static const char* pool[] = {"harbour", "tide", "keel", "mud", "boat", "gull", "rope", "sail", "wind",
                                 "shore", "light", "stone", "water", "night", "morning", "the", "a", "of"};
    QByteArray out;
    for (int i = 0; i < count; ++i) {
        if (i)
            out += ' ';
        out += pool[(seed * 7 + i * 13 + i * i) % 18];
    }
    return out;
}

// One record in the clippings layout: title, details, an empty line, the text and a line of equals
// signs, with CRLF ends. The closing line lets records simply be appended to one another.
QByteArray clippingRecord(const QByteArray& titleLine, const QByteArray& meta, const QByteArray& text)
{
    return titleLine + "\r\n" + meta + "\r\n\r\n" + text + "\r\n==========\r\n";
}

// Month first or day first, each with a 12-hour and a 24-hour clock. BM_KindleClippings picks by i
// % 4, and as 200 is a multiple of 4, each of its books keeps to one form.
const char* kDates[] = {"Sunday, March 5, 2023 2:03:22 PM", "Monday, 6 March 2023 14:03:22",
                        "Tuesday, 7 March 2023 2:03:22 PM", "Wednesday, March 8, 2023 14:03:22"};

// 50,000 records in 200 books, English dates in all four forms: about 15 MB.
void BM_KindleClippings(benchmark::State& state)
{
    QTemporaryDir dir;
    // A UTF-8 byte order mark stands right before the first title; a reader that kept it would see
    // that title as another book.
    QByteArray text = "\xEF\xBB\xBF";
    for (int i = 0; i < 50000; ++i) {
        // Neighbouring records belong to different books, so the reader has to gather each book's
        // 250 records from the whole file.
        const int book = i % 200;
        // Places in a book are 20 apart and each range spans 4, so they never overlap: record 450
        // is book 50, location 140-144, page 14.
        const int at = 100 + (i / 200) * 20;
        const QByteArray title = "Book number " + QByteArray::number(book) + " (Writer, Anne" + QByteArray::number(book)
                                 + ")";
        const QByteArray meta = "- Your Highlight on page " + QByteArray::number(at / 10) + " | Location "
                                + QByteArray::number(at) + "-" + QByteArray::number(at + 4) + " | Added on "
                                + kDates[i % 4];
        text += clippingRecord(title, meta, words(i, 38) + '.');
    }
    const QString path = writeFile(dir.filePath("My Clippings.txt"), text);
    qsizetype books = 0;
    for (auto _ : state) {
        const auto read = KindleImport::kindleBooks(path);
        // A failed read counts as no books, so the check after the loop reports it as an error
        // instead of a fast time.
        books = read ? read->size() : 0;
        benchmark::DoNotOptimize(books);
    }
    if (books != 200)
        state.SkipWithError("the file gave another number of books");
    state.counters["MB"] = double(text.size()) / 1e6;
}
BENCHMARK(BM_KindleClippings)->Unit(benchmark::kMillisecond)->UseRealTime();

// One book of 10,000 highlights, 1,000 of them without a location; with
// state.range(0) set, records of one shared range fill 64 MiB.
void BM_KindleClippingsOneBook(benchmark::State& state)
{
    const bool crafted = state.range(0) != 0;
    QTemporaryDir dir;
    QByteArray text;
    const QByteArray title = "One Long Book (Writer, Anne)";
    // The crafted file grows by size, not by count. A record is shorter than the 200 bytes held
    // back, so the last one still ends below 64 MiB.
    for (int i = 0; crafted ? text.size() < 64 * 1024 * 1024 - 200 : i < 10000; ++i) {
        QByteArray meta;
        if (crafted)
            meta = "- Your Highlight | Location 1-100000 | Added on Sunday, March 5, 2023 2:03:22 PM";
        else if (i % 10 == 9)
            meta = "- Your Highlight | Added on Sunday, March 5, 2023 2:03:22 PM";
        else
            meta = "- Your Highlight | Location " + QByteArray::number(100 + i * 3) + "-"
                   + QByteArray::number(104 + i * 3) + " | Added on Sunday, March 5, 2023 2:03:22 PM";
        // The number keeps every text distinct although the words repeat. Ordinary neighbours
        // overlap in location (100-104, then 103-107), yet the check below wants all 10,000 kept
        // as passages of their own.
        text += clippingRecord(title, meta, "n" + QByteArray::number(i) + ". " + words(i, crafted ? 3 : 30));
    }
    const QString path = writeFile(dir.filePath("My Clippings.txt"), text);
    qsizetype passages = 0;
    for (auto _ : state) {
        const auto read = KindleImport::kindleBooks(path);
        passages = read && read->size() == 1 ? read->first().passages.size() : 0;
        benchmark::DoNotOptimize(passages);
    }
    // The crafted run only has to give some passages from a single book; how many is shown in the
    // counter.
    if (passages == 0 || (!crafted && passages != 10000))
        state.SkipWithError("the file gave another number of passages");
    state.counters["MB"] = double(text.size()) / 1e6;
    state.counters["passages"] = double(passages);
}
BENCHMARK(BM_KindleClippingsOneBook)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
// A single iteration is fixed because one pass already reads the whole 64 MiB file.
BENCHMARK(BM_KindleClippingsOneBook)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The folder is deleted with the returned pointer, so the caller must hold it for longer than any
// library opened on it.
std::unique_ptr<QTemporaryDir> notesLibraryCopy()
{
    auto dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/quillmar-bench-notes-XXXXXX"));
    const auto& fixture = bench::libraryFixture(10000);
    for (const QString& name : fixture.names) {
        const QString from = fixture.folder + u'/' + name;
        // Hard links spare copying 10,000 files, and a plain copy steps in where linking fails, as
        // across file systems. A linked name shares its bytes with the fixture: a change must put
        // a new file in place, since writing into the old one would change the fixture for other
        // benchmarks.
        if (::link(QFile::encodeName(from).constData(), QFile::encodeName(dir->filePath(name)).constData()) != 0)
            QFile::copy(from, dir->filePath(name));
    }
    return dir;
}

// A book of 3,000 passages imported again onto its article, which holds
// 3,000 highlights and 500 notes, in a 10,000-article library. The article
// file is written each time (about 1 MB).
void BM_AddBookAgain(benchmark::State& state)
{
    auto folder = notesLibraryCopy();
    Library library(folder->path());
    // An empty hook, so that reported highlight changes add no work of their own to the timing.
    library.hooks().highlightsChanged = [](const Article&) {};
    LibbyBook book{QStringLiteral("A Long Book"), QStringLiteral("Anne Writer"), {}, {}, QStringLiteral("Kindle")};
    book.url = kindleBookLink(book.title, book.author);
    for (int i = 0; i < 3000; ++i)
        book.passages.append({QString::fromUtf8("p" + QByteArray::number(i) + " " + words(i, 40)),
                              QStringLiteral("Chapter %1").arg(i / 100), double(i), std::nullopt, std::nullopt});
    // The first import happens before the timing and makes the article that the timed imports meet
    // again.
    Article article = addBook(library, book).article;
    // Every sixth highlight gets a note, up to index 499 * 6 = 2994, which needs all 3,000 to be
    // there. The notes go on a local copy, so the article is handed back to the library
    // afterwards.
    for (int i = 0; i < 500; ++i)
        article.highlights[i * 6].note = QStringLiteral("A note of mine, number %1.").arg(i);
    library.add(article);
    // Starts at a value the check rejects, so only a finished import that added nothing passes.
    int added = -1;
    for (auto _ : state) {
        added = addBook(library, book).added;
        benchmark::DoNotOptimize(added);
    }
    if (added != 0 || library.article(article.id)->highlights.size() != 3000)
        state.SkipWithError("the book changed on import");
}
BENCHMARK(BM_AddBookAgain)->Unit(benchmark::kMillisecond)->UseRealTime();

// The body and highlights alone, without the library and the file write.
void BM_PassagesByChapter(benchmark::State& state)
{
    LibbyBook book{QStringLiteral("A Long Book"), std::nullopt, {}, {}, QStringLiteral("Kindle")};
    QList<Highlight> existing;
    for (int i = 0; i < 3000; ++i) {
        const QString quote = QString::fromUtf8("p" + QByteArray::number(i) + " " + words(i, 40));
        book.passages.append({quote, QStringLiteral("Chapter %1").arg(i / 100), double(i), std::nullopt, std::nullopt});
        // The quotes equal the book's passages, and each sixth carries a note, 500 in all, as in
        // BM_AddBookAgain.
        existing.append({quote, 0, i % 6 == 0 ? std::optional<QString>(QStringLiteral("mine")) : std::nullopt});
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(passagesByChapter(book, existing));
}
BENCHMARK(BM_PassagesByChapter)->Unit(benchmark::kMillisecond)->UseRealTime();

// A note with 200 picture embeds in a vault of 12,000 files: the pictures
// sit one folder up from the note, beside 3,000 other files; the rest of the
// vault fills its other folders.
void BM_ImportNoteVault(benchmark::State& state)
{
    QTemporaryDir vault;
    const QByteArray png = QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");
    int files = 0;
    for (int i = 0; i < 200; ++i, ++files)
        writeFile(vault.filePath(QStringLiteral("notes/attachments/picture-%1.png").arg(i)), png);
    for (int i = 0; i < 2800; ++i, ++files)
        writeFile(vault.filePath(QStringLiteral("notes/other/%1/page-%2.md").arg(i / 100).arg(i)), "text");
    // The counter runs on from the 3,000 files above and stops at 11,999; the note itself is the
    // 12,000th.
    for (int i = 0; files < 11999; ++i, ++files)
        writeFile(vault.filePath(QStringLiteral("archive/%1/old-%2.md").arg(i / 100).arg(i)), "text");
    QByteArray text = "# A Note With Pictures\n\nSome words of the note, enough of them to make an excerpt.\n\n";
    for (int i = 0; i < 200; ++i)
        text += "![[picture-" + QByteArray::number(i) + ".png|300]]\n";
    const QString note = writeFile(vault.filePath(QStringLiteral("notes/daily/note.md")), text);

    QTemporaryDir folder;
    Library library(folder.path());
    qsizetype pictures = 0;
    for (auto _ : state) {
        std::optional<Result<NoteAdded, QString>> answer;
        // The coroutine uses the closure's references, and waitFor finishes it before the closure
        // goes at the end of this statement. The optional lets the result be built inside the
        // coroutine.
        QCoro::waitFor([&]() -> QCoro::Task<> { answer.emplace(co_await addNote(library, note)); }());
        const Result<NoteAdded, QString> added = std::move(*answer);
        // Each picture found leaves one such link in the body, so the count should reach 200; a
        // failed import counts as 0.
        pictures = added ? added->article.body.count(QStringLiteral("quillmar-file:")) : 0;
        benchmark::DoNotOptimize(pictures);
    }
    if (pictures != 200)
        state.SkipWithError("not every picture was found");
}
BENCHMARK(BM_ImportNoteVault)->Unit(benchmark::kMillisecond)->UseRealTime();

// Adds whole pieces only, so the text may run over by less than one: 19 characters up to 1,000,000
// give 1,000,008. The piece must not be empty, or the loop would never end.
QString repeated(const char* piece, qsizetype size)
{
    QString out;
    const QString one = QString::fromUtf8(piece);
    while (out.size() < size)
        out += one;
    return out;
}

// 1 MB of text made to make the patterns rescan from every start.
void BM_ImportCrafted(benchmark::State& state)
{
    constexpr qsizetype size = 1000 * 1000;
    const int which = int(state.range(0));
    qsizetype answer = 0;
    // None of the pieces holds a > or a ], so tags and brackets open again and again without
    // closing, and a search for the end can run far from each start.
    const QString text = which == 0   ? repeated("![a![[b[[c|d<e ==f%", size)
                         : which == 1 ? repeated("<div class=' noteText x", size)
                                      : repeated("<a<b", size);
    // Converted before the loop, so that only the scanners are timed.
    const QByteArray bytes = text.toUtf8();
    for (auto _ : state) {
        if (which == 0)
            answer = importNoteBytes(bytes, QStringLiteral("/nonexistent/crafted.md")).body.size();
        else if (which == 1)
            answer = KindleImport::kindleClassTexts(QStringLiteral("noteText"), text).size();
        else
            answer = KindleImport::kindlePlainText(text).size();
        benchmark::DoNotOptimize(answer);
    }
    state.SetLabel(which == 0 ? "note" : which == 1 ? "class" : "tag");
}
// The range must cover the same numbers that choose the text, the call and the label above.
BENCHMARK(BM_ImportCrafted)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
