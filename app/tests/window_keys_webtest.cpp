// Keys as a person presses them into the live window, with the menus the
// application gives it: every row of the Keyboard Shortcuts window from
// where it is pressed, a search walked with the keys, and the selected row
// kept on screen as the list moves under it.
#include "app/keyboard_shortcuts.h"
#include "app/views/app_wiring.h"
#include "platform/background_work.h"
#include "platform/defaults.h"
#include "platform/notification_center.h"
#include "platform/testing/ci.h"
#include "listening/speaker.h"
#include "listening/state/listen_queue.h"
#include "reader/reader_command.h"
#include "reader/views/reader_view.h"
#include "store/article_file.h"
#include "store/library.h"
#include "window/content_view.h"
#include "window/start_up.h"
#include "window/views/field_rows.h"
#include "window/views/list_view.h"
#include "window/views/main_window.h"
#include "window/window_settings.h"
#include "window/window_state.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QFile>
#include <QLineEdit>
#include <QScrollBar>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

using namespace quillmar;
using quillmar::testing::testDeadlineMs;

namespace {

// Records the addresses it is asked to open instead of opening them, so a test can compare the
// length of the list before and after a key, or check that it stayed empty.
class KeysDesktop final : public Desktop {
public:
    void open(const QUrl& address) override { opened.append(address); }
    QList<QUrl> opened;
};

// Long enough to scroll several screens, with sections for the contents.
QString longBody(const QString& id)
{
    QString body;
    for (int section = 1; section <= 3; ++section) {
        body += QStringLiteral("## Part %1 of %2\n\n").arg(section).arg(id);
        // Three sections of 25 paragraphs make 75, each with its sentence three times over. The
        // scrolling checks depend on this length: they go to 2500 pixels and expect moves of more
        // than 100.
        for (int i = 0; i < 25; ++i)
            body += QStringLiteral("A paragraph of %1 about harbours, boats and the weather over the quay. ").arg(id).repeated(3) +
                    QStringLiteral("\n\n");
    }
    return body;
}

// The age in minutes settles the order of the list. SetUp passes i + 1, so a00 is one minute old
// and comes first, and a29 is thirty minutes old and comes last.
Article article(const QString& id, const QString& title, int minutesAgo)
{
    Article a;
    a.id = id;
    a.title = title;
    a.site = QStringLiteral("Harbour News");
    a.url = QUrl(QStringLiteral("https://example.com/") + id);
    a.body = longBody(id);
    a.wordCount = 3000;
    a.savedAt = QDateTime::currentDateTime().addSecs(-60 * minutesAgo);
    return a;
}

// Runs the event loop while it polls, so timers, painting and page answers go on during the wait.
// The result says whether the condition held before the deadline; settle() ignores it, most
// callers assert it.
bool waitFor(const std::function<bool()>& done, int quietMs = 10000)
{
    return QTest::qWaitFor(done, testDeadlineMs(quietMs));
}

// Thirty articles, newest first; six of them, in the middle, name a ford.
class WindowKeys : public ::testing::Test {
public:
    void SetUp() override
    {
        // The reset comes first so that it cannot undo the voice setting; the shortcuts test keeps
        // the same order before each key.
        Defaults::shared().resetForTesting();
        setting::voiceEngine.set(QStringLiteral("system"));
        library = std::make_unique<Library>(dir.path());
        for (int i = 0; i < 30; ++i) {
            // The number is padded to two digits, a00 to a29, so no id is the beginning of another
            // and a search for "a27" fits a single article. Numbers 12 to 17 get the ford titles,
            // which makes a12 the first result for "ford" and a17 the last.
            const QString id = QStringLiteral("a%1").arg(i, 2, 10, QLatin1Char('0'));
            const bool ford = i >= 12 && i < 18;
            library->add(article(id, (ford ? QStringLiteral("The ford of ") : QStringLiteral("Notes on ")) + id, i + 1));
        }
        window = std::make_unique<MainWindow>(library.get(), &desktop);
        window->setAnimated(false);
        wireMainWindow(*window, *library);
        // The spy has to exist before show(), or the first painting could be missed. It may also
        // arrive during the wait for the active window, which is why the count is looked at below
        // before waiting for another signal.
        QSignalSpy painted(window.get(), &MainWindow::listPainted);
        window->resize(1100, 700);
        window->show();
        window->activateWindow();
        // Keys go to the active window, as on a desktop.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        ASSERT_TRUE(painted.count() > 0 || painted.wait(testDeadlineMs(10000)));
        // Notifications are collected by name, but a reader command is entered under the command's
        // own name. That is what lets the shortcuts test look for "listen" or "stopListening" in
        // the list.
        QObject::connect(&NotificationCenter::shared(), &NotificationCenter::posted, &receiver,
                         [this](const QString& name, const QVariant& object, const QVariantMap&) {
                             posted << (name == QLatin1String(readerCommandNotification)
                                            ? readerCommandName(object.value<ReaderCommand>())
                                            : name);
                         });
    }
    void TearDown() override
    {
        // The window goes while the library and desktop it points to still exist, and before the
        // settings are reset, so no live window is left to react to the reset.
        window.reset();
        Defaults::shared().resetForTesting();
    }

