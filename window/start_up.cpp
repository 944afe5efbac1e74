/*
 * Takes the main window from launch to a usable state, with helpers that read the launch options,
 * expand file paths and save the starter links. startUpTask() runs its steps in a fixed order and
 * suspends only for the library's start and for each link to add; after either wait it tests that
 * the window state still exists. Who gets the selection depends on that order: the welcome article
 * and added links come first, and the last open article only fills a gap.
 */
#include "window/start_up.h"

#include "platform/defaults.h"
#include "saving/save_link.h"
#include "store/library.h"
#include "window/web_link.h"
#include "window/window_settings.h"
#include "window/window_state.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QRegularExpression>

#include <pwd.h>

namespace quillmar {
namespace {

// An empty value counts as not given, so callers need only test whether the option is there.
std::optional<QString> textOption(const Defaults& defaults, const char* key)
{
    const QString value = defaults.string(QString::fromLatin1(key));
    return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
}

} // namespace

LaunchOptions LaunchOptions::read(const Defaults& defaults)
{
    LaunchOptions options;
    options.importFile = textOption(defaults, "importFile");
    options.makeAudioOnOpen = defaults.boolean(QStringLiteral("makeAudioOnOpen"), false);
    options.listenOnOpen = defaults.boolean(QStringLiteral("listenOnOpen"), false);
    options.addPDF = textOption(defaults, "addPDF");
    options.add = textOption(defaults, "add");
    return options;
}

QUrl launchFileURL(const QString& path)
{
    if (!path.startsWith(u'~'))
        return QUrl::fromLocalFile(path);
    // "~" and "~/…" are the user's home, "~name/…" another user's, as a
    // shell expands them; an unknown name stays as written.
    const qsizetype slash = path.indexOf(u'/');
    // For "~ann/a.pdf" slash is 4, so the name is the 3 characters after "~" and "/a.pdf" is
    // appended to the home. For "~/a.pdf" the length is 0 and the name empty; with no slash, -1
    // takes all the rest.
    const QString user = path.mid(1, slash < 0 ? -1 : slash - 1);
    QString home;
    if (user.isEmpty())
        home = QDir::homePath();
    else if (const passwd* entry = getpwnam(QFile::encodeName(user).constData()))
        home = QFile::decodeName(entry->pw_dir);
    if (home.isEmpty())
        return QUrl::fromLocalFile(path);
    return QUrl::fromLocalFile(home + (slash < 0 ? QString() : path.mid(slash)));
}

void setStarterSteps(StartUpSteps& steps, QPointer<Library> library, PageSource& source)
{
    // These steps answer "nothing to save" once the library is gone. The page source is held by
    // reference, so it must outlive the steps and the saving they start.
    steps.shouldSaveStarters = [library] { return library && library->shouldSaveStarters(); };
    steps.startersLeft = [library] { return library ? library->startersLeft() : QList<QUrl>(); };
    steps.saveStarters = [library, &source](const QList<QUrl>& links) { saveStarterLinks(library, links, source); };
}

QCoro::Task<> saveStarterLinks(QPointer<Library> library, QList<QUrl> links, PageSource& source)
{
    for (const QUrl& link : links) {
        // The library can go away while a link is being saved, so it is tested before each link
        // and again before one is crossed off.
        if (!library)
            co_return;
        const std::optional<Article> saved = co_await saveLink(*library, link, true, std::nullopt, source);
        if (library && saved)
            library->starterSaved(link);
    }
}

// Steps and options are taken by value, so they live in the coroutine across its waits; the state
// is only a reference and needs the guard below.
QCoro::Task<> startUpTask(WindowState& state, StartUpSteps steps, LaunchOptions options)
{
    QPointer<WindowState> alive(&state);
    // TabHandlers writes this setting only when the flag changes, so the starting value has to be
    // written here.
    setting::archiveShowing.set(state.fields().showArchive);
    co_await steps.startLibrary();
    if (!alive)
        co_return;
    {
        // Released at the closing brace, after these four steps and before the speaker and the
        // import are touched.
        const std::shared_ptr<void> held = steps.holdChanges ? steps.holdChanges() : nullptr;
        steps.markFollowArrivals();
        steps.rememberListSeen();
        steps.purgeOldArchived(setting::archiveKeepDays.get());
        steps.archiveOldFollowArrivals(setting::arrivedKeepDays.get());
    }
    steps.setSpeakerFolder();
    steps.resumeImport();
    if (options.importFile)
        steps.importFile(launchFileURL(*options.importFile));
    steps.writeTagReport();
    steps.connectSpeaker();
    steps.refreshDaily();
    steps.checkFollows();
    steps.openReadOnOpen();
    if (const QString lastOpen = setting::lastOpen.get(); options.makeAudioOnOpen && !lastOpen.isEmpty())
        steps.makeAudio(lastOpen);
    if (options.listenOnOpen) {
        // The two steps are copied because this coroutine may have ended when the delay runs out.
        // The last open article is looked up at that time, not now.
        steps.after(kListenOnOpenDelay, [article = steps.article, toggle = steps.toggleSpeaker] {
            const QString id = setting::lastOpen.get();
            if (id.isEmpty())
                return;
            if (const std::optional<Article> found = article(id))
                toggle(found->lang);
        });
    }
    steps.drainInbox();
    steps.watchInbox([alive](const QStringList& ids) {
        // The watch can call after the window has closed. The empty test also protects last(), and
        // an article already selected keeps its place.
        if (!alive || ids.isEmpty() || alive->fields().selection)
            return;
        const QString last = ids.last();
        alive->update([&](WindowFields& f) { f.selection = last; });
    });
    if (steps.shouldSaveStarters())
        state.update([](WindowFields& f) { f.selection = QStringLiteral("welcome"); });
    // On a first run every starter link; at a later start those a start
    // before could not save, tried again.
    if (const QList<QUrl> starters = steps.startersLeft(); !starters.isEmpty())
        steps.saveStarters(starters);
    if (options.addPDF)
        steps.addBookFile(launchFileURL(*options.addPDF));
    if (options.add) {
        static const QRegularExpression space(QStringLiteral("\\s+"));
        // Text that is no web link is skipped. Each link saved takes the selection, so the last
        // one that succeeds stays selected; with this option given, the last open article is not
        // restored even if no link was saved.
        for (const QString& part : options.add->split(space, Qt::SkipEmptyParts)) {
            const std::optional<QUrl> address = webLinkURL(part);
            if (!address)
                continue;
            const std::optional<Article> saved = co_await steps.saveLink(*address);
            if (!alive)
                co_return;
            if (saved) {
                const QString id = saved->id;
                state.update([&](WindowFields& f) { f.selection = id; });
            }
        }
    } else if (const QString lastOpen = setting::lastOpen.get(); !state.fields().selection && !lastOpen.isEmpty()) {
        // Only while nothing is selected: a read-latest request (or the
        // welcome article) chose the article to show, and reading it aloud
        // 1.5 s later expects it to stay selected.
        const std::optional<Article> last = steps.article(lastOpen);
        // An article deleted or archived since leaves the selection empty.
        if (last && !last->isArchived())
            state.update([&](WindowFields& f) { f.selection = lastOpen; });
    }
    state.update([](WindowFields& f) {
        f.listFocused = true;
        f.findFocused = false;
        f.linkFocused = false;
    });
}

} // namespace quillmar
