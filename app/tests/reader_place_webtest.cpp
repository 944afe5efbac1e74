// The reading place as a person keeps it in the live window: pages turned
// with the keys, the window made narrower and wider, the list shown and
// hidden with Ctrl+Alt+S, its divider dragged, the text size changed with
// Ctrl++ and Ctrl+-, the mode switched, the article left with J and opened
// again with K. The place the last move put at the top of the view stays
// there, and the article file on disk names it.
#include "app/views/app_wiring.h"
#include "platform/defaults.h"
#include "platform/files.h"
#include "platform/testing/ci.h"
#include "reader/views/reader_bridge.h"
#include "reader/views/reader_view.h"
#include "store/library.h"
#include "window/content_view.h"
#include "window/views/field_rows.h"
#include "window/views/list_view.h"
#include "window/views/main_window.h"
#include "window/views/sidebar_divider.h"
#include "window/window_settings.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QCoroTask>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>

using namespace quillmar;
using quillmar::testing::testDeadlineMs;

namespace {

class PlaceDesktop final : public Desktop {
public:
    void open(const QUrl&) override {}
};

// Paragraphs of very different lengths, as real articles have them, with a
// section heading now and then; every block names itself ("Paragraph 12.",
// "Part 3") so the test can tell them apart.
QString placeBody(int paragraphs)
{
    QString body;
    QRandomGenerator lengths(7);
    for (int i = 0; i < paragraphs; ++i) {
        if (i % 25 == 10)
            body += QStringLiteral("## Part %1\n\n").arg(i / 25 + 1);
        const int words = i % 9 == 0 ? 140 : int(lengths.bounded(3, 60));
        QString text = QStringLiteral("Paragraph %1.").arg(i);
        for (int w = 0; w < words; ++w)
            text += w % 11 == 10 ? QStringLiteral(" harbourmaster's") : QStringLiteral(" tide");
        body += text + QStringLiteral("\n\n");
    }
    return body;
}

// The same paragraphs inside one box: quoted with ">", or each an item of
// one numbered list (items apart by blank lines hold paragraphs).
QString quotedBody(int paragraphs)
{
    QString body;
    for (const QString& paragraph : placeBody(paragraphs).split(QStringLiteral("\n\n"), Qt::SkipEmptyParts)) {
        if (!paragraph.startsWith(u'#'))
            body += QStringLiteral("> ") + paragraph + QStringLiteral("\n>\n");
    }
    return body;
}

QString listBody(int items)
{
    QString body;
    int n = 0;
    for (const QString& paragraph : placeBody(items).split(QStringLiteral("\n\n"), Qt::SkipEmptyParts)) {
        if (!paragraph.startsWith(u'#'))
            body += QStringLiteral("%1. ").arg(++n) + paragraph + QStringLiteral("\n\n");
    }
    return body;
}

// The same paragraphs in many boxes of `per` paragraphs each, a heading
// before each box: quotes, numbered lists, or boxes in boxes of markup.
enum class Boxes { Quotes, Lists, NestedBoxes };
QString boxedBody(int paragraphs, int per, Boxes boxes)
{
    QString body;
    int n = 0;
    for (const QString& paragraph : placeBody(paragraphs).split(QStringLiteral("\n\n"), Qt::SkipEmptyParts)) {
        if (paragraph.startsWith(u'#'))
            continue;
        if (n % per == 0) {
            if (n > 0 && boxes == Boxes::NestedBoxes)
                body += QStringLiteral("</div>\n</div>\n\n");
            body += QStringLiteral("## Box %1\n\n").arg(n / per + 1);
            if (boxes == Boxes::NestedBoxes)
                body += QStringLiteral("<div>\n<div>\n\n");
        }
        ++n;
        if (boxes == Boxes::Quotes)
            body += QStringLiteral("> ") + paragraph + (n % per == 0 ? QStringLiteral("\n\n") : QStringLiteral("\n>\n"));
        else if (boxes == Boxes::Lists)
            body += QStringLiteral("%1. ").arg((n - 1) % per + 1) + paragraph + QStringLiteral("\n\n");
        else
            body += paragraph + QStringLiteral("\n\n");
    }
    if (boxes == Boxes::NestedBoxes)
        body += QStringLiteral("</div>\n</div>\n");
    return body;
}

Article placeArticle(const QString& id, int paragraphs, int minutesAgo)
{
    Article a;
    a.id = id;
    a.title = QStringLiteral("Tides of ") + id;
    a.url = QUrl(QStringLiteral("https://example.com/") + id);
    a.body = placeBody(paragraphs);
    a.wordCount = paragraphs * 40;
    a.savedAt = QDateTime::currentDateTime().addSecs(-60 * minutesAgo);
    return a;
}

// The view's blocks as the test counts them: the title, then each heading
// and paragraph of the text, in order. `top` is the first block that shows
// at the top of the view: in scrolling the one across the window's top
// edge, in pages the first one with a piece on the page shown.
const char* kBlocksScript = "Array.from(document.querySelectorAll('#title, #body h2, #body p'))";
const char* kTopScript =
    "(function(){var b=Array.from(document.querySelectorAll('#title, #body h2, #body p'));"
    "var pages=document.documentElement.classList.contains('pages');"
    "for (var i=0;i<b.length;i++){var rs=Array.from(b[i].getClientRects());"
    " if (pages ? rs.some(function(r){return r.height>0 && r.right>1 && r.left<innerWidth-1;})"
    "           : rs.some(function(r){return r.bottom>0;})) return i;}"
    "return -1;})()";

struct StoredPlace {
    std::optional<int> block;
    double offset = 0;
    double progress = 0; // the file leaves out a progress of 0
};

class KeptReadingPlace : public ::testing::Test {
public:
    void SetUp() override { start(paragraphs); }
    void TearDown() override
    {
        window.reset();
        library.reset();
        Defaults::shared().resetForTesting();
    }
    // A fresh library and window, as after a first start, whose long
    // article has that many paragraphs.
    void start(int longParagraphs)
    {
        window.reset();
        library.reset();
        Defaults::shared().resetForTesting();
        setting::readingMode.set(QStringLiteral("pages"));
        dir = std::make_unique<QTemporaryDir>();
        library = std::make_unique<Library>(dir->path());
        library->add(placeArticle(QStringLiteral("2024-07-01-near"), 12, 1));
        library->add(placeArticle(QStringLiteral("2024-07-01-long"), longParagraphs, 2));
        library->add(placeArticle(QStringLiteral("2024-07-01-far"), 12, 3));
        library->flushWrites();
        showWindow();
    }
    // The next start over the same library folder, its files read afresh.
    void restart()
    {
        window.reset();
        library->flushWrites();
        library.reset();
        library = std::make_unique<Library>(dir->path());
        QCoro::waitFor(library->start());
        showWindow();
    }
    void showWindow()
    {
        window = std::make_unique<MainWindow>(library.get(), &desktop);
        window->setAnimated(false);
        wireMainWindow(*window, *library);
        window->resize(1100, 760);
        window->show();
        window->activateWindow();
        // Keys go to the active window, as on a desktop.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    QVariant run(const QString& script)
    {
        auto answer = std::make_shared<std::optional<QVariant>>();
        window->reader()->page()->runJavaScript(script, [answer](const QVariant& value) { *answer = value; });
        (void)QTest::qWaitFor([&] { return answer->has_value(); }, testDeadlineMs(10000));
        return answer->value_or(QVariant());
    }
    bool waitFor(const std::function<bool()>& done, int ms = 20000) { return QTest::qWaitFor(done, testDeadlineMs(ms)); }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(window->windowHandle(), key, modifiers);
    }
    // A page or a screen on with the key, waited for until it is made: in
    // scrolling the view glides, and a busy machine may hold its last frames
    // back well after the first.
    bool turnOn(Qt::Key key = Qt::Key_Right)
    {
        const QString before = view();
        const QString target = run(QStringLiteral(
            "Math.min(scrollY + innerHeight - 60, document.documentElement.scrollHeight - innerHeight)")).toString();
        press(key);
        if (!waitFor([&] { return view() != before; }))
            return false;
        return setting::readingMode.get() == QLatin1String("pages") ||
               waitFor([&] { return std::abs(run(QStringLiteral("scrollY")).toDouble() - target.toDouble()) <= 1; });
    }
    // Ctrl+F, then the text typed key by key at a person's pace; answers
    // once the reader has been sent all of it.
    bool typeSearch(const QString& typed)
    {
        press(Qt::Key_F, Qt::ControlModifier);
        QLineEdit* field = window->list()->searchRow()->field();
        if (!waitFor([&] { return field->hasFocus(); }))
            return false;
        for (const QChar c : typed) {
            QTest::keyClick(window->windowHandle(), c.toLatin1());
            QTest::qWait(60);
        }
        return field->text() == typed &&
               waitFor([&] { return run(QStringLiteral("readerBase.state.find")).toString() == typed; });
    }
    // A match of the search is on the view shown.
    bool findOnView()
    {
        return run(QStringLiteral("(function(){var m=document.querySelector('#body mark.find'); if(!m) return false;"
                                  "var r=m.getBoundingClientRect(); return r.width>0 && r.left>=0 && r.right<=innerWidth"
                                  " && r.top>=0 && r.bottom<=innerHeight;})()"))
            .toBool();
    }

