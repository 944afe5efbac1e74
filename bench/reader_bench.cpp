// Showing an article in the reader: from the vorrel.show( call to the answer
// of a vorrel.speakable() made right after it, so the article is rendered,
// its highlights drawn and its blocks laid out.
#include "bench/long_articles.h"
#include "platform/defaults.h"
#include "reader/reader_page.h"
#include "reader/views/reader_view.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QWebEnginePage>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <optional>

using namespace quillmar;

namespace {

// A 10,000-word article: a heading every twenty paragraphs, 30 kept
// pictures spread through it and 200 highlights taken from its sentences.
Article benchArticle(const QString& id)
{
    const QStringList& sentences = bench::proseSentences();
    Article article;
    article.id = id;
    article.title = QStringLiteral("A Long Walk Through the Old Town");
    article.url = QUrl(QStringLiteral("https://example.com/") + id);
    article.site = QStringLiteral("Example Weekly");
    article.lang = QStringLiteral("en");
    QString body;
    int words = 0;
    int paragraph = 0;
    int picture = 0;
    while (words < 10000) {
        if (paragraph % 20 == 0)
            body += QStringLiteral("## Chapter %1\n\n").arg(paragraph / 20 + 1);
        if (paragraph % 8 == 4 && picture < 30)
            body += QStringLiteral("![Picture %1](quillmar-file:Originals/bench-i%1.jpg \"https://example.com/p%1.jpg\")\n\n")
                        .arg(++picture);
        QString text = QStringLiteral("Paragraph %1. ").arg(paragraph);
        for (int s = 0; s < 3; ++s)
            text += sentences[(paragraph + s) % sentences.size()] + QLatin1Char(' ');
        words += countWords(text);
        body += text.trimmed() + QStringLiteral("\n\n");
        ++paragraph;
    }
    article.body = body;
    article.wordCount = words;
    for (int i = 0; i < 200; ++i)
        article.highlights.append({QStringLiteral("Paragraph %1. ").arg(i) + sentences[i % sentences.size()].left(40),
                                   i + 1, i % 5 == 0 ? std::optional<QString>(QStringLiteral("a note")) : std::nullopt});
    return article;
}

struct ReaderBench {
    QTemporaryDir library;
    std::unique_ptr<ReaderView> view;
    QString showA;
    QString showB;

