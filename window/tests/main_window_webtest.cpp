/*
 * Drives a live MainWindow with mouse clicks, state updates and library changes, then checks what
 * the list, the reader's page, the tool bars, the sheets and the clipboard show for them. Each
 * test first resets the shared Defaults, because the window writes to them, and declares its
 * Library before the window that uses it, so that the library is destroyed last. Results are read
 * from the widgets or by JavaScript run in the reader's page. Such a script answers through a
 * callback, so a test has to keep the event loop turning until the answer is there.
 */
#include "platform/defaults.h"
#include "reader/views/contents_list.h"
#include "reader/views/reader_view.h"
#include "store/library.h"
#include "list/views/list_tabs.h"
#include "window/views/list_column.h"
#include "window/views/list_view.h"
#include "window/views/main_window.h"
#include "window/views/toolbar_items.h"
#include "window/views/window_sheets.h"
#include "reader/views/share_sheet.h"

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QMenu>
#include <QUuid>

#include <gtest/gtest.h>

using namespace quillmar;

namespace {

// The id ends the address and the title goes into the body, so two articles made here differ
// wherever a test compares them. The saved time counts back from now: minutesAgo 2 is 120 seconds
// ago, older than minutesAgo 1.
Article madeArticle(const QString& id, const QString& title, int minutesAgo)
{
    Article a;
    a.id = id;
    a.title = title;
    a.url = QUrl(QStringLiteral("https://example.com/") + id);
    a.body = QStringLiteral("The body of ") + title + QStringLiteral(".\n");
    a.wordCount = 300;
    a.savedAt = QDateTime::currentDateTime().addSecs(-60 * minutesAgo);
    return a;
}

// Drops every address it is given, so a test run opens nothing outside its own window.
class NoDesktop final : public Desktop {
public:
    void open(const QUrl&) override {}
};

TEST(MainWindow, AClickOnARowSelectsItAndHandsItToTheReader)
{
    Defaults::shared().resetForTesting();
    QTemporaryDir dir;
    Library library(dir.path());
    library.add(madeArticle("first", "The first article", 1));
    library.add(madeArticle("second", "The second article", 2));
    NoDesktop desktop;
    MainWindow window(&library, &desktop);
    window.setAnimated(false);
    // The spy has to exist before show(), which may already bring the first paint. For the same
    // reason the count is checked before wait(), which only notices signals that come after it
    // starts.
    QSignalSpy painted(&window, &MainWindow::listPainted);
    window.show();
    ASSERT_TRUE(painted.count() > 0 || painted.wait(10000));

    ListView* list = window.list();
    // A row need not hold an article, so a row's index is not the article's index in the library.
    // The -1 stays when no row matches, and the assertion after the loop then stops the test
    // before rowRect is asked.
    qsizetype row = -1;
    for (qsizetype i = 0; i < list->rows().size(); ++i)
        if (list->rows()[i].article && list->rows()[i].article->id == QLatin1String("second"))
            row = i;
    ASSERT_GE(row, 0);
    // rowRect counts from the top of the whole list, a click from the top of the viewport. With
    // the list scrolled by 40, a row at 100 is clicked at 60.
    const QRect rect = list->rowRect(row).translated(0, -list->verticalScrollBar()->value());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());

    EXPECT_EQ(window.state().fields().selection, QStringLiteral("second"));
    ASSERT_TRUE(window.reader()->inputs().article);
    EXPECT_EQ(window.reader()->inputs().article->id, QStringLiteral("second"));
    EXPECT_EQ(Defaults::shared().string(QStringLiteral("lastOpen")), QStringLiteral("second"));

    // The page shows it once it is ready.
    QSignalSpy ready(window.reader(), &ReaderView::pageReady);
    // The page may have become ready before the spy was made, and then no further signal would
    // come to end the wait.
    ASSERT_TRUE(window.reader()->isPageReady() || ready.wait(20000));
    QString title;
    // A ready page need not have drawn the article yet, so the title is asked for up to 100 times,
    // 50 ms apart. Waiting for done turns the event loop, which is what delivers the script's
    // answer.
    for (int i = 0; i < 100 && title != QLatin1String("The second article"); ++i) {
        bool done = false;
        window.reader()->page()->runJavaScript(QStringLiteral("document.getElementById('title').textContent"),
                                               [&](const QVariant& v) {
                                                   title = v.toString();
                                                   done = true;
                                               });
        QTRY_VERIFY_WITH_TIMEOUT(done, 5000);
        if (title != QLatin1String("The second article"))
            QTest::qWait(50);
    }
    EXPECT_EQ(title, QStringLiteral("The second article"));
}