    // The article shows in the reader with all its blocks.
    bool showing(const QString& id)
    {
        const std::optional<Article> a = library->article(id);
        return a && window->reader()->isPageReady() &&
               run(QStringLiteral("document.getElementById('title').textContent === %1 && %2.length")
                       .arg(QStringLiteral("'") + a->title + QStringLiteral("'"), QString::fromLatin1(kBlocksScript)))
                       .toBool();
    }
    void open(const QString& id)
    {
        window->state().update([&](WindowFields& f) { f.selection = id; });
        ASSERT_TRUE(waitFor([&] { return showing(id); }, 30000)) << id.toStdString();
    }
    // The page has its size, the fonts are in, and it has stopped putting
    // the view back at its place.
    void settle()
    {
        // A change of the window's layout (the list hidden or shown) gives
        // the reader its width once its posted layout request is handled.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const int width = window->reader()->width();
        // The page has handled its resize, and with it put the view back at
        // its place, once a listener added after the page's own has heard
        // of the width it shows.
        run(QStringLiteral("if (window.seenWidth === undefined) { window.seenWidth = innerWidth;"
                           " addEventListener('resize', function () { window.seenWidth = innerWidth; }); } 0"));
        const QString script =
            QStringLiteral("innerWidth === %1 && seenWidth === innerWidth && document.fonts.status === 'loaded'"
                           " && getComputedStyle(document.documentElement).getPropertyValue('--size').trim() === '%2px'"
                           " && document.documentElement.classList.contains('pages') === %3"
                           " && !readerBase.state.holding")
                .arg(width)
                .arg(setting::readerSize.get())
                .arg(setting::readingMode.get() == QLatin1String("pages") ? "true" : "false");
        EXPECT_TRUE(waitFor([&] { return run(script).toBool(); })) << "the page never settled at width " << width;
    }
    int top() { return run(QString::fromLatin1(kTopScript)).toInt(); }
    // What the view shows: the page's and the window's scroll, and the
    // first block with a piece in view (a section of its own begins at 0).
    QString view()
    {
        return run(QStringLiteral("document.getElementById('page').scrollLeft + ' ' + scrollY + ' ' + ") + QString::fromLatin1(kTopScript))
            .toString();
    }
    // The view shows the last page or screen of the article (`back`: the
    // first).
    bool atEdge(bool back)
    {
        return run(back ? QStringLiteral("document.documentElement.classList.contains('pages')"
                                         " ? document.getElementById('page').scrollLeft <= 1 : scrollY <= 1")
                        : QStringLiteral("(function(){var p=document.getElementById('page'), r=document.documentElement;"
                                         "return r.classList.contains('pages') ? p.scrollLeft + p.clientWidth >= p.scrollWidth - 1"
                                         " : scrollY + innerHeight >= r.scrollHeight - 1;})()"))
            .toBool();
    }
    // A piece of the block lies on the view shown: in pages, on the page;
    // in scrolling, in the window.
    bool onView(int block)
    {
        return run(QStringLiteral("(function(){var e=%1[%2]; if(!e) return false;"
                                  "var pages=document.documentElement.classList.contains('pages');"
                                  "return Array.from(e.getClientRects()).some(function(r){"
                                  " return pages ? r.height>0 && r.right>1 && r.left<innerWidth-1 : r.bottom>0 && r.top<innerHeight;});})()")
                       .arg(QString::fromLatin1(kBlocksScript))
                       .arg(block))
            .toBool();
    }
    // The share of the article's text before a place, counted by the test
    // from the blocks' words.
    double textShareBefore(int block, double offset)
    {
        return run(QStringLiteral("(function(){var b=%1.map(function(e){return Math.max(1,e.textContent.replace(/\\s+/g,' ').trim().length);});"
                                  "var all=b.reduce(function(a,c){return a+c;},0), before=0;"
                                  "for (var i=0;i<%2;i++) before+=b[i];"
                                  "return (before + %3*b[%2]) / all;})()")
                       .arg(QString::fromLatin1(kBlocksScript))
                       .arg(block)
                       .arg(offset))
            .toDouble();
    }
    // The place and progress in the article file on disk.
    StoredPlace stored() { return stored(longID); }
    StoredPlace stored(const QString& id)
    {
        library->flushWrites();
        QString text;
        EXPECT_TRUE(readUtf8File(dir->filePath(id + QStringLiteral(".md")), &text));
        StoredPlace s;
        const QRegularExpressionMatch place =
            QRegularExpression(QStringLiteral("^place: \"?(\\d+):([0-9.]+)\"?$"), QRegularExpression::MultilineOption).match(text);
        if (place.hasMatch()) {
            s.block = place.captured(1).toInt();
            s.offset = place.captured(2).toDouble();
        }
        const QRegularExpressionMatch progress =
            QRegularExpression(QStringLiteral("^progress: ([0-9.]+)$"), QRegularExpression::MultilineOption).match(text);
        if (progress.hasMatch())
            s.progress = progress.captured(1).toDouble();
        return s;
    }
    // What the library holds for the article (the file follows it).
    std::optional<QString> heldPlace(const QString& id) { return library->article(id)->place; }
    std::optional<QString> heldPlace() { return heldPlace(longID); }

