#pragma once

// The main window's start-up task: it waits for the library to start, runs
// a launch's housekeeping, connects the listening controller, honours the
// launch options, starts the Inbox drain and watch, welcomes a first-time
// user and puts the last article back in the reader. Runs once per window,
// on the main thread. Every step it takes goes through StartUpSteps, so
// tests can record the order against fakes.

#include "store/article.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace quillmar {

class Defaults;
class Library;
class PageSource;
class WindowState;

// The launch options: settings of this run only (`quillmar -add "URL URL"`),
// read from the defaults and never written.
struct LaunchOptions {
    std::optional<QString> importFile; // a path; "~" expanded
    bool makeAudioOnOpen = false;
    bool listenOnOpen = false;
    std::optional<QString> addPDF;     // a path; "~" expanded
    std::optional<QString> add;        // links separated by white space

    static LaunchOptions read(const Defaults& defaults);
};

// A path as a launch option gives it, "~" and "~name" expanded, as a file URL.
QUrl launchFileURL(const QString& path);

struct StartUpSteps {
    std::function<QCoro::Task<>()> startLibrary;
    // Held while the start's changes to the library are made (arrivals
    // marked, old articles put away): they reach the views as one change,
    // and the library's list is copied for them once, not once each.
    // Unset: each change is its own.
    std::function<std::shared_ptr<void>()> holdChanges;
    std::function<void()> markFollowArrivals;
    std::function<void()> rememberListSeen;
    std::function<void(int days)> purgeOldArchived;
    std::function<void(int days)> archiveOldFollowArrivals;
    std::function<void()> setSpeakerFolder;
    std::function<void()> resumeImport;
    std::function<void(const QUrl& file)> importFile;
    std::function<void()> writeTagReport;
    // The speaker's article (the selection's) and its four hooks.
    std::function<void()> connectSpeaker;
    // Each starts a task of its own and returns at once.
    std::function<void()> refreshDaily;
    std::function<void()> checkFollows;
    std::function<void()> openReadOnOpen;
    std::function<void(const QString& id)> makeAudio;
    // Work on the main thread after a delay.
    std::function<void(int milliseconds, std::function<void()>)> after;
    std::function<void(const std::optional<QString>& language)> toggleSpeaker;
    std::function<void()> drainInbox;
    std::function<void(std::function<void(const QStringList& ids)>)> watchInbox;
    std::function<bool()> shouldSaveStarters;
    // The starter links left to save: all of them on a first run, later
    // those an earlier start could not save.
    std::function<QList<QUrl>()> startersLeft;
    // Starts a task that saves these starter links one after another.
    std::function<void(const QList<QUrl>& links)> saveStarters;
    std::function<void(const QUrl& file)> addBookFile;
    // A link saved as the user asked (not quiet, no via).
    std::function<QCoro::Task<std::optional<Article>>(QUrl)> saveLink;
    std::function<std::optional<Article>(const QString& id)> article;
};

inline constexpr int kListenOnOpenDelay = 4000; // ms

// The steps of the starter links over the library, saving through `source`.
void setStarterSteps(StartUpSteps& steps, QPointer<Library> library, PageSource& source);

// Saves starter links one after another, quietly: the person never asked for
// them, so one that cannot be saved (offline, a page away) leaves no failed
// row and stays left for a later start; one saved is crossed off.
QCoro::Task<> saveStarterLinks(QPointer<Library> library, QList<QUrl> links, PageSource& source);

QCoro::Task<> startUpTask(WindowState& state, StartUpSteps steps, LaunchOptions options);

} // namespace quillmar