// A save that fails changes the library's pending list and nothing else:
// its row must still come into the list without another change.
TEST(MainWindow, AFailedSaveShowsItsRowAtOnce)
{
    Defaults::shared().resetForTesting();
    QTemporaryDir dir;
    Library library(dir.path());
    library.add(madeArticle("first", "The first article", 1));
    NoDesktop desktop;
    MainWindow window(&library, &desktop);
    window.setAnimated(false);
    window.show();
    // Looks at the window's rows anew on each call, so the same lambda serves before, during and
    // after the pending save.
    const auto pendingRows = [&] {
        return std::count_if(window.list()->rows().begin(), window.list()->rows().end(),
                             [](const ListRow& row) { return row.pending != nullptr; });
    };
    ASSERT_EQ(pendingRows(), 0);

    // Drawn at the next turn of the event loop, before the next paint.
    library.setPending({PendingSave{QStringLiteral("p1"), QUrl(QStringLiteral("https://example.com/gone")),
                                    QStringLiteral("The page could not be loaded.")}});
    // Delivers what is already queued and does not wait for time to pass. The row can therefore
    // come only from an update that setPending itself set off.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(pendingRows(), 1);
    library.setPending({});
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(pendingRows(), 0);
}

// The trailing tool bar lies over the reader's top right and the leading one
// beside the list: in a small window with a wide list they met.
TEST(MainWindow, TheToolBarsNeverOverlap)
{
    Defaults::shared().resetForTesting();
    QTemporaryDir dir;
    Library library(dir.path());
    library.add(madeArticle("first", "The first article", 1));
    NoDesktop desktop;
    MainWindow window(&library, &desktop);
    window.setAnimated(false);
    window.show();
    // The star, more and listen buttons belong to an open article, so one is selected before the
    // trailing bar is measured.
    window.state().update([](WindowFields& f) { f.selection = QStringLiteral("first"); });

    // compact says that the listen button has lost its text. What the window leaves beside the
    // list decides it: 1100 - 310 = 790 and 720 - 200 = 520 keep the text, 600 - 460 = 140 and 560
    // - 460 = 100 do not.
    const struct {
        QSize size;
        int sidebar;
        bool compact;
    } cases[] = {{{1100, 760}, 310, false}, {{720, 480}, 200, false}, {{600, 480}, 460, true}, {{560, 480}, 460, true}};
    // Narrower than the window allows, so the case holds whatever the fonts.
    window.setMinimumSize(0, 0);
    for (const auto& c : cases) {
        // The list's width is stored before the window is resized, so that the layout checked
        // below has both new values.
        Defaults::shared().setValue(QStringLiteral("sidebarWidth"), c.sidebar);
        window.resize(c.size);
        // A window system may apply a new size later, so no geometry is read until the window
        // reports it.
        QTRY_COMPARE_WITH_TIMEOUT(window.size(), c.size, 5000);
        QToolBar* leading = window.toolbar();
        QToolBar* trailing = window.trailingToolbar();
        auto* listen = qobject_cast<QToolButton*>(trailing->widgetForAction(window.toolbarItems().listenAction()));
        ASSERT_TRUE(listen);
        EXPECT_EQ(listen->toolButtonStyle() == Qt::ToolButtonIconOnly, c.compact) << c.size.width() << " " << c.sidebar;
        const QRect lead = leading->geometry();
        int shown = 0;
        for (QToolButton* item : trailing->findChildren<QToolButton*>()) {
            // A hidden button covers nothing, and its geometry must not count as an overlap.
            if (!item->isVisible())
                continue;
            ++shown;
            // A button's geometry is relative to its tool bar, while lead is relative to the
            // leading bar's parent. The button is therefore mapped up to the trailing bar's
            // parent: in a bar at x 800, a button at 10 is compared as 810.
            const QRect rect(trailing->mapTo(trailing->parentWidget(), item->geometry().topLeft()), item->size());
            EXPECT_FALSE(rect.intersects(lead)) << c.size.width() << " " << c.sidebar;
            // QRect::right() is left + width - 1, the last pixel inside. In a central widget 1100
            // wide a button may reach 1078 at most, which keeps a margin at the window's edge.
            EXPECT_LE(rect.right(), window.centralWidget()->width() - 22);
        }
        // The narrow cases promise only that nothing overlaps, not how many buttons are left.
        if (!c.compact) {
            EXPECT_GE(shown, 3) << "star, more and listen show for an open article";
        }
    }
}

