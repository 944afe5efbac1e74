// The reading place while a person searches, under a real window manager:
// keys typed, the wheel turned and the text clicked through the X server
// with xdotool, as a person does. Walking a search's results shows each
// article's match and keeps the place its file names; the result chosen
// with Return is the place. A click, or a wheel notch that moves nothing,
// leaves a search's match a match, and Escape puts the view back where it
// was, wherever the keys are.
#include "app/views/app_wiring.h"
#include "platform/defaults.h"
#include "platform/files.h"
#include "platform/testing/ci.h"
#include "reader/views/reader_view.h"
#include "store/library.h"
#include "window/views/field_rows.h"
#include "window/views/list_view.h"
#include "window/views/main_window.h"
#include "window/window_settings.h"

#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace quillmar;
using quillmar::testing::testDeadlineMs;

namespace {

class PlaceDesktop final : public Desktop {
public:
    void open(const QUrl&) override {}
};

// Whether this runs on an X server with a window manager.
QString displayProblem()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return QStringLiteral("not on X (run under tools/with-x11.sh)");
    for (const char* tool : {"xdotool", "xprop"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return QStringLiteral("%1 is missing").arg(QString::fromLatin1(tool));
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
    xprop.waitForFinished(10000);
    if (!xprop.readAllStandardOutput().contains("window id"))
        return QStringLiteral("no window manager on the display");
    return {};
}

// Paragraphs of different lengths, each naming itself ("Paragraph 12."),
// with a heading now and then; the word "lantern" stands in the second
// paragraph only, near the top.
QString lanternBody(int paragraphs, unsigned seed)
{
    QString body;
    QRandomGenerator lengths(seed);
    for (int i = 0; i < paragraphs; ++i) {
        if (i % 25 == 10)
            body += QStringLiteral("## Part %1\n\n").arg(i / 25 + 1);
        QString text = QStringLiteral("Paragraph %1.").arg(i);
        if (i == 1)
            text += QStringLiteral(" The harbour lantern burned all night.");
        const int words = i % 9 == 0 ? 120 : int(lengths.bounded(3, 60));
        for (int w = 0; w < words; ++w)
            text += w % 11 == 10 ? QStringLiteral(" harbourmaster's") : QStringLiteral(" tide");
        body += text + QStringLiteral("\n\n");
    }
    return body;
}

// The view's blocks as the page counts them for its place: the title, then
// each heading and paragraph. The first one with a piece in view: in
// scrolling across the window's top, in pages on the page shown.
const char* kBlocks = "Array.from(document.querySelectorAll('#title, #body h2, #body p'))";
const char* kTopScript =
    "(function(){var b=Array.from(document.querySelectorAll('#title, #body h2, #body p'));"
    "var pages=document.documentElement.classList.contains('pages');"
    "for (var i=0;i<b.length;i++){var rs=Array.from(b[i].getClientRects());"
    " if (pages ? rs.some(function(r){return r.height>0 && r.right>1 && r.left<innerWidth-1;})"
    "           : rs.some(function(r){return r.bottom>0;})) return i;}"
    "return -1;})()";

class SearchPlaceX11 : public ::testing::Test {
public:
    void SetUp() override
    {
        const QString problem = displayProblem();
        if (!problem.isEmpty()) {
            if (quillmar::testing::underCi())
                FAIL() << problem.toStdString();
            GTEST_SKIP() << problem.toStdString();
        }
        Defaults::shared().resetForTesting();
        library = std::make_unique<Library>(dir.path());
    }
    void TearDown() override
    {
        window.reset();
        library.reset();
        Defaults::shared().resetForTesting();
    }

    // A long article whose file names a place far into it.
    void addArticle(const QString& id, int minutesAgo, std::optional<int> placeBlock, unsigned seed)
    {
        Article a;
        a.id = id;
        a.title = QStringLiteral("Night watch ") + id;
        a.url = QUrl(QStringLiteral("https://example.com/") + id);
        a.body = placeBlock ? lanternBody(240, seed) : QStringLiteral("Nothing to find here.\n\nOnly tides.\n");
        a.wordCount = 9000;
        a.savedAt = QDateTime::currentDateTime().addSecs(-60 * minutesAgo);
        if (placeBlock) {
            a.place = QStringLiteral("%1:0.000").arg(*placeBlock);
            a.progress = 0.5;
        }
        library->add(a);
    }

    void showWindow()
    {
        library->flushWrites();
        window = std::make_unique<MainWindow>(library.get(), &desktop);
        window->setAnimated(false);
        wireMainWindow(*window, *library);
        window->resize(1100, 760);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        // The window manager gives it the keys, too.
        ASSERT_TRUE(waitFor([&] { return xdotool(QStringLiteral("getactivewindow")).trimmed().toULongLong() == window->winId(); }))
            << "the window manager holds another window active";
    }

    // xdotool with these arguments, the event loop running meanwhile; its output.
    QByteArray xdotool(const QString& arguments)
    {
        QProcess process;
        process.start(QStringLiteral("xdotool"), arguments.split(u' ', Qt::SkipEmptyParts));
        EXPECT_TRUE(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, testDeadlineMs(20000)))
            << "xdotool " << arguments.toStdString() << " never ended";
        EXPECT_EQ(process.exitCode(), 0) << "xdotool " << arguments.toStdString();
        return process.readAllStandardOutput();
    }
    void key(const QString& keys) { xdotool(QStringLiteral("key ") + keys); }

    QVariant run(const QString& script)
    {
        auto answer = std::make_shared<std::optional<QVariant>>();
        window->reader()->page()->runJavaScript(script, [answer](const QVariant& value) { *answer = value; });
        (void)QTest::qWaitFor([&] { return answer->has_value(); }, testDeadlineMs(10000));
        return answer->value_or(QVariant());
    }
    bool waitFor(const std::function<bool()>& done, int ms = 20000) { return QTest::qWaitFor(done, testDeadlineMs(ms)); }

    const WindowFields& fields() { return window->state().fields(); }
    QLineEdit* searchField() { return window->list()->searchRow()->field(); }

    // The article shows in the reader with all its blocks.
    bool showing(const QString& id)
    {
        const std::optional<Article> a = library->article(id);
        return a && window->reader()->isPageReady() &&
               run(QStringLiteral("document.getElementById('title').textContent === '%1' && %2.length > 1")
                       .arg(a->title, QString::fromLatin1(kBlocks)))
                   .toBool();
    }
    // The fonts are in, and the page has stopped putting the view in place.
    void settle()
    {
        const QString script =
            QStringLiteral("document.fonts.status === 'loaded' && !readerBase.state.holding"
                           " && document.documentElement.classList.contains('pages') === %1")
                .arg(setting::readingMode.get() == QLatin1String("pages") ? "true" : "false");
        EXPECT_TRUE(waitFor([&] { return run(script).toBool(); })) << "the page never settled";
    }
    int top() { return run(QString::fromLatin1(kTopScript)).toInt(); }
    // A piece of the block lies on the view shown.
    bool onView(int block)
    {
        return run(QStringLiteral("(function(){var e=%1[%2]; if(!e) return false;"
                                  "var pages=document.documentElement.classList.contains('pages');"
                                  "return Array.from(e.getClientRects()).some(function(r){"
                                  " return pages ? r.height>0 && r.right>1 && r.left<innerWidth-1 : r.bottom>0 && r.top<innerHeight;});})()")
                       .arg(QString::fromLatin1(kBlocks))
                       .arg(block))
            .toBool();
    }
    // The search's first match is on the view shown.
    bool findOnView()
    {
        return run(QStringLiteral("(function(){var m=document.querySelector('#body mark.find'); if(!m) return false;"
                                  "var r=m.getBoundingClientRect(); return r.width>0 && r.left>=0 && r.right<=innerWidth"
                                  " && r.top>=0 && r.bottom<=innerHeight;})()"))
            .toBool();
    }
    bool marksShown() { return run(QStringLiteral("document.querySelectorAll('mark.find').length")).toInt() > 0; }

    // The block the article's file names as its place, read from disk.
    std::optional<int> storedBlock(const QString& id)
    {
        library->flushWrites();
        QString text;
        EXPECT_TRUE(readUtf8File(dir.filePath(id + QStringLiteral(".md")), &text));
        const QRegularExpressionMatch place =
            QRegularExpression(QStringLiteral("^place: \"?(\\d+):([0-9.]+)\"?$"), QRegularExpression::MultilineOption).match(text);
        return place.hasMatch() ? std::optional<int>(place.captured(1).toInt()) : std::nullopt;
    }

    // Ctrl+F and the text typed, as a person types it.
    void typeSearch(const QString& text)
    {
        key(QStringLiteral("ctrl+f"));
        ASSERT_TRUE(waitFor([&] { return searchField()->hasFocus(); })) << "the search field never took the keys";
        xdotool(QStringLiteral("type --delay 40 ") + text);
        ASSERT_TRUE(waitFor([&] { return fields().query == text; })) << "typed: " << fields().query.toStdString();
    }
    // The article shown by the search, its match on the view, the page
    // still; then as long as a report of a place would take.
    void shownWithItsMatch(const QString& id)
    {
        ASSERT_TRUE(waitFor([&] { return fields().selection == id; })) << "the selection is "
                                                                        << fields().selection.value_or("none").toStdString();
        ASSERT_TRUE(waitFor([&] { return showing(id) && marksShown(); }, 30000)) << id.toStdString();
        settle();
        EXPECT_TRUE(findOnView()) << id.toStdString() << ": the match is not shown; the top is " << top();
        QTest::qWait(800);
    }
    // A point on a line of text the view shows, on the screen.
    QPoint textOnScreen()
    {
        const QStringList at = run(QStringLiteral(
                                       "(function(){var b=Array.from(document.querySelectorAll('#body p'));"
                                       "for (var i=0;i<b.length;i++){var rs=Array.from(b[i].getClientRects());"
                                       " for (var j=0;j<rs.length;j++){var r=rs[j];"
                                       "  if (r.height>40 && r.left>=0 && r.right<=innerWidth && r.top>=80 && r.bottom<=innerHeight-40)"
                                       "   return Math.round(r.left+r.width/2)+' '+Math.round(r.top+20);}}"
                                       "return '';})()"))
                                   .toString()
                                   .split(u' ');
        if (at.size() != 2)
            return {};
        return window->reader()->mapToGlobal(QPoint(at[0].toInt(), at[1].toInt()));
    }

    QTemporaryDir dir;
    std::unique_ptr<Library> library;
    PlaceDesktop desktop;
    std::unique_ptr<MainWindow> window;
};

} // namespace

