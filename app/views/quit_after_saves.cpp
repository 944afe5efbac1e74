/*
 * Holds back the application's quit while pages or files are still being saved. An event filter on
 * the application catches the quit event; when links are in flight it refuses the event, remembers
 * the pending rows, shows a note and starts two timers, one that polls and one that bounds the
 * wait. The poll, the bound or a second quit leads to keepAndQuit, which writes the remaining web
 * links to the link journal and asks for the quit again, this time with m_quitting set so the
 * filter lets it pass. turnBack undoes a waiting quit, but not one that has gone on. The free
 * functions at the end feed journal links back through the window and strike out those that are
 * dealt with.
 */
#include "app/views/quit_after_saves.h"

#include "app/link_journal.h"
#include "app/views/main_scene.h"
#include "platform/log.h"
#include "saving/save_link.h"
#include "store/library.h"
#include "window/views/main_window.h"
#include "window/window_events.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace quillmar {
namespace {

// At this pace a wait that runs to the full 45000 ms makes about 225 checks.
constexpr int kQuitCheckMs = 200;

// A link worth writing down: a web address (an imported file's row is not
// one; its import has its own record).
bool isWebRow(const QUrl& url)
{
    // QUrl holds the scheme in lower case, so an address typed in capitals passes too.
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

} // namespace

// The library is asked for through a function at each use, and every use copes with a null answer.
QuitAfterSaves::QuitAfterSaves(std::function<Library*()> library, MainScene& scene, QObject* parent)
    : QObject(parent), m_library(std::move(library)), m_scene(&scene)
{
    m_check = new QTimer(this);
    m_check->setInterval(kQuitCheckMs);
    connect(m_check, &QTimer::timeout, this, &QuitAfterSaves::check);
    m_bound = new QTimer(this);
    m_bound->setSingleShot(true);
    m_bound->setInterval(kQuitSavesWaitMs);
    connect(m_bound, &QTimer::timeout, this, [this] {
        logLine(QStringLiteral("app"), QStringLiteral("The saves under way took too long; quitting"));
        keepAndQuit();
    });
    // A filter on the application object sees the events of other objects too, which is why
    // eventFilter compares `watched`.
    QCoreApplication::instance()->installEventFilter(this);
}

QuitAfterSaves::~QuitAfterSaves()
{
    // The note may be a child of the main window and gone with it; the QPointer is then null and
    // the delete does nothing.
    delete m_note;
}

QString QuitAfterSaves::keptLinksPath()
{
    return linkJournal::path();
}

int QuitAfterSaves::waitingLaunch(const QUrl& address, std::function<void()> quitFirst)
{
    // The counter is raised before use, so the first ticket is 1 and a number is not handed out
    // twice.
    m_launches.append({++m_tickets, address, std::move(quitFirst)});
    return m_tickets;
}

void QuitAfterSaves::ended(int ticket)
{
    // An unknown ticket removes nothing, as happens once keepAndQuit has taken the list.
    m_launches.removeIf([ticket](const Launch& launch) { return launch.ticket == ticket; });
}

void QuitAfterSaves::failureTold(const QUrl& address)
{
    // Several rows can share one address, so the whole map is walked; erase answers the next
    // entry, which keeps the iterator valid. keepFailed passes over a row that is no longer here.
    for (auto row = m_waitedRows.begin(); row != m_waitedRows.end();)
        row = row.value() == address ? m_waitedRows.erase(row) : std::next(row);
}

QStringList QuitAfterSaves::linksInFlight() const
{
    // Each address is listed once, even when a launch and its own pending row both name it. Rows
    // with an error have ended and do not hold a quit.
    QStringList links;
    if (Library* library = m_library ? m_library() : nullptr) {
        for (const PendingSave& save : library->pending())
            if (!save.error && !isQuietRow(save.id) && !links.contains(save.url.toString()))
                links << save.url.toString();
    }
    // A launch's link that has no row yet (the library still starting).
    for (const Launch& launch : m_launches)
        if (!links.contains(launch.address.toString()))
            links << launch.address.toString();
    return links;
}

QuitAfterSaves::InFlight QuitAfterSaves::inFlight() const
{
    InFlight counts;
    // The conditional picks the counter itself, and the increment applies to it: two web links and
    // one file give pages 2, files 1.
    for (const QString& link : linksInFlight())
        ++(isWebRow(QUrl(link)) ? counts.pages : counts.files);
    return counts;
}

bool QuitAfterSaves::turnBack()
{
    if (!m_waiting || m_quitting)
        return false;
    logLine(QStringLiteral("app"), QStringLiteral("Quillmar was launched while it waited to quit: it stays"));
    // Both timers stop before anything else, or the bound would still end the application after
    // the quit was turned back.
    m_check->stop();
    m_bound->stop();
    m_waiting = false;
    // A page that fails from now on shows as its row, as it would have
    // without the quit; one that failed while the quit waited stays kept.
    m_waitedRows.clear();
    // Hidden rather than deleted, so a later quit reuses the same box.
    if (m_note)
        m_note->hide();
    return true;
}

bool QuitAfterSaves::eventFilter(QObject* watched, QEvent* event)
{
    // Once m_quitting is set the event passes untouched; without that test the quit sent by
    // keepAndQuit would be caught again.
    if (event->type() != QEvent::Quit || watched != QCoreApplication::instance() || m_quitting)
        return QObject::eventFilter(watched, event);
    if (m_waiting) {
        // Asked again while waiting: now.
        logLine(QStringLiteral("app"), QStringLiteral("Quitting now; the links still being saved are kept"));
        keepAndQuit();
        return true;
    }
    const QStringList links = linksInFlight();
    if (links.isEmpty()) {
        emit goesOn();
        return QObject::eventFilter(watched, event);
    }
    m_waiting = true;
    m_waitedRows.clear();
    // Rows that had failed before the quit are left out: their failure was already on show, so
    // keepFailed must not keep them.
    if (Library* library = m_library ? m_library() : nullptr)
        for (const PendingSave& save : library->pending())
            if (!save.error && !isQuietRow(save.id))
                m_waitedRows.insert(save.id, save.url);
    // One link reads "the page being saved is in", three read "the 3 pages being saved are in".
    logLine(QStringLiteral("app"), QStringLiteral("Quitting once the %1 being saved %2 in")
                                       .arg(links.size() == 1 ? QStringLiteral("page") : QStringLiteral("%1 pages").arg(links.size()),
                                            links.size() == 1 ? QStringLiteral("is") : QStringLiteral("are")));
    showNote(inFlight());
    m_check->start();
    m_bound->start();
    // Ignoring the event tells Qt the quit is refused, and returning true keeps the application
    // from handling it.
    event->ignore();
    return true;
}

namespace {

// A count of 1 drops the number: "the page being saved", but "the 3 pages being saved".
QString countOf(int count, const QString& one, const QString& many)
{
    return count == 1 ? QStringLiteral("the %1").arg(one) : QStringLiteral("the %1 %2").arg(count).arg(many);
}

} // namespace

// With 1 page and 2 files the text is "Quillmar quits once the page being saved and the 2 files
// being added are in.", and the second part says the link is kept and the 2 files are not added.
// The callers here ask only while at least one link is in flight.
QuitNote quitNoteFor(int pages, int files)
{
    const QString page = countOf(pages, QStringLiteral("page being saved"), QStringLiteral("pages being saved"));
    const QString file = countOf(files, QStringLiteral("file being added"), QStringLiteral("files being added"));
    const QString keeps = pages == 1 ? QStringLiteral("Quit Now keeps the link instead, and Quillmar saves it when it "
                                                      "starts again")
                                     : QStringLiteral("Quit Now keeps the links instead, and Quillmar saves them when "
                                                      "it starts again");
    if (files == 0)
        return {QStringLiteral("Quillmar quits once %1 %2 in.").arg(page, pages == 1 ? QStringLiteral("is") : QStringLiteral("are")), keeps + u'.'};
    if (pages == 0)
        return {QStringLiteral("Quillmar quits once %1 %2 in.").arg(file, files == 1 ? QStringLiteral("is") : QStringLiteral("are")),
                files == 1 ? QStringLiteral("Quit Now stops adding it: add it again after Quillmar starts.")
                           : QStringLiteral("Quit Now stops adding them: add them again after Quillmar starts.")};
    return {QStringLiteral("Quillmar quits once %1 and %2 are in.").arg(page, file),
            QStringLiteral("%1; %2 %3 not added.").arg(keeps, file, files == 1 ? QStringLiteral("is") : QStringLiteral("are"))};
}

void QuitAfterSaves::showNote(InFlight counts)
{
    // Called when the wait begins and again at each check, so the counts in the note follow the
    // saves.
    MainWindow* window = m_scene ? m_scene->window() : nullptr;
    if (!m_note) {
        m_note = new QMessageBox(window);
        m_note->setWindowTitle(QStringLiteral("Quitting"));
        m_note->setIcon(QMessageBox::Information);
        QPushButton* now = m_note->addButton(QStringLiteral("Quit Now"), QMessageBox::AcceptRole);
        // The note never blocks the window: the saves go on under it.
        m_note->setModal(false);
        m_note->setWindowModality(Qt::NonModal);
        // This goes through the same filter as any quit; with m_waiting set it counts as the
        // second request and ends in keepAndQuit.
        connect(now, &QPushButton::clicked, this, [] { QCoreApplication::quit(); });
    }
    const QuitNote note = quitNoteFor(counts.pages, counts.files);
    m_note->setText(note.text);
    m_note->setInformativeText(note.quitNow);
    m_note->show();
}

void QuitAfterSaves::keepFailed()
{
    Library* library = m_library ? m_library() : nullptr;
    if (!library)
        return;
    QStringList failed;
    for (const PendingSave& save : library->pending()) {
        if (!save.error || !m_waitedRows.contains(save.id))
            continue;
        // Removed before the address is looked at, so a failed row is handled once although the
        // check repeats. A file's row is dropped here without being kept.
        m_waitedRows.remove(save.id);
        if (isWebRow(save.url) && !failed.contains(save.url.toString()))
            failed << save.url.toString();
    }
    if (failed.isEmpty())
        return;
    // Nobody sees the row of a page that failed as the app quits: the next
    // start tries it again and shows how that went.
    if (linkJournal::keep(failed))
        logLine(QStringLiteral("app"),
                QStringLiteral("%1 page(s) failed while quitting; kept for the next start").arg(failed.size()));
}

void QuitAfterSaves::check()
{
    // A failed row no longer counts as in flight, so its link is written down here while the other
    // saves go on.
    keepFailed();
    if (!linksInFlight().isEmpty()) {
        if (m_note)
            showNote(inFlight());
        return;
    }
    logLine(QStringLiteral("app"), QStringLiteral("The saves under way are in; quitting"));
    keepAndQuit();
}

void QuitAfterSaves::keepAndQuit()
{
    // The order matters: the timers stop first, m_quitting is set before the final quit, and
    // keepFailed needs m_waitedRows before it is cleared.
    m_check->stop();
    m_bound->stop();
    m_waiting = false;
    m_quitting = true;
    keepFailed();
    m_waitedRows.clear();
    QStringList links;
    for (const QString& link : linksInFlight())
        if (isWebRow(QUrl(link)))
            links << link;
    if (!links.isEmpty()) {
        // A journal that cannot be written is only logged; the quit goes on either way.
        if (linkJournal::keep(links))
            logLine(QStringLiteral("app"), QStringLiteral("%1 link(s) still being saved are kept for the next start")
                                               .arg(links.size()));
        else
            logLine(QStringLiteral("app"), QStringLiteral("Could not keep the links still being saved in %1")
                                               .arg(keptLinksPath()));
    }
    // Launches still waiting are told before this process goes.
    const QList<Launch> launches = std::exchange(m_launches, {});
    // The list was moved out of the member first, so a callback that calls `ended` does not change
    // the list being walked.
    for (const Launch& launch : launches)
        if (launch.quitFirst)
            launch.quitFirst();
    if (m_note)
        m_note->hide();
    emit goesOn();
    QCoreApplication::quit();
}

// The address and the pointer are taken by value because the coroutine outlives the call. The
// window is a reference and must stay alive until the save has ended.
QCoro::Task<> saveHandedLink(MainWindow& window, QString address, QPointer<QuitAfterSaves> quit)
{
    QPointer<Library> library(window.library());
    const QUrl url(address);
    // Encoding keeps the address in one piece inside the `u` value: `a?b=1&c=2` becomes
    // `a%3Fb%3D1%26c%3D2`.
    auto saving = window.events().openURL(QStringLiteral("quillmar://save?u=") +
                                          QString::fromLatin1(QUrl::toPercentEncoding(address)));
    // The article the save made: a page that moved is saved under the
    // address it moved to, which the one handed over does not find.
    const std::optional<Article> saved = co_await saving;
    if (!library)
        co_return;
    bool done = saved.has_value();
    // A null `quit` counts as no quit under way.
    if (!done && !(quit && (quit->waiting() || quit->quitting()))) {
        // Its failure shows as its row; while a quit waits, or once it has
        // gone on, nobody sees that.
        const QList<PendingSave>& pending = library->pending();
        done = std::any_of(pending.cbegin(), pending.cend(),
                           [&](const PendingSave& save) { return save.error && save.url == url; });
    }
    // When neither an article nor a visible failure came of it, the address stays in the journal
    // for the next start.
    if (done)
        linkJournal::strike(address);
}

void saveKeptLinks(MainWindow& window, QuitAfterSaves* quit, const QStringList& unkept)
{
    QStringList addresses = linkJournal::addresses();
    for (const QString& address : unkept)
        if (!addresses.contains(address))
            addresses << address;
    // The tasks are not awaited, so the saves overlap. The loop walks its own copy of the
    // addresses, which striking one out of the journal does not alter.
    for (const QString& address : addresses)
        saveHandedLink(window, address, quit);
}

} // namespace quillmar