// The share sheet mails its card through the application's mail, under the
// quote's title, and offers no "Email…" where no mail program takes a file.
TEST(MainWindow, TheShareSheetMailsItsCardThroughTheApplication)
{
    Defaults::shared().resetForTesting();
    QTemporaryDir dir;
    Library library(dir.path());
    NoDesktop desktop;
    // Each round builds its own window, since the mail functions are handed over before show(). In
    // the first round card stays unset, which stands for a machine whose mail program takes no
    // file.
    for (const bool canMail : {false, true}) {
        MainWindow window(&library, &desktop);
        QStringList mailed;
        MainWindow::Mail mail;
        if (canMail)
            mail.card = [&](const QString& subject, const QString& file) { mailed << subject << file; };
        window.setMail(std::move(mail));
        window.show();
        SharedQuote quote;
        quote.id = QUuid::createUuid();
        quote.text = QStringLiteral("A harbour is a clock that runs on the moon.");
        quote.title = QStringLiteral("Notes from the harbour");
        // Setting the shared quote in the state is what opens the sheet. It can be fetched by name
        // straight after the update.
        window.state().update([&](WindowFields& f) { f.sharing = quote; });
        auto* sheet = qobject_cast<ShareSheet*>(window.sheets().sheet(QStringLiteral("share")));
        ASSERT_TRUE(sheet);
        // Watched from before renderCard(), so a card finished within that call is counted too.
        QSignalSpy done(sheet, &ShareSheet::cardFileDone);
        sheet->renderCard();
        ASSERT_TRUE(done.count() > 0 || done.wait(20000));
        ASSERT_TRUE(sheet->file());
        // Stays null when the menu has no such entry. The comparison with canMail then checks both
        // directions: the entry is missing without mail and present with it.
        QAction* email = nullptr;
        for (QAction* action : sheet->shareButton()->menu()->actions())
            if (action->text() == QStringLiteral("Email…"))
                email = action;
        ASSERT_EQ(email != nullptr, canMail);
        if (!email)
            continue;
        email->trigger();
        // The whole list is compared, so the card must have been mailed exactly once: a second
        // call would leave four strings instead of two.
        EXPECT_EQ(mailed, (QStringList{quote.title, *sheet->file()}));
    }
}

// Runs script in the window's reader page and waits for its answer.
QVariant inReader(MainWindow& window, const QString& script)
{
    // Shared with the callback, so an answer that comes after the wait has given up writes to
    // memory the callback still owns and not to this function's stack.
    auto answer = std::make_shared<std::optional<QVariant>>();
    window.reader()->page()->runJavaScript(script, [answer](const QVariant& value) { *answer = value; });
    (void)QTest::qWaitFor([answer] { return answer->has_value(); }, 5000);
    // Without an answer in time this is an invalid QVariant, which reads as false. A caller that
    // expects false should first see the page answer something else.
    return answer->value_or(QVariant());
}

// Asks again until the answer is true, because the page redraws some time after the state changes.
// It gives up after about ten seconds, and one slow answer can use up to five of them.
bool readerShows(MainWindow& window, const QString& script)
{
    return QTest::qWaitFor([&] { return inReader(window, script).toBool(); }, 10000);
}

// A name that is not among the tabs drawn has no valid rectangle, and then no click is sent.
// ASSERT_TRUE works only in a function that returns void, so the failure is recorded and not
// handed back.
void clickTab(MainWindow& window, const QString& name)
{
    ListTabs* tabs = window.column()->tabs();
    const QRect rect = tabs->tabRect(name);
    ASSERT_TRUE(rect.isValid()) << name.toStdString();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, rect.center());
}