    // Past 400 parts the page lays an article out in sections: a longer
    // article (QUILLMAR_PLACE_PARAGRAPHS) runs the same steps across them.
    const int paragraphs = qEnvironmentVariableIsSet("QUILLMAR_PLACE_PARAGRAPHS")
                               ? qEnvironmentVariableIntValue("QUILLMAR_PLACE_PARAGRAPHS")
                               : 240;
    const QString longID = QStringLiteral("2024-07-01-long");
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<Library> library;
    PlaceDesktop desktop;
    std::unique_ptr<MainWindow> window;
};

} // namespace

// One page turned, then the window made narrower: the block that was at the
// top of the page is on the page shown, the file keeps naming it, and the
// next turn stores the block at the top of the page it turns to, with a
// progress that measures the text before it.
TEST_F(KeptReadingPlace, ANarrowerWindowKeepsThePageTurnedTo)
{
    open(longID);
    settle();
    press(Qt::Key_Right);
    press(Qt::Key_Right);
    press(Qt::Key_Right);
    ASSERT_TRUE(waitFor([&] { return heldPlace().has_value(); })) << "the turn is stored";
    settle();
    const int turnedTo = top();
    ASSERT_GT(turnedTo, 3);
    ASSERT_TRUE(waitFor([&] { return stored().block == turnedTo; })) << "stored " << stored().block.value_or(-1);

    window->resize(800, 700);
    settle();
    EXPECT_TRUE(onView(turnedTo)) << "block " << turnedTo << " left the page; the top is now " << top();
    EXPECT_EQ(stored().block, turnedTo);

    const std::optional<QString> before = heldPlace();
    press(Qt::Key_Right);
    ASSERT_TRUE(waitFor([&] { return heldPlace() != before; }));
    settle();
    const int next = top();
    EXPECT_GT(next, turnedTo);
    const StoredPlace s = stored();
    EXPECT_EQ(s.block, next);
    const double share = textShareBefore(s.block.value_or(0), s.offset);
    EXPECT_NEAR(s.progress, share, 0.03) << "progress " << s.progress << " for a place after " << share << " of the text";
}