    const WindowFields& fields() { return window->state().fields(); }
    ListView& list() { return *window->list(); }
    QLineEdit* searchField() { return list().searchRow()->field(); }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The key is sent to the native window and not to a chosen widget, so the window's
        // shortcuts and the current focus decide who gets it. Sending it to a widget would skip
        // the very thing these tests check.
        QTest::keyClick(window->windowHandle(), key, modifiers);
    }
    void type(const QString& text)
    {
        // Characters go through Latin-1, where one outside that set becomes a null character, so
        // the callers stay with plain letters and digits.
        for (const QChar c : text)
            QTest::keyClick(window->windowHandle(), c.toLatin1());
    }

    QVariant run(const QString& script)
    {
        // The answer is shared with the callback because the page may reply after the wait has
        // given up and this function has returned; a plain local would be gone by then. Without a
        // reply the result is an invalid QVariant, which reads as 0 or as an empty text.
        auto answer = std::make_shared<std::optional<QVariant>>();
        window->reader()->page()->runJavaScript(script, [answer](const QVariant& value) { *answer = value; });
        waitFor([&] { return answer->has_value(); });
        return answer->value_or(QVariant());
    }
    // The reader shows the article's title, ready for keys.
    bool showing(const QString& id)
    {
        // A page without a title element answers false, which as text is "false" and equals no
        // title used here. The comparison is with the library's current title, so a page still
        // showing the previous article does not pass.
        const std::optional<Article> a = library->article(id);
        return a && window->reader()->isPageReady() &&
               run(QStringLiteral("(function(){var t=document.getElementById('title');"
                                  "return !!t && t.textContent;})()"))
                       .toString() == a->title;
    }
    void open(const QString& id)
    {
        // The selection is set in the window's state and not by a click, so focus is not asked for
        // here; the tests call fromTheList() or fromTheText() afterwards when it matters.
        window->state().update([&](WindowFields& f) { f.selection = id; });
        ASSERT_TRUE(waitFor([&] { return showing(id); }, 30000)) << id.toStdString();
    }
    double scrollY() { return run(QStringLiteral("window.scrollY")).toDouble(); }
    // The page done moving: a new article finds its place over a few frames.
    void settle()
    {
        // Starting from -1 makes the first reading differ from a page at rest, so at least two
        // readings 200 ms apart are needed. With offsets 0, 340, 340 the third reading ends the
        // wait.
        double was = -1;
        waitFor([&] {
            const double now = scrollY();
            const bool still = now == was;
            was = now;
            QTest::qWait(200);
            return still;
        });
    }
    qsizetype positionOfSelection()
    {
        // The position is the index in the order the list shows now, which during a search is that
        // of the results: a13 is at 13 in the whole list and at 1 among the ford articles. The
        // result is -1 with nothing selected or the selection not listed.
        const ArticleRefs& order = window->state().list().listOrder();
        for (qsizetype i = 0; i < order.size(); ++i)
            if (fields().selection && order[i]->id == *fields().selection)
                return i;
        return -1;
    }
    // The selected article's row lies wholly on screen in the list.
    bool selectionInView()
    {
        const std::optional<QString> selection = fields().selection;
        for (qsizetype i = 0; i < list().rows().size(); ++i) {
            const ListRow& row = list().rows()[i];
            if (row.kind == ListRowKind::article && row.article && selection && row.article->id == *selection) {
                // Row rectangles are measured from the top of the whole list, so the scroll offset
                // is taken off to compare them with the viewport. A row at 600 with the bar at 500
                // is at 100 on screen. A row cut by an edge does not count as contained.
                const QRect shown = list().rowRect(i).translated(0, -list().verticalScrollBar()->value());
                return list().viewport()->rect().contains(shown);
            }
        }
        return false;
    }
    // A sheet, popover or alert of the window is up.
    bool otherWindowShown()
    {
        // Qt lists hidden top-level widgets too, hence the visibility test. Tooltips are left out
        // because one may appear without any key having opened it.
        for (QWidget* other : QApplication::topLevelWidgets())
            if (other != window.get() && other->isVisible() && other->windowType() != Qt::ToolTip)
                return true;
        return false;
    }
    // The web view passes its focus to a child widget, so clicks and focus checks must use that
    // child where there is one, and the view itself otherwise.
    QWidget* page() { return window->reader()->focusProxy() ? window->reader()->focusProxy() : window->reader(); }

