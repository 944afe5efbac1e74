// Opening a long article the way a person does: a click on its row in the
// main window's list, over a library folder read from disk that holds other
// articles too, until the reader page has drawn the article twice. What the
// window does between the click and the show call it hands the page is
// counted, and given apart as "to_show_ms".
#include "app/views/app_wiring.h"
#include "bench/long_articles.h"
#include "platform/defaults.h"
#include "reader/views/reader_view.h"
#include "store/library.h"
#include "window/views/list_view.h"
#include "window/views/main_window.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>

#include <benchmark/benchmark.h>

#include <memory>
#include <optional>

using namespace quillmar;

namespace {

constexpr int kOtherArticles = 300;

// A library folder with the two long articles of one shape saved last, so
// their rows lead the list, and a few hundred ordinary articles below them.
void writeClickLibrary(const QString& folder, int shape)
{
    Library library(folder);
    const QStringList& sentences = bench::proseSentences();
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < kOtherArticles; ++i) {
        Article a;
        a.id = QStringLiteral("2023-06-01-other-%1").arg(i);
        a.title = QStringLiteral("Notes from the Harbour, Part %1").arg(i + 1);
        a.url = QUrl(QStringLiteral("https://example.org/notes/%1").arg(i));
        a.site = QStringLiteral("Harbour Notes");
        QString body;
        for (int p = 0; p < 12; ++p)
            body += sentences[(i + p) % sentences.size()] + QLatin1Char(' ') +
                    sentences[(i + p + 1) % sentences.size()] + QStringLiteral("\n\n");
        a.body = body;
        a.wordCount = countWords(body);
        a.savedAt = now.addSecs(-3600 - 600 * i);
        // Enough tagged articles that the reader is offered tags.
        if (i % 10 == 0)
            a.tags = {i % 20 == 0 ? QStringLiteral("harbours") : QStringLiteral("towns")};
        library.add(a);
    }
    for (const char* suffix : {"a", "b"}) {
        Article a = bench::longArticle(QStringLiteral("2024-01-05-") + QLatin1String(suffix), shape);
        a.title += QStringLiteral(" (%1)").arg(QLatin1String(suffix));
        a.savedAt = now.addSecs(suffix[0] == 'a' ? -60 : -120);
        library.add(a);
    }
}

// Lets the window and the page finish what the last opening left them
// (the place reported, the file written), as a person reads before the
// next click.
void settleWindow(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
}

// Arguments: pages (1) or scrolling (0), then the shape of
// bench::longArticle.
void BM_ReaderOpenLongArticleByClick(benchmark::State& state)
{
    const int shape = int(state.range(1));
    // The application's own defaults.
    Defaults::shared().registerDefaults({{QStringLiteral("suggestTags"), true}});
    QTemporaryDir folder;
    writeClickLibrary(folder.path(), shape);
    Defaults::shared().setValue(QStringLiteral("readingMode"),
                                state.range(0) ? QStringLiteral("pages") : QStringLiteral("scroll"));
    auto library = std::make_unique<Library>(folder.path());
    if (library->articles().size() != kOtherArticles + 2) {
        state.SkipWithError("the library folder did not read back");
        return;
    }
    auto window = std::make_unique<MainWindow>(library.get());
    wireMainWindow(*window, *library);
    window->setAnimated(false);
    window->resize(1420, 800);
    window->show();
    if (!bench::waitForReaderPage(*window->reader())) {
        state.SkipWithError("the reader page never became ready");
        Defaults::shared().remove(QStringLiteral("readingMode"));
        return;
    }
    // The window's start is over (its workers, the page's first scripts)
    // before the first click: what is timed is the opening alone.
    settleWindow(3000);

    QWebEnginePage* page = window->reader()->page();
    ListView& list = *window->list();
    // The show call is followed at once by the wait for two frames, so the
    // frames counted are the ones that draw the article.
    std::optional<qint64> showSentAt;
    QElapsedTimer timer;
    QObject::connect(window->reader(), &ReaderView::scriptSent, window.get(), [&](const QString& script) {
        if (!showSentAt && script.startsWith(QLatin1String("vorrel.show(")))
            showSentAt = timer.nsecsElapsed();
    });
    const QString ids[] = {QStringLiteral("2024-01-05-a"), QStringLiteral("2024-01-05-b")};
    int round = 0;
    double toShow = 0;
    double shownPage = 0;
    bool wrong = false;
    for (auto _ : state) {
        const QString& id = ids[round++ % 2];
        qsizetype index = -1;
        for (qsizetype i = 0; i < list.rows().size(); ++i) {
            if (list.rows()[i].article && list.rows()[i].article->id == id) {
                index = i;
                break;
            }
        }
        if (index < 0) {
            state.SkipWithError("the article has no row in the list");
            break;
        }
        const QPoint at = list.rowRect(index).center() - QPoint(0, list.verticalScrollBar()->value());
        showSentAt.reset();
        timer.start();
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at);
        while (!showSentAt)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        bench::waitForTwoFrames(page);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        toShow += double(*showSentAt) / 1e6;
        wrong = wrong || bench::pageAnswer(page, QStringLiteral("readerBase.state.article && readerBase.state.article.id"))
                             .toString() != id;
        shownPage = bench::pageAnswer(page, QStringLiteral("readerBase.state.page")).toDouble();
        settleWindow(500);
    }
    if (wrong)
        state.SkipWithError("the page showed another article than the one clicked");
    state.counters["to_show_ms"] = benchmark::Counter(toShow, benchmark::Counter::kAvgIterations);
    state.counters["page"] = shownPage;
    window.reset();
    library.reset();
    Defaults::shared().remove(QStringLiteral("readingMode"));
}
BENCHMARK(BM_ReaderOpenLongArticleByClick)
    ->ArgsProduct({{0, 1}, {0, 1, 2, 3, 4, 5, 6, 7}})
    ->ArgNames({"pages", "shape"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6);

} // namespace