// Ctrl+F "lantern", a word near the top of four long articles read far
// into, Return on the first result, then J through the others and Escape:
// each article walked to shows its match and keeps the place its file
// names, and the last one goes back to it as the search closes; the one
// Return opened is read from its match on. Then ↑ and ↓ in the search field
// walk the results the same way, and Return opens the one chosen.
TEST_F(SearchPlaceX11, WalkingASearchsResultsKeepsEachArticlesPlace)
{
    for (const char* mode : {"pages", "scroll"}) {
        SCOPED_TRACE(mode);
        window.reset();
        library.reset();
        Defaults::shared().resetForTesting();
        for (const QString& name : QDir(dir.path()).entryList({QStringLiteral("*.md")}))
            QFile::remove(dir.filePath(name));
        library = std::make_unique<Library>(dir.path());
        setting::readingMode.set(QString::fromLatin1(mode));
        const int places[] = {150, 200, 120, 180};
        std::map<QString, int> placeOf;
        for (int i = 0; i < 4; ++i) {
            addArticle(QStringLiteral("watch%1").arg(i), i + 1, places[i], 7 + unsigned(i));
            placeOf[QStringLiteral("watch%1").arg(i)] = places[i];
        }
        addArticle(QStringLiteral("plain"), 30, std::nullopt, 0);
        showWindow();
        window->state().update([](WindowFields& f) { f.selection = QStringLiteral("plain"); });
        ASSERT_TRUE(waitFor([&] { return showing(QStringLiteral("plain")); }, 30000));

        typeSearch(QStringLiteral("lantern"));
        QStringList results;
        for (const Article* a : window->state().list().listOrder())
            results << a->id;
        ASSERT_EQ(results.size(), 4) << results.join(u' ').toStdString();
        const auto asked = [&](const QString& id) {
            EXPECT_TRUE(waitFor([&] { return storedBlock(id).value_or(999) <= 3; }))
                << id.toStdString() << ": the passage asked for is not the place: " << storedBlock(id).value_or(-1);
        };

        // Return opens the first result for its match; J walks on.
        key(QStringLiteral("Return"));
        ASSERT_TRUE(waitFor([&] { return window->list()->hasFocus(); }));
        shownWithItsMatch(results[0]);
        asked(results[0]);
        for (int i = 1; i < 4; ++i) {
            SCOPED_TRACE(i);
            key(QStringLiteral("j"));
            shownWithItsMatch(results[i]);
            EXPECT_EQ(storedBlock(results[i]), placeOf[results[i]]) << "walked to, its match was stored";
        }
        key(QStringLiteral("Escape"));
        ASSERT_TRUE(waitFor([&] { return !fields().finding && !marksShown(); })) << "the search did not close";
        settle();
        EXPECT_TRUE(onView(placeOf[results[3]])) << "closed, the view shows block " << top();
        for (int i = 1; i < 4; ++i)
            EXPECT_EQ(storedBlock(results[i]), placeOf[results[i]]) << results[i].toStdString();

        // ↑ ↑ ↓ in the field: the third result, the field keeping the keys;
        // Return opens it for its match.
        typeSearch(QStringLiteral("lantern"));
        const std::pair<const char*, int> steps[] = {{"Up", 2}, {"Up", 1}, {"Down", 2}};
        for (const auto& [arrow, to] : steps) {
            SCOPED_TRACE(arrow);
            key(QString::fromLatin1(arrow));
            shownWithItsMatch(results[to]);
            EXPECT_TRUE(searchField()->hasFocus());
            EXPECT_EQ(storedBlock(results[to]), placeOf[results[to]]) << "walked to, its match was stored";
        }
        key(QStringLiteral("Return"));
        ASSERT_TRUE(waitFor([&] { return window->list()->hasFocus(); }));
        EXPECT_EQ(fields().selection, results[2]);
        asked(results[2]);
        settle();
        EXPECT_TRUE(findOnView());
        EXPECT_EQ(storedBlock(results[1]), placeOf[results[1]]);
        EXPECT_EQ(storedBlock(results[3]), placeOf[results[3]]);
    }
}