    // The three places a key is pressed from.
    void fromTheList()
    {
        // An article must already be selected, as the value is used without a check. Its own row
        // is clicked, so the list can take the focus while the test stays on the same article.
        const std::optional<QString> selection = fields().selection;
        // The row is scrolled to first, without animation, because the click needs a point that
        // lies inside the viewport at that moment.
        list().scrollToKey(*selection, false);
        for (qsizetype i = 0; i < list().rows().size(); ++i) {
            const ListRow& row = list().rows()[i];
            if (row.kind == ListRowKind::article && row.article && row.article->id == *selection) {
                const QPoint at = list().rowRect(i).center() - QPoint(0, list().verticalScrollBar()->value());
                QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, at);
            }
        }
        ASSERT_TRUE(waitFor([&] { return list().hasFocus(); }));
    }
    void fromTheText()
    {
        QTest::mouseClick(page(), Qt::LeftButton, {}, QPoint(page()->width() / 2, page()->height() / 2));
        ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == page(); }));
    }
    // Ctrl+F, "ford", Return, then a step down the results.
    void afterASearch()
    {
        press(Qt::Key_F, Qt::ControlModifier);
        ASSERT_TRUE(waitFor([&] { return searchField()->hasFocus(); }));
        type(QStringLiteral("ford"));
        press(Qt::Key_Return);
        ASSERT_TRUE(waitFor([&] { return list().hasFocus(); }));
        press(Qt::Key_J);
        // Return chose the first result and J the second, so the position is 1, which is a13.
        // Standing there leaves a result on both sides, and the keys that move up and down can
        // both be tried after a search.
        ASSERT_EQ(positionOfSelection(), 1);
        ASSERT_TRUE(waitFor([&] { return showing(*fields().selection); }, 30000));
    }

    // Members are destroyed from the last to the first, so the order here matters: the window goes
    // before the desktop and the library, and the folder outlives the library that works in it.
    QTemporaryDir dir;
    std::unique_ptr<Library> library;
    KeysDesktop desktop;
    std::unique_ptr<MainWindow> window;
    QObject receiver;
    QStringList posted;
};

} // namespace

