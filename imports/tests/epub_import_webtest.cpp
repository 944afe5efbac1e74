#include "imports/epub_import.h"
#include "imports/tests/support/fake_converter.h"
#include "imports/tests/support/honest_books.h"
#include "imports/tests/support/zip_writer.h"
#include "imports/web/web_converter.h"
#include "store/library.h"
#include "store/tests/support/library_fixtures.h"
#include "platform/testing/ci.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include <sched.h>
#include <signal.h>

namespace quillmar {
namespace {

// Books imported as a person imports them, with the web engine's converter.
class ImportEPUBConverted : public ::testing::Test {
protected:
    void SetUp() override { library = folder.open(); }

    std::optional<Article> import(const QString& path)
    {
        return testing::finish(importEPUB(*library, path, converter));
    }

    // A converter's page loads within its own time-out, which some tests
    // keep short: on a busy machine its renderer can take longer to start,
    // and that page is ended. It is prepared again until a renderer runs.
    static void prepareRunning(WebConverter& converter)
    {
        const QDeadlineTimer deadline(testing::testDeadlineMs(60'000));
        do
            QCoro::waitFor(converter.prepare());
        while (converter.rendererPid() <= 0 && !deadline.hasExpired());
    }

    testing::LibraryFolder folder;
    std::unique_ptr<Library> library;
    WebConverter converter;
};

// One chapter of a word and markup that yields nothing, which the web
// engine's parser builds into millions of nodes. A chapter is stopped and
// refused as too large once its renderer outgrows the memory limit or its
// work outruns its allowance; the heaviest do both on any machine. One that
// a quick machine converts within both, in a second or two, is read as what
// it holds and loses nothing; either way the next book reads. How long
// that takes is BM_ReadEPUBCost's to measure.
TEST_F(ImportEPUBConverted, MarkupThatYieldsNothingIsRefusedAndTheNextBookReads)
{
    QTemporaryDir dir;
    struct Unit {
        const char* markup;
        bool alwaysRefused;  // many times its allowance of work here
    };
    const Unit units[] = {{"</p>", true},     {"</br>", true},      {"<!---->", false},
                          {"*", false},       {"&#8203;", false},   {"<i></i>", true}};
    for (const Unit& unit : units) {
        const QByteArray chapter = "<html><body><p>Words.</p>"
                                   + QByteArray(unit.markup).repeated(30 * 1024 * 1024 / qstrlen(unit.markup))
                                   + "</body></html>";
        const QString path = testing::writeTemporary(
            dir.path(), QStringLiteral("crafted.epub"),
            testing::makeBook("<package><manifest><item id=\"c\" href=\"c.xhtml\" media-type=\"application/xhtml+xml\"/>"
                              "</manifest><spine><itemref idref=\"c\"/></spine></package>",
                              {{"OEBPS/c.xhtml", chapter}}));
        const std::optional<Article> read = import(path);
        if (read && !unit.alwaysRefused) {
            EXPECT_TRUE(read->body.startsWith(QStringLiteral("Words."))) << unit.markup;
            library->deleteArticle(read->id);
            continue;
        }
        EXPECT_FALSE(read) << unit.markup;
        ASSERT_FALSE(library->pending().isEmpty()) << unit.markup;
        EXPECT_EQ(library->pending().last().error, QStringLiteral("This book is too large to import.")) << unit.markup;
    }
    EXPECT_TRUE(library->articles().isEmpty());

    // A textbook of more than 200,000 start tags, most of them MathML.
    const QString textbook =
        testing::writeTemporary(dir.path(), QStringLiteral("textbook.epub"), testing::mathTextbook(16, 10));
    const std::optional<Article> read = import(textbook);
    ASSERT_TRUE(read) << qPrintable(library->pending().value(0).error.value_or(QString()));
    EXPECT_TRUE(read->body.contains(QStringLiteral("Section 16.10")));
    EXPECT_GT(read->wordCount, 16 * 10 * 3 * 6 * 30);
}

// The real converter, whose renderer, while it converts the `at`th chapter
// from now, is ended (as the system ends a process whose memory it needs)
// or held still for a while (as a machine kept busy holds it).
class Disturbed final : public MarkdownConverter {
public:
    enum class Kind { none, end, hold };
    explicit Disturbed(WebConverter& real) : m_real(real) {}

    void disturb(Kind kind, int at, std::chrono::milliseconds held = std::chrono::seconds(4))
    {
        m_kind = kind;
        m_at = at;
        m_held = held;
        m_calls = 0;
        m_done = 0;
        // A disturbance not yet made goes with the run it was meant for.
        m_run = std::make_unique<QObject>();
    }
    // The renderer disturbed since the last disturb(); 0 when none was.
    qint64 done() const { return m_done; }

    QCoro::Task<std::optional<QString>> markdown(QString html, QDeadlineTimer deadline,
                                                 std::optional<std::chrono::milliseconds> workUntil) override
    {
        if (++m_calls == m_at && m_kind != Kind::none) {
            QTimer::singleShot(50, m_run.get(), [this, kind = m_kind, held = m_held] {
                const qint64 renderer = m_real.rendererPid();
                if (renderer <= 0)
                    return;
                m_done = renderer;
                ::kill(pid_t(renderer), kind == Kind::end ? SIGKILL : SIGSTOP);
                if (kind == Kind::hold)
                    QTimer::singleShot(held, Qt::PreciseTimer, [renderer] { ::kill(pid_t(renderer), SIGCONT); });
            });
        }
        const std::optional<QString> answer = co_await m_real.markdown(std::move(html), deadline, workUntil);
        m_lastStop = m_real.lastStop();
        co_return answer;
    }
    std::optional<std::chrono::milliseconds> workTime() override { return m_real.workTime(); }

private:
    WebConverter& m_real;
    Kind m_kind = Kind::none;
    int m_at = 0;
    std::chrono::milliseconds m_held{0};
    int m_calls = 0;
    qint64 m_done = 0;
    std::unique_ptr<QObject> m_run = std::make_unique<QObject>();
};

bool holdsEverySection(const QString& body, int chapters, int sections)
{
    for (int chapter = 1; chapter <= chapters; ++chapter) {
        for (int section = 1; section <= sections; ++section) {
            if (!body.contains(QStringLiteral("Section %1.%2\n").arg(chapter).arg(section)))
                return false;
        }
    }
    return true;
}

// Books of a few kilobytes crafted to hold the converter for minutes
// (100,000 nested elements; 28 MB of stray "</p>"; 100,000 elements of a
// letter nested 200 deep) are refused from their markup, the converter
// doing no work on them, and an honest book imported after them reads
// whole.
TEST_F(ImportEPUBConverted, ACraftedBookIsRefusedWithoutConvertingAndTheNextBookReads)
{
    QCoro::waitFor(converter.prepare());
    for (const char* name : {"nested-divs.epub", "stray-paragraphs.epub", "deep-letters.epub"}) {
        const std::optional<std::chrono::milliseconds> before = converter.workTime();
        const qint64 renderer = converter.rendererPid();
        EXPECT_FALSE(import(testing::fixturePath(QLatin1String(name)))) << name;
        ASSERT_FALSE(library->pending().isEmpty()) << name;
        EXPECT_EQ(library->pending().last().error, QStringLiteral("This book is too large to import.")) << name;
        EXPECT_EQ(converter.rendererPid(), renderer) << name << ": the renderer was ended";
        EXPECT_LE(converter.workTime().value() - before.value(), std::chrono::milliseconds(50))
            << name << ": the converter worked on it";
    }
    QTemporaryDir dir;
    const QString textbook =
        testing::writeTemporary(dir.path(), QStringLiteral("textbook.epub"), testing::mathTextbook(2, 2));
    const std::optional<Article> read = import(textbook);
    ASSERT_TRUE(read) << qPrintable(library->pending().last().error.value_or(QString()));
    EXPECT_TRUE(holdsEverySection(read->body, 2, 2));
}

// A book's allowance is spent by the converter's work, not by the time
// other programs keep it waiting: a textbook reads whole while its renderer
// is held still, as on a machine kept busy, for longer than the first
// chapter's allowance.
TEST_F(ImportEPUBConverted, ABookReadsWholeWhileTheMachineKeepsTheConverterWaiting)
{
    QTemporaryDir dir;
    const QString textbook =
        testing::writeTemporary(dir.path(), QStringLiteral("textbook.epub"), testing::mathTextbook(2, 2));
    qint64 held = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const qint64 renderer = converter.rendererPid();
        if (held || renderer <= 0)
            return;
        held = renderer;
        ::kill(pid_t(renderer), SIGSTOP);
        QTimer::singleShot(5000, Qt::PreciseTimer, [renderer] { ::kill(pid_t(renderer), SIGCONT); });
    });
    watch.start(5);
    const std::optional<Article> read = import(textbook);
    ASSERT_NE(held, 0) << "the renderer was never held";
    ASSERT_TRUE(read) << qPrintable(library->pending().value(0).error.value_or(QString()));
    EXPECT_TRUE(holdsEverySection(read->body, 2, 2));
}

// A quota of processor time for one process, as a cgroup's CPU quota gives
// it: the process runs `on` out of every `period` and is held still for the
// rest, by a thread of its own, whatever the main thread is doing. With a
// crowd, the process shares one processor with that many threads that spin
// without end, as on a machine busy with other programs: in its time it
// mostly waits for the processor.
class ProcessorQuota {
public:
    ProcessorQuota(std::chrono::milliseconds on, std::chrono::milliseconds period, int crowd = 0)
        : m_thread([this, on, period] {
              qint64 held = 0;
              while (!m_stop) {
                  const qint64 pid = m_pid;
                  if (held <= 0 && pid <= 0) {
                      std::this_thread::sleep_for(std::chrono::milliseconds(1));
                      continue;
                  }
                  if (held > 0 && held != pid)
                      ::kill(pid_t(held), SIGCONT);
                  held = pid;
                  if (held > 0) {
                      if (m_crowded)
                          pinThreads(held);
                      ::kill(pid_t(held), SIGCONT);
                  }
                  std::this_thread::sleep_for(on);
                  if (held > 0)
                      ::kill(pid_t(held), SIGSTOP);
                  std::this_thread::sleep_for(period - on);
              }
              if (held > 0)
                  ::kill(pid_t(held), SIGCONT);
          })
    {
        if (crowd <= 0)
            return;
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
            return;
        cpu_set_t processor;
        CPU_ZERO(&processor);
        for (int cpu = CPU_SETSIZE - 1; cpu >= 0; --cpu)
            if (CPU_ISSET(cpu, &allowed)) {
                CPU_SET(cpu, &processor);
                break;
            }
        m_processor = processor;
        m_crowded = true;
        for (int i = 0; i < crowd; ++i)
            m_crowd.emplace_back([this] {
                sched_setaffinity(0, sizeof m_processor, &m_processor);
                while (!m_stop) {
                }
            });
    }
    ~ProcessorQuota()
    {
        m_stop = true;
        m_thread.join();
        for (std::thread& spinner : m_crowd)
            spinner.join();
    }
    void hold(qint64 pid) { m_pid = pid; }

private:
    // Every thread of the process, new ones too, onto the crowd's processor.
    void pinThreads(qint64 pid)
    {
        const QStringList threads =
            QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString& thread : threads)
            sched_setaffinity(pid_t(thread.toLongLong()), sizeof m_processor, &m_processor);
    }

