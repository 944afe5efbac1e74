#pragma once

// What the window's commands and article actions need from outside the
// window's state: the speaker, the file panels, the clipboard, mail,
// sharing, saving and listening. The main window gives the real ones; tests
// give fakes, so every command runs headless.

#include "store/article.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace quillmar {

// The window's file panels, each modal; none or empty when cancelled.
class Panels {
public:
    virtual ~Panels() = default;
    // A save panel for the highlights file, its name field set to `name`.
    virtual std::optional<QString> saveHighlights(const QString& name) = 0;
    // Several PDF (or EPUB) books at once.
    virtual QList<QUrl> chooseBooks(bool epub) = 0;
    // One file of links, a note or highlights.
    virtual std::optional<QUrl> chooseImportFile() = 0;
    // Safari's bookmarks file.
    virtual std::optional<QUrl> chooseReadingList() = 0;
};

struct CommandServices {
    // The window's speaker: listen, pause or resume in a language; stop.
    std::function<void(const std::optional<QString>& language)> toggleSpeaker;
    std::function<void()> stopSpeaker;
    Panels* panels = nullptr;
    // Replaces the clipboard's content with plain text.
    std::function<void(const QString& text)> copyText;
    // The problem report for an article, with its file when it is on disk.
    std::function<void(const Article& article, const std::optional<QString>& attachment)> mailProblemReport;
    // The share picker for an article.
    std::function<void(const Article& article)> shareArticle;
    // Fetches the article again; the answer is not used.
    std::function<void(const QString& id)> refetch;
    // Asks for the article's audio file.
    std::function<void(const QString& id)> makeAudio;
    // Whether the publication of an address counts as signed in.
    std::function<bool(const QUrl& address)> isSignedIn;
    // The Daily shelf forgets a link (a deleted article's).
    std::function<void(const QUrl& address)> forgetDailyLink;
    // After the sign-in sheet closes: the article fetched again (when there
    // was one), then the short articles of the host.
    std::function<QCoro::Task<>(std::optional<QString> articleID, std::optional<QString> host)> afterSignIn;
    // Safari's Reading List from a bookmarks file into the import queue;
    // false when nothing could be read or it was empty.
    std::function<bool(const QUrl& file)> importReadingList;
    // A window-modal alert with one OK button.
    std::function<void(const QString& text)> alert;
};

// One entry of an article's menu (the list row's, the toolbar's More menu),
// as data: the views make the widgets.
struct MenuEntry {
    enum class Kind {
        action,
        divider,
        // The follow button for the article's section of a paper.
        sectionButton,
        // The list's options menu, at the row menu's foot.
        listOptions,
    };
    Kind kind = Kind::action;
    QString title;
    bool destructive = false;
    std::function<void()> run;

    static MenuEntry divider() { return {Kind::divider, {}, false, {}}; }
};
using Menu = QList<MenuEntry>;

// The titles of a menu's action entries, dividers as "-", the section
// button as "[section]" and the list options as "[options]" (tests, the probe).
QStringList menuTitles(const Menu& menu);

// The text of the highlights export alert.
inline constexpr const char* highlightsNotSavedText = "The highlights could not be saved.";
// The "Import" alert's text when the Reading List gave nothing.
inline constexpr const char* readingListFailureText =
    "Safari's Reading List could not be read from that file, or is empty.";

} // namespace quillmar
