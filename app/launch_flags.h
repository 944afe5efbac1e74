#pragma once

// The program's double-dash flags. They are taken off the command line
// before the `-key value` settings of this run are read, so a flag's value
// is never mistaken for a setting.

#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

namespace quillmar {

struct ScreenshotRequest {
    QString file;                       // --screenshot FILE
    std::optional<QString> select;      // --select ID
    std::optional<QString> search;      // --search TEXT
    std::optional<QString> addLink;     // --add-link TEXT
    bool submit = false;                // --submit: Return in the add-link row
    bool dropping = false;              // --dropping: a drag over the list
    std::optional<QString> failedSave;  // --failed-save URL
    std::optional<QSize> size;          // --size WxH
    std::optional<QString> tab;         // --tab NAME: "Reading", "Starred", "Highlights", "Archive"
    std::optional<QString> tag;         // --tag TAG: the list of one tag
    std::optional<int> budget;          // --budget N: minutes
    // --menu list-options|tags|highlight|more|row|publication|daily|File|Edit|View|Article|Help, painted
    // over the window; publication and daily are the menus of the --hover row (else the first such row)
    std::optional<QString> menu;
    std::optional<QString> command;     // --command NAME: a reader command, once the window is up
    std::optional<QString> popover;     // --popover contents|text|listen|latest (the --hover header's)
    std::optional<QString> sheet;       // --sheet share|sign-in|import|acknowledgements|tags (the tag editor of --select)
    std::optional<QString> quoteFile;   // --quote FILE: the shared quote's text, for --sheet share
    bool copied = false;                // --copied: the share sheet's Copy Image pressed, its note showing
    std::optional<QString> signIn;      // --sign-in URL: the sign-in sheet's first address
    std::optional<QString> saving;      // --saving working|saved|failed: the sign-in sheet's saving state
    bool chromeAway = false;            // --chrome away: the reader's chrome (and the tool bars) faded
    std::optional<int> hoverHeading;    // --hover-heading N: that heading of the Contents popover hovered
    std::optional<QString> typed;       // --typed TEXT: in the tag editor's field
    bool testEmbedding = false;         // --test-embedding: a stand-in sentence embedding, so tags are suggested
    std::optional<QString> window;      // --window settings|shortcuts: that window instead of the main one
    std::optional<QString> settingsTab; // --settings-tab NAME: the Settings window's tab
    // --hover ROW: the pointer over that row of the list, by its place
    // (from 0) or by a publication's name or an article's or suggestion's title
    std::optional<QString> hover;
    std::optional<QString> dropTarget;  // --drop-target NAME: a header dragged over that publication's
    // --alert cannot-follow|delete-publication: over the --hover row's publication, else the first
    std::optional<QString> alert;
};

// What this launch asks of the running Quillmar (or of itself when it is the
// first): an intent, a desktop action, and the quillmar: links it was given.
struct InstanceFlags {
    std::optional<QString> saveLink;   // --save-link URL
    bool readLatest = false;           // --read-latest
    bool unreadCount = false;          // --unread-count
    std::optional<QString> action;     // --action NAME: save-link, read-latest or unread-count
    QStringList links;                 // quillmar: links, as the desktop hands them over
};

// How a launch ends, for scripts and desktop shortcuts; `launchHelpText`
// lists them.
enum LaunchExit : int {
    kExitDone = 0,          // done, or handed over to the running Quillmar
    kExitNotSaved = 1,      // --save-link: the page could not be saved
    kExitUsage = 2,         // an option was not understood
    kExitNotRunning = 3,    // --save-link, --unread-count: no Quillmar runs, or its library is not ready yet
    kExitNotAnswering = 4,  // a Quillmar runs but does not answer
    kExitSaveKept = 5,      // a link was kept: Quillmar was not running or quit first; it saves the page when it starts
};

struct LaunchFlags {
    bool help = false;      // --help, -h
    bool version = false;   // --version
    std::optional<ScreenshotRequest> screenshot;
    InstanceFlags instance;
    QStringList rest;       // everything else, for Qt and the settings
    QStringList problems;   // flags that were not understood
};

// `arguments` as the application got them (the program first).
LaunchFlags takeLaunchFlags(const QStringList& arguments);

// What `quillmar --help` prints: the options a person uses and the exit codes.
QString launchHelpText();
// What a launch that finds the running Quillmar not answering says.
inline const QString kNotAnsweringText =
    QStringLiteral("Quillmar is already running but does not answer. Quit it, or end it, and try again.");
// What a launch says while a running Quillmar that lives keeps it waiting:
// before it has taken the request, and while it works on one it took.
inline const QString kStillWaitingText =
    QStringLiteral("Quillmar is running but has not taken the request yet; still waiting (Ctrl+C stops waiting).");
inline const QString kStillWorkingText =
    QStringLiteral("Quillmar took the request and is still at it; still waiting (Ctrl+C stops waiting).");
// What --save-link says when no Quillmar runs: the link is written down.
inline const QString kNotRunningKeptDialog =
    QStringLiteral("Quillmar is not running; it saves the page when it starts.");
// What --unread-count says when no Quillmar runs.
inline const QString kNotRunningText = QStringLiteral("Quillmar is not running.");
// What a launch adds when the Quillmar it handed its link to does not answer.
inline const QString kLinkKeptText =
    QStringLiteral("The link is kept; Quillmar saves it when it starts again.");
// What a first launch says when there is no screen for its window.
inline const QString kNoDisplayText =
    QStringLiteral("there is no display to show Quillmar's window on (DISPLAY and WAYLAND_DISPLAY are not set)");

} // namespace quillmar