    ReaderBench()
    {
        QDir().mkpath(library.path() + QStringLiteral("/Originals"));
        QImage image(320, 200, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        for (int i = 1; i <= 30; ++i)
            image.save(library.path() + QStringLiteral("/Originals/bench-i%1.jpg").arg(i), "JPEG");
        view = std::make_unique<ReaderView>();
        const QString folder = library.path();
        view->setResolver([folder](const QUrl& url) {
            return QUrl::fromLocalFile(folder + QLatin1Char('/') + url.path());
        });
        view->resize(1000, 760);
        view->show();
        bench::waitForReaderPage(*view);
        showA = call::show(benchArticle(QStringLiteral("2024-01-01-a")), ShowContext{});
        showB = call::show(benchArticle(QStringLiteral("2024-01-01-b")), ShowContext{});
    }
};

void BM_ReaderShow(benchmark::State& state)
{
    static ReaderBench* bench = new ReaderBench; // one page load for every run
    if (!bench->view->isPageReady()) {
        state.SkipWithError("the reader page never became ready");
        return;
    }
    QWebEnginePage* page = bench->view->page();
    bool second = false;
    int blocks = 0;
    for (auto _ : state) {
        auto answer = std::make_shared<std::optional<QString>>();
        QElapsedTimer timer;
        timer.start();
        page->runJavaScript(second ? bench->showB : bench->showA);
        page->runJavaScript(call::speakable(), [answer](const QVariant& reply) { *answer = reply.toString(); });
        while (!answer->has_value())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        blocks = int(answer->value().count(QStringLiteral("\",\"")));
        second = !second;

    }
    state.counters["blocks"] = blocks + 1;
}
BENCHMARK(BM_ReaderShow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

namespace {

// A long article in pages: 1,200 paragraphs of mixed lengths, opened at a
// place stored near its end. Timed from the vorrel.show( call until the
// page holding the place has been drawn and the page answers again: what a
// reader waits for before the text is there and the keys work.
Article pagesArticle(const QString& id)
{
    const QStringList& sentences = bench::proseSentences();
    Article article;
    article.id = id;
    article.title = QStringLiteral("The Whole River");
    article.url = QUrl(QStringLiteral("https://example.com/") + id);
    QString body;
    for (int i = 0; i < 1200; ++i) {
        if (i % 40 == 0)
            body += QStringLiteral("## Reach %1\n\n").arg(i / 40 + 1);
        QString text = QStringLiteral("Paragraph %1. ").arg(i);
        for (int s = 0; s < (i % 7 == 0 ? 6 : 1 + i % 3); ++s)
            text += sentences[(i + s) % sentences.size()] + QLatin1Char(' ');
        body += text.trimmed() + QStringLiteral("\n\n");
    }
    article.body = body;
    article.wordCount = countWords(body);
    article.place = QStringLiteral("900:0.250");
    article.progress = 0.75;
    return article;
}

// Opens each of the articles in turn in a reader in that mode, timing each
// from the show call being made until the page has been drawn twice after
// it: the page holding the stored place is there and the keys work.
void openLongArticles(benchmark::State& state, const QString& mode, const Article& first, const Article& second)
{
    Defaults::shared().setValue(QStringLiteral("readingMode"), mode);
    auto view = std::make_unique<ReaderView>();
    view->resize(1100, 760);
    view->show();
    if (!bench::waitForReaderPage(*view)) {
        state.SkipWithError("the reader page never became ready");
        Defaults::shared().remove(QStringLiteral("readingMode"));
        return;
    }
    QWebEnginePage* page = view->page();
    const Article* articles[] = {&first, &second};
    int round = 0;
    double shownPage = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        page->runJavaScript(call::show(*articles[round++ % 2], ShowContext{}));
        // Two frames after the show: the page is drawn and takes input.
        bench::waitForTwoFrames(page);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        shownPage = bench::pageAnswer(page, QStringLiteral("readerBase.state.page")).toDouble();
    }
    state.counters["page"] = shownPage;
    Defaults::shared().remove(QStringLiteral("readingMode"));
}

void BM_ReaderPagesOpenLongArticle(benchmark::State& state)
{
    openLongArticles(state, QStringLiteral("pages"), pagesArticle(QStringLiteral("2024-01-02-a")),
                     pagesArticle(QStringLiteral("2024-01-02-b")));
}
BENCHMARK(BM_ReaderPagesOpenLongArticle)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

} // namespace

namespace {

// Long articles of every shape, in both modes, opened at a place stored
// three quarters in: 1,200 and 3,000 paragraphs, 1,200 paragraphs quoted
// in one quote, a list of 1,200 items, many quotes, many lists, boxes in
// boxes and a long table. Arguments: pages (1) or scrolling (0), then the
// shape of bench::longArticle.
void BM_ReaderOpenLongArticle(benchmark::State& state)
{
    const int shape = int(state.range(1));
    openLongArticles(state, state.range(0) ? QStringLiteral("pages") : QStringLiteral("scroll"),
                     bench::longArticle(QStringLiteral("2024-01-03-a"), shape), bench::longArticle(QStringLiteral("2024-01-03-b"), shape));
}
BENCHMARK(BM_ReaderOpenLongArticle)
    ->ArgsProduct({{0, 1}, {0, 1, 2, 3, 4, 5, 6, 7}})
    ->ArgNames({"pages", "shape"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6);

// Runs a script in the page, then waits until the page has drawn twice
// after it.
void runAndDraw(QWebEnginePage* page, const QString& script)
{
    page->runJavaScript(script);
    bench::waitForTwoFrames(page);
}

// Scrolling through a long article in scrolling mode, a window's height at
// a time from the top, each step drawn before the next: the longest task
// the page ran while scrolling, and the time the whole scroll took.
// Arguments: the shape of longArticle.
void BM_ReaderScrollLongArticle(benchmark::State& state)
{
    Defaults::shared().setValue(QStringLiteral("readingMode"), QStringLiteral("scroll"));
    auto view = std::make_unique<ReaderView>();
    view->resize(1100, 760);
    view->show();
    const bool ready = bench::waitForReaderPage(*view);
    Defaults::shared().remove(QStringLiteral("readingMode"));
    if (!ready) {
        state.SkipWithError("the reader page never became ready");
        return;
    }
    QWebEnginePage* page = view->page();
    Article article = bench::longArticle(QStringLiteral("2024-01-04-a"), int(state.range(0)));
    article.place.reset();
    article.progress = 0;
    double longest = 0;
    for (auto _ : state) {
        runAndDraw(page, call::show(article, ShowContext{}));
        bench::pageAnswer(page, QStringLiteral("if (window.benchObserver) benchObserver.disconnect(); window.benchLongest = 0;"
                                        " window.benchObserver = new PerformanceObserver(function (list) {"
                                        " for (const e of list.getEntries()) benchLongest = Math.max(benchLongest, e.duration);"
                                        " }); benchObserver.observe({ type: 'longtask' }); true"));
        QElapsedTimer timer;
        timer.start();
        for (int step = 0; step < 40; ++step)
            runAndDraw(page, QStringLiteral("window.scrollBy(0, window.innerHeight - 60)"));
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        // Long tasks are reported after they end.
        QDeadlineTimer settle(200);
        while (!settle.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        longest = std::max(longest, bench::pageAnswer(page, QStringLiteral("window.benchLongest")).toDouble());
    }
    state.counters["longest_task_ms"] = longest;
}
BENCHMARK(BM_ReaderScrollLongArticle)
    ->DenseRange(0, 3)
    ->ArgNames({"shape"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// The application's side of opening one: the call that hands the page a
// 3,000-paragraph article.
void BM_ReaderShowCallLongArticle(benchmark::State& state)
{
    const Article article = bench::longArticle(QStringLiteral("2024-01-03-a"), 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(call::show(article, ShowContext{}));
    state.counters["chars"] = double(article.body.size());
}
BENCHMARK(BM_ReaderShowCallLongArticle)->Unit(benchmark::kMillisecond);

} // namespace