// Any sequence of the moves and changes a person makes keeps the rule: the
// block the last move put at the top of the view is there after every
// step (a search typed and closed among them), the file names it, and its
// progress measures the text before it, the same way in pages and in
// scrolling.
TEST_F(KeptReadingPlace, ThePlaceOfTheLastMoveOutlastsEveryChange)
{
    const auto keepsThePlace = [&](quint32 seed, int steps) {
        QRandomGenerator random(seed);
        const QSize sizes[] = {{1100, 760}, {800, 700}, {960, 620}, {1280, 800}, {900, 740}};
        open(longID);
        settle();
        press(Qt::Key_Right);
        ASSERT_TRUE(waitFor([&] { return heldPlace().has_value(); })) << "the first turn is stored";
        settle();
        // The place the last move made: the block then at the top of the view.
        std::optional<int> anchor = top();
        QStringList done;
        // Now and then a search typed and closed with Escape before the
        // step, drawn apart so each seed's steps stay as they were: with a
        // match early in the text, with none, and with none where its first
        // letters matched.
        QRandomGenerator searching(seed ^ 0x5eacu);
        const char* searches[] = {"tide", "Paragraph 1", "zzq", "harbourmasterzq"};
        for (int step = 0; step < steps; ++step) {
            if (searching.bounded(10) == 0) {
                const char* typed = searches[searching.bounded(int(std::size(searches)))];
                done << QStringLiteral("search \"%1\", Escape").arg(QString::fromLatin1(typed));
                const auto context = [&] {
                    return "seed " + std::to_string(seed) + " (QUILLMAR_TEST_SEED), step " + std::to_string(step) + ": " +
                           done.mid(std::max<qsizetype>(0, done.size() - 6)).join(QStringLiteral(", ")).toStdString();
                };
                ASSERT_TRUE(typeSearch(QString::fromLatin1(typed))) << context();
                press(Qt::Key_Escape);
                ASSERT_TRUE(waitFor([&] { return run(QStringLiteral("readerBase.state.find")).toString().isEmpty(); })) << context();
                settle();
                ASSERT_TRUE(onView(*anchor)) << context() << "; block " << *anchor << " is not in view, the top is " << top();
                if (setting::readingMode.get() != QLatin1String("pages")) {
                    ASSERT_EQ(top(), *anchor) << context();
                }
                ASSERT_EQ(stored().block, anchor) << context() << "; the search's view was stored";
            }
            const bool pages = setting::readingMode.get() == QLatin1String("pages");
            const std::optional<QString> placeBefore = heldPlace();
            const QString viewBefore = view();
            bool move = false;
            bool back = false;
            QString what;
            switch (random.bounded(9)) {
            case 0:
            case 1: {
                // Forward more often than back, so the reader gets far in.
                back = random.bounded(3) == 0 && anchor.value_or(0) > 0;
                what = back ? QStringLiteral("turn back") : QStringLiteral("turn on");
                if (!pages)
                    what += QStringLiteral(" (scroll)");
                // A move at the end (or back at the start) brings nothing new.
                move = !atEdge(back);
                press(back ? Qt::Key_Left : Qt::Key_Right);
                break;
            }
            case 2: {
                const QSize size = sizes[random.bounded(int(std::size(sizes)))];
                what = QStringLiteral("window %1x%2").arg(size.width()).arg(size.height());
                window->resize(size);
                break;
            }
            case 3:
                what = QStringLiteral("Ctrl+Alt+S");
                press(Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
                break;
            case 4: {
                auto* divider = window->findChild<SidebarDivider*>();
                if (!divider || !divider->isVisible()) {
                    what = QStringLiteral("Ctrl+Alt+S");
                    press(Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
                    break;
                }
                const int by = int(random.bounded(-120, 121));
                what = QStringLiteral("divider dragged %1").arg(by);
                const QPoint from(SidebarDivider::kWidth / 2, divider->height() / 2);
                QTest::mousePress(divider, Qt::LeftButton, {}, from);
                for (int i = 1; i <= 4; ++i) {
                    const QPoint at = from + QPoint(by * i / 4, 0);
                    QMouseEvent drag(QEvent::MouseMove, at, divider->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
                    QApplication::sendEvent(divider, &drag);
                }
                QTest::mouseRelease(divider, Qt::LeftButton, {}, from + QPoint(by, 0));
                break;
            }
            case 5: {
                const bool larger = random.bounded(2) == 0 ? setting::readerSize.get() < 26 : setting::readerSize.get() <= 12;
                what = larger ? QStringLiteral("Ctrl++") : QStringLiteral("Ctrl+-");
                press(larger ? Qt::Key_Plus : Qt::Key_Minus, Qt::ControlModifier);
                break;
            }
            case 6:
                what = pages ? QStringLiteral("scrolling") : QStringLiteral("pages");
                setting::readingMode.set(pages ? QStringLiteral("scroll") : QStringLiteral("pages"));
                break;
            case 7:
                what = QStringLiteral("J, then K");
                press(Qt::Key_J);
                ASSERT_TRUE(waitFor([&] { return window->state().fields().selection != longID; }));
                ASSERT_TRUE(waitFor([&] { return showing(*window->state().fields().selection); }));
                press(Qt::Key_K);
                ASSERT_TRUE(waitFor([&] { return showing(longID); }));
                break;
            default:
                what = QStringLiteral("Space");
                move = !atEdge(false);
                press(Qt::Key_Space);
                break;
            }
            done << what;
            const auto context = [&] {
                return "seed " + std::to_string(seed) + " (QUILLMAR_TEST_SEED), step " + std::to_string(step) + ": " +
                       done.mid(std::max<qsizetype>(0, done.size() - 6)).join(QStringLiteral(", ")).toStdString();
            };
            settle();
            if (move) {
                // A turn or a screen on shows another part of the text.
                ASSERT_TRUE(waitFor([&] { return view() != viewBefore; }))
                    << context() << "; the move did nothing: " << viewBefore.toStdString();
                // A move stores the block it brings to the top (a turn onto a
                // page that begins with the block already held may bring
                // nothing new).
                (void)waitFor([&] { return heldPlace() != placeBefore; }, 3000);
                settle();
                anchor = top();
            }
            ASSERT_EQ(window->state().fields().selection.value_or(QString()).toStdString(), longID.toStdString())
                << context() << "; the step left the article";
            ASSERT_TRUE(onView(*anchor)) << context() << "; block " << *anchor << " is not in view, the top is " << top();
            if (setting::readingMode.get() != QLatin1String("pages")) {
                ASSERT_EQ(top(), *anchor) << context();
            }
            StoredPlace s;
            ASSERT_TRUE(waitFor([&] { return (s = stored()).block == anchor; }, 3000))
                << context() << "; the file names " << s.block.value_or(-1) << " for block " << *anchor;
            // Both modes measure the text before the place against the text not
            // in view, so the end of the article is 1 wherever a screen of it
            // begins; no screen here holds more than a tenth of the text.
            const double share = textShareBefore(*s.block, s.offset);
            ASSERT_TRUE(s.progress >= share - 0.01 && s.progress <= std::min(1.0, share / 0.9) + 0.01)
                << context() << "; progress " << s.progress << " for a place after " << share << " of the text";
        }
    };
    // Past 400 parts the page lays an article out in sections: every seed
    // runs on an article below that and on one across several sections. The
    // first run takes the most steps, the others fewer so the whole stays
    // short on a small machine; QUILLMAR_PLACE_STEPS sets them all.
    const int stepsSet = qEnvironmentVariableIsSet("QUILLMAR_PLACE_STEPS") ? qEnvironmentVariableIntValue("QUILLMAR_PLACE_STEPS") : 0;
    bool first = true;
    for (const unsigned seed : quillmar::testing::testSeeds({20240701u, 2591194446u})) {
        for (const int size : {paragraphs, 760}) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(size) + " paragraphs");
            if (!first)
                start(size);
            keepsThePlace(seed, stepsSet > 0 ? stepsSet : first ? 200 : 40);
            first = false;
            if (HasFatalFailure())
                return;
        }
    }
}

// Space goes on through the article after the list was hidden and shown
// again and the text made smaller, in both modes: it turns the page or
// scrolls a screen, and never selects another article.
TEST_F(KeptReadingPlace, SpaceGoesOnAfterTheListCameBack)
{
    for (const char* mode : {"pages", "scroll"}) {
        SCOPED_TRACE(mode);
        setting::readingMode.set(QString::fromLatin1(mode));
        open(longID);
        settle();
        // The list has the keys, as after a click on it; hiding it hands
        // them on.
        auto* list = window->findChild<ListView*>();
        ASSERT_TRUE(list);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(list->viewport()->width() / 2, list->viewport()->height() - 8));
        ASSERT_TRUE(waitFor([&] { return list->hasFocus(); }));
        ASSERT_EQ(window->state().fields().selection, longID);
        press(Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
        settle();
        press(Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
        settle();
        press(Qt::Key_Minus, Qt::ControlModifier);
        settle();
        const int before = top();
        const std::optional<QString> placeBefore = heldPlace();
        press(Qt::Key_Space);
        ASSERT_TRUE(waitFor([&] { return heldPlace() != placeBefore || window->state().fields().selection != longID; }));
        settle();
        EXPECT_FALSE(library->article(longID)->isArchived()) << "Space pressed a button of the page";
        ASSERT_EQ(window->state().fields().selection.value_or(QString()).toStdString(), longID.toStdString())
            << "Space selected another article";
        EXPECT_GT(top(), before) << "Space did not go on";
    }
}

// A long article read page by page from a stored place: each page goes on
// where the one before ended, skipping nothing and showing nothing twice,
// and turning back shows the same pages again, also where the stretch runs
// past a few hundred blocks, and where the whole text lies in one box (a
// long quote, a long list), or in many boxes each shorter than a section
// (quotes, lists, boxes in boxes), which are laid out a section at a time
// too.
TEST_F(KeptReadingPlace, TurningThroughALongArticleSkipsNothing)
{
    struct Case {
        const char* what;
        QString body;
    };
    const QList<Case> cases = {
        {"paragraphs", placeBody(700)},
        {"a quote", quotedBody(700)},
        {"a list", listBody(700)},
        {"many quotes", boxedBody(700, 100, Boxes::Quotes)},
        {"many lists", boxedBody(700, 100, Boxes::Lists)},
        {"boxes in boxes", boxedBody(700, 170, Boxes::NestedBoxes)},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString riverID = QStringLiteral("2024-07-01-river%1").arg(++n);
        Article river = placeArticle(riverID, 700, 4);
        river.body = c.body;
        river.place = QStringLiteral("270:0.000");
        library->add(river);
        library->flushWrites();
        open(riverID);
        settle();
        EXPECT_TRUE(onView(270)) << "opened with block " << top() << " at the top";
        EXPECT_TRUE(run(QStringLiteral("%1.some(function(e){return !e.getClientRects().length;})").arg(QString::fromLatin1(kBlocksScript)))
                        .toBool())
            << "the whole text was laid out at once";
        // The first and last block with a piece on the page shown.
        const auto shown = [&] {
            const QStringList range = run(QStringLiteral("(function(){var b=%1, first=-1, last=-1;"
                                                         "for (var i=0;i<b.length;i++){ if (Array.from(b[i].getClientRects()).some(function(r){"
                                                         " return r.height>0 && r.right>1 && r.left<innerWidth-1;})) { if (first<0) first=i; last=i; } }"
                                                         "return first + ' ' + last;})()")
                                              .arg(QString::fromLatin1(kBlocksScript)))
                                          .toString()
                                          .split(u' ');
            return std::pair<int, int>(range.value(0).toInt(), range.value(1).toInt());
        };
        const auto turn = [&](Qt::Key key) {
            const std::pair<int, int> before = shown();
            press(key);
            EXPECT_TRUE(waitFor([&] { return shown() != before; })) << "the page never turned from " << before.first;
            settle();
            return shown();
        };
        std::vector<std::pair<int, int>> pages{shown()};
        while (pages.back().first < 320 && pages.size() < 40)
            pages.push_back(turn(Qt::Key_Right));
        ASSERT_GE(pages.back().first, 320) << "the pages never got past block 320";
        for (size_t i = 1; i < pages.size(); ++i) {
            const int ended = pages[i - 1].second;
            EXPECT_TRUE(pages[i].first == ended || pages[i].first == ended + 1)
                << "page " << i << " begins at block " << pages[i].first << " after a page that ended at block " << ended;
        }
        for (size_t i = pages.size() - 1; i > 0; --i) {
            const std::pair<int, int> back = turn(Qt::Key_Left);
            EXPECT_EQ(back, pages[i - 1]) << "turning back to page " << i - 1;
        }
    }
}

// A page turned inside one paragraph longer than many pages, far into a
// long article at a large text size, where a page is a small share of the
// text: each turn is the place the file keeps.
TEST_F(KeptReadingPlace, APageTurnedInsideOneParagraphIsKept)
{
    const QString id = QStringLiteral("2024-07-01-one");
    Article a = placeArticle(id, 390, 4);
    QString paragraph = QStringLiteral("Paragraph 390.");
    for (int w = 0; w < 1500; ++w)
        paragraph += w % 11 == 10 ? QStringLiteral(" harbourmaster's") : QStringLiteral(" tide");
    a.body += paragraph + QStringLiteral("\n\nParagraph 391. The end.\n");
    // The title, 390 paragraphs and the 16 headings among them come first.
    const int paragraphBlock = 407;
    a.place = QStringLiteral("%1:0.000").arg(paragraphBlock);
    library->add(a);
    library->flushWrites();
    setting::readerSize.set(30);
    open(id);
    settle();
    ASSERT_TRUE(run(QStringLiteral("%1[%2].textContent.indexOf('Paragraph 390.') === 0").arg(QString::fromLatin1(kBlocksScript)).arg(paragraphBlock))
                    .toBool());
    ASSERT_TRUE(onView(paragraphBlock)) << "opened with block " << top() << " at the top";
    double offset = 0;
    for (int turn = 1; turn <= 4; ++turn) {
        const std::optional<QString> before = heldPlace(id);
        press(Qt::Key_Right);
        ASSERT_TRUE(waitFor([&] { return heldPlace(id) != before; }, 5000))
            << "turn " << turn << " is not kept: the library holds " << before.value_or(QString()).toStdString();
        settle();
        const StoredPlace s = stored(id);
        EXPECT_EQ(s.block, paragraphBlock) << "turn " << turn;
        EXPECT_GT(s.offset, offset) << "turn " << turn;
        offset = s.offset;
    }
}

// With the list holding the keys (a fresh start, a click on the list),
// PgDn and PgUp turn the reader's page as → and ← do, in both modes, and
// the selection stays.
TEST_F(KeptReadingPlace, PageDownAndPageUpTurnThePageWhileTheListHoldsTheKeys)
{
    auto* list = window->findChild<ListView*>();
    ASSERT_TRUE(list);
    for (const char* mode : {"pages", "scroll"}) {
        SCOPED_TRACE(mode);
        setting::readingMode.set(QString::fromLatin1(mode));
        open(longID);
        settle();
        if (!list->hasFocus()) {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(list->viewport()->width() / 2, list->viewport()->height() - 8));
            ASSERT_TRUE(waitFor([&] { return list->hasFocus(); }));
        }
        ASSERT_EQ(window->state().fields().selection, longID);
        const int before = top();
        const QString viewBefore = view();
        press(Qt::Key_PageDown);
        ASSERT_TRUE(waitFor([&] { return view() != viewBefore; }, 5000)) << "PgDn did nothing";
        settle();
        EXPECT_GT(top(), before) << "PgDn did not go on";
        EXPECT_EQ(window->state().fields().selection.value_or(QString()).toStdString(), longID.toStdString());
        const QString viewOn = view();
        press(Qt::Key_PageUp);
        ASSERT_TRUE(waitFor([&] { return view() != viewOn; }, 5000)) << "PgUp did nothing";
        settle();
        EXPECT_EQ(top(), before) << "PgUp did not go back";
        EXPECT_EQ(window->state().fields().selection.value_or(QString()).toStdString(), longID.toStdString());
    }
}

// A search typed while an article is open, in both modes, after the reader
// turned well into it: a text with no match in the article leaves the view
// where it was, also where its first letters matched earlier words and were
// shown on the way; a text with a match shows it. Escape closes the search
// and the view is back where it was, the file never having named a place of
// the search's; the next turn goes on from there and is what the file keeps.
TEST_F(KeptReadingPlace, ASearchTypedOverTheOpenArticleLeavesItsPlace)
{
    struct Case {
        const char* typed;
        bool matches;
        // The page hears of the search's own move late, as a busy machine
        // delivers it: a scroll and a move long after the view was put.
        bool late = false;
    };
    // "harbourmaster's" stands in the first paragraph; "Paragraph 3." too.
    const Case cases[] = {
        {"harbourmasterzq", false}, {"zzqx", false}, {"Paragraph 3.", true}, {"Paragraph 3.", true, true}};
    // The first case takes the fresh library and window SetUp made.
    bool fresh = true;
    for (const char* mode : {"pages", "scroll"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(mode) + ", " + c.typed + (c.late ? ", heard late" : ""));
            if (!std::exchange(fresh, false))
                start(paragraphs);
            setting::readingMode.set(QString::fromLatin1(mode));
            open(longID);
            settle();
            for (int turn = 0; turn < 5; ++turn) {
                ASSERT_TRUE(turnOn()) << "turn " << turn;
                settle();
            }
            const int anchor = top();
            ASSERT_GT(anchor, 10);
            ASSERT_TRUE(waitFor([&] { return stored().block == anchor; })) << "stored " << stored().block.value_or(-1);
            const QString viewBefore = view();

            ASSERT_TRUE(typeSearch(QString::fromLatin1(c.typed)));
            settle();
            if (c.matches) {
                EXPECT_TRUE(findOnView()) << "the match is not shown; the top is " << top();
                if (c.late) {
                    QTest::qWait(1000);
                    const double y = run(QStringLiteral("scrollY")).toDouble();
                    run(QStringLiteral("window.scrollBy(0, 2); readerPlace.moved(); 0"));
                    if (std::string(mode) == "scroll") {
                        ASSERT_TRUE(waitFor([&] { return run(QStringLiteral("scrollY")).toDouble() != y; }));
                    }
                    // A report of the place would follow within a second.
                    QTest::qWait(1000);
                }
            } else {
                EXPECT_EQ(view().toStdString(), viewBefore.toStdString()) << "the view moved with no match in it";
            }
            EXPECT_EQ(stored().block, anchor) << "the search's view was stored";

            press(Qt::Key_Escape);
            ASSERT_TRUE(waitFor([&] { return run(QStringLiteral("readerBase.state.find")).toString().isEmpty(); }));
            settle();
            EXPECT_EQ(view().toStdString(), viewBefore.toStdString()) << "closing the search left the view elsewhere";
            EXPECT_EQ(stored().block, anchor);

            const std::optional<QString> placeBefore = heldPlace();
            press(Qt::Key_Right);
            ASSERT_TRUE(waitFor([&] { return heldPlace() != placeBefore; })) << "the turn is not stored";
            settle();
            const int next = top();
            EXPECT_GT(next, anchor) << "the turn went on from elsewhere";
            EXPECT_EQ(stored().block, next);
        }
    }
}

