// The reader commands of the menus and the reader's keys, the sign-in and
// rename requests, and the file panels.
#include "listening/state/audio_files.h"
#include "listening/state/listen_queue.h"
#include "platform/log.h"
#include "platform/notification_center.h"
#include "reader/highlights_export.h"
#include "reader/size_steps.h"
#include "store/library.h"
#include "window/content_view.h"
#include "window/window_settings.h"
#include "window/window_state.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QUuid>

namespace quillmar {

// Flattens a menu to one string per entry, in order, with fixed marks for the kinds that have no
// title. A link section with two actions and a closing divider becomes "Copy Link", "Share…", "-".
QStringList menuTitles(const Menu& menu)
{
    QStringList titles;
    for (const MenuEntry& entry : menu) {
        // There is no default case, so a kind added to the enum needs its own case here or it
        // drops out of the result.
        switch (entry.kind) {
        case MenuEntry::Kind::action:
            titles.append(entry.title);
            break;
        case MenuEntry::Kind::divider:
            titles.append(QStringLiteral("-"));
            break;
        case MenuEntry::Kind::sectionButton:
            titles.append(QStringLiteral("[section]"));
            break;
        case MenuEntry::Kind::listOptions:
            titles.append(QStringLiteral("[options]"));
            break;
        }
    }
    return titles;
}

void ContentView::setCommandServices(CommandServices services)
{
    // The whole set is replaced: a command left empty in the new set is gone even if it was set
    // before.
    m_commands = std::move(services);
}

void ContentView::perform(const QVariant& object)
{
    // The type must match exactly. Without this test, value() would fall back to a converted or
    // default value, and an unrelated payload could run a command.
    if (object.metaType() != QMetaType::fromType<ReaderCommand>())
        return;
    perform(object.value<ReaderCommand>());
}

namespace {

bool isWebAddress(const QUrl& url)
{
    return url.scheme().startsWith(u"http");
}

} // namespace

void ContentView::perform(ReaderCommand command)
{
    // Three readings of the selection, taken before any command changes it. The bare ID serves
    // commands that need no article data, the selected article those that need its fields, and the
    // last one also covers previews, so reporting, sharing and copying a link work on them too.
    const std::optional<QString> id = m_state.fields().selection;
    const std::optional<Article> selected = selectedArticle();
    const std::optional<Article> shown = m_library ? m_library->articleOrPreview(id) : std::nullopt;
    const auto step = [](int by) {
        // A size that is not on the table first snaps to its nearest step, then moves by one. The
        // clamp holds the ends: with five steps, larger at index 4 computes 5 and stays at 4. The
        // table must not be empty, or the upper bound would fall below the lower.
        const int at = std::clamp(nearestSizeStep(setting::readerSize.get()) + by, 0, int(readerSizeSteps.size()) - 1);
        setting::readerSize.set(readerSizeSteps[at]);
    };

    switch (command) {
    case ReaderCommand::larger:
        step(+1);
        break;
    case ReaderCommand::smaller:
        step(-1);
        break;
    case ReaderCommand::resetSize:
        setting::readerSize.set(17.0);
        break;
    case ReaderCommand::archive:
        if (id)
            archiveOrPutBack(*id);
        break;
    case ReaderCommand::toggleRead:
        if (id && m_library)
            m_library->toggleRead(*id);
        break;
    case ReaderCommand::openOriginal:
        if (selected)
            m_opener.open(selected->url);
        break;
    case ReaderCommand::showArchive:
        // The other filters are cleared in an update of their own before the archive flag flips.
        // They are cleared on the way back as well, so a second press returns from the archive but
        // does not restore them.
        m_state.update([](WindowFields& f) {
            f.showHighlights = false;
            f.showStarred = false;
            f.tagged.reset();
        });
        m_state.update([](WindowFields& f) { f.showArchive = !f.showArchive; });
        break;
    case ReaderCommand::toggleSidebar:
        emit motion(motion::sidebar);
        setting::showSidebar.set(!setting::showSidebar.get());
        break;
    case ReaderCommand::previous:
        moveSelection(-1);
        break;
    case ReaderCommand::next:
        moveSelection(+1);
        break;
    case ReaderCommand::find:
        startSearch();
        break;
    case ReaderCommand::toggleCompact:
        setting::compactList.set(!setting::compactList.get());
        break;
    case ReaderCommand::listen:
        if (selected && m_commands.toggleSpeaker)
            m_commands.toggleSpeaker(selected->lang);
        break;
    case ReaderCommand::stopListening:
        if (m_commands.stopSpeaker)
            m_commands.stopSpeaker();
        break;
    case ReaderCommand::exportHighlights:
        exportHighlights();
        break;
    case ReaderCommand::signIn:
        signIn(selected);
        break;
    case ReaderCommand::star:
        if (id && m_library)
            m_library->toggleStar(*id);
        break;
    case ReaderCommand::refetch:
        if (id && m_commands.refetch)
            m_commands.refetch(*id);
        break;
    case ReaderCommand::makeAudio:
        if (id)
            toggleAudio(*id);
        break;
    case ReaderCommand::importFile:
        chooseImportFile();
        break;
    case ReaderCommand::importSafari:
        importSafariReadingList();
        break;
    case ReaderCommand::showHighlights:
        m_state.update([](WindowFields& f) { f.tagged.reset(); });
        m_state.update([](WindowFields& f) { f.showHighlights = !f.showHighlights; });
        break;
    case ReaderCommand::addPDF:
        chooseBookFiles(false);
        break;
    case ReaderCommand::rename:
        if (selected)
            beginRenaming(*selected);
        break;
    case ReaderCommand::queueToggle:
        // Only a saved article is queued: a Daily preview has no audio to play.
        if (selected && setting::voiceEngine.get() != u"none")
            toggleQueued(selected->id);
        break;
    case ReaderCommand::reportProblem:
        if (shown)
            reportArticleProblem(*shown);
        break;
    case ReaderCommand::shareArticle:
        if (shown)
            shareArticle(*shown);
        break;
    case ReaderCommand::editTags:
        if (id)
            NotificationCenter::shared().post(QStringLiteral("quillmar.editTags"), *id);
        break;
    case ReaderCommand::addEPUB:
        chooseBookFiles(true);
        break;
    case ReaderCommand::contents:
        // Without headings the contents list cannot be toggled, so the command leaves the state
        // alone.
        if (!m_state.fields().headings.isEmpty())
            m_state.update([](WindowFields& f) { f.showingContents = !f.showingContents; });
        break;
    case ReaderCommand::copyLink:
        if (shown && isWebAddress(shown->url))
            copyArticleLink(*shown);
        break;
    }
}

void ContentView::toggleQueued(const QString& id)
{
    // Membership is read at the moment of the call, so two calls in a row add the article and take
    // it out again.
    if (!m_library)
        return;
    if (m_library->queue().ids().contains(id))
        m_library->queue().remove(id);
    else
        m_library->queue().add(id, m_library->audio(), m_commands.makeAudio);
}

// Deletes the audio when there is some, else asks for it: never both.
void ContentView::toggleAudio(const QString& id)
{
    if (!m_library)
        return;
    if (m_library->audio().contains(id)) {
        // The file, the library's record of it and the queue entry go together; leaving out the
        // last step would keep an article queued whose audio has just been deleted.
        deleteAudio(id, m_library->folder());
        m_library->forgetAudio(id);
        m_library->queue().remove(id);
    } else if (m_commands.makeAudio) {
        // This only asks for the audio; the queue is not touched here.
        m_commands.makeAudio(id);
    }
}

// Opens a sign-in request even when no web article is given; the article ID and start address then
// stay unset.
void ContentView::signIn(const std::optional<Article>& article)
{
    // Only a web article has a publication to sign in to.
    const bool web = article && isWebAddress(article->url);
    SignInRequest request;
    // A fresh ID makes each request distinct, even when the same article is signed in to twice
    // running.
    request.id = QUuid::createUuid();
    if (web) {
        request.articleID = article->id;
        request.start = article->url;
    }
    m_state.update([&](WindowFields& f) { f.signingIn = request; });
}

void ContentView::signInDone()
{
    // The request is copied before the state is cleared, since the next line resets the original.
    // The state is already clear when afterSignIn runs, so a new request made from there would not
    // be wiped.
    const std::optional<SignInRequest> request = m_state.fields().signingIn;
    m_state.update([](WindowFields& f) { f.signingIn.reset(); });
    if (!request || !m_commands.afterSignIn)
        return;
    std::optional<QString> host;
    if (request->start && !request->start->host().isEmpty())
        host = request->start->host();
    m_commands.afterSignIn(request->articleID, host);
}

void ContentView::setRenameText(const QString& text)
{
    m_state.update([&](WindowFields& f) { f.renameText = text; });
}

void ContentView::finishRenaming(bool rename)
{
    // This refers to the live state, so the rename must come before the reset that drops the ID.
    // Passing false skips the library and just ends the renaming; the text stays behind until the
    // next rename overwrites it.
    const WindowFields& fields = m_state.fields();
    // The library trims the title and ignores an empty or unchanged one.
    if (rename && fields.renamingID && m_library)
        m_library->rename(*fields.renamingID, fields.renameText);
    m_state.update([](WindowFields& f) { f.renamingID.reset(); });
}

void ContentView::exportHighlights()
{
    if (!m_commands.panels || !m_library)
        return;
    // The text is made before the panel opens, so the export holds the highlights as they were
    // when the command was given.
    const QString text = highlightsMarkdown(m_library->articles());
    const std::optional<QString> path = m_commands.panels->saveHighlights(QStringLiteral("Quillmar Highlights.md"));
    if (!path)
        return;
    // Written whole or not at all; a failure is said, not lost in silence.
    QSaveFile file(*path);
    // The checks run left to right and stop at the first failure, so commit() is reached only
    // after every byte was taken. Without a commit QSaveFile leaves an existing file at that path
    // unchanged. The size compared is that of the UTF-8 bytes, not of the string: "é" is one
    // character there but two bytes.
    const bool written =
        file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) == text.toUtf8().size() && file.commit();
    if (written)
        return;
    logLine(QStringLiteral("window"),
            QStringLiteral("the highlights were not saved to %1: %2").arg(*path, file.errorString()));
    if (m_commands.alert)
        m_commands.alert(QString::fromUtf8(highlightsNotSavedText));
}

