// The add-link row of the main window and saving the links it takes.
#include "platform/log.h"
#include "window/content_view.h"
#include "window/web_link.h"
#include "window/window_settings.h"
#include "window/window_state.h"

namespace quillmar {
namespace {

const QString kPasteFirst = QStringLiteral("Paste a link first.");
const QString kNotAWebLink = QStringLiteral("That doesn't look like a web link.");

} // namespace

void ContentView::beginAddingLink()
{
    m_state.update([](WindowFields& f) { f.showArchive = false; });
    if (!setting::showSidebar.get()) {
        emit motion(motion::sidebar);
        setting::showSidebar.set(true);
    }
    if (m_state.fields().finding) {
        m_state.update([](WindowFields& f) {
            f.finding = false;
            f.query.clear();
            f.listFocused = true;
            f.findFocused = false;
        });
    }
    emit motion(motion::addLinkRow);
    std::optional<QString> copied;
    if (m_state.fields().linkText.isEmpty() && m_services.clipboard) {
        if (const std::optional<QString> text = m_services.clipboard->text())
            copied = copiedWebAddress(*text);
    }
    int generation = 0;
    m_state.update([&](WindowFields& f) {
        f.adding = true;
        generation = ++f.addGeneration;
        if (copied) {
            f.linkText = *copied;
            f.linkFilled = true;
        }
    });
    scheduleAddLinkIdleCheck(generation);
    if (m_services.timers) {
        // A row closed meanwhile has no field to focus; the list keeps the keys.
        m_services.timers->after(kFocusDelay, [self = QPointer<ContentView>(this), generation] {
            if (self && self->m_state.fields().adding && self->m_state.fields().addGeneration == generation)
                self->setLinkFocused(true);
        });
    }
}

void ContentView::setLinkText(const QString& text)
{
    if (text == m_state.fields().linkText)
        return;
    m_state.update([&](WindowFields& f) {
        f.linkText = text;
        f.linkFilled = false;
        f.linkError.reset();
    });
}

void ContentView::submitLink()
{
    const QString trimmed = m_state.fields().linkText.trimmed();
    const std::optional<QUrl> address = webLinkURL(trimmed);
    if (!address) {
        // The text stays as typed, to be mended.
        m_state.update([&](WindowFields& f) { f.linkError = trimmed.isEmpty() ? kPasteFirst : kNotAWebLink; });
        return;
    }
    closeAddLink();
    focusList();
    saveLink(*address);
}

void ContentView::cancelAddLink()
{
    closeAddLink();
    focusList();
}

void ContentView::closeAddLink()
{
    if (!m_state.fields().adding)
        return;
    emit motion(motion::addLinkRow);
    m_state.update([](WindowFields& f) {
        f.adding = false;
        f.linkText.clear();
        f.linkFilled = false;
        f.linkError.reset();
    });
}

void ContentView::setLinkFocused(bool focused)
{
    const bool lost = !focused && m_state.fields().linkFocused;
    m_state.update([&](WindowFields& f) {
        f.linkFocused = focused;
        if (focused)
            f.listFocused = f.findFocused = false;
    });
    // An empty row goes as soon as its field is left; one with text stays.
    if (lost && m_state.fields().adding && m_state.fields().linkText.isEmpty())
        closeAddLink();
}

void ContentView::scheduleAddLinkIdleCheck(int generation)
{
    if (!m_services.timers)
        return;
    m_services.timers->after(kAddLinkIdleCheck, [self = QPointer<ContentView>(this), generation] {
        if (self)
            self->addLinkIdleCheck(generation);
    });
}

void ContentView::addLinkIdleCheck(int generation)
{
    const WindowFields& fields = m_state.fields();
    // Checks of an earlier opening, and of a row already closed, end here.
    if (fields.addGeneration != generation || !fields.adding)
        return;
    if (!fields.linkText.isEmpty()) {
        scheduleAddLinkIdleCheck(generation);
        return;
    }
    const bool hadFocus = fields.linkFocused;
    closeAddLink();
    if (hadFocus)
        focusList();
}

// ---- Saving ----

namespace {

QCoro::Task<> saveAndSelect(QPointer<ContentView> view, WindowState* state,
                            std::function<QCoro::Task<std::optional<Article>>(QUrl)> save, QUrl address)
{
    // Held in a variable: g++ 12 mishandles temporaries that live across a
    // co_await.
    QCoro::Task<std::optional<Article>> saving = save(address);
    const std::optional<Article> article = co_await saving;
    // A failed save stays as its row; the selection is left alone.
    if (!view || !article)
        co_return;
    const QString id = article->id;
    state->update([&](WindowFields& f) { f.selection = id; });
}

} // namespace

void ContentView::saveLink(const QUrl& address)
{
    // The tab switch is its own change, so the tab's handlers have run
    // before the saved article is selected.
    m_state.update([](WindowFields& f) { f.showArchive = false; });
    if (!m_services.saveLink) {
        logLine(QStringLiteral("window"), QStringLiteral("no saving here: %1").arg(address.toDisplayString()));
        return;
    }
    saveAndSelect(QPointer<ContentView>(this), &m_state, m_services.saveLink, address);
}

void ContentView::dismissPending(const PendingSave& pending)
{
    if (m_services.dismissPending)
        m_services.dismissPending(pending.id);
}

void ContentView::retryPending(const PendingSave& pending)
{
    dismissPending(pending);
    saveLink(pending.url);
}

} // namespace quillmar
