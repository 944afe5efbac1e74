// Link-list imports: reading large exports on the main thread, a crafted
// bookmarks file, and the import queue's bookkeeping over a 10,000-article
// library.
#include "bench/library_fixture.h"

#include "imports/import_queue.h"
#include "imports/link_lists.h"
#include "store/library.h"

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <plist/plist.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

using namespace quillmar;

// Times reading link lists in three file formats and one crafted text, then the work of starting
// an import and of finishing a pair within it. The format benchmarks share a path: a generated
// export is written to a temporary folder, read through importItems in each iteration, and its
// link count checked afterwards. The queue benchmarks work on a throwaway copy of the fixture
// library, with a saver that waits instead of fetching; it has to be set before the import starts,
// so that the run's first saves already wait.
QString writeTemporary(QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

// Times importItems on the file at path and marks the benchmark as failed unless the last reading
// gave the expected number of links. A reading that fails counts as -1, which differs from every
// number the callers expect.
void readFile(benchmark::State& state, const QString& path, qsizetype expected)
{
    qsizetype found = 0;
    for (auto _ : state) {
        const auto items = importItems(QUrl::fromLocalFile(path));
        found = items ? items.value().size() : -1;
        benchmark::DoNotOptimize(found);
    }
    if (found != expected)
        state.SkipWithError("the file gave another number of links");
    state.SetItemsProcessed(state.iterations() * expected);
    state.counters["MB"] = double(QFileInfo(path).size()) / 1e6;
}

// 50,000 rows; the dates are in "yyyy-MM-dd HH:mm", the last form tried.
void BM_ImportItemsCSV(benchmark::State& state)
{
    QTemporaryDir dir;
    QByteArray csv = "title,url,time_added,status,tags\n";
    for (int i = 0; i < 50000; ++i) {
        // The title holds a comma, so it has to be quoted. Row 29 gets host example29, month 06,
        // day 02, minute 29 and status unread; days end at 28, so each date exists in its month.
        csv += QStringLiteral("\"An article, number %1\",https://www.example%2.com/articles/2024/%1/a-longer-slug-for-it,"
                              "2024-%3-%4 10:%5,%6,news|sea\n")
                   .arg(i)
                   .arg(i % 300)
                   .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                   .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                   .arg(i % 60, 2, 10, QLatin1Char('0'))
                   .arg(i % 3 ? QStringLiteral("unread") : QStringLiteral("archive"))
                   .toUtf8();
    }
    readFile(state, writeTemporary(dir, QStringLiteral("export.csv"), csv), 50000);
}
BENCHMARK(BM_ImportItemsCSV)->Unit(benchmark::kMillisecond)->UseRealTime();

// 50,000 anchors in folders of 100.
void BM_ImportItemsHTML(benchmark::State& state)
{
    QTemporaryDir dir;
    QByteArray html = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<TITLE>Bookmarks</TITLE>\n<H1>Bookmarks</H1>\n<DL><p>\n";
    for (int i = 0; i < 50000; ++i) {
        // Every hundredth link closes the list before it and opens a new folder. Each tenth folder
        // has Archive in its name: link 1000 opens Folder 10 Archive, link 1100 opens Folder 11.
        if (i % 100 == 0)
            html += QStringLiteral("</DL><p>\n<DT><H3 ADD_DATE=\"1709548200\">Folder %1%2</H3>\n<DL><p>\n")
                        .arg(i / 100)
                        .arg(i % 1000 == 0 ? QStringLiteral(" Archive") : QString())
                        .toUtf8();
        html += QStringLiteral("    <DT><A HREF=\"https://www.example%1.com/articles/2024/%2/a-longer-slug\" "
                               "ADD_DATE=\"%3\" TAGS=\"news\">An article &amp; its title %2</A>\n")
                    .arg(i % 300)
                    .arg(i)
                    .arg(1709548200 + i)
                    .toUtf8();
    }
    html += "</DL><p>\n";
    readFile(state, writeTemporary(dir, QStringLiteral("bookmarks.html"), html), 50000);
}
BENCHMARK(BM_ImportItemsHTML)->Unit(benchmark::kMillisecond)->UseRealTime();

// A binary Bookmarks.plist with 20,000 Reading List entries, written by
// libplist (which shares repeated keys and values).
void BM_ImportItemsPlist(benchmark::State& state)
{
    // Setting an item in a dictionary or appending it to an array hands it over to that container,
    // so freeing root at the end frees the whole tree.
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "Title", plist_new_string(""));
    plist_t top = plist_new_array();
    plist_t bar = plist_new_dict();
    plist_dict_set_item(bar, "Title", plist_new_string("BookmarksBar"));
    plist_dict_set_item(bar, "Children", plist_new_array());
    plist_array_append_item(top, bar);
    plist_t list = plist_new_dict();
    plist_dict_set_item(list, "Title", plist_new_string("com.apple.ReadingList"));
    plist_t children = plist_new_array();
    for (int i = 0; i < 20000; ++i) {
        plist_t entry = plist_new_dict();
        const QByteArray url = QStringLiteral("https://www.example%1.com/articles/%2").arg(i % 300).arg(i).toUtf8();
        plist_dict_set_item(entry, "URLString", plist_new_string(url.constData()));
        plist_dict_set_item(entry, "WebBookmarkType", plist_new_string("WebBookmarkTypeLeaf"));
        plist_dict_set_item(entry, "WebBookmarkUUID",
                            plist_new_string(QStringLiteral("00000000-0000-0000-0000-%1").arg(i, 12, 10, QLatin1Char('0')).toUtf8().constData()));
        plist_t uri = plist_new_dict();
        plist_dict_set_item(uri, "title", plist_new_string(QStringLiteral("An article, number %1").arg(i).toUtf8().constData()));
        plist_dict_set_item(entry, "URIDictionary", uri);
        plist_t reading = plist_new_dict();
        plist_dict_set_item(reading, "DateAdded", plist_new_date(700000000 + i, 0));
        // Entries 0, 4, 8 and so on also have a last-viewed date, 100,000 seconds after they were
        // added, which makes 5,000 of the 20,000.
        if (i % 4 == 0)
            plist_dict_set_item(reading, "DateLastViewed", plist_new_date(700100000 + i, 0));
        plist_dict_set_item(entry, "ReadingList", reading);
        plist_array_append_item(children, entry);
    }
    plist_dict_set_item(list, "Children", children);
    plist_array_append_item(top, list);
    plist_dict_set_item(root, "Children", top);
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bytes, &length);
    // Copies the bytes, so that libplist's own buffer can be freed right after.
    const QByteArray binary(bytes, qsizetype(length));
    plist_to_bin_free(bytes);
    plist_free(root);

    QTemporaryDir dir;
    readFile(state, writeTemporary(dir, QStringLiteral("Bookmarks.plist"), binary), 20000);
}
BENCHMARK(BM_ImportItemsPlist)->Unit(benchmark::kMillisecond)->UseRealTime();

