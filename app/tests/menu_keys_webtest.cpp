/*
 * Drives the real main window with keys, menu actions and state changes, then looks at the library
 * and the widgets. The fixture fills a library, wires a window to it and waits until the window is
 * active and its list painted. The key tests give one widget the focus and send keys to it, which
 * shows whether that widget or a menu shortcut takes them. Focus and page loading may come later
 * than the call that asks for them, so they are waited for.
 */
#include "app/views/app_wiring.h"
#include "app/views/menu_bar_view.h"
#include "app/views/settings_view.h"
#include "platform/defaults.h"
#include "reader/views/reader_view.h"
#include "store/library.h"
#include "window/views/field_rows.h"
#include "window/views/list_view.h"
#include "window/views/main_window.h"
#include "window/views/toolbar_items.h"
#include "window/window_settings.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

using namespace quillmar;

namespace {

// A larger minutesAgo makes an older article. The id goes into title and body, and into the
// address if none is given.
Article article(const QString& id, int minutesAgo, const QString& url = {})
{
    Article a;
    a.id = id;
    a.title = QStringLiteral("Article ") + id;
    a.url = QUrl(url.isEmpty() ? QStringLiteral("https://example.com/") + id : url);
    a.body = QStringLiteral("Some words of ") + id + QStringLiteral(" to read.\n");
    a.wordCount = 300;
    a.savedAt = QDateTime::currentDateTime().addSecs(-60 * minutesAgo);
    return a;
}

class NoDesktopForKeys final : public Desktop {
public:
    void open(const QUrl&) override {}
};

class MenuKeysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order counts: settings are reset before the window reads them, the articles are in
        // the library when the window is made, and the wiring is done before it is shown.
        Defaults::shared().resetForTesting();
        library = std::make_unique<Library>(dir.path());
        library->add(article("a", 1));
        library->add(article("b", 2));
        window = std::make_unique<MainWindow>(library.get(), &desktop);
        window->setAnimated(false);
        menus = wireMainWindow(*window, *library);
        // Set up before show, so that the first painting cannot be missed.
        QSignalSpy painted(window.get(), &MainWindow::listPainted);
        window->show();
        window->activateWindow();
        // Shortcuts of a window work only while it is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        // The count is looked at first, because wait would hold out for a further painting.
        ASSERT_TRUE(painted.count() > 0 || painted.wait(10000));
    }
    void select(const QString& id)
    {
        window->state().update([&](WindowFields& f) { f.selection = id; });
    }
    // The id has to be one in the library. The result is a copy, so it is asked for again after
    // each change.
    Article current(const QString& id) { return *library->article(id); }

    QTemporaryDir dir;
    std::unique_ptr<Library> library;
    NoDesktopForKeys desktop;
    // Declared after the library and the desktop it points to, so it is destroyed before them.
    std::unique_ptr<MainWindow> window;
    MenuBarView* menus = nullptr;
};

} // namespace

TEST_F(MenuKeysTest, CtrlBackspaceInTheSearchFieldDeletesAWordAndArchivesNothing)
{
    // With an article selected, Ctrl+Backspace would have something to archive if the key got past
    // the field.
    select("a");
    window->content().startSearch();
    QLineEdit* field = window->list()->searchRow()->field();
    field->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(field->hasFocus(), 5000);
    QTest::keyClicks(field, "harbour tides");
    QTest::keyClick(field, Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(field->text(), "harbour ");
    EXPECT_FALSE(current("a").isArchived());
    EXPECT_FALSE(current("b").isArchived());
}

TEST_F(MenuKeysTest, CtrlNSelectsTheCopiedLinkSoAPasteReplacesIt)
{
    const QString link = QStringLiteral("https://example.org/copied");
    QApplication::clipboard()->setText(link);
    window->list()->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(window->list()->hasFocus(), 5000);
    QTest::keyClick(window->list(), Qt::Key_N, Qt::ControlModifier);
    QLineEdit* field = window->list()->addLinkRow()->field();
    QTRY_VERIFY_WITH_TIMEOUT(field->hasFocus(), 5000);
    // Whatever the window does once the row is shown happens first.
    QTest::qWait(300);
    EXPECT_EQ(field->text(), link);
    EXPECT_EQ(field->selectedText(), link);
    // Were the link not selected, the paste would be added to it and the field would hold it
    // twice.
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field->text(), link) << "the pasted link replaced the filled one";
    QTest::keyClicks(field, "x");
    EXPECT_EQ(field->text(), link + "x") << "typing after the paste adds to it";
}