// A passage the reader asked to see, in both modes: a search's first result
// opened with Return, from another article or over the open one, and a
// highlight chosen on the Highlights tab. The passage shown is the place:
// the next start opens the article there, with nothing scrolled or turned.
TEST_F(KeptReadingPlace, APassageAskedForIsThePlace)
{
    enum class Way { returnFromAnother, returnOverTheOpen, highlightChosen };
    const std::pair<const char*, Way> ways[] = {{"Return, from another article", Way::returnFromAnother},
                                                {"Return, over the open article", Way::returnOverTheOpen},
                                                {"a highlight chosen", Way::highlightChosen}};
    const QString passage = QStringLiteral("Paragraph 130.");
    const QString blockOfPassage =
        QStringLiteral("%1.findIndex(function(e){return e.textContent.indexOf('%2') === 0;})").arg(QString::fromLatin1(kBlocksScript), passage);
    // The first case takes the fresh library and window SetUp made.
    bool fresh = true;
    for (const char* mode : {"pages", "scroll"}) {
        for (const auto& [what, way] : ways) {
            SCOPED_TRACE(std::string(mode) + ", " + what);
            if (!std::exchange(fresh, false))
                start(paragraphs);
            setting::readingMode.set(QString::fromLatin1(mode));
            library->setHighlights(longID, {Highlight{passage, 0, std::nullopt}});
            library->flushWrites();
            open(way == Way::returnOverTheOpen ? longID : QStringLiteral("2024-07-01-near"));
            settle();
            if (way == Way::highlightChosen) {
                window->content().showTab(QStringLiteral("Highlights"));
                ListView& list = *window->list();
                ASSERT_TRUE(waitFor([&] {
                    return std::any_of(list.rows().begin(), list.rows().end(), [](const ListRow& r) { return r.kind == ListRowKind::highlight; });
                }));
                for (qsizetype i = 0; i < list.rows().size(); ++i) {
                    if (list.rows()[i].kind != ListRowKind::highlight)
                        continue;
                    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.rowRect(i).center() - QPoint(0, list.verticalScrollBar()->value()));
                    break;
                }
            } else {
                ASSERT_TRUE(typeSearch(passage));
                press(Qt::Key_Return);
            }
            ASSERT_TRUE(waitFor([&] { return window->state().fields().selection == longID; }));
            ASSERT_TRUE(waitFor([&] { return findOnView(); })) << "the passage is not shown";
            const int block = run(blockOfPassage).toInt();
            ASSERT_GT(block, 100);
            ASSERT_TRUE(waitFor([&] { return stored().block.has_value(); })) << "no place is stored";
            settle();
            EXPECT_TRUE(findOnView()) << "the passage went off the view";
            const StoredPlace s = stored();
            EXPECT_LE(s.block.value_or(0), block);
            EXPECT_GT(s.block.value_or(0), block - 8);
            EXPECT_NEAR(s.progress, textShareBefore(s.block.value_or(0), s.offset), 0.1);

            restart();
            setting::readingMode.set(QString::fromLatin1(mode));
            open(longID);
            settle();
            EXPECT_TRUE(onView(block)) << "the next start opens with block " << top() << " at the top";
        }
    }
}

