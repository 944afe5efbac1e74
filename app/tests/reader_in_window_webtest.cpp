// The reader as a person meets it in the application's window: keys pressed
// into the live window, the real reader page, the application's quit.
#include "app/views/app_wiring.h"
#include "app/views/main_scene.h"
#include "app/views/services.h"
#include "listening/speaker.h"
#include "platform/defaults.h"
#include "platform/log.h"
#include "platform/notification_center.h"
#include "platform/testing/ci.h"
#include "reader/reader_page.h"
#include "reader/views/contents_list.h"
#include "reader/views/reader_bridge.h"
#include "reader/views/reader_view.h"
#include "reader/views/share_sheet.h"
#include "store/library.h"
#include "window/views/main_window.h"
#include "window/views/toolbar_items.h"
#include "window/views/window_sheets.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

using namespace quillmar;

namespace {

class ReaderDesktop final : public Desktop {
public:
    void open(const QUrl&) override {}
};

Article readerArticle(const QString& id, const QString& body)
{
    Article a;
    a.id = id;
    a.title = QStringLiteral("Article ") + id;
    a.url = QUrl(QStringLiteral("https://example.com/") + id);
    a.body = body;
    a.wordCount = 300;
    a.savedAt = QDateTime::currentDateTime().addSecs(-60);
    return a;
}

// The main window as the application makes it, with its menus.
MainWindow* makeWindow(Library& library, Desktop& desktop)
{
    auto* window = new MainWindow(&library, &desktop);
    window->setAnimated(false);
    wireMainWindow(*window, library);
    return window;
}

// Shows the article in the live window and waits for the page to be ready.
bool openArticle(MainWindow& window, const QString& id)
{
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window))
        return false;
    QSignalSpy ready(window.reader(), &ReaderView::pageReady);
    window.state().update([&](WindowFields& f) { f.selection = id; });
    return window.reader()->isPageReady() || ready.wait(20000);
}

struct WindowFixture : ::testing::Test {
    void SetUp() override
    {
        Defaults::shared().resetForTesting();
        library = std::make_unique<Library>(dir.path());
    }
    void TearDown() override { Defaults::shared().resetForTesting(); }

    QTemporaryDir dir;
    std::unique_ptr<Library> library;
    ReaderDesktop desktop;
};

using ReaderInWindow = WindowFixture;

} // namespace

// Ctrl+L asks the page for its blocks; a quit that comes before the answer
// takes the window down while the page still owes it. The answer then
// reaches no one: listening is not told the page had nothing to read, and
// nothing reaches into the window being taken down.
TEST_F(ReaderInWindow, QuittingRightAfterListenEndsQuietly)
{
    Defaults::shared().setValue(QStringLiteral("voiceEngine"), QStringLiteral("system"));
    Defaults::shared().setValue(QStringLiteral("anyVoice"), true);
    library->add(readerArticle(QStringLiteral("a"), QStringLiteral("The first paragraph.\n\nThe second one.\n")));
    connectListening();
    CapturedLog log;
    bool pressed = false;
    {
        MainScene scene([&] { return makeWindow(*library, desktop); });
        QTimer::singleShot(0, [&] {
            MainWindow& window = scene.ensure();
            if (!openArticle(window, QStringLiteral("a"))) {
                ADD_FAILURE() << "the reader page never became ready";
                QCoreApplication::exit(4);
                return;
            }
            log.clear();
            QTest::keyClick(window.windowHandle(), Qt::Key_L, Qt::ControlModifier);
            QTest::keyClick(window.windowHandle(), Qt::Key_Q, Qt::ControlModifier);
            pressed = true;
        });
        QObject guard; // should the application never end; it goes with this test
        QTimer::singleShot(60000, &guard, [] { QCoreApplication::exit(3); });
        EXPECT_EQ(QApplication::exec(), 0);
    } // the scene takes the window down, as the program does after its loop
    ASSERT_TRUE(pressed);
    EXPECT_EQ(ReaderBridge::shared().webView(), nullptr);
    EXPECT_EQ(Speaker::shared().state(), Speaker::State::idle);
    EXPECT_EQ(log.lines(QStringLiteral("voice")), QStringList()) << "listening heard from a page taken down";
}

