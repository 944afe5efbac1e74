#include "imports/tests/support/fake_converter.h"
#include "imports/web/web_converter.h"
#include "platform/testing/ci.h"

#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <signal.h>

namespace quillmar {
namespace {

using testing::finish;

TEST(WebConverter, TurnsChaptersIntoMarkdownWithTheBookRules)
{
    WebConverter converter;
    struct Case {
        const char* what;
        QString html;
        QString markdown;
    };
    const QList<Case> cases = {
        {"a note number inside the book is raised", "<p>Word<a href=\"notes.xhtml#n7\">7</a> and<a href=\"#n8\">[8]</a></p>",
         "Word<sup>7</sup> and<sup>8</sup>"},
        {"four digits stay plain", "<p>Year <a href=\"#y\">1234</a></p>", "Year 1234"},
        {"a number in a superscript stays one superscript", "<p>x<sup><a href=\"#n\">12</a></sup></p>", "x<sup>12</sup>"},
        {"an empty superscript vanishes", "<p>x<sup></sup>y</p>", "xy"},
        {"web and mail links stay links",
         "<p><a href=\"HTTPS://example.org/\">site</a> <a href=\"mailto:a@example.org\">mail</a> <a href=\"ch2.xhtml\">on</a></p>",
         "[site](HTTPS://example.org/) [mail](mailto:a@example.org) on"},
        {"pictures: data and empty sources dropped, alt text cleaned",
         "<p>a<img src=\"data:image/png;base64,AAAA\"/><img src=\"\"/><img src=\"\" alt=\" \"/>"
         "<img src=\"quillmar-epub-1\" alt=\"A [big]\n   boat\"/>b</p>",
         "a\n\n![A big boat](quillmar-epub-1)\n\nb"},
        {"a picture not taken keeps its place and its alt text",
         "<p>a<img src=\"\" alt=\"The [ferry]\n at dawn\"/>b<img alt=\"x\"/></p>",
         "a\n\n![The ferry at dawn]()\n\nb\n\n![x]()"},
        {"captions lose their asterisks; empty ones vanish",
         "<figure><figcaption>The *grey*\n  boat</figcaption></figure><figure><figcaption> </figcaption></figure>",
         "*The grey boat*"},
        {"nav, script, style and the head vanish",
         "<html><head><title>Title</title><style>p{}</style></head><body><nav><a href=\"a\">Contents</a></nav>"
         "<script>var x = 1;</script><h1>Head</h1><p>Text</p></body></html>",
         "# Head\n\nText"},
        {"the book's options", "<ul><li>one</li></ul><hr/><p><em>e</em> <strong>s</strong></p><pre><code>c</code></pre>",
         "-   one\n\n* * *\n\n*e* **s**\n\n```\nc\n```"},
        {"preformatted text without code keeps its lines and indentation",
         "<p>Before</p><pre>Dear Sir,\n    I write in haste.\n\n        Yours, <i>A.</i><br/>P.S. `x` &lt;b&gt;</pre><p>After</p>",
         "Before\n\n```\nDear Sir,\n    I write in haste.\n\n        Yours, A.\nP.S. `x` <b>\n```\n\nAfter"},
        {"preformatted text keeps its doubled blank lines, with or without code",
         "<p>a</p>\n\n\n<pre>One,\n\n\nTwo\n\n\n\n  three</pre><pre><code>x\n\n\ny</code></pre>",
         "a\n\n```\nOne,\n\n\nTwo\n\n\n\n  three\n```\n\n```\nx\n\n\ny\n```"},
        {"a fence longer than any run of backticks inside", "<pre>a\n```\nb</pre>", "````\na\n```\nb\n````"},
        {"an empty preformatted block vanishes", "<p>a</p><pre>  \n </pre><p>b</p>", "a\n\nb"},
        {"markup shown as text stays text",
         "<p>Text &lt;b&gt;not bold&lt;/b&gt; and &lt;script&gt;x&lt;/script&gt;, &lt;!-- c --&gt; and &amp;lt;</p>",
         "Text \\<b>not bold\\</b> and \\<script>x\\</script>, \\<!-- c --> and \\&lt;"},
        {"an element holding only a picture is no blank one", "<p>a<span><img src=\"quillmar-epub-2\"/></span>b</p>",
         "a\n\n![](quillmar-epub-2)\n\nb"},
        {"the empty paragraphs of stray closing tags leave nothing",
         "<p>a</p>" + QString(QStringLiteral("</p>")).repeated(2000) + "<p>b</p>", "a\n\nb"},
        {"never three line breaks, never white space at the ends",
         "\n<p> </p><div><p>a</p></div><div><div><p>b</p></div></div><p>\n</p>\n\n", "a\n\nb"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(finish(converter.markdown(c.html)), std::optional<QString>(c.markdown)) << c.what;
}

// Formulas as text, however the book nests them.
TEST(WebConverter, WritesFormulasAsText)
{
    WebConverter converter;
    const QString m = QStringLiteral("<math xmlns=\"http://www.w3.org/1998/Math/MathML\"%1>%2</math>");
    struct Case {
        const char* what;
        QString html;
        QString markdown;
    };
    const QList<Case> cases = {
        {"a fence closes a term, a leading sign is no operator between terms",
         "<p>" + m.arg("", "<mrow><mo>(</mo><mi>a</mi><mo>+</mo><mi>b</mi><mo>)</mo><mo>=</mo><mo>−</mo><mi>c</mi></mrow>") + "</p>",
         "(a + b) = −c"},
        {"a script of letters is marked and grouped; of digits, raised",
         "<p>" + m.arg("", "<msup><mi>e</mi><mrow><mo>−</mo><mi>x</mi><mn>2</mn></mrow></msup><msup><mi>y</mi><mn>10</mn></msup>")
             + "</p>",
         "e^(−x2)y¹⁰"},
        {"a fraction of fractions groups each part",
         "<p>" + m.arg("", "<mfrac><mfrac><mn>1</mn><mi>a</mi></mfrac><mrow><mi>b</mi><mo>+</mo><mn>1</mn></mrow></mfrac>") + "</p>",
         "(1/a)/(b+1)"},
        {"a display formula is a paragraph of its own",
         "<p>So" + m.arg(" display=\"block\"", "<msub><mi>a</mi><mi>n</mi></msub>") + "holds.</p>", "So\n\na\\_n\n\nholds."},
        {"a matrix by rows, fenced lists, a hat",
         "<p>" + m.arg("", "<mtable><mtr><mtd><mn>1</mn></mtd><mtd><mn>0</mn></mtd></mtr><mtr><mtd><mn>0</mn></mtd>"
                           "<mtd><mn>1</mn></mtd></mtr></mtable><mfenced><mi>x</mi><mi>y</mi></mfenced>"
                           "<mover accent=\"true\"><mi>v</mi><mo>^</mo></mover>")
             + "</p>",
         "\\[1, 0; 0, 1\\](x, y)v̂"},
        {"aligned equations stand on lines of their own, each spaced as one row",
         "<p>So" + m.arg(" display=\"block\"", "<mtable columnalign=\"right left\"><mtr><mtd><mi>x</mi><mo>+</mo><mi>y</mi></mtd>"
                                             "<mtd><mo>=</mo><mn>3</mn></mtd></mtr><mtr><mtd></mtd><mtd><mrow><mo>≤</mo>"
                                             "<mi>z</mi></mrow></mtd><mtd></mtd></mtr></mtable>") + "holds.</p>",
         "So\n\nx + y = 3  \n≤ z\n\nholds."},
        {"inline, aligned equations are separated by semicolons; a cell after a relation makes the alignment",
         "<p>" + m.arg("", "<mtable><mtr><mtd><msub><mi>x</mi><mn>1</mn></msub></mtd><mtd><mo>=</mo><mrow><mo>(</mo><mtable><mtr>"
                           "<mtd><mn>0</mn></mtd><mtd><mo>−</mo><mn>1</mn></mtd></mtr></mtable><mo>)</mo></mrow></mtd>"
                           "<mtd></mtd><mtd></mtd></mtr><mtr><mtd><mi>y</mi></mtd><mtd><mo>=</mo><mn>2</mn></mtd></mtr></mtable>")
             + "</p>",
         "x₁ = (\\[0, −1\\]); y = 2"},
        {"markup written as text in a formula stays text",
         "<p>" + m.arg("", "<mi>a</mi><mo>&lt;</mo><mi>b</mi><mo>*</mo><mi>c</mi>") + "</p>", "a < b\\*c"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(finish(converter.markdown(c.html)), std::optional<QString>(c.markdown)) << c.what;
}

TEST(WebConverter, TwoCallsAtFirstUseBothWaitForThePage)
{
    WebConverter converter;
    QCoro::Task<std::optional<QString>> first = converter.markdown(QStringLiteral("<p>one</p>"));
    QCoro::Task<std::optional<QString>> second = converter.markdown(QStringLiteral("<p>two</p>"));
    EXPECT_EQ(finish(std::move(first)), std::optional<QString>(QStringLiteral("one")));
    EXPECT_EQ(finish(std::move(second)), std::optional<QString>(QStringLiteral("two")));
}

TEST(WebConverter, AChapterRunsNothingAndFetchesNothing)
{
    WebConverter converter;
    const QString hostile = QStringLiteral(
        "<script>window.ran = 'script';</script><img src=\"x.png\" onerror=\"window.ran = 'onerror'\">"
        "<svg onload=\"window.ran = 'svg'\"></svg><p>\u2028quote \" and </script> end</p>");
    const std::optional<QString> markdown = finish(converter.markdown(hostile));
    ASSERT_TRUE(markdown);
    EXPECT_TRUE(markdown->contains(QStringLiteral("quote \" and")));
    QCoro::waitFor(converter.runForTesting(QStringLiteral("window.toMarkdown = function () { return String(window.ran); }")));
    EXPECT_EQ(finish(converter.markdown(QString())), std::optional<QString>(QStringLiteral("undefined")));
}

TEST(WebConverter, AConversionThatNeverAnswersEndsAtItsTimeOutAndTheNextWorks)
{
    // The time-out also bounds the page's first load and the script that
    // puts the endless converter in: a busy machine gets more of it.
    WebConverter converter(std::chrono::milliseconds(quillmar::testing::testDeadlineMs(5000)));
    QCoro::waitFor(converter.runForTesting(QStringLiteral("window.toMarkdown = function () { for (;;) {} }")));
    EXPECT_EQ(finish(converter.markdown(QStringLiteral("<p>lost</p>"))), std::nullopt);
    EXPECT_EQ(converter.lastStop(), MarkdownConverter::Stop::time);
    EXPECT_EQ(finish(converter.markdown(QStringLiteral("<p>found</p>"))), std::optional<QString>(QStringLiteral("found")));
}

// A long chapter reaches the page in pieces: each character arrives as it
// was, wherever a piece ends, and a lone half of a surrogate pair arrives
// as the replacement character.
TEST(WebConverter, ALongChapterArrivesWhole)
{
    WebConverter converter;
    QCoro::waitFor(converter.runForTesting(QStringLiteral("window.toMarkdown = function (html) { return html; }")));
    const QString awkward = QStringLiteral("\U0001F600\"quote\" back\\slash </script> \u2028\u2029\r\n\t\u0001\u00E9\u6F22");
    QString chapter;
    while (chapter.size() < 700'000)
        chapter += QStringLiteral("<p>Plain prose of the chapter.</p>") + awkward;
    // A pair across every likely piece boundary, and on either side of it.
    for (const qsizetype at : {qsizetype(65'535), qsizetype(131'071), qsizetype(262'143), qsizetype(262'144),
                               qsizetype(524'287)}) {
        chapter[at - 1] = u'x';
        chapter[at] = QChar(0xD83D);
        chapter[at + 1] = QChar(0xDE00);
        chapter[at + 2] = u'y';
    }
    // Halves of pairs those cut apart become letters.
    for (qsizetype i = 0; i < chapter.size(); ++i) {
        if (chapter[i].isHighSurrogate() && i + 1 < chapter.size() && chapter[i + 1].isLowSurrogate())
            ++i;
        else if (chapter[i].isSurrogate())
            chapter[i] = u'z';
    }
    const QString arrived = finish(converter.markdown(chapter)).value_or(QString());
    qsizetype same = 0;
    while (same < std::min(arrived.size(), chapter.size()) && arrived[same] == chapter[same])
        ++same;
    EXPECT_EQ(same, chapter.size()) << "arrived " << arrived.size() << " characters, the first "
                                    << qPrintable(arrived.mid(same, 12).toUtf8().toHex()) << " where "
                                    << qPrintable(chapter.mid(same, 12).toUtf8().toHex()) << " was sent";
    EXPECT_EQ(arrived.size(), chapter.size());
    const QString lone = QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b") + QChar(0xDC00);
    EXPECT_EQ(finish(converter.markdown(lone)), std::optional<QString>(QStringLiteral("a\uFFFDb\uFFFD")));
}

// A page that builds without end is stopped once its renderer outgrows the
// memory limit, long before its time-out, and the next chapter converts in
// a fresh page.
TEST(WebConverter, AChapterThatOutgrowsTheMemoryLimitIsStoppedAndTheNextWorks)
{
    WebConverter converter(std::chrono::minutes(10));
    EXPECT_EQ(converter.memoryLimit(), WebConverter::DefaultMemoryLimit);
    QCoro::waitFor(converter.runForTesting(QStringLiteral(
        "window.toMarkdown = function () { var kept = []; for (;;) kept.push(new Array(100000).fill(kept.length)); }")));
    EXPECT_EQ(finish(converter.markdown(QStringLiteral("<p>lost</p>"))), std::nullopt);
    EXPECT_EQ(converter.lastStop(), MarkdownConverter::Stop::memory);
    EXPECT_EQ(finish(converter.markdown(QStringLiteral("<p>found</p>"))), std::optional<QString>(QStringLiteral("found")));
}

// What an earlier chapter left in the renderer does not count against the
// next: a renderer that already holds most of the limit is replaced before
// the next chapter is sent.
TEST(WebConverter, ARendererLeftFullIsReplacedBeforeTheNextChapter)
{
    WebConverter converter;
    converter.setMemoryLimit(qint64(2) * 1024 * 1024 * 1024);
    QCoro::waitFor(converter.runForTesting(QStringLiteral(
        "window.toMarkdown = function (html) { window.kept = [];"
        " for (var i = 0; i < 300; ++i) window.kept.push(new Array(100000).fill(i)); return 'kept ' + html; }")));
    EXPECT_EQ(finish(converter.markdown(QStringLiteral("one"))), std::optional<QString>(QStringLiteral("kept one")));
    converter.setMemoryLimit(qint64(200) * 1024 * 1024);
    EXPECT_EQ(finish(converter.markdown(QStringLiteral("<p>two</p>"))), std::optional<QString>(QStringLiteral("two")));
}

// A call's allowance of work is the renderer's time on the processor: a
// renderer kept from running (as other programs keep it on a busy machine)
// spends none of it, and one that works past it is stopped.
TEST(WebConverter, ACallIsStoppedByTheWorkItDoesNotByTheTimeItWaits)
{
    using namespace std::chrono_literals;
    WebConverter converter(std::chrono::minutes(10));
    // Half a second, then the answer.
    QCoro::waitFor(converter.runForTesting(QStringLiteral(
        "window.toMarkdown = function () { var end = Date.now() + 500; while (Date.now() < end) {} return 'done'; }")));
    const std::chrono::milliseconds before = converter.workTime().value();
    const qint64 renderer = converter.rendererPid();
    ASSERT_GT(renderer, 0);
    // The renderer is held still for the first four seconds of the call,
    // longer than its allowance of three.
    ::kill(pid_t(renderer), SIGSTOP);
    QTimer::singleShot(4000, Qt::PreciseTimer, [renderer] { ::kill(pid_t(renderer), SIGCONT); });
    EXPECT_EQ(finish(converter.markdown(QStringLiteral("<p>x</p>"), QDeadlineTimer::Forever, before + 3s)),
              std::optional<QString>(QStringLiteral("done")));

    // Work without end is stopped once it passes the allowance.
    QCoro::waitFor(converter.runForTesting(QStringLiteral("window.toMarkdown = function () { for (;;) {} }")));
    const std::chrono::milliseconds start = converter.workTime().value();
    EXPECT_EQ(finish(converter.markdown(QStringLiteral("<p>lost</p>"), QDeadlineTimer::Forever, start + 1s)),
              std::nullopt);
    EXPECT_EQ(converter.lastStop(), MarkdownConverter::Stop::work);
    EXPECT_GE(converter.workTime().value() - start, 1s);
    EXPECT_EQ(converter.rendererPid(), 0) << "the renderer that passed it is ended";
    // An allowance already spent answers at once; then a fresh one works.
    EXPECT_EQ(finish(converter.markdown(QStringLiteral("<p>late</p>"), QDeadlineTimer::Forever, start)), std::nullopt);
    EXPECT_EQ(converter.lastStop(), MarkdownConverter::Stop::work);
    EXPECT_EQ(finish(converter.markdown(QStringLiteral("<p>found</p>"), QDeadlineTimer::Forever,
                                        converter.workTime().value() + 10s)),
              std::optional<QString>(QStringLiteral("found")));
}

// A call counted in work has its time-out counted in work too: it ends
// once the renderer has worked that long in it, or has for as long neither
// worked nor waited for a processor (held still, it hangs), and the next
// call works in a fresh renderer.
TEST(WebConverter, ACallCountedInWorkEndsAtItsTimeOutOfWorkOrWhenItsRendererHangs)
{
    using namespace std::chrono_literals;
    WebConverter converter(2s);
    QCoro::waitFor(converter.runForTesting(QStringLiteral("window.toMarkdown = function () { for (;;) {} }")));
    const std::chrono::milliseconds start = converter.workTime().value();
    EXPECT_EQ(finish(converter.markdown(QStringLiteral("<p>lost</p>"), QDeadlineTimer::Forever, start + 1h)),
              std::nullopt);
    EXPECT_EQ(converter.lastStop(), MarkdownConverter::Stop::time);
    EXPECT_GE(converter.workTime().value() - start, 2s);
    EXPECT_EQ(converter.rendererPid(), 0) << "the renderer that passed it is ended";

    QCoro::waitFor(converter.runForTesting(QStringLiteral("window.toMarkdown = function () { return 'kept'; }")));
    const qint64 renderer = converter.rendererPid();
    ASSERT_GT(renderer, 0);
    ::kill(pid_t(renderer), SIGSTOP);
    EXPECT_EQ(finish(converter.markdown(QStringLiteral("<p>held</p>"), QDeadlineTimer::Forever,
                                        converter.workTime().value() + 1h)),
              std::nullopt);
    ::kill(pid_t(renderer), SIGCONT);
    EXPECT_EQ(converter.lastStop(), MarkdownConverter::Stop::time);
    EXPECT_EQ(finish(converter.markdown(QStringLiteral("<p>found</p>"), QDeadlineTimer::Forever,
                                        converter.workTime().value() + 1h)),
              std::optional<QString>(QStringLiteral("found")));
}

// A renderer that dies while the converter's page loads leaves no call
// waiting: the call answers (the empty text, as for any page that died,
// when the load had not ended) and the next converts in a fresh page.
TEST(WebConverter, ARendererThatDiesWhileThePageLoadsLeavesNoCallWaiting)
{
    WebConverter converter;
    qint64 ended = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (ended || converter.rendererPid() <= 0)
            return;
        ended = converter.rendererPid();
        ::kill(pid_t(ended), SIGKILL);
    });
    watch.start(1);
    const std::optional<QString> first = finish(converter.markdown(QStringLiteral("<p>first</p>")));
    watch.stop();
    ASSERT_GT(ended, 0);
    EXPECT_TRUE(first == QString() || first == QStringLiteral("first")) << qPrintable(first.value_or("(none)"));
    EXPECT_EQ(finish(converter.markdown(QStringLiteral("<p>found</p>"))), std::optional<QString>(QStringLiteral("found")));
}

// A renderer that a busy machine keeps from starting for longer than a
// call's short time-out still loads the converter's page, and the call
// converts in it: the start is no call.
TEST(WebConverter, ARendererSlowToStartStillConverts)
{
    WebConverter converter(std::chrono::seconds(2));
    qint64 held = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (held || converter.rendererPid() <= 0)
            return;
        held = converter.rendererPid();
        ::kill(pid_t(held), SIGSTOP);
        QTimer::singleShot(3000, [held] { ::kill(pid_t(held), SIGCONT); });
    });
    watch.start(1);
    EXPECT_EQ(finish(converter.markdown(QStringLiteral("<p>found</p>"))), std::optional<QString>(QStringLiteral("found")));
    watch.stop();
    EXPECT_GT(held, 0);
}

TEST(WebConverter, ACallerDeadlineCutsTheTimeOutShort)
{
    // The time-out alone would hold the call for ten minutes.
    WebConverter converter(std::chrono::minutes(10));
    QCoro::waitFor(converter.runForTesting(QStringLiteral("window.toMarkdown = function () { for (;;) {} }")));
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(finish(converter.markdown(QStringLiteral("<p>lost</p>"), QDeadlineTimer(300))), std::nullopt);
    EXPECT_LT(clock.elapsed(), 60000);
    // A deadline already passed answers at once, and the next call works.
    EXPECT_EQ(finish(converter.markdown(QStringLiteral("<p>late</p>"), QDeadlineTimer(0))), std::nullopt);
    EXPECT_EQ(finish(converter.markdown(QStringLiteral("<p>found</p>"))), std::optional<QString>(QStringLiteral("found")));
}

} // namespace
} // namespace quillmar