void ContentView::chooseBookFiles(bool epub)
{
    if (!m_commands.panels)
        return;
    // The window's book dispatcher shows the Reading tab first and lets the
    // file's own extension decide its kind.
    const QList<QUrl> files = m_commands.panels->chooseBooks(epub);
    // Files are handed over one at a time in the order the panel returned them; an empty list adds
    // nothing.
    for (const QUrl& file : files) {
        if (m_services.addBookFile)
            m_services.addBookFile(file);
    }
}

void ContentView::chooseImportFile()
{
    if (!m_commands.panels)
        return;
    const std::optional<QUrl> file = m_commands.panels->chooseImportFile();
    if (file && m_services.importFile)
        m_services.importFile(*file);
}

void ContentView::importSafariReadingList()
{
    if (!m_commands.panels)
        return;
    const std::optional<QUrl> file = m_commands.panels->chooseReadingList();
    if (!file)
        return;
    // A missing import command counts as a failure, just like one that returns false, and both
    // leave the note. Closing the panel without a choice has already returned above and shows
    // none.
    const bool imported = m_commands.importReadingList && m_commands.importReadingList(*file);
    if (!imported)
        m_state.update([](WindowFields& f) { f.importNote = QString::fromUtf8(readingListFailureText); });
}

} // namespace quillmar