// Whenever the reader shows no article, nothing in its page acts on one:
// after leaving for the Archive tab and coming back, after choosing a tag,
// and once the library is empty, no floating button is drawn, and a real
// click where the Archive button stood archives nothing.
TEST(MainWindow, ABlankReaderOffersNothingToActOn)
{
    Defaults::shared().resetForTesting();
    QTemporaryDir dir;
    Library library(dir.path());
    // Only the first article carries the tag. The step that chooses it can so start with the
    // second one open, which lacks it.
    Article tagged = madeArticle("first", "The first article", 1);
    tagged.tags = {QStringLiteral("essays")};
    library.add(tagged);
    library.add(madeArticle("second", "The second article", 2));
    NoDesktop desktop;
    MainWindow window(&library, &desktop);
    window.setAnimated(false);
    QSignalSpy painted(&window, &MainWindow::listPainted);
    window.resize(1100, 760);
    window.show();
    ASSERT_TRUE(painted.count() > 0 || painted.wait(10000));
    QSignalSpy ready(window.reader(), &ReaderView::pageReady);
    ASSERT_TRUE(window.reader()->isPageReady() || ready.wait(20000));

    // True only when the box is displayed and also holds a button, so an empty box counts as
    // offering nothing.
    const QString floatingShown = QStringLiteral(
        "(function(){var f=document.getElementById('floating');"
        "return getComputedStyle(f).display !== 'none' && f.querySelectorAll('button').length > 0;})()");
    const QString blank = QStringLiteral("document.getElementById('article').hidden");
    // Selects the article, waits until its floating button is drawn and answers the centre of the
    // first one in page coordinates: left 500 and width 40 give 520. It uses EXPECT because ASSERT
    // cannot be used where a value is returned.
    const auto open = [&](const QString& id) -> QPoint {
        window.state().update([&](WindowFields& f) { f.selection = id; });
        EXPECT_TRUE(readerShows(window, floatingShown)) << id.toStdString();
        const QVariantList at = inReader(window, QStringLiteral(
            "(function(){var r=document.querySelector('#floating button').getBoundingClientRect();"
            "return [r.left + r.width / 2, r.top + r.height / 2];})()")).toList();
        return at.size() == 2 ? QPoint(at[0].toInt(), at[1].toInt()) : QPoint();
    };
    // Qt's web view takes its input in an inner widget, its focus proxy, so the click goes there
    // when there is one. A click that does nothing sends no signal to wait for, so a fixed 300 ms
    // gives a wrong archiving time to reach the library.
    const auto clickWhereItStood = [&](const QPoint& at) {
        QWidget* target = window.reader()->focusProxy() ? window.reader()->focusProxy() : window.reader();
        QTest::mouseClick(target, Qt::LeftButton, {}, at);
        QTest::qWait(300);
    };
    // Also false when the article is gone, so a click that deleted it would fail the check as
    // well.
    const auto notArchived = [&](const QString& id) {
        const std::optional<Article> a = library.article(id);
        return a && !a->isArchived();
    };

    // The Archive tab, then the Reading tab.
    QPoint at = open(QStringLiteral("second"));
    clickTab(window, QStringLiteral("Archive"));
    clickTab(window, QStringLiteral("Reading"));
    // Whether an article is open again after the tabs is left to the window. The checks apply only
    // when the reader is blank.
    if (!window.reader()->inputs().article) {
        ASSERT_TRUE(readerShows(window, blank));
        // The page has just answered that it is blank, so a false here is its real answer and not
        // a script that timed out.
        EXPECT_FALSE(inReader(window, floatingShown).toBool()) << "after the tabs";
        clickWhereItStood(at);
        EXPECT_TRUE(notArchived(QStringLiteral("second"))) << "after the tabs";
    }

    // Choosing a tag.
    at = open(QStringLiteral("second"));
    // Found by a text that contains the tag's name, so whatever else the entry shows does not
    // matter.
    QAction* essays = nullptr;
    ASSERT_TRUE(window.column()->tabs()->tagsMenu());
    for (QAction* action : window.column()->tabs()->tagsMenu()->actions())
        if (action->text().contains(QStringLiteral("essays")))
            essays = action;
    ASSERT_TRUE(essays);
    essays->trigger();
    if (!window.reader()->inputs().article) {
        ASSERT_TRUE(readerShows(window, blank));
        EXPECT_FALSE(inReader(window, floatingShown).toBool()) << "after a tag";
        clickWhereItStood(at);
        EXPECT_TRUE(notArchived(QStringLiteral("second"))) << "after a tag";
    }

    // No selection at all: the page is blank and offers nothing.
    at = open(QStringLiteral("first"));
    // With no selection the reader has to be blank at once, so this step asserts it where the two
    // before only ask.
    window.state().update([](WindowFields& f) { f.selection.reset(); });
    ASSERT_FALSE(window.reader()->inputs().article);
    ASSERT_TRUE(readerShows(window, blank));
    EXPECT_FALSE(inReader(window, floatingShown).toBool()) << "with nothing selected";
    clickWhereItStood(at);
    EXPECT_TRUE(notArchived(QStringLiteral("first"))) << "with nothing selected";

    // The library emptied.
    at = open(QStringLiteral("first"));
    library.deleteArticle(QStringLiteral("first"));
    library.deleteArticle(QStringLiteral("second"));
    // Here the article leaves the reader as a result of the library's change, which may take some
    // turns of the event loop. No click follows, since no article is left that could be archived.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.reader()->inputs().article; }, 5000));
    ASSERT_TRUE(readerShows(window, blank));
    EXPECT_FALSE(inReader(window, floatingShown).toBool()) << "in an empty library";
}

