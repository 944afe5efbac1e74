// The main window over a library folder of 10,000 article files that
// another program changes once a second (one article's file written anew
// with another title), wired and started as the program starts it: the
// start-up task runs, clearing archived articles older than a week (about
// 2,000 files moved to the Bin) and archiving old follow arrivals. Keys are
// typed into the window; each step is timed on the main thread as the frame
// it draws:
//   0: Ctrl+F and the first character typed as soon as the list shows after
//      a start (a fresh folder, library and window each time, the library
//      not yet folded for searching, the start's clearing under way; the
//      step is the slower of the two keys),
//   1: a tab switch (Ctrl+Shift+1, to the Archive and back in turn),
//   2: one scroll frame (a wheel step down the list, back to the top at
//      its end),
//   3: j or k in the list (the next or previous article shown in the
//      reader, four down then four up).
// Between steps the event loop runs a quarter of a second, so the outside
// changes are read in and shown around the steps. "worst_ms" is the longest
// the main thread went without answering over the run, the changes read in
// and (step 0) the whole start from the window's first frame included (a
// ping from a thread of its own; the benchmark's own setting up and tearing
// down, before the window shows and after the steps, is not watched);
// "step_max_ms" the slowest step;
// "start_worst_ms" (step 0) the longest wait from the first frame until the
// list shows. Each wait over 100 ms is printed with the main thread's stack.
#include "app/views/app_wiring.h"
#include "bench/library_fixture.h"
#include "platform/testing/main_thread_watchdog.h"
#include "reader/views/reader_view.h"
#include "store/library.h"
#include "window/start_up.h"
#include "window/views/list_view.h"
#include "window/views/main_window.h"
#include "window/window_settings.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

using namespace quillmar;

namespace {

// A copy of the 10,000-article folder, for changing.
struct FolderCopy {
    QTemporaryDir dir;
    QStringList names;

    QString source;

    FolderCopy()
    {
        const bench::LibraryFixture& fixture = bench::libraryFixture(10000);
        names = fixture.names;
        source = fixture.folder;
        for (const QString& name : std::as_const(names))
            QFile::copy(source + u'/' + name, dir.path() + u'/' + name);
    }
    // The folder as it was copied again: the files a start moved to the
    // Bin or archived, and those changed from outside, put back.
    void restore() const
    {
        for (const QString& name : std::as_const(names)) {
            const QString path = dir.path() + u'/' + name;
            const QFileInfo copy(path);
            if (copy.exists() && copy.size() == QFileInfo(source + u'/' + name).size())
                continue;
            QFile::remove(path);
            QFile::copy(source + u'/' + name, path);
        }
    }
};

// Another program writing one article file anew each second, with another
// title, from a thread of its own (never the main thread).
class OutsideChanges {
public:
    explicit OutsideChanges(const FolderCopy& folder)
        : m_folder(folder.dir.path()), m_names(folder.names), m_thread([this] { run(); })
    {
    }
    ~OutsideChanges()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    int count() const { return m_count; }

private:
    void run()
    {
        std::unique_lock lock(m_mutex);
        int round = 0;
        while (!m_wake.wait_for(lock, std::chrono::seconds(1), [this] { return m_stopping; })) {
            const QString path = m_folder + u'/' + m_names.at((round * 7919) % m_names.size());
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            QByteArray bytes = file.readAll();
            file.close();
            const qsizetype title = bytes.indexOf("\ntitle: ");
            if (title >= 0)
                bytes.insert(title + 8, QByteArray("Changed ") + QByteArray::number(++round) + ' ');
            // As an editor saves: a new file put in the old one's place.
            QSaveFile save(path);
            if (save.open(QIODevice::WriteOnly) && save.write(bytes) == bytes.size() && save.commit())
                ++m_count;
        }
    }

    QString m_folder;
    QStringList m_names;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::atomic<int> m_count{0};
    std::thread m_thread;
};

// The library on the folder and the window over it, as the program makes
// and starts them. `shown` runs once the window has drawn its first frame,
// before the library has started.
struct StartedWindow {
    std::unique_ptr<Library> library;
    std::unique_ptr<MainWindow> window;
    QImage frame;

