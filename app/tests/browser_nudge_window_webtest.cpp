// The browser nudge as a person meets it in the main window, at the window's
// first size and at its smallest: the whole message shows, and neither
// button covers it.
#include "app/views/app_wiring.h"
#include "app/views/browser_nudge.h"
#include "platform/defaults.h"
#include "platform/testing/ci.h"
#include "store/library.h"
#include "window/views/main_window.h"
#include "window/window_services.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace quillmar;

namespace {

// Opening an address does nothing here, so the test never starts a real browser.
class QuietDesktop final : public Desktop {
public:
    void open(const QUrl&) override {}
};

} // namespace

TEST(BrowserNudgeInWindow, TheWholeMessageShowsAtTheFirstAndTheSmallestSize)
{
    const QByteArray configBefore = qgetenv("XDG_CONFIG_HOME");
    const struct {
        const char* desktopId;
        const char* message;
    } browsers[] = {
        {"google-chrome", "To save from Chrome, add the Quillmar button."},
        // The longest name the message takes.
        {"midori", "To save from your browser, add the Quillmar button."},
    };
    // Each pass builds its own config folder, library and window, so nothing from the Chrome case
    // is left in the window that shows the longer message.
    for (const auto& browser : browsers) {
        // The desktop's default browser, as its settings write it.
        QTemporaryDir config;
        QFile list(config.filePath(QStringLiteral("mimeapps.list")));
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        // For the first case this writes "x-scheme-handler/https=google-chrome.desktop", the entry
        // that names the handler of https links.
        list.write(QByteArray("[Default Applications]\nx-scheme-handler/https=") + browser.desktopId + ".desktop\n");
        list.close();
        // The variable has to point at the new folder before the window is built and wired below,
        // or the desktop's own settings would decide the message.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        Defaults::shared().resetForTesting();
        QTemporaryDir dir;
        Library library(dir.path());
        QuietDesktop desktop;
        // The window gets pointers to the library and the desktop, both declared before it, so
        // they are destroyed after it.
        MainWindow window(&library, &desktop);
        window.setAnimated(false);
        wireMainWindow(window, library);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        auto* nudge = window.findChild<BrowserNudge*>();
        ASSERT_TRUE(nudge);
        ASSERT_TRUE(QTest::qWaitFor([&] { return nudge->isVisible(); }, quillmar::testing::testDeadlineMs(10000)))
            << "the nudge never showed: " << nudge->browser().toStdString() << " shows " << nudge->shows()
            << " parent " << nudge->parentWidget()->isVisible();
        ASSERT_EQ(nudge->message(), QString::fromUtf8(browser.message));

        // Both sizes are read once, before the first resize, so the first is still the one the
        // window opened with.
        for (const QSize size : {window.size(), window.minimumSize()}) {
            SCOPED_TRACE(QStringLiteral("%1 in %2x%3").arg(browser.desktopId).arg(size.width()).arg(size.height()).toStdString());
            window.resize(size);
            // A window system may apply a resize later, so the size is awaited, and the events
            // still queued are then handled before anything is measured.
            ASSERT_TRUE(QTest::qWaitFor([&] { return window.size() == size; }, quillmar::testing::testDeadlineMs(5000)));
            QApplication::processEvents();
            const QStringList lines = nudge->shownLines();
            EXPECT_LE(lines.size(), 2);
            // The lines are joined with nothing between them, so a shortened or dropped word
            // fails, as does a space lost at the line break.
            EXPECT_EQ(lines.join(QString()).toStdString(), nudge->message().toStdString())
                << "in " << nudge->width() << " px, text " << nudge->textRect().width() << " px";
            EXPECT_TRUE(nudge->rect().contains(nudge->textRect()));
            for (QToolButton* button : {nudge->actionButton(), nudge->closeButton()}) {
                EXPECT_TRUE(nudge->rect().contains(button->geometry())) << button->toolTip().toStdString();
                // A button's geometry is relative to its parent, so comparing it with the nudge's
                // own rectangles needs both buttons to be direct children of the nudge.
                EXPECT_FALSE(nudge->textRect().intersects(button->geometry()))
                    << button->toolTip().toStdString() << " lies over the message";
            }
            EXPECT_GE(nudge->height(), nudge->heightForWidth(nudge->width()));
        }
    }
    qputenv("XDG_CONFIG_HOME", configBefore);
    Defaults::shared().resetForTesting();
}