    std::atomic<qint64> m_pid{0};
    std::atomic<bool> m_stop{false};
    cpu_set_t m_processor{};
    std::atomic<bool> m_crowded{false};
    std::vector<std::thread> m_crowd;
    std::thread m_thread;
};

// A book's limits count the converter's work, not passing time: with its
// renderer given a twenty-fifth of a processor, and that processor shared
// with three threads that never rest, an honest book reads whole,
// word for word, though its reading takes many times the converter's
// time-out and the reading's time, each set to three times the work the
// book takes (times the machine's time factor).
TEST_F(ImportEPUBConverted, ABookReadsWholeWhileTheConverterHasATwentyFifthOfAProcessor)
{
    QTemporaryDir dir;
    QByteArray paragraph;
    const QByteArrayList words = QByteArray("the ferry left at dawn and the island was a grey line behind them").split(' ');
    for (int w = 0; paragraph.size() < 512 * 1024; ++w)
        paragraph += words[w % words.size()] + (w % 11 == 10 ? ". " : " ");
    paragraph = paragraph.trimmed();
    const QString path = testing::writeTemporary(
        dir.path(), QStringLiteral("paragraph.epub"),
        testing::makeBook("<package><manifest><item id=\"c\" href=\"c.xhtml\" media-type=\"application/xhtml+xml\"/>"
                          "</manifest><spine><itemref idref=\"c\"/></spine></package>",
                          {{"OEBPS/c.xhtml", "<html><body><p>" + paragraph + "</p></body></html>"}}));
    // The work the book takes, read with nothing in its way.
    QCoro::waitFor(converter.prepare());
    const std::chrono::milliseconds before = converter.workTime().value();
    const std::optional<Article> quiet = import(path);
    ASSERT_TRUE(quiet) << qPrintable(library->pending().value(0).error.value_or(QString()));
    EXPECT_EQ(quiet->body, QString::fromUtf8(paragraph));
    library->deleteArticle(quiet->id);
    const std::chrono::milliseconds work = converter.workTime().value() - before;

    // Work done in bursts of a few milliseconds, on a processor that runs
    // other programs between them, costs more than the same work done at
    // once (caches filled anew each time): on a busy machine the margin
    // grows with it.
    const std::chrono::milliseconds limit =
        std::max(std::chrono::milliseconds(testing::testDeadlineMs(int(3 * work.count()))), std::chrono::milliseconds(1000));
    WebConverter slowed(limit);
    prepareRunning(slowed);
    ASSERT_GT(slowed.rendererPid(), 0);
    std::optional<Article> busy;
    QElapsedTimer clock;
    {
        ProcessorQuota quota(std::chrono::milliseconds(4), std::chrono::milliseconds(100), 3);
        QTimer follow;
        QObject::connect(&follow, &QTimer::timeout, [&] { quota.hold(slowed.rendererPid()); });
        follow.start(5);
        quota.hold(slowed.rendererPid());
        clock.start();
        busy = testing::finish(importEPUB(*library, path, slowed, {.readingTime = limit}));
    }
    ASSERT_TRUE(busy) << qPrintable(library->pending().value(0).error.value_or(QString()));
    EXPECT_EQ(busy->body, QString::fromUtf8(paragraph));
    // The quota held the reading past both limits in passing time.
    EXPECT_GT(clock.elapsed(), limit.count()) << "the work was " << work.count() << " ms";
}

// Markup that yields nothing runs out of its allowance of work on any
// machine: with its renderer given a twenty-fifth of a processor, far
// longer than the converter's time-out in passing time, it gets the message
// it gets when nothing is in its way. (Its empty elements are fewer than
// the weighing refuses before converting, so the converter meets them.)
TEST_F(ImportEPUBConverted, ACraftedBookGetsTheSameMessageOnABusyMachine)
{
    QTemporaryDir dir;
    const QString path = testing::writeTemporary(
        dir.path(), QStringLiteral("crafted.epub"),
        testing::makeBook("<package><manifest><item id=\"c\" href=\"c.xhtml\" media-type=\"application/xhtml+xml\"/>"
                          "</manifest><spine><itemref idref=\"c\"/></spine></package>",
                          {{"OEBPS/c.xhtml", "<html><body><p>Words.</p>" + QByteArray("<i></i>").repeated(90'000)
                                                 + "</body></html>"}}));
    const EPUBLimits small{.conversionTime = std::chrono::milliseconds(100)};
    EXPECT_FALSE(testing::finish(importEPUB(*library, path, converter, small)));
    ASSERT_EQ(library->pending().size(), 1);
    const QString quiet = library->pending().last().error.value_or(QString());
    EXPECT_EQ(quiet, QStringLiteral("This book is too large to import."));

    WebConverter slowed(std::chrono::seconds(1));
    prepareRunning(slowed);
    ASSERT_GT(slowed.rendererPid(), 0);
    QElapsedTimer clock;
    {
        ProcessorQuota quota(std::chrono::milliseconds(4), std::chrono::milliseconds(100));
        QTimer follow;
        QObject::connect(&follow, &QTimer::timeout, [&] { quota.hold(slowed.rendererPid()); });
        follow.start(5);
        quota.hold(slowed.rendererPid());
        clock.start();
        EXPECT_FALSE(testing::finish(importEPUB(*library, path, slowed, small)));
    }
    ASSERT_EQ(library->pending().size(), 2);
    EXPECT_EQ(library->pending().last().error.value_or(QString()), quiet);
    EXPECT_TRUE(library->articles().isEmpty());
    EXPECT_GT(clock.elapsed(), 1000) << "the quota held the reading past the time-out";
}

// A chapter whose renderer is ended while it converts is converted again in
// a fresh one: the book reads whole, no chapter left out.
TEST_F(ImportEPUBConverted, AChapterWhoseRendererIsEndedIsConvertedAgain)
{
    QTemporaryDir dir;
    const QString textbook =
        testing::writeTemporary(dir.path(), QStringLiteral("textbook.epub"), testing::mathTextbook(4, 3));
    Disturbed disturbed(converter);
    disturbed.disturb(Disturbed::Kind::end, 2);
    const std::optional<Article> read = testing::finish(importEPUB(*library, textbook, disturbed));
    ASSERT_GT(disturbed.done(), 0) << "no renderer was ended";
    ASSERT_TRUE(read) << qPrintable(library->pending().value(0).error.value_or(QString()));
    EXPECT_TRUE(holdsEverySection(read->body, 4, 3));
}

// Books imported one after another, honest ones and markup that yields
// nothing, while the renderer is ended, held still longer than a chapter's
// allowance or left alone, in a seeded order: after every import an honest
// book is whole and the other is refused, whatever came before.
// QUILLMAR_TEST_SEED replays one run.
TEST_F(ImportEPUBConverted, AfterAnyRunOfImportsAnHonestBookIsWholeAndNothingElseIsKept)
{
    for (const unsigned seed : quillmar::testing::testSeeds({20261216u})) {
        SCOPED_TRACE("QUILLMAR_TEST_SEED=" + std::to_string(seed));
        std::mt19937 random(seed);
        const auto pick = [&random](int count) {
            return int(std::uniform_int_distribution<int>(0, count - 1)(random));
        };
        QTemporaryDir dir;
        Disturbed disturbed(converter);
        // Each seed's books join those of the seeds before it.
        qsizetype kept = library->articles().size();
        for (int step = 0; step < 10; ++step) {
            const bool honest = pick(3) != 0;
            const int chapters = 2 + pick(3);
            const auto kind = Disturbed::Kind(pick(3));
            disturbed.disturb(kind, 1 + pick(chapters));
            QByteArray bytes;
            if (honest) {
                bytes = testing::mathTextbook(chapters, 2);
            } else {
                const char* units[] = {"</p>", "<i></i>", "<!---->"};
                const char* unit = units[pick(3)];
                bytes = testing::makeBook(
                    "<package><manifest><item id=\"c\" href=\"c.xhtml\" media-type=\"application/xhtml+xml\"/>"
                    "</manifest><spine><itemref idref=\"c\"/></spine></package>",
                    {{"OEBPS/c.xhtml", "<html><body>" + QByteArray(unit).repeated(8 * 1024 * 1024 / qstrlen(unit))
                                           + "</body></html>"}});
            }
            SCOPED_TRACE("step " + std::to_string(step) + (honest ? ": a book of " : ": markup of nothing, ")
                         + std::to_string(chapters) + " chapters, disturbed " + std::to_string(int(kind)));
            const QString path =
                testing::writeTemporary(dir.path(), QStringLiteral("book%1.epub").arg(step), bytes);
            const std::optional<Article> read = testing::finish(importEPUB(*library, path, disturbed));
            if (honest) {
                // This book's error: earlier ones stay before it.
                ASSERT_TRUE(read) << qPrintable(
                    library->pending().value(library->pending().size() - 1).error.value_or(QString()));
                EXPECT_TRUE(holdsEverySection(read->body, chapters, 2));
                ++kept;
            } else {
                EXPECT_FALSE(read);
                ASSERT_FALSE(library->pending().isEmpty());
                const QString error = library->pending().last().error.value_or(QString());
                EXPECT_TRUE(error == QStringLiteral("This book is too large to import.")
                            || error == QStringLiteral("No text could be read from this book."))
                    << qPrintable(error);
            }
            EXPECT_EQ(library->articles().size(), kept);
        }
    }
}

// An honest book of two thousand chapter files and a million words reads
// whole with the real converter: the memory each chapter may take and the
// time its text buys are not spent by a long book's count of chapters.
TEST_F(ImportEPUBConverted, AnEpicOfTwoThousandChaptersReads)
{
    QTemporaryDir dir;
    const QString path = testing::writeTemporary(dir.path(), QStringLiteral("epic.epub"), testing::epicBook(2000, 500));
    const std::optional<Article> read = import(path);
    ASSERT_TRUE(read) << qPrintable(library->pending().value(0).error.value_or(QString()));
    EXPECT_GE(read->wordCount, 1'000'000);
    EXPECT_TRUE(library->pending().isEmpty());
}

// Formulas read as they are written. A book pandoc made from TeX (pandoc
// --mathml, math-book.md beside the fixture), and a chapter of hand-nested
// scripts, fractions and roots with no TeX in it: each formula reads as
// text, scripts raised or marked, the parts of fractions and roots grouped,
// and the TeX the book carries along is not repeated.
TEST_F(ImportEPUBConverted, FormulasReadAsWritten)
{
    const std::optional<Article> book = import(testing::fixturePath(QStringLiteral("math-book.epub")));
    ASSERT_TRUE(book) << qPrintable(library->pending().value(0).error.value_or(QString()));
    EXPECT_TRUE(book->body.contains(QStringLiteral("The curve is x² + (a−0)/√b = y\\_k near the origin.")))
        << qPrintable(book->body);
    EXPECT_TRUE(book->body.contains(QStringLiteral("\n\n∑\\_(i=1)^n i² = (n(n+1)(2n+1))/6\n\n"))) << qPrintable(book->body);
    EXPECT_TRUE(book->body.contains(QStringLiteral("Euler wrote e^(iπ) + 1 = 0, and the cube root ∛x of x₁₂ grows slowly.")))
        << qPrintable(book->body);
    EXPECT_FALSE(book->body.contains(QStringLiteral("frac"))) << qPrintable(book->body);

    QTemporaryDir dir;
    const QByteArray chapter =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" "
        "xmlns:m=\"http://www.w3.org/1998/Math/MathML\"><head><title>Roots</title></head><body>"
        "<p>First <math xmlns=\"http://www.w3.org/1998/Math/MathML\"><mrow><msup><mrow><mo>(</mo><mi>a</mi><mo>+</mo>"
        "<mi>b</mi><mo>)</mo></mrow><mrow><mi>n</mi><mo>−</mo><mn>1</mn></mrow></msup><mo>=</mo><msqrt><mfrac><msub>"
        "<mi>x</mi><mrow><mi>i</mi><mo>,</mo><mi>j</mi></mrow></msub><mrow><mn>2</mn><mo>&#x2062;</mo><mi>π</mi></mrow>"
        "</mfrac></msqrt><mo>−</mo><mfrac><mn>1</mn><msup><mi>x</mi><mrow><mo>−</mo><mn>2</mn></mrow></msup></mfrac>"
        "</mrow></math>, then</p>"
        "<p>prefixed <m:math><m:msubsup><m:mi>T</m:mi><m:mn>0</m:mn><m:mi>k</m:mi></m:msubsup><m:mo>≤</m:mo>"
        "<m:mroot><m:mrow><m:mi>y</m:mi><m:mo>+</m:mo><m:mn>1</m:mn></m:mrow><m:mi>n</m:mi></m:mroot></m:math>.</p>"
        "<p>Only TeX: <math><semantics><annotation encoding=\"application/x-tex\">\\alpha_1</annotation>"
        "</semantics></math>.</p></body></html>";
    const QString path = testing::writeTemporary(
        dir.path(), QStringLiteral("roots.epub"),
        testing::makeBook("<package><manifest><item id=\"c\" href=\"c.xhtml\" media-type=\"application/xhtml+xml\"/>"
                          "</manifest><spine><itemref idref=\"c\"/></spine></package>",
                          {{"OEBPS/c.xhtml", chapter}}));
    const std::optional<Article> roots = import(path);
    ASSERT_TRUE(roots) << qPrintable(library->pending().value(0).error.value_or(QString()));
    EXPECT_TRUE(roots->body.contains(QStringLiteral("First (a + b)^(n−1) = √(x\\_(i,j)/(2π)) − 1/x⁻², then")))
        << qPrintable(roots->body);
    EXPECT_TRUE(roots->body.contains(QStringLiteral("prefixed T₀^k ≤ (y + 1)^(1/n).")))
        << qPrintable(roots->body);
    EXPECT_TRUE(roots->body.contains(QStringLiteral("Only TeX: \\\\alpha\\_1."))) << qPrintable(roots->body);
}

// A book pandoc made from TeX (pandoc --mathml, aligned-book.md beside the
// fixture) with aligned equations and a picture it could not find: each
// equation reads on a line of its own, a matrix inside one as a matrix, and
// the picture the book lacks keeps its place and its words.
TEST_F(ImportEPUBConverted, AlignedEquationsAndAPictureTheBookLacksRead)
{
    const std::optional<Article> book = import(testing::fixturePath(QStringLiteral("aligned-book.epub")));
    ASSERT_TRUE(book) << qPrintable(library->pending().value(0).error.value_or(QString()));
    EXPECT_TRUE(book->body.contains(QStringLiteral("\n\nx₁ + x₂ = 3  \nx₁ − x₂ = 1\n\n"))) << qPrintable(book->body);
    EXPECT_TRUE(book->body.contains(QStringLiteral("\n\nA = (\\[1, 1; 1, −1\\])  \n≤ B\n\n"))) << qPrintable(book->body);
    EXPECT_TRUE(book->body.contains(QStringLiteral("The lines meet once, \n\n![the two lines crossing at one point]()\n\n"
                                                   " and that is the whole argument.")))
        << qPrintable(book->body);
}

// Chapters of characters that show nothing, as references and written
// out, in quantity: whether the converter gets through them or runs out of
// time, no article of invisible text is made.
TEST_F(ImportEPUBConverted, TextThatShowsNothingIsNoText)
{
    QTemporaryDir dir;
    const QList<QByteArray> units = {"&#8203;", "\xe2\x80\x8b", "\xe2\x80\x8c&zwj;\xc2\xad&#xFEFF;"};
    for (const QByteArray& unit : units) {
        const QByteArray chapter = "<html><body><p>" + unit.repeated(16 * 1024 * 1024 / unit.size()) + "</p></body></html>";
        const QString path = testing::writeTemporary(
            dir.path(), QStringLiteral("invisible.epub"),
            testing::makeBook("<package><manifest><item id=\"c\" href=\"c.xhtml\" media-type=\"application/xhtml+xml\"/>"
                              "</manifest><spine><itemref idref=\"c\"/></spine></package>",
                              {{"OEBPS/c.xhtml", chapter}}));
        EXPECT_FALSE(import(path)) << unit.toHex().constData();
        ASSERT_FALSE(library->pending().isEmpty()) << unit.toHex().constData();
        const QString error = library->pending().last().error.value_or(QString());
        EXPECT_TRUE(error == QStringLiteral("No text could be read from this book.")
                    || error == QStringLiteral("This book is too large to import."))
            << unit.toHex().constData() << ": " << qPrintable(error);
    }
    EXPECT_TRUE(library->articles().isEmpty());
}

} // namespace
} // namespace quillmar
