/*
 * Builds the whole menu bar as plain values for a caller to draw. menuBarMenus reads the settings
 * and the supplied actions, and small helpers turn each row into an item whose run closure does
 * the work later. Many rows post a reader command through the notification center; others call an
 * action or flip a setting. Titles, ticks and hidden rows are a snapshot, so the menus have to be
 * built again when menuBarReadsSetting says that a changed key matters.
 */
#include "app/menu_bar.h"

#include "platform/notification_center.h"
#include "window/window_settings.h"

namespace quillmar {

void postReaderCommand(ReaderCommand command)
{
    // The command travels inside a QVariant, so an observer has to take it out as a ReaderCommand
    // again.
    NotificationCenter::shared().post(QString::fromLatin1(readerCommandNotification), QVariant::fromValue(command));
}

namespace {

MenuBarItem posting(const QString& title, ReaderCommand command, QList<QKeySequence> keys = {})
{
    MenuBarItem item;
    item.title = title;
    item.keys = std::move(keys);
    item.run = [command] { postReaderCommand(command); };
    return item;
}

// An empty run hides the row, which is how an action left out of MenuBarActions drops its item.
// The item stays in the list with shown false, so whoever draws the menu must test shown.
MenuBarItem calling(const QString& title, const std::function<void()>& run, QList<QKeySequence> keys = {})
{
    MenuBarItem item;
    item.title = title;
    item.keys = std::move(keys);
    item.run = run;
    item.shown = bool(run);
    return item;
}

MenuBarItem divider(bool shown = true)
{
    MenuBarItem item;
    item.kind = MenuBarItem::Kind::divider;
    item.shown = shown;
    return item;
}

// checked is read once, when the item is made, while run reads the setting afresh and writes its
// opposite. A click therefore flips the value as it stands then, even if the tick is out of date.
MenuBarItem toggle(const QString& title, const WindowSetting<bool>& setting, QList<QKeySequence> keys = {})
{
    MenuBarItem item;
    item.kind = MenuBarItem::Kind::toggle;
    item.title = title;
    item.keys = std::move(keys);
    item.checked = setting.get();
    // Written here, so it works with no main window open.
    item.run = [setting] { setting.set(!setting.get()); };
    return item;
}

QKeySequence keys(const char* text)
{
    // PortableText fixes the spelling used here, such as Ctrl+Shift+T, whatever the user's
    // language.
    return QKeySequence(QString::fromLatin1(text), QKeySequence::PortableText);
}

} // namespace

// Has to name each setting that menuBarMenus reads, including those passed to toggle. One read
// there but absent here would leave an old title, tick or hidden row in place after it changes.
bool menuBarReadsSetting(const QString& key)
{
    return key == setting::archiveShowing.name() || key == setting::compactList.name() ||
           key == setting::voiceEngine.name() || key == setting::oneList.name() ||
           key == setting::groupByPublication.name();
}

QList<MenuBarMenu> menuBarMenus(const MenuBarActions& actions)
{
    const bool listening = setting::voiceEngine.get() != u"none";
    using C = ReaderCommand;

    MenuBarMenu file{QStringLiteral("File"), {}};
    // This row posts a notification of its own instead of a reader command, so it goes through
    // calling. The lambda is not empty, so the row is shown.
    MenuBarItem save = calling(QStringLiteral("Save a Link…"), [] {
        NotificationCenter::shared().post(QString::fromLatin1(saveLinkNotification));
    }, {keys("Ctrl+N")});
    MenuBarItem quit = calling(QStringLiteral("Quit"), actions.quit, {keys("Ctrl+Q")});
    quit.everyWindow = true;
    // The divider above Quit shares its condition, so the menu does not end in a bare line when
    // there is no quit action.
    file.items = {
        save,
        posting(QStringLiteral("Add PDF…"), C::addPDF),
        posting(QStringLiteral("Add EPUB Book…"), C::addEPUB),
        divider(),
        posting(QStringLiteral("Import…"), C::importFile),
        posting(QStringLiteral("Import Safari Reading List…"), C::importSafari, {keys("Ctrl+O")}),
        divider(bool(actions.quit)),
        quit,
    };

    MenuBarMenu edit{QStringLiteral("Edit"), {
        posting(QStringLiteral("Search…"), C::find, {keys("Ctrl+F")}),
        divider(bool(actions.showSettings)),
        calling(QStringLiteral("Settings…"), actions.showSettings, {keys("Ctrl+,")}),
    }};

    MenuBarMenu view{QStringLiteral("View"), {
        posting(QStringLiteral("Toggle Sidebar"), C::toggleSidebar, {keys("Ctrl+Alt+S")}),
        posting(setting::compactList.get() ? QStringLiteral("Show Summaries") : QStringLiteral("Titles Only"),
                C::toggleCompact, {keys("Ctrl+Shift+T")}),
        toggle(QStringLiteral("One List"), setting::oneList),
        toggle(QStringLiteral("By Publication"), setting::groupByPublication, {keys("Ctrl+Shift+P")}),
        calling(QStringLiteral("Following…"), actions.showFollowing),
        divider(),
        posting(QStringLiteral("Contents"), C::contents, {keys("Ctrl+Shift+C")}),
        posting(QStringLiteral("Highlights"), C::showHighlights, {keys("Ctrl+Shift+2")}),
        posting(QStringLiteral("Archive"), C::showArchive, {keys("Ctrl+Shift+1")}),
        divider(),
        // Ctrl++ is typed with Shift on most layouts; Ctrl+= is the same key.
        posting(QStringLiteral("Bigger Text"), C::larger, {keys("Ctrl++"), keys("Ctrl+=")}),
        posting(QStringLiteral("Smaller Text"), C::smaller, {keys("Ctrl+-")}),
        posting(QStringLiteral("Normal Text"), C::resetSize, {keys("Ctrl+0")}),
    }};

    // posting leaves shown true, so the three listening rows are built first and then hidden by
    // hand.
    MenuBarItem queue = posting(QStringLiteral("Add to or Remove from Queue"), C::queueToggle, {keys("Ctrl+Shift+Q")});
    queue.shown = listening;
    MenuBarItem listen = posting(QStringLiteral("Listen / Pause"), C::listen, {keys("Ctrl+L")});
    listen.shown = listening;
    MenuBarItem stop = posting(QStringLiteral("Stop Listening"), C::stopListening, {keys("Ctrl+Shift+L")});
    stop.shown = listening;
    // With the voice engine at "none", Listen, Stop and the divider above them vanish together;
    // otherwise two dividers would meet. The queue row needs no divider of its own, because it
    // shares a group with Archive and Star.
    MenuBarMenu article{QStringLiteral("Article"), {
        posting(QStringLiteral("Previous Article"), C::previous, {keys("Ctrl+Left")}),
        posting(QStringLiteral("Next Article"), C::next, {keys("Ctrl+Right")}),
        divider(),
        posting(setting::archiveShowing.get() ? QStringLiteral("Put Back") : QStringLiteral("Archive"), C::archive,
                {keys("Ctrl+Backspace")}),
        posting(QStringLiteral("Add or Remove Star"), C::star, {keys("Ctrl+D")}),
        queue,
        divider(),
        posting(QStringLiteral("Open Original"), C::openOriginal, {keys("Ctrl+Shift+O")}),
        posting(QStringLiteral("Copy Link"), C::copyLink),
        posting(QStringLiteral("Share Article…"), C::shareArticle),
        divider(),
        posting(QStringLiteral("Tags…"), C::editTags, {keys("Ctrl+T")}),
        posting(QStringLiteral("Rename…"), C::rename),
        divider(),
        posting(QStringLiteral("Sign In to Publication…"), C::signIn),
        posting(QStringLiteral("Fetch Again"), C::refetch),
        posting(QStringLiteral("Report a Problem with This Article…"), C::reportProblem),
        divider(listening),
        listen,
        stop,
        divider(),
        posting(QStringLiteral("Export Highlights…"), C::exportHighlights),
        divider(),
        calling(QStringLiteral("Show Library Folder"), actions.showLibraryFolder),
        calling(QStringLiteral("Chrome, Firefox and Zen…"), actions.showExtensionFolders),
    }};

    // Each conditional divider follows the action right below it: with checkForUpdates empty and
    // showAbout set, one divider remains, above About.
    MenuBarMenu help{QStringLiteral("Help"), {
        calling(QStringLiteral("Keyboard Shortcuts"), actions.showShortcuts),
        calling(QStringLiteral("Send Feedback…"), actions.sendFeedback),
        divider(bool(actions.checkForUpdates)),
        calling(QStringLiteral("Check for Updates…"), actions.checkForUpdates),
        divider(bool(actions.showAbout)),
        calling(QStringLiteral("About Quillmar"), actions.showAbout),
    }};

    return {file, edit, view, article, help};
}

} // namespace quillmar