// Every row of the Keyboard Shortcuts window, each of its keys pressed from
// the list, from the reader with its text clicked and from the list after a
// search, unless the row says where it works.
TEST_F(WindowKeys, EveryRowOfTheShortcutsWindowWorksFromWhereItIsPressed)
{
    // The values are bits, so a row can combine them: list | search is 5 and everywhere is 1 + 2 +
    // 4. Inside this test the name list means this enumerator and hides the fixture's list()
    // method.
    enum Place { list = 1, text = 2, search = 4, everywhere = 7 };
    // What the window looked like just before a key, so that a check can ask for a change relative
    // to it instead of a fixed value that differs between the three places.
    struct Before {
        qsizetype position;
        std::optional<QString> selection;
        double scroll;
        qsizetype opened;
        double size;
    };
    // done is polled after the press until it holds or time runs out. prepare, where given, runs
    // after the focus has been placed and before the snapshot is taken, so its effects belong to
    // the starting state.
    struct Key {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::function<bool(const Before&)> done;
        std::function<void()> prepare = {};
    };
    struct Row {
        int places;
        QList<Key> keys;
    };
    const auto selected = [this]() -> std::optional<Article> { return library->article(fields().selection); };
    // From a05 in the whole list the position is 5, so moved(1) waits for 6; after a search it
    // starts at 1 and waits for 2.
    const auto moved = [this](int by) {
        return [this, by](const Before& b) { return positionOfSelection() == b.position + by; };
    };
    const auto scrolled = [this](int by) {
        // The margin of 100 pixels keeps a small shift of the layout from passing as a scroll.
        return [this, by](const Before& b) { return by > 0 ? scrollY() > b.scroll + 100 : scrollY() < b.scroll - 100; };
    };
    // Scrolling up needs room above: at the top of the page the offset could not fall by 100, so
    // these keys start near 2500.
    const auto scrolledDown = [this] {
        run(QStringLiteral("window.scrollTo(0, 2500)"));
        waitFor([&] { return scrollY() > 2000; });
    };
    const auto sent = [this](const char* command) {
        return [this, command](const Before&) { return posted.contains(QString::fromLatin1(command)); };
    };
    const auto star = [selected](const Before&) { return selected() && selected()->starred; };
    // Looks up the article selected before the key, since the selection may have moved on once
    // that article is archived.
    const auto archived = [this](const Before& b) {
        const std::optional<Article> a = library->article(b.selection);
        return a && a->isArchived();
    };
    const auto opened = [this](const Before& b) { return desktop.opened.size() > b.opened; };
    QHash<QString, Row> rows;
    const auto add = [&rows](const QString& keys, int places, const QList<Key>& presses) {
        rows.insert(keys, Row{places, presses});
    };
    // Asks for the command and for an effect of it: the speaker has left idle, or a window has
    // come up to explain.
    const auto listening = [this](const Before&) {
        return posted.contains(QStringLiteral("listen")) &&
               (Speaker::shared().state() != Speaker::State::idle || otherWindowShown());
    };
    // The first column is the lookup key and must match the text shown in the shortcuts window
    // exactly, with its double spaces, its arrows and the U+2212 minus sign in the zoom row.
    const QList<std::pair<QString, Row>> table{
        {"Ctrl+N  or  N", {everywhere, {{Qt::Key_N, Qt::ControlModifier, [this](const Before&) { return fields().adding; }},
                                        {Qt::Key_N, {}, [this](const Before&) { return fields().adding; }}}}},
        {"Ctrl+Shift+O", {everywhere, {{Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier, opened}}}},
        // In the list, as the row says; the reader scrolls with them.
        {"↑  ↓", {list | search, {{Qt::Key_Up, {}, moved(-1)}, {Qt::Key_Down, {}, moved(1)}}}},
        {"Ctrl+Left  Ctrl+Right",
         {everywhere, {{Qt::Key_Left, Qt::ControlModifier, moved(-1)}, {Qt::Key_Right, Qt::ControlModifier, moved(1)}}}},
        {"J  K", {everywhere, {{Qt::Key_J, {}, moved(1)}, {Qt::Key_K, {}, moved(-1)}}}},
        {"Ctrl+F  or  F", {everywhere, {{Qt::Key_F, Qt::ControlModifier, [this](const Before&) {
                                             return fields().finding && searchField()->hasFocus();
                                         }},
                                        {Qt::Key_F, {}, [this](const Before&) {
                                             return fields().finding && searchField()->hasFocus();
                                         }}}}},
        {"Ctrl+Alt+S", {everywhere, {{Qt::Key_S, Qt::ControlModifier | Qt::AltModifier, [](const Before&) {
                                          // This and the next two rows read a setting after one
                                          // press from the defaults. They prove something only
                                          // while the default is the opposite; if a default
                                          // changed to the value checked, the row would pass
                                          // without the key.
                                          return !setting::showSidebar.get();
                                      }}}}},
        {"Ctrl+Shift+P", {everywhere, {{Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier, [](const Before&) {
                                            return setting::groupByPublication.get();
                                        }}}}},
        {"Ctrl+Shift+T", {everywhere, {{Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier, [](const Before&) {
                                            return setting::compactList.get();
                                        }}}}},
        {"Ctrl+Shift+1", {everywhere, {{Qt::Key_1, Qt::ControlModifier | Qt::ShiftModifier,
                                        [this](const Before&) { return fields().showArchive; }}}}},
        {"Ctrl+Shift+2", {everywhere, {{Qt::Key_2, Qt::ControlModifier | Qt::ShiftModifier,
                                        [this](const Before&) { return fields().showHighlights; }}}}},
        {"Ctrl+Shift+C", {everywhere, {{Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier,
                                        [this](const Before&) { return fields().showingContents; }}}}},
        {"Ctrl+T", {everywhere, {{Qt::Key_T, Qt::ControlModifier, [this](const Before&) { return otherWindowShown(); }}}}},
        {"←  →", {everywhere, {{Qt::Key_Right, {}, scrolled(1)}, {Qt::Key_Left, {}, scrolled(-1), scrolledDown}}}},
        {"Space", {everywhere, {{Qt::Key_Space, {}, scrolled(1)}, {Qt::Key_Space, Qt::ShiftModifier, scrolled(-1), scrolledDown}}}},
        {QStringLiteral("Ctrl++  Ctrl+") + QChar(0x2212) + QStringLiteral("  Ctrl+0"),
         {everywhere,
          {{Qt::Key_Plus, Qt::ControlModifier, [](const Before& b) { return setting::readerSize.get() > b.size; }},
           {Qt::Key_Minus, Qt::ControlModifier, [](const Before& b) { return setting::readerSize.get() < b.size; }},
           {Qt::Key_0, Qt::ControlModifier, [](const Before&) { return setting::readerSize.get() == 17.0; },
            [] { setting::readerSize.set(22.0); }}}}},
        {"Ctrl+D  or  S", {everywhere, {{Qt::Key_D, Qt::ControlModifier, star}, {Qt::Key_S, {}, star}}}},
        {"Ctrl+Backspace  or  A",
         {everywhere, {{Qt::Key_Backspace, Qt::ControlModifier, archived}, {Qt::Key_A, {}, archived}}}},
        {"O", {everywhere, {{Qt::Key_O, {}, opened}}}},
        {"Ctrl+Shift+Q", {everywhere, {{Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier, [this](const Before& b) {
                                            return b.selection && library->queue().ids().contains(*b.selection);
                                        }}}}},
        // Reading aloud starts, or says why it cannot (no voice here).
        {"Ctrl+L  or  L", {everywhere, {{Qt::Key_L, Qt::ControlModifier, listening}, {Qt::Key_L, {}, listening}}}},
        {"Ctrl+Shift+L", {everywhere, {{Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier, sent("stopListening")}}}},
    };
    for (const auto& [keys, row] : table)
        add(keys, row.places, row.keys);
    // Not keys: a click, and a touchpad gesture the reader does not answer.
    const QStringList notKeys{"Click the margin"};

    const std::pair<Place, void (WindowKeys::*)()> places[] = {
        {list, &WindowKeys::fromTheList}, {text, &WindowKeys::fromTheText}, {search, &WindowKeys::afterASearch}};
    // Indexed by the bit of the place, so entries 1, 2 and 4 carry names and 0 and 3 are fillers.
    const char* placeNames[] = {"", "the list", "the text", "", "a search"};
    int checked = 0;
    for (const ShortcutGroup& group : keyboardShortcutGroups()) {
        for (const ShortcutRow& shown : group.rows) {
            if (notKeys.contains(shown.keys))
                continue;
            const auto row = rows.constFind(shown.keys);
            // A row added to the shortcuts window stops the test here until it has an entry in the
            // table or is listed in notKeys.
            ASSERT_NE(row, rows.constEnd()) << "no keys tried for " << shown.keys.toStdString();
            for (const auto& [place, goThere] : places) {
                if (!(row->places & place))
                    continue;
                for (const Key& key : row->keys) {
                    const std::string what = shown.keys.toStdString() + " (" + QKeySequence(key.modifiers | key.key).toString().toStdString() +
                                             ") from " + placeNames[place];
                    // Each key from the same start: the fifth article open, no
                    // search, the settings as they come.
                    window->content().cancelSearch();
                    window->content().closeAddLink();
                    window->state().update([](WindowFields& f) {
                        f.showArchive = f.showHighlights = f.showingContents = false;
                    });
                    // Takes back what earlier keys changed in the settings, such as the sidebar or
                    // the text size.
                    Defaults::shared().resetForTesting();
                    setting::voiceEngine.set(QStringLiteral("system"));
                    // Stars and archiving are stored in the library and survive the reset of the
                    // settings. Left as it was, a star set by Ctrl+D would be taken off again by
                    // S, the next key of the same row.
                    for (const Article& a : library->articles()) {
                        if (a.isArchived())
                            library->unarchive(a.id);
                        if (a.starred)
                            library->toggleStar(a.id);
                    }
                    for (const QString& id : library->queue().ids())
                        library->queue().remove(id);
                    open(QStringLiteral("a05"));
                    run(QStringLiteral("window.scrollTo(0, 0)"));
                    (this->*goThere)();
                    // The click or the search may have moved the page, and an offset read too
                    // early would make the scroll checks compare with a place the page was only
                    // passing through.
                    settle();
                    // Ctrl+0, for example, raises the size to 22 here, so that coming back to 17
                    // can be seen as the work of the key.
                    if (key.prepare) {
                        key.prepare();
                        settle();
                    }
                    // Cleared as late as possible: reaching the place and the stopListening after
                    // the previous key can post commands of their own, and those must not count
                    // for this one.
                    posted.clear();
                    const Before before{positionOfSelection(), fields().selection, scrollY(), desktop.opened.size(),
                                        setting::readerSize.get()};
                    press(key.key, key.modifiers);
                    // A failure is recorded without ending the test, so one run reports each key
                    // that does not work.
                    EXPECT_TRUE(waitFor([&] { return key.done(before); }, 5000))
                        << what << "; the page at " << before.scroll << ", now " << scrollY();
                    ++checked;
                    // Reading aloud must not carry over, or the speaker would already be busy when
                    // the next listening key is tried.
                    window->content().perform(ReaderCommand::stopListening);
                    // Whatever the key opened (the tag sheet, a popover) closes.
                    for (QWidget* other : QApplication::topLevelWidgets())
                        if (other != window.get() && other->isVisible())
                            other->close();
                    // Closing another window can leave this one inactive, and the next key would
                    // then have nowhere to go.
                    window->activateWindow();
                    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
                }
            }
        }
    }
    // Guards against a loop that passes because it tried little. The table holds 100 presses over
    // its places if the window shows each of its rows.
    EXPECT_GT(checked, 60);
}