TEST_F(MenuKeysTest, MenuKeysReachTheirCommandsWhileTheReaderHasTheKeys)
{
    select("a");
    QSignalSpy ready(window->reader(), &ReaderView::pageReady);
    // The page may be ready before the spy exists, so that is asked first.
    ASSERT_TRUE(window->reader()->isPageReady() || ready.wait(20000));
    window->reader()->setFocus();
    // A web view can hand its focus to an inner widget; the keys have to go to the one that really
    // holds it, as a person's would.
    QWidget* page = window->reader()->focusProxy() ? window->reader()->focusProxy() : window->reader();
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::focusWidget() == page, 5000);

    QTest::keyClick(page, Qt::Key_D, Qt::ControlModifier);
    EXPECT_TRUE(current("a").starred) << "Ctrl+D stars";
    QTest::keyClick(page, Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_TRUE(current("a").isArchived()) << "Ctrl+Backspace archives";
    EXPECT_EQ(window->state().fields().selection, "b") << "and the selection moved on first";
}

TEST_F(MenuKeysTest, TheMenuBarFollowsTheSettingsAndHidesTheListeningKeys)
{
    // The same action objects serve the whole test: a setting changes their text and visibility in
    // place, before set returns.
    QAction* archive = menus->action("Article", "Archive");
    ASSERT_TRUE(archive);
    setting::archiveShowing.set(true);
    EXPECT_EQ(archive->text(), "Put Back");
    QAction* listen = menus->action("Article", "Listen / Pause");
    ASSERT_TRUE(listen);
    EXPECT_TRUE(listen->isVisible());
    setting::voiceEngine.set(QStringLiteral("none"));
    EXPECT_FALSE(listen->isVisible()) << "its key goes with it";
    setting::voiceEngine.set(QStringLiteral("system"));
    EXPECT_TRUE(listen->isVisible());
}

TEST_F(MenuKeysTest, TheToolbarShowsWhatTheOpenArticleAllows)
{
    ToolbarItems& items = window->toolbarItems();
    // Titles come in the order of this list, whatever the order on the toolbar.
    const auto shown = [&] {
        QStringList titles;
        for (QAction* action : {items.contentsAction(), items.textAction(), items.listenAction(), items.starAction(),
                                items.moreAction()})
            if (action->isVisible())
                titles.append(action->text());
        return titles;
    };
    // The library was given no article with this id, so there is a selection but nothing open.
    select("preview-x");
    EXPECT_EQ(shown(), QStringList{"Text"}) << "no open article: only Text";

    select("a");
    EXPECT_EQ(shown(), (QStringList{"Text", "Listen", "Star", "More"}));
    EXPECT_EQ(window->trailingToolbar()->widgetForAction(items.listenAction())->accessibleName(), "Listen");
    // The heading is put into the state directly; a single one is enough for Contents to appear.
    window->state().update([](WindowFields& f) { f.headings = {Heading{0, "One", 2}}; });
    EXPECT_EQ(shown(), (QStringList{"Contents", "Text", "Listen", "Star", "More"}));

    library->toggleStar("a"); // from anywhere: the item follows at once
    EXPECT_EQ(items.starAction()->text(), "Starred");
    EXPECT_EQ(items.starAction()->toolTip(), "Remove the star (Ctrl+D)");
    setting::voiceEngine.set(QStringLiteral("none"));
    EXPECT_EQ(shown(), (QStringList{"Contents", "Text", "Starred", "More"}));

    // A popover is open while its field is, and closing it clears the field.
    window->state().update([](WindowFields& f) { f.showingText = true; });
    QWidget* popover = items.popover("text");
    ASSERT_TRUE(popover);
    EXPECT_TRUE(popover->isVisible());
    popover->close();
    QTRY_VERIFY_WITH_TIMEOUT(!window->state().fields().showingText, 5000);
}

TEST_F(MenuKeysTest, HelpAboutQuillmarOpensTheSettingsAboutTab)
{
    QAction* about = menus->action("Help", "About Quillmar");
    ASSERT_TRUE(about);
    EXPECT_TRUE(about->isVisible());
    about->trigger();
    QPointer<SettingsView> settings = SettingsView::current();
    ASSERT_TRUE(settings);
    EXPECT_TRUE(settings->isVisible());
    EXPECT_EQ(settings->currentTab(), "About");
    // Settings is not one of the fixture's members, so it is deleted here and does not stay open
    // into later tests.
    delete settings.data();
}
