/*
 * Connects the main window to the application's own services. The wiring fills one structure of
 * mail callbacks and one of menu actions, then hands them to the window and the menu bar. These
 * callbacks outlive the call that makes them, so those that need the window or the library hold
 * guarded pointers and not references.
 */
#include "app/views/app_wiring.h"

#include "app/about.h"
#include "app/app_actions.h"
#include "app/problem_mail.h"
#include "app/views/acknowledgements_view.h"
#include "app/views/browser_nudge.h"
#include "app/views/menu_bar_view.h"
#include "app/views/settings_view.h"
#include "app/views/shell_windows.h"
#include "app/views/shortcuts_view.h"
#include "app/views/window_place.h"
#include "follows/views/following_window.h"
#include "platform/log.h"
#include "store/library.h"
#include "window/views/main_window.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPointer>

namespace quillmar {

void checkForUpdates(QMainWindow* window)
{
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Check for Updates"), checkForUpdatesText(),
                                QMessageBox::Ok, window);
    // open() returns at once, so the box cannot live on the stack; it deletes itself when it is
    // closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->open();
}

void showAcknowledgements(QMainWindow* window)
{
    auto* sheet = new AcknowledgementsView(loadAcknowledgements(), window);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

MenuBarView* wireMainWindow(MainWindow& window, Library& library)
{
    MainWindow::Mail mail;
    mail.problemReport = [](const Article& article, const std::optional<QString>& attachment) {
        mailProblemReport(article, attachment);
    };
    mail.share = [](const QString& subject, const QString& body) {
        const QUrl url = mailtoURL(std::nullopt, subject, body);
        if (!QDesktopServices::openUrl(url))
            logLine(QStringLiteral("mail"), QStringLiteral("no mail program opened the shared article"));
    };
    // The card route is left unset when an attachment cannot be mailed; the other two are set in
    // either case.
    if (canMailAttachment()) {
        mail.card = [](const QString& subject, const QString& file) {
            mailAttachment({std::nullopt, subject, QString(), file});
        };
    }
    window.setMail(std::move(mail));

    MenuBarActions actions;
    QPointer<Library> shared = &library;
    QPointer<MainWindow> main = &window;
    // Once the window is destroyed main is null, and the box is then made without a parent.
    actions.checkForUpdates = [main] { checkForUpdates(main); };
    actions.showLibraryFolder = [shared] {
        if (shared)
            showLibraryFolder(*shared);
    };
    actions.sendFeedback = [] { sendFeedback(); };
    actions.showFollowing = [shared] {
        if (!shared)
            return;
        // The window makes and shows itself; a new one is then moved to
        // where the other secondary windows open.
        static QPointer<FollowingWindow> last;
        FollowingWindow& window = FollowingWindow::open(*shared);
        // The static remembers the last window placed. When open returns the same one again, it
        // stays where the user moved it; once that window is destroyed the guarded pointer is
        // null, so the next one counts as new and is placed.
        if (last != &window) {
            last = &window;
            placeBesideMainWindow(window);
        }
    };
    actions.showSettings = [shared] {
        if (shared)
            SettingsView::open(*shared);
    };
    actions.showAbout = [shared] {
        if (shared)
            SettingsView::open(*shared).showTab(QStringLiteral("About"));
    };
    actions.showShortcuts = [] { ShortcutsView::open(); };
    actions.quit = [] { QApplication::quit(); };
    actions.showExtensionFolders = [main] { showExtensionFoldersAlert(main); };
    placeBrowserNudge(window);
    return new MenuBarView(window, std::move(actions));
}

} // namespace quillmar