    StartedWindow(const QString& folder, const std::function<void()>& shown = {})
    {
        library = std::make_unique<Library>(folder);
        window = std::make_unique<MainWindow>(library.get());
        window->setAnimated(false);
        wireMainWindow(*window, *library);
        window->resize(1100, 760);
        bool listShown = false;
        QObject::connect(window.get(), &MainWindow::listPainted, [&] { listShown = true; });
        window->show();
        window->activateWindow();
        (void)QTest::qWaitForWindowExposed(window.get());
        if (shown)
            shown();
        window->startUp(LaunchOptions{});
        (void)QTest::qWaitForWindowActive(window.get());
        // As soon as the list shows the library's articles, as a person
        // sees it.
        while (!listShown || library->articles().isEmpty())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        frame = QImage(window->list()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        paint();
    }
    ~StartedWindow()
    {
        window.reset();
        library.reset();
    }
    void paint()
    {
        QCoreApplication::sendPostedEvents();
        window->list()->viewport()->render(&frame);
    }
    // A key into the window and the frame it draws, timed.
    double key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QElapsedTimer clock;
        clock.start();
        QTest::keyClick(window->windowHandle(), Qt::Key(key), modifiers);
        paint();
        return double(clock.nsecsElapsed()) / 1e6;
    }
    double wheel()
    {
        QWidget* viewport = window->list()->viewport();
        const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
        QScrollBar* bar = window->list()->verticalScrollBar();
        const int step = bar->value() >= bar->maximum() ? 120 * 400 : -120;
        QElapsedTimer clock;
        clock.start();
        QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, step), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &event);
        paint();
        return double(clock.nsecsElapsed()) / 1e6;
    }
};

void BM_WindowUnderOutsideChanges(benchmark::State& state)
{
    const int step = int(state.range(0));
    const bool clearing = state.range(1) != 0;
    {
        ReaderView warm;
        warm.show();
        QCoreApplication::processEvents();
    }
    // Clearing on, keeping a week: the fixture's archived articles are all
    // older than that. Off, the start moves nothing to the Bin.
    setting::archiveKeepDays.set(clearing ? 7 : 0);
    FolderCopy folder;
    OutsideChanges changes(folder);
    // Watched only while the window lives on its own: not while the
    // benchmark restores the folder, makes the library (its first read of
    // the folder comes before any window, as at a launch) or waits for the
    // start's writes to end before it lets the window go.
    testing::MainThreadWatchdog watchdog(std::chrono::milliseconds(100));
    watchdog.setWatching(false);
    const auto shownWatched = [&] {
        watchdog.setWatching(true);
        watchdog.resetLongestWait();
    };
    std::unique_ptr<StartedWindow> shared;
    if (step != 0) {
        shared = std::make_unique<StartedWindow>(folder.dir.path(), shownWatched);
        // The start's clearing and its folder news are over before the steps.
        watchdog.setWatching(false);
        shared->library->finishWritesBehind();
        watchdog.setWatching(true);
        QTest::qWait(2000);
    }
    double slowest = 0;
    double worst = 0;
    double startWorst = 0;
    int over = 0;
    int taken = 0;
    for (auto _ : state) {
        std::unique_ptr<StartedWindow> fresh;
        if (step == 0) {
            state.PauseTiming();
            folder.restore();
            QCoreApplication::processEvents();
            state.ResumeTiming();
            fresh = std::make_unique<StartedWindow>(folder.dir.path(), shownWatched);
            startWorst = std::max(startWorst, double(watchdog.longestWait().count()) / 1e3);
        } else {
            watchdog.resetLongestWait();
        }
        StartedWindow& live = step == 0 ? *fresh : *shared;
        double ms = 0;
        switch (step) {
        case 0:
            ms = std::max(live.key(Qt::Key_F, Qt::ControlModifier), live.key(Qt::Key_W));
            break;
        case 1:
            ms = live.key(Qt::Key_1, Qt::ControlModifier | Qt::ShiftModifier);
            break;
        case 2:
            ms = live.wheel();
            break;
        default:
            ms = live.key(taken % 8 < 4 ? Qt::Key_J : Qt::Key_K);
            break;
        }
        state.SetIterationTime(ms / 1e3);
        slowest = std::max(slowest, ms);
        ++taken;
        // The outside changes come in around the steps.
        QTest::qWait(250);
        const double waited = double(watchdog.longestWait().count()) / 1e3;
        worst = std::max(worst, waited);
        if (waited > 100)
            ++over;
        if (step == 0) {
            // The fold of the library and the start's moves to the Bin end
            // before the window goes.
            QTest::qWait(0);
            watchdog.setWatching(false);
            fresh->library->finishWritesBehind();
            fresh.reset();
        }
    }
    for (const QString& stall : watchdog.stalls())
        std::fprintf(stderr, "%s\n", qPrintable(stall));
    state.counters["step_max_ms"] = slowest;
    state.counters["worst_ms"] = worst;
    if (step == 0)
        state.counters["start_worst_ms"] = startWorst;
    state.counters["over_100ms"] = over;
    state.counters["outside_changes"] = changes.count();
    state.SetLabel(step == 0   ? "Ctrl+F and a key after a start"
                   : step == 1 ? "tab switch"
                   : step == 2 ? "scroll frame"
                               : "j/k in the list");
}
// The second argument: the start's clearing on (1) or off (0).
BENCHMARK(BM_WindowUnderOutsideChanges)
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Args({3, 1})
    ->Args({0, 0})
    ->Iterations(8)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