// A page turned, or a screen scrolled, and the article left at once: by J
// to the next article, or by a quit, which asks the page for what it has
// not said yet. The move's place is the article's, on disk and when it is
// opened again, however soon the move is followed.
TEST_F(KeptReadingPlace, AMoveRightBeforeTheArticleIsLeftIsItsPlace)
{
    for (const char* mode : {"pages", "scroll"}) {
        for (const bool quit : {false, true}) {
            SCOPED_TRACE(std::string(mode) + (quit ? ", then the quit's question" : ", then J"));
            start(paragraphs);
            setting::readingMode.set(QString::fromLatin1(mode));
            open(longID);
            settle();
            for (int move = 0; move < 3; ++move)
                ASSERT_TRUE(turnOn(move == 1 ? Qt::Key_Space : Qt::Key_Right)) << "the move did nothing";
            const int left = top();
            if (quit) {
                bool answered = false;
                ReaderBridge::shared().keepTypedNote([&] { answered = true; });
                ASSERT_TRUE(waitFor([&] { return answered; }));
                // Taken with the answer, before the quit goes on.
                EXPECT_EQ(stored().block, std::optional<int>(left)) << "the quit kept an earlier place";
            } else {
                press(Qt::Key_J);
                ASSERT_TRUE(waitFor([&] { return window->state().fields().selection != longID; }));
                ASSERT_TRUE(waitFor([&] { return showing(*window->state().fields().selection); }));
                EXPECT_EQ(stored().block, std::optional<int>(left)) << "leaving kept an earlier place";
                press(Qt::Key_K);
                ASSERT_TRUE(waitFor([&] { return showing(longID); }));
                settle();
                EXPECT_TRUE(onView(left)) << "opened again at block " << top() << ", left at " << left;
            }
        }
    }
}