// Return hands the keys to the list: j walks the results, and neither j,
// Space nor → reaches the search text. Escape from the list then closes the
// search, and the open article's row is on screen in the whole list.
TEST_F(WindowKeys, AfterReturnTheKeysWalkTheResultsAndLeaveTheSearchTextAlone)
{
    // a02 is not among the ford articles, so a selection of a12 further down must come from
    // Return.
    open(QStringLiteral("a02"));
    fromTheList();
    press(Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return searchField()->hasFocus(); }));
    type(QStringLiteral("ford"));
    press(Qt::Key_Return);
    EXPECT_EQ(fields().selection, "a12") << "the first result";
    EXPECT_TRUE(waitFor([&] { return list().hasFocus(); }));
    press(Qt::Key_J);
    EXPECT_EQ(fields().selection, "a13");
    press(Qt::Key_Space);
    press(Qt::Key_Right);
    // One more step from a13 gives a14 only if Space and the right arrow left the selection alone,
    // so this also checks the two keys before it.
    press(Qt::Key_J);
    EXPECT_EQ(fields().selection, "a14");
    EXPECT_EQ(searchField()->text(), "ford");
    EXPECT_EQ(fields().query, "ford");
    EXPECT_TRUE(desktop.opened.isEmpty()) << "Return only submitted the search";

    // With the list at its top, the row of a14 has to be brought into view again for the last
    // check to hold by more than luck.
    list().verticalScrollBar()->setValue(0);
    press(Qt::Key_Escape);
    EXPECT_FALSE(fields().finding);
    EXPECT_EQ(fields().selection, "a14");
    // Work the window has put off through posted events is delivered now, because the check that
    // follows looks once and does not wait.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(selectionInView());
}

