#include "app/views/keep_typed_link.h"

#include "app/link_journal.h"
#include "app/typed_text.h"
#include "app/views/main_scene.h"
#include "store/library.h"
#include "window/content_view.h"
#include "window/views/main_window.h"
#include "window/web_link.h"
#include "window/window_state.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace quillmar {
namespace {

// Whether the library is saving the page at `url` now (not failed).
bool savingTypedLink(const Library& library, const QUrl& url)
{
    const QList<PendingSave>& pending = library.pending();
    return std::any_of(pending.cbegin(), pending.cend(),
                       [&](const PendingSave& save) { return save.url == url && !save.error; });
}

} // namespace

KeepTypedLink::KeepTypedLink(MainScene& scene, QObject* parent)
    : QObject(parent), m_kept(typedText::read(TypedField::link).text)
{
    connect(&scene, &MainScene::made, this, [this](MainWindow& window, bool) { watch(window); });
    if (MainWindow* open = scene.window())
        watch(*open);
}

void KeepTypedLink::watch(MainWindow& window)
{
    if (!m_kept.isEmpty()) {
        window.content().beginAddingLink();
        window.content().setLinkText(m_kept);
    }
    connect(&window.state(), &WindowState::changed, this, [this, window = QPointer<MainWindow>(&window)] {
        if (!window)
            return;
        const WindowFields& fields = window->state().fields();
        const QString text = fields.adding ? fields.linkText : QString();
        if (text == m_kept)
            return;
        const QString before = m_kept;
        if (typedText::keep(TypedField::link, {QString(), text}))
            m_kept = text;
        if (!fields.adding && !before.isEmpty())
            keepSubmitted(*window, before);
    });
}

void KeepTypedLink::keepSubmitted(MainWindow& window, const QString& text)
{
    const std::optional<QUrl> address = webLinkURL(text.trimmed());
    QPointer<Library> library(window.library());
    if (!address || !library)
        return;
    // The row closes before its save starts: the save is under way once the
    // loop has turned, or the row was cancelled.
    QTimer::singleShot(0, this, [library, url = *address] {
        if (!library || !savingTypedLink(*library, url) || !linkJournal::keep({url.toString()}))
            return;
        // Struck out once the article is in, or its failure shows as its row.
        auto watching = std::make_shared<QMetaObject::Connection>();
        *watching = connect(library.data(), &Library::changed, library.data(), [library, url, watching] {
            if (!library || (savingTypedLink(*library, url) && !library->articleForURL(url)))
                return;
            linkJournal::strike(url.toString());
            QObject::disconnect(*watching);
        });
    });
}

} // namespace quillmar
