/*
 * Checks the rules that turn a queue of ids into what the listener sees, and the reading of the
 * audio lengths behind its minutes. showQueue takes the ids, the articles and what plays, and
 * gives rows, texts and a list height; reorderQueue takes such rows back, with the present ids, to
 * apply a drag. A queue may hold ids without an article, and several tests pin down how these are
 * counted, numbered or kept in place. The last two tests also work on real files in temporary
 * folders.
 */
#include "listening/audio_duration.h"
#include "listening/queue_rules.h"
#include "listening/state/listen_queue.h"
#include "listening/tests/support/aac_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

namespace quillmar {
namespace {

Article article(const QString& id, const QString& title = QStringLiteral("A short title"), bool arriving = false)
{
    Article a;
    a.id = id;
    a.title = title;
    a.site = QStringLiteral("Harbour Times");
    a.arriving = arriving;
    return a;
}

QList<Article> library(const QStringList& ids)
{
    QList<Article> articles;
    for (const QString& id : ids)
        articles.append(article(id, QStringLiteral("Title ") + id));
    return articles;
}

// Joins number and id, as in 2:b, so that one comparison covers the order, the numbering and which
// ids are left out.
QStringList rowIds(const QueueShown& shown)
{
    QStringList ids;
    for (const QueueRowShown& row : shown.rows)
        ids << QString::number(row.number) + u':' + row.id;
    return ids;
}

TEST(QueueRules, SectionsFollowTheQueueAndWhatPlays)
{
    // The playing article leaves the rows for the block above, and the others are numbered without
    // a gap: with b playing, a, b, c become 1:a and 2:c. The toggle is missing when the open
    // article is still arriving or is the one that plays.
    struct Case {
        const char* name;
        QStringList ids;
        std::optional<QString> playing; // queue play on, with this article
        std::optional<QString> open;
        QueueBlock block;
        QString caption;
        bool hint;
        QStringList rows;
        QString toggle; // the add-or-remove label, empty for none
    } cases[] = {
        {"empty, an article open", {}, std::nullopt, "a", QueueBlock::none, "", true, {}, "Add the open article"},
        {"empty, nothing open", {}, std::nullopt, std::nullopt, QueueBlock::none, "", true, {}, ""},
        {"ids without articles take no number", {"gone", "a", "lost", "b"}, std::nullopt, "a", QueueBlock::playFromTop,
         "In order", false, {"1:a", "2:b"}, "Remove the open article"},
        {"only ids without articles", {"gone"}, std::nullopt, std::nullopt, QueueBlock::none, "", true, {}, ""},
        {"the second plays", {"a", "b", "c"}, "b", "c", QueueBlock::nowPlaying, "Up next", false, {"1:a", "2:c"},
         "Remove the open article"},
        {"the only article plays and is open", {"a"}, "a", "a", QueueBlock::nowPlaying, "", false, {}, ""},
        {"an open article still arriving", {"a"}, std::nullopt, "new", QueueBlock::playFromTop, "In order", false,
         {"1:a"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QueueInputs in;
        in.ids = c.ids;
        in.articles = library({"a", "b", "c"});
        // Must stay the last one appended, since the case that opens it takes it with last().
        in.articles.append(article(QStringLiteral("new"), QStringLiteral("Arriving"), true));
        in.queuePlaying = c.playing.has_value();
        if (c.playing)
            in.speakerArticle = article(*c.playing);
        if (c.open)
            in.current = c.open == u"new" ? in.articles.last() : article(*c.open);
        const QueueShown shown = showQueue(in);
        EXPECT_EQ(shown.block, c.block);
        EXPECT_EQ(shown.caption, c.caption);
        EXPECT_EQ(shown.hint, c.hint);
        EXPECT_EQ(rowIds(shown), c.rows);
        EXPECT_EQ(shown.toggle ? shown.toggle->label : QString(), c.toggle);
        // The summary is empty only when there are no rows and nothing plays. A single playing
        // article has no rows but still gets a summary.
        EXPECT_EQ(shown.summary.isEmpty(), c.rows.isEmpty() && c.block != QueueBlock::nowPlaying);
    }
}

TEST(QueueRules, RowMetaAndNowPlayingLine)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // An unknown length is left out of the line, whereas NaN counts as 0 min. Without audio the
    // line says so, and failed decides between preparing and none.
    struct Case {
        std::optional<double> seconds;
        bool hasAudio;
        QString meta;
        bool failed = false;
    } cases[] = {
        {std::nullopt, false, "Harbour Times · preparing audio"},
        {std::nullopt, true, "Harbour Times"},
        {20.0, true, "Harbour Times · 0 min"},
        {90.0, true, "Harbour Times · 2 min"},
        {nan, true, "Harbour Times · 0 min"},
        {std::nullopt, false, "Harbour Times · no audio", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(queueRowMeta(QStringLiteral("Harbour Times"), c.seconds, c.hasAudio, c.failed), c.meta);
    // Both times are rounded to the nearest minute: 200 s is 3.33 and gives 3, 700 s is 11.67 and
    // gives 12.
    EXPECT_EQ(nowPlayingLine(QStringLiteral("Tides"), 200, 700), QStringLiteral("Tides · 3 of 12 min"));
    EXPECT_EQ(nowPlayingLine(QStringLiteral("Tides"), nan, infinity), QStringLiteral("Tides · 0 of 0 min"));
    EXPECT_EQ(scrubberFill(200, 700), 200.0 / 700);
    // The fill stays between 0 and 1: a position past the end is held to 1, and a zero length or a
    // NaN position gives 0 instead of an unusable quotient.
    EXPECT_EQ(scrubberFill(800, 700), 1.0);
    EXPECT_EQ(scrubberFill(5, 0), 0.0);
    EXPECT_EQ(scrubberFill(nan, 10), 0.0);
}

TEST(QueueRules, DurationsAreAskedOnlyForLibraryArticles)
{
    QueueInputs in;
    // The middle id has no article. Lengths are read from files named after the id, so one that
    // looks like a path must not get as far as the lookup.
    in.ids = {"a", "../../secret", "b"};
    in.articles = library({"a", "b"});
    QStringList asked;
    in.duration = [&](const QString& id) -> std::optional<double> {
        asked << id;
        return 600.0;
    };
    const QueueShown shown = showQueue(in);
    EXPECT_FALSE(asked.contains("../../secret"));
    // All three ids are counted, but the minutes come from the two with articles: 2 × 600 s is 20
    // min.
    EXPECT_EQ(shown.summary, QStringLiteral("3 articles · 20 min"));
    EXPECT_EQ(shown.rows.value(0).meta, QStringLiteral("Harbour Times · 10 min"));
}

TEST(QueueRules, ListHeightFromTitleLengths)
{
    // The estimate is 8 plus 48 for a row whose title has up to 30 characters, or 68 for a longer
    // one. So 5 rows give 8 + 5 × 48 = 248, and 7 longer ones 8 + 7 × 68 = 484, which is cut to
    // 360.
    struct Case {
        int count;
        int titleLength;
        int height;
        bool scrolls;
    } cases[] = {
        {0, 10, 8, false},
        {5, 30, 248, false},
        {7, 31, 360, false}, // 484 by estimate: capped
        {8, 40, 360, true},  // 552 by estimate
    };
    for (const Case& c : cases) {
        QueueInputs in;
        for (int i = 0; i < c.count; ++i) {
            const QString id = QString::number(i);
            in.ids << id;
            in.articles << article(id, QString(c.titleLength, u'x'));
        }
        const QueueShown shown = showQueue(in);
        EXPECT_EQ(shown.listHeight, c.height) << c.count;
        // Scrolling starts at the cap, not at a smaller estimate.
        EXPECT_EQ(shown.scrolls, queueListEstimate(shown.rows) >= 360) << c.count;
        if (c.count == 5 || c.count == 8) {
            EXPECT_EQ(shown.scrolls, c.scrolls);
        }
    }
}

TEST(QueueRules, ADragWritesTheShownIdsBackIntoTheirPlaces)
{
    // Rows come from showQueue itself, so moved and drop count shown rows, not places in the
    // queue.
    const auto rowsOf = [](const QStringList& ids, const QStringList& articles, const std::optional<QString>& playing) {
        QueueInputs in;
        in.ids = ids;
        in.articles = library(articles);
        in.queuePlaying = playing.has_value();
        if (playing)
            in.speakerArticle = article(*playing);
        return showQueue(in).rows;
    };
    struct Case {
        const char* name;
        QStringList before;
        QStringList articles;
        std::optional<QString> playing;
        QList<int> moved;
        // The row, counted before the move, in front of which the moved ones land; the number of
        // rows means the end.
        int drop;
        QStringList after;
    } cases[] = {
        {"swap while the second plays", {"a", "b", "c", "d"}, {"a", "b", "c", "d"}, "b", {0}, 2, {"c", "b", "a", "d"}},
        {"to the end", {"a", "b", "c"}, {"a", "b", "c"}, std::nullopt, {0}, 3, {"b", "c", "a"}},
        {"to the top", {"a", "b", "c"}, {"a", "b", "c"}, std::nullopt, {2}, 0, {"c", "a", "b"}},
        {"onto itself", {"a", "b", "c"}, {"a", "b", "c"}, std::nullopt, {1}, 1, {"a", "b", "c"}},
        {"an id without an article keeps its place", {"a", "gone", "b", "c"}, {"a", "b", "c"}, std::nullopt, {2}, 0,
         {"c", "gone", "a", "b"}},
        {"a repeated id moves once", {"a", "b", "a"}, {"a", "b"}, std::nullopt, {0}, 3, {"b", "a", "a"}},
    };
    // In the first case b plays, so the rows are a, c, d. Moving row 0 in front of row 2 gives c,
    // a, d, and these go back into places 0, 2 and 3 around b: c, b, a, d.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reorderQueue(c.before, rowsOf(c.before, c.articles, c.playing), c.moved, c.drop), c.after);
    }

    // The queue changed while the drag went on: rows whose place no longer
    // holds their id stay out of the move; nothing is lost or doubled.
    const QList<QueueRowShown> shownAtStart = rowsOf({"a", "b", "c"}, {"a", "b", "c"}, std::nullopt);
    // The rows remember a, b, c at places 0, 1, 2. Here place 0 now holds b, place 1 holds c and
    // place 2 is gone, so no row takes part.
    EXPECT_EQ(reorderQueue({"b", "c"}, shownAtStart, {0}, 3), (QStringList{"b", "c"}));
    // All three rows still match. They become b, c, a within their own places, and d, added since,
    // stays at place 3.
    EXPECT_EQ(reorderQueue({"a", "b", "c", "d"}, shownAtStart, {0}, 3), (QStringList{"b", "c", "a", "d"}));
    EXPECT_EQ(reorderQueue({"c", "a", "b"}, shownAtStart, {0, 1}, 3), (QStringList{"c", "a", "b"}));
}

TEST(QueueSummary, CountsEveryIdAndRoundsTheTotal)
{
    // Minutes are rounded before the text is chosen: 29 s gives 0 and is left out, 30 s gives 1.
    // From 60 minutes on, hours are split off, so 125 becomes 2 hrs 5 min. NaN counts as no
    // length.
    struct Case {
        int count;
        double seconds;
        QString summary;
    } cases[] = {
        {0, 0, "Nothing queued"},
        {1, 42.4 * 60, "1 article · 42 min"},
        {3, 125 * 60, "3 articles · 2 hrs 5 min"},
        {2, 60 * 60, "2 articles · 1 hr 0 min"},
        {2, 119 * 60, "2 articles · 1 hr 59 min"},
        {2, 120 * 60, "2 articles · 2 hrs 0 min"},
        {4, 0, "4 articles"},
        {1, 29, "1 article"},
        {1, 30, "1 article · 1 min"},
        {1, std::numeric_limits<double>::quiet_NaN(), "1 article"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(queueSummaryText(c.count, c.seconds), c.summary) << c.seconds;

    QTemporaryDir dir;
    {
        // The inner scope closes the file, so its content is written out before the queue reads
        // it.
        QFile file(dir.filePath("queue.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"(["a","b","c"])");
    }
    ListenQueue queue([p = dir.path()] { return p; });
    // b has no length but is still counted: 3 articles, and 2 × 1500 s is 50 min.
    EXPECT_EQ(queue.summary([](const QString& id) -> std::optional<double> {
        return id == u"b" ? std::nullopt : std::optional<double>(1500);
    }), QStringLiteral("3 articles · 50 min"));
}

TEST(AudioDuration, ReadsTheHeaderOnceUntilTheFileChanges)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("Audio"));
    const QString path = dir.filePath("Audio/a.m4a");
    ASSERT_TRUE(testing::writeToneFile(path, 2.0, 440));

    // The counter is shared by the whole process and other tests may have raised it, so only the
    // difference is checked.
    const int before = detail::audioDurationReads();
    const std::optional<double> first = audioDuration("a", dir.path());
    ASSERT_TRUE(first);
    EXPECT_NEAR(*first, 2.0, 0.05);
    // The second call must give the same value without opening the file again; the counter below
    // proves it.
    EXPECT_EQ(audioDuration("a", dir.path()), first);
    EXPECT_EQ(detail::audioDurationReads(), before + 1);

    // Same path, new content: the remembered 2 s must give way to the new length, at the cost of
    // exactly one more read.
    ASSERT_TRUE(testing::writeToneFile(path, 5.0, 440));
    EXPECT_NEAR(audioDuration("a", dir.path()).value_or(0), 5.0, 0.05);
    EXPECT_EQ(detail::audioDurationReads(), before + 2);

    {
        QFile damaged(dir.filePath("Audio/b.m4a"));
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write("not audio");
    }
    EXPECT_EQ(audioDuration("b", dir.path()), std::nullopt);
    EXPECT_EQ(audioDuration("missing", dir.path()), std::nullopt);
    // This path would lead back to a.m4a, which exists and is readable. Getting nothing therefore
    // shows that the id itself is turned down, not that a file is missing.
    EXPECT_EQ(audioDuration("../Audio/a", dir.path()), std::nullopt);
}

} // namespace
} // namespace quillmar