// Ctrl+Shift+C opens the contents list with the keys in it: Down and Return
// go to the next heading without a Tab first.
TEST_F(ReaderInWindow, TheContentsListTakesTheKeysAsItOpens)
{
    library->add(readerArticle(QStringLiteral("a"), QStringLiteral("## One\n\nFirst words.\n\n## Two\n\nMore words.\n\n"
                                                            "## Three\n\nLast words.\n")));
    std::unique_ptr<MainWindow> window(makeWindow(*library, desktop));
    window->show();
    window->activateWindow();
    // Keys and the focus go to the active window, as on a desktop.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ASSERT_TRUE(openArticle(*window, QStringLiteral("a")));
    QTRY_VERIFY_WITH_TIMEOUT(window->state().fields().headings.size() == 3, 10000);
    QStringList scripts;
    QObject receiver;
    NotificationCenter::shared().observe(QStringLiteral("vorrel.readerScript"), &receiver,
                                         [&](const QVariant& object, const QVariantMap&) {
                                             scripts.append(object.toString());
                                         });

    QTest::keyClick(window->windowHandle(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QPointer<QWidget> popover;
    QTRY_VERIFY_WITH_TIMEOUT((popover = window->toolbarItems().popover(QStringLiteral("contents"))) && popover->isVisible(),
                             5000);
    auto* list = popover->findChild<ContentsList*>();
    ASSERT_TRUE(list);
    QTRY_VERIFY_WITH_TIMEOUT(list->hasFocus(), 30000);
    const int start = std::max(0, window->state().fields().section);

    QTest::keyClick(window->windowHandle(), Qt::Key_Down);
    QTest::keyClick(window->windowHandle(), Qt::Key_Return);
    EXPECT_EQ(scripts, QStringList{call::goToHeading(start + 1)});
    QTRY_VERIFY_WITH_TIMEOUT(!popover || !popover->isVisible(), 30000);
    EXPECT_FALSE(window->state().fields().showingContents);
}

// A quote that makes a tall card, shared from the page of a window near
// the foot of the screen: the whole sheet, its buttons too, is on the screen.
TEST_F(ReaderInWindow, TheShareSheetOfATallCardFitsTheScreen)
{
    const QString body = QStringList(100, QStringLiteral("extraordinarily")).join(QLatin1Char(' ')) + QLatin1Char('\n');
    library->add(readerArticle(QStringLiteral("a"), body));
    std::unique_ptr<MainWindow> window(makeWindow(*library, desktop));
    const QRect available = window->screen()->availableGeometry();
    window->setGeometry(QRect(available.left(), available.bottom() - 480, 780, 480));
    window->show();
    ASSERT_TRUE(openArticle(*window, QStringLiteral("a")));
    // The quote is shared once, when the page shows the text: a second
    // share would replace the sheet under the test.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Held by the answer too: a late answer writes to no one's stack.
            const auto answer = std::make_shared<std::optional<bool>>();
            window->reader()->page()->runJavaScript(
                QStringLiteral("(function(){var b=document.getElementById('body'); return !!b && !!b.textContent.trim();})()"),
                [answer](const QVariant& result) { *answer = result.toBool(); });
            return QTest::qWaitFor([&] { return answer->has_value(); }, quillmar::testing::testDeadlineMs(30000)) && answer->value_or(false);
        },
        quillmar::testing::testDeadlineMs(30000)));
    ReaderBridge::shared().evaluate(QStringLiteral(
        "(function(){var b=document.getElementById('body'); var r=document.createRange(); r.selectNodeContents(b);"
        "var s=getSelection(); s.removeAllRanges(); s.addRange(r);})()"));
    ReaderBridge::shared().evaluate(call::shareSelection());
    QTRY_VERIFY_WITH_TIMEOUT(window->state().fields().sharing.has_value(), 30000);

    const QPointer<ShareSheet> sheet = qobject_cast<ShareSheet*>(window->sheets().sheet(QStringLiteral("share")));
    ASSERT_TRUE(sheet);
    QTRY_VERIFY_WITH_TIMEOUT(sheet->isVisible(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!sheet->image().isNull(), 30000);
    QCoreApplication::processEvents();
    EXPECT_GT(sheet->image().height(), 2 * 630) << "a card taller than the smallest";
    const QRect screen = sheet->screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(sheet->frameGeometry()))
        << "sheet at " << sheet->frameGeometry().y() << ", " << sheet->frameGeometry().height() << " tall";
    for (QPushButton* button : sheet->findChildren<QPushButton*>())
        EXPECT_TRUE(screen.contains(QRect(button->mapToGlobal(QPoint(0, 0)), button->size())))
            << button->text().toStdString();

    // The note that Copy Image shows keeps the buttons on the screen too.
    QSignalSpy done(sheet, &ShareSheet::cardFileDone);
    // Encoding a tall card takes a while on a slow machine.
    ASSERT_TRUE(sheet->file() || done.wait(120000));
    sheet->copyImage();
    QCoreApplication::processEvents();
    EXPECT_TRUE(screen.contains(sheet->frameGeometry()));
    sheet->close();
}