// The selected row comes back on screen after each way the list can move
// away from it: a search closed, the next article by the menu's key, and
// files copied into the library folder by another program.
TEST_F(WindowKeys, TheSelectedRowIsOnScreenWheneverTheSelectionOrTheListMoves)
{
    // Blocks until the start-up task is done while events keep running. The case with the copied
    // files relies on a started window, as the test does not tell the library about them.
    QCoro::waitFor(window->startUp(LaunchOptions{}));
    QScrollBar* bar = list().verticalScrollBar();
    struct Case {
        const char* name;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"search, Return, Escape",
         [&] {
             open(QStringLiteral("a00"));
             fromTheList();
             press(Qt::Key_F, Qt::ControlModifier);
             ASSERT_TRUE(waitFor([&] { return searchField()->hasFocus(); }));
             // The title of a27 stands near the end of the thirty, so when Escape brings the whole
             // list back its row is far from where a00 was.
             type(QStringLiteral("a27"));
             press(Qt::Key_Return);
             ASSERT_EQ(fields().selection, "a27");
             press(Qt::Key_Escape);
         }},
        {"Ctrl+Right after the list was scrolled away",
         [&] {
             open(QStringLiteral("a00"));
             fromTheList();
             press(Qt::Key_J);
             open(QStringLiteral("a00"));
             fromTheList();
             // Moves the list to its far end, so that a01, the second row, is out of sight when
             // the key selects it.
             bar->setValue(bar->maximum());
             press(Qt::Key_Right, Qt::ControlModifier);
             ASSERT_EQ(fields().selection, "a01");
         }},
        {"files copied in by another program",
         [&] {
             open(QStringLiteral("a00"));
             fromTheList();
             bar->setValue(0);
             // The copies are saved now and the list runs from the newest, so they go above the
             // thirty older articles and push the selected a00 down by 25 rows.
             const QString saved = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
             for (int i = 0; i < 25; ++i) {
                 QFile file(dir.filePath(QStringLiteral("copied-%1.md").arg(i)));
                 ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                 file.write(QStringLiteral("---\ntitle: \"Copied in %1\"\nurl: \"https://example.org/copied/%1\"\n"
                                           "saved: %2\nwords: 120\n---\n\nWords copied in.\n")
                                .arg(i)
                                .arg(saved)
                                .toUtf8());
             }
             // The 30 articles of SetUp and the 25 copies make 55. Waiting for the full number
             // means the list is checked after the last file has arrived.
             ASSERT_TRUE(waitFor([&] { return library->articles().size() == 55; }, 20000));
         }},
    };
    for (const Case& c : cases) {
        // The cases share one window and run in this order; the copies come last because they
        // change the library for whatever follows.
        c.act();
        QCoreApplication::sendPostedEvents();
        EXPECT_TRUE(waitFor([&] { return selectionInView(); }, 2000)) << c.name;
    }
}