// A search typed over an article read far into shows its match near the
// top; then the wheel turned a notch over the page (in pages it turns
// nothing) or a click on the text. The match stays only shown: Escape,
// from the search field or from the page clicked, closes the search and
// the view is back at the place, the file naming it all along; the next
// turn goes on from there. In scrolling a notch of the wheel does move the
// view, and where it moved to is the place.
TEST_F(SearchPlaceX11, AClickOrAStillWheelLeavesASearchsMatchAMatch)
{
    struct Case {
        const char* mode;
        const char* what; // "wheel" or "click"
        bool moves;       // the notch scrolls the view
    };
    const Case cases[] = {{"pages", "wheel", false}, {"pages", "click", false}, {"scroll", "click", false},
                          {"scroll", "wheel", true}};
    for (int i = 0; i < int(std::size(cases)); ++i)
        addArticle(QStringLiteral("read%1").arg(i), i + 1, 150, 11 + unsigned(i));
    showWindow();
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::string(c.mode) + ", " + c.what);
        const QString id = QStringLiteral("read%1").arg(i);
        setting::readingMode.set(QString::fromLatin1(c.mode));
        window->state().update([&](WindowFields& f) { f.selection = id; });
        ASSERT_TRUE(waitFor([&] { return showing(id); }, 30000));
        settle();
        ASSERT_TRUE(onView(150)) << "opened at block " << top();

        typeSearch(QStringLiteral("lantern"));
        ASSERT_TRUE(waitFor([&] { return findOnView(); })) << "the match is not shown";
        settle();
        run(QStringLiteral("window.inputs = 0; ['wheel','mousedown'].forEach(function(t){"
                           " window.addEventListener(t, function(){ window.inputs++; }, true); }); 0"));
        if (QString::fromLatin1(c.what) == QLatin1String("wheel")) {
            const QPoint middle = window->reader()->mapToGlobal(window->reader()->rect().center());
            xdotool(QStringLiteral("mousemove %1 %2 click 5").arg(middle.x()).arg(middle.y()));
        } else {
            const QPoint text = textOnScreen();
            ASSERT_FALSE(text.isNull()) << "no text on the view to click";
            xdotool(QStringLiteral("mousemove %1 %2 click 1").arg(text.x()).arg(text.y()));
            ASSERT_TRUE(waitFor([&] { return window->reader()->isAncestorOf(QApplication::focusWidget()); }))
                << "the click did not give the page the keys";
        }
        ASSERT_TRUE(waitFor([&] { return run(QStringLiteral("window.inputs")).toInt() > 0; })) << "the page never heard it";
        settle();
        // A report of the place would follow well within this.
        QTest::qWait(1000);
        if (!c.moves) {
            EXPECT_TRUE(findOnView()) << "the view moved";
            EXPECT_EQ(storedBlock(id), 150) << "the match was stored";
        }

        key(QStringLiteral("Escape"));
        ASSERT_TRUE(waitFor([&] { return !fields().finding && !marksShown(); })) << "Escape did not close the search";
        settle();
        if (c.moves) {
            // The notch scrolled from the match: that is where the person is.
            ASSERT_TRUE(waitFor([&] { return storedBlock(id).value_or(999) < 10; })) << "stored " << storedBlock(id).value_or(-1);
            EXPECT_LT(top(), 10) << "the view went back from where the person scrolled";
            continue;
        }
        EXPECT_TRUE(onView(150)) << "closed, the view shows block " << top();
        EXPECT_EQ(storedBlock(id), 150);
        key(QStringLiteral("Right"));
        ASSERT_TRUE(waitFor([&] { return storedBlock(id) != 150; })) << "the turn was not stored";
        settle();
        EXPECT_GT(storedBlock(id).value_or(0), 150) << "the turn went on from elsewhere";
        EXPECT_LT(storedBlock(id).value_or(999), 175);
    }
}