// "Share Article…" shares the product's share page when the build names one.
TEST(MainWindow, ShareArticleCopiesTheSharePageLink)
{
    Defaults::shared().resetForTesting();
    QTemporaryDir dir;
    Library library(dir.path());
    NoDesktop desktop;
    MainWindow window(&library, &desktop);
    // Not added to the library: the menu is built from the article passed in.
    const Article shown = madeArticle("shared", "Notes from the harbour", 1);
    for (const QString& domain : {QStringLiteral("quillmar.example"), QString()}) {
        // The caller owns the menu it gets back, so each round deletes its own.
        std::unique_ptr<QMenu> menu(window.sharePicker(shown, domain));
        ASSERT_TRUE(menu);
        for (QAction* action : menu->actions())
            if (action->text() == QStringLiteral("Copy Link"))
                action->trigger();
        // If the menu had no "Copy Link", the second round would still find the first round's link
        // here and fail on its host.
        const QUrl copied(QApplication::clipboard()->text());
        EXPECT_EQ(copied, *articleShareLink(shown, domain)) << domain.toStdString();
        // With a domain the link leads to that host, without one to the host of the article's own
        // address.
        EXPECT_EQ(copied.host(), domain.isEmpty() ? QStringLiteral("example.com") : domain);
    }
}

// An open contents list follows the headings and the section the page
// reports while it stays open.
TEST(MainWindow, TheOpenContentsListFollowsThePage)
{
    Defaults::shared().resetForTesting();
    QTemporaryDir dir;
    Library library(dir.path());
    library.add(madeArticle("first", "The first article", 1));
    NoDesktop desktop;
    MainWindow window(&library, &desktop);
    window.setAnimated(false);
    window.show();
    const QList<Heading> two{{0, QStringLiteral("One"), 2}, {1, QStringLiteral("Two"), 2}};
    // One update sets the headings, the section and the open flag together, so the list opens with
    // its two rows already there.
    window.state().update([&](WindowFields& f) {
        f.selection = QStringLiteral("first");
        f.headings = two;
        f.section = 0;
        f.showingContents = true;
    });
    QWidget* popover = window.toolbarItems().popover(QStringLiteral("contents"));
    ASSERT_TRUE(popover);
    auto* list = popover->findChild<ContentsList*>();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->model()->rowCount(), 2);

    // The popover is not opened again, and the list found above is used on. The open widget itself
    // has to take the third heading.
    const QList<Heading> three = two + QList<Heading>{{2, QStringLiteral("Three"), 3}};
    window.state().update([&](WindowFields& f) {
        f.headings = three;
        f.section = 2;
    });
    // Checked with no turn of the event loop in between, so the update must reach the list before
    // it returns.
    EXPECT_EQ(list->headings(), three);
    EXPECT_EQ(list->current(), 2);
    EXPECT_EQ(list->model()->rowCount(), 3);
}

} // namespace