// The text typed and Return pressed at once, on a machine too busy to look
// through the library before the key comes (every worker is held here, so
// the search's results come only after Return): Return acts on the results
// of the text typed, and the list takes the keys.
TEST_F(WindowKeys, ReturnActsOnTheResultsOfTheTextTypedWhenTheyComeAfterIt)
{
    open(QStringLiteral("a00"));
    fromTheList();
    QThreadPool& pool = backgroundPool();
    QSemaphore held;
    // Lets the workers go however the test ends, also when an ASSERT returns early. Being declared
    // after the semaphore it is destroyed first, and waitForDone makes sure no task still refers
    // to the semaphore when that goes.
    struct Release {
        QThreadPool& pool;
        QSemaphore& held;
        int count;
        ~Release()
        {
            held.release(count);
            pool.waitForDone();
        }
    } release{pool, held, pool.maxThreadCount()};
    // One blocking task for each thread the pool may run: with four threads, four tasks wait in
    // acquire() and anything queued later stays behind them.
    for (int i = 0; i < release.count; ++i)
        pool.start([&held] { held.acquire(); });
    press(Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return searchField()->hasFocus(); }));
    type(QStringLiteral("a27"));
    // Without a search still under way the rest would test the ordinary case, so the test stops
    // here if the results are already in.
    ASSERT_TRUE(window->state().list().searching()) << "the library was looked through before Return";
    press(Qt::Key_Return);
    // The tasks are still blocked at this point, as Release acts at the end of the scope, so the
    // selection has to change while they wait.
    EXPECT_TRUE(waitFor([&] { return fields().selection == QStringLiteral("a27"); }))
        << "the selection is " << fields().selection.value_or(QStringLiteral("none")).toStdString();
    EXPECT_TRUE(waitFor([&] { return list().hasFocus(); }));
    EXPECT_TRUE(waitFor([&] { return showing(QStringLiteral("a27")); }, 30000));
}