// 1 MB of an anchor that never closes, with one ">" at the end.
void BM_ImportItemsCrafted(benchmark::State& state)
{
    // Ten bytes repeated 100,000 times. They go straight to readLinkList, so no file access is in
    // the figure.
    const QByteArray crafted = QByteArray("<a href=\"x").repeated(100000) + ">";
    for (auto _ : state) {
        const LinkList list = readLinkList(crafted, QStringLiteral("html"));
        benchmark::DoNotOptimize(list.items.size());
    }
    state.counters["MB"] = double(crafted.size()) / 1e6;
}
BENCHMARK(BM_ImportItemsCrafted)->Unit(benchmark::kMillisecond)->UseRealTime();

// A fresh hard-linked copy of the 10,000-article fixture library.
std::unique_ptr<QTemporaryDir> libraryCopy()
{
    auto dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/quillmar-bench-import-XXXXXX"));
    const auto& fixture = bench::libraryFixture(10000);
    for (const QString& name : fixture.names) {
        const QString from = fixture.folder + u'/' + name;
        // A hard link works only within one file system; where it fails the file is copied. A
        // linked name shares its contents with the fixture, so writing into it in place would
        // change the fixture too.
        if (::link(QFile::encodeName(from).constData(), QFile::encodeName(dir->filePath(name)).constData()) != 0)
            QFile::copy(from, dir->filePath(name));
    }
    return dir;
}

// A saver whose saves never end while measured: the run waits on its first
// pair, so only the bookkeeping is timed.
void holdSaves(Library& library)
{
    setImportSaver(library, [](Library&, QUrl) -> QCoro::Task<std::optional<Article>> {
        co_await QCoro::sleepFor(std::chrono::hours(24));
        co_return std::nullopt;
    });
}

// 10,000 new links, one in twenty written again with "www.", and 500 links
// the library already holds.
QList<ImportItem> newLinks(const Library& library)
{
    QList<ImportItem> items;
    for (int i = 0; i < 10000; ++i) {
        ImportItem item;
        item.url = QUrl(QStringLiteral("https://news%1.example.org/story/%2").arg(i % 200).arg(i));
        item.title = QStringLiteral("Story %1").arg(i);
        items << item;
        if (i % 20 == 0) {
            item.url = QUrl(QStringLiteral("https://www.news%1.example.org/story/%2/").arg(i % 200).arg(i));
            items << item;
        }
    }
    // Takes every twentieth article; the last index is 499 × 20 = 9,980, within the 10,000 of the
    // copied library.
    for (int i = 0; i < 500 && i < library.articles().size(); ++i)
        items << ImportItem{library.articles().at(i * 20).url, {}, {}, false, false};
    return items;
}

void BM_StartImport(benchmark::State& state)
{
    qsizetype queued = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration needs a library of its own, because startImport leaves a queue behind in
        // the folder. The copying and the link list stay outside the time.
        auto folder = libraryCopy();
        auto library = std::make_unique<Library>(folder->path());
        holdSaves(*library);
        const QList<ImportItem> items = newLinks(*library);
        state.ResumeTiming();

        startImport(*library, items);

        state.PauseTiming();
        // Read while the folder still exists. The count expected below is the 11,000 entries less
        // 500 repeats and 500 known links.
        queued = readImportQueue(library->folder()).size();
        // The library goes before the folder it works in.
        library.reset();
        folder.reset();
        state.ResumeTiming();
    }
    if (queued != 10000)
        state.SkipWithError("duplicates or known links were queued");
}
// Few iterations, since each one first makes a copy of the 10,000 files.
BENCHMARK(BM_StartImport)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_ImportPair(benchmark::State& state)
{
    // One library serves the whole loop, so each call goes on from the state the one before it
    // left. As the folder is declared first, it is destroyed last.
    auto folder = libraryCopy();
    auto library = std::make_unique<Library>(folder->path());
    holdSaves(*library);
    QList<ImportItem> items = newLinks(*library).first(10000);
    // Enough for every iteration to leave 10,000 queued after its pair.
    for (int i = 0; i < 400; ++i)
        items << ImportItem{QUrl(QStringLiteral("https://more.example.org/%1").arg(i)), {}, {}, false, false};
    startImport(*library, items);
    for (auto _ : state)
        detail::finishPair(*library, 2);
    if (!library->importing())
        state.SkipWithError("the run was not going");
}
BENCHMARK(BM_ImportPair)->Unit(benchmark::kMillisecond)->Iterations(100)->UseRealTime();

} // namespace
