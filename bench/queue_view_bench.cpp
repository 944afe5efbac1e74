// Redrawing the listen queue while a file plays: the view is rebuilt and
// painted each time the player publishes its position, twice a second.
#include "listening/audio_duration.h"
#include "listening/audio_player.h"
#include "listening/speaker.h"
#include "listening/state/listen_queue.h"
#include "listening/tests/support/aac_file.h"
#include "listening/views/queue_view.h"
#include "platform/files.h"
#include "store/article_file.h"
#include "store/library.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimeZone>

#include <benchmark/benchmark.h>

#include <unistd.h>

namespace {

using namespace quillmar;

// A player whose file is twenty minutes long and never plays.
class HeldEngine final : public PlaybackEngine {
public:
    // Accepts any path without looking at it, which lets PlayingQueue open a file named "held"
    // that does not exist.
    bool load(const QString&) override { return true; }
    // Twenty minutes, the same length as the tone file that QueueFixture writes.
    double duration() const override { return 1200; }
    // Gives back the last position set. No clock moves it, so the position changes only when the
    // benchmark seeks, and each redraw starts from a known state.
    double currentTime() const override { return m_time; }
    void setCurrentTime(double seconds) override { m_time = seconds; }
    void play() override {}
    void pause() override {}
    bool isPlaying() const override { return false; }
    void setRate(double) override {}
    double rate() const override { return 1; }
    void setVolume(float) override {}
    void stop() override {}

private:
    double m_time = 0;
};

// Thirty queued articles, each with a twenty-minute audio file (one file
// made once, linked under every id).
struct QueueFixture {
    // Holds everything the fixture writes and removes it when the shared fixture is destroyed at
    // exit.
    QTemporaryDir dir;
    QString folder;
    // Stays false if any step of the constructor fails, since each failure returns early; the
    // benchmarks must check it before using the folder.
    bool ok = false;

    QueueFixture()
    {
        folder = dir.filePath(QStringLiteral("Library"));
        QDir().mkpath(folder + QStringLiteral("/Audio"));
        const QString tone = dir.filePath(QStringLiteral("tone.m4a"));
        if (!testing::writeToneFile(tone, 1200, 440, 8000))
            return;
        QStringList ids;
        for (int i = 0; i < 30; ++i) {
            Article article;
            article.id = QStringLiteral("article-%1").arg(i);
            // Every third title, ten of the thirty, is long, so the view lays out rows of both
            // kinds.
            article.title = i % 3 ? QStringLiteral("A short title %1").arg(i)
                                  : QStringLiteral("A much longer title that wraps onto a second line, number %1").arg(i);
            article.site = QStringLiteral("Harbour Times");
            article.url = QUrl(QStringLiteral("https://example.org/%1").arg(i));
            article.savedAt = QDateTime(QDate(2026, 3, 2), QTime(9, 0), QTimeZone::utc());
            if (!writeFileDurably(QDir(folder).filePath(article.id + QStringLiteral(".md")),
                                  writeArticleFile(article).toUtf8()))
                return;
            const QByteArray audio = QFile::encodeName(QDir(folder).filePath(QStringLiteral("Audio/%1.m4a").arg(article.id)));
            // A hard link needs both names on one file system, which holds because the tone and
            // the library share the temporary directory. It saves encoding or copying twenty
            // minutes of audio thirty times.
            if (::link(QFile::encodeName(tone).constData(), audio.constData()) != 0)
                return;
            ids << QStringLiteral("\"%1\"").arg(article.id);
        }
        // Written last, after every article and audio file it names. The ids are quoted by hand,
        // giving ["article-0","article-1",...], which is enough because they hold no character
        // that JSON would escape.
        ok = writeFileDurably(QDir(folder).filePath(QStringLiteral("queue.json")),
                              (u'[' + ids.join(u',') + u']').toUtf8());
    }

    static QueueFixture& shared()
    {
        static QueueFixture fixture;
        return fixture;
    }
};

// The view is declared after the library, speaker and player it is built with, so it is destroyed
// before them. Call makeView before paint, which needs both the view and a canvas of its size.
struct PlayingQueue {
    Library library;
    Speaker speaker;
    AudioPlayer player{[] { return std::make_unique<HeldEngine>(); }};
    std::unique_ptr<QueueView> view;
    QImage canvas;

    explicit PlayingQueue(const QString& folder) : library(folder)
    {
        // 86,400,000 milliseconds, a whole day, so the delay cannot run out during a benchmark. It
        // is set before playQueueItem so that it is in place for that call.
        speaker.setQueueStartDelay(24 * 3600 * 1000);
        const std::optional<Article> first = library.article(QStringLiteral("article-0"));
        if (first)
            speaker.playQueueItem(*first);
        AudioFileRoute::Request request;
        // The player is given the same id as the speaker's item, so both refer to article-0.
        request.file = QStringLiteral("held");
        request.id = QStringLiteral("article-0");
        player.open(request);
    }

    void makeView()
    {
        // The new view is built before the old one is released, so when this runs repeatedly, each
        // call after the first also pays for destroying the previous view.
        view = std::make_unique<QueueView>(library, library.queue(), speaker, player, std::nullopt, [](const Article&) {});
        view->resize(view->sizeHint());
        canvas = QImage(view->size(), QImage::Format_ARGB32_Premultiplied);
    }

    void paint()
    {
        QPainter painter(&canvas);
        view->render(&painter);
    }
};

// Building the view and its first painting, each file's header read anew.
void BM_QueueViewFirstDraw(benchmark::State& state)
{
    QueueFixture& fixture = QueueFixture::shared();
    if (!fixture.ok) {
        state.SkipWithError("the fixture could not be written");
        return;
    }
    PlayingQueue queue(fixture.folder);
    for (auto _ : state) {
        // Inside the loop on purpose: with the durations remembered, only the first iteration
        // would read the audio headers.
        detail::forgetAudioDurations();
        queue.makeView();
        queue.paint();
    }
}
BENCHMARK(BM_QueueViewFirstDraw)->Unit(benchmark::kMillisecond);

// The player moves on: the view reads the queue again and repaints.
void BM_QueueViewRedraw(benchmark::State& state)
{
    QueueFixture& fixture = QueueFixture::shared();
    if (!fixture.ok) {
        state.SkipWithError("the fixture could not be written");
        return;
    }
    PlayingQueue queue(fixture.folder);
    // The first build and painting happen before the loop, leaving only the refresh and repaint to
    // be timed.
    queue.makeView();
    queue.paint();
    double fraction = 0;
    for (auto _ : state) {
        // Moves the position on every iteration, so no seek repeats the one before it. It returns
        // to 0 once it reaches 0.99, and so stays short of 1, the end of the file.
        fraction = fraction >= 0.99 ? 0 : fraction + 0.001;
        queue.player.seek(fraction); // publishes `elapsed`: the view refreshes
        queue.paint();
    }
    // Thirty articles are queued and article-0 is the one playing, which leaves 29 rows. The check
    // runs once after the timing, so a view that drew an empty or partial queue fails instead of
    // looking fast.
    if (queue.view->shown().rows.size() != 29)
        state.SkipWithError("the queue did not show its rows");
}
BENCHMARK(BM_QueueViewRedraw)->Unit(benchmark::kMillisecond);

} // namespace