// Pages turned at random text sizes (the text made larger or smaller with
// the keys now and then) through paragraphs of random lengths, some of them
// many pages long, and around the ends of sections: each page shows a
// block, and after each turn the article is left and opened again, and it opens on the very page
// it was left on, the place the file keeps naming that page's first line.
TEST_F(KeptReadingPlace, AReopenShowsThePageItWasLeftOn)
{
    const double sizes[] = {12, 17, 22, 26, 30};
    for (const unsigned seed : quillmar::testing::testSeeds({20261217u})) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        QRandomGenerator random(seed);
        const QString id = QStringLiteral("2024-07-01-reopen%1").arg(seed);
        Article a = placeArticle(id, 0, 4);
        const int paragraphs = 420 + int(random.bounded(80));
        QString body;
        for (int i = 0; i < paragraphs; ++i) {
            if (i % 30 == 12)
                body += QStringLiteral("## Part %1\n\n").arg(i / 30 + 1);
            const int words = random.bounded(12) == 0 ? int(random.bounded(500, 3000)) : int(random.bounded(3, 80));
            QString text = QStringLiteral("Paragraph %1.").arg(i);
            for (int w = 0; w < words; ++w)
                text += w % 11 == 10 ? QStringLiteral(" harbourmaster's") : QStringLiteral(" tide");
            body += text + QStringLiteral("\n\n");
        }
        a.body = body;
        // Near the end of a section, or anywhere.
        const int start = random.bounded(2) ? 270 + int(random.bounded(40)) : int(random.bounded(paragraphs));
        a.place = QStringLiteral("%1:0.000").arg(start);
        library->add(a);
        library->flushWrites();
        setting::readerSize.set(sizes[random.bounded(int(std::size(sizes)))]);
        open(id);
        settle();
        // The page shown: its number in its section, and the first and last
        // block with a piece on it.
        const auto page = [&] {
            return run(QStringLiteral("(function(){var b=%1, first=-1, last=-1;"
                                      "for (var i=0;i<b.length;i++){ if (Array.from(b[i].getClientRects()).some(function(r){"
                                      " return r.height>0 && r.right>1 && r.left<innerWidth-1;})) { if (first<0) first=i; last=i; } }"
                                      "return readerBase.state.page + ' ' + first + ' ' + last;})()")
                           .arg(QString::fromLatin1(kBlocksScript)))
                .toString()
                .toStdString();
        };
        for (int step = 0; step < 5; ++step) {
            // Now and then the text made larger or smaller first.
            if (random.bounded(3) == 0) {
                const double size = setting::readerSize.get();
                const bool larger = size < 26 && (size <= 12 || random.bounded(2) == 0);
                press(larger ? Qt::Key_Plus : Qt::Key_Minus, Qt::ControlModifier);
                ASSERT_TRUE(waitFor([&] { return setting::readerSize.get() != size; }, 5000));
                settle();
            }
            const std::optional<QString> before = heldPlace(id);
            const int turns = 1 + int(random.bounded(4));
            for (int t = 0; t < turns; ++t) {
                const std::string was = page();
                press(random.bounded(3) == 0 ? Qt::Key_Space : Qt::Key_Right);
                ASSERT_TRUE(waitFor([&] { return page() != was; }, 5000)) << "the page never turned from " << was;
                settle();
            }
            ASSERT_TRUE(waitFor([&] { return heldPlace(id) != before; }, 5000)) << "the turn is not kept";
            settle();
            const std::string left = page();
            EXPECT_EQ(left.find(" -1"), std::string::npos) << "a page showing no block: " << left;
            const QString place = heldPlace(id).value_or(QString());
            open(QStringLiteral("2024-07-01-near"));
            settle();
            open(id);
            settle();
            EXPECT_EQ(page(), left) << "left at " << place.toStdString() << " at size " << setting::readerSize.get();
        }
    }
}
