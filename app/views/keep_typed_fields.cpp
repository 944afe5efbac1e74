#include "app/views/keep_typed_fields.h"

#include "app/views/main_scene.h"
#include "follows/views/following_window.h"
#include "platform/log.h"
#include "store/library.h"
#include "window/content_view.h"
#include "window/views/main_window.h"
#include "window/views/window_sheets.h"
#include "window/window_state.h"

namespace quillmar {

KeepTypedFields::KeepTypedFields(MainScene& scene, QObject* parent)
    : QObject(parent), m_title(typedText::read(TypedField::title)), m_address(typedText::read(TypedField::address))
{
    connect(&scene, &MainScene::made, this, [this](MainWindow& window, bool) { watch(window); });
    if (MainWindow* open = scene.window())
        watch(*open);
    connect(&FollowingWindows::shared(), &FollowingWindows::made, this,
            [this](FollowingWindow& window) { watch(window); });
}

void KeepTypedFields::keep(TypedField field, TypedText& kept, const TypedText& typed)
{
    if (typed != kept && typedText::keep(field, typed))
        kept = typed;
}

void KeepTypedFields::watch(MainWindow& window)
{
    connect(&window.sheets(), &WindowSheets::renameTyped, this, [this](const QString& id, const QString& text) {
        keep(TypedField::title, m_title, text.isEmpty() ? TypedText() : TypedText{id, text});
    });
    if (m_title.text.isEmpty())
        return;
    const Library* library = window.library();
    const std::optional<Article> article = library ? library->article(m_title.article) : std::nullopt;
    if (!article) {
        logLine(QStringLiteral("library"),
                QStringLiteral("The title typed for %1 is let go: the article is no longer in the library").arg(m_title.article));
        typedText::keep(TypedField::title, {});
        m_title = {};
        return;
    }
    window.state().update([&](WindowFields& f) { f.selection = article->id; });
    window.content().resumeRenaming(*article, m_title.text);
}

void KeepTypedFields::watch(FollowingWindow& window)
{
    connect(&window, &FollowingWindow::typedChanged, this,
            [this](const QString& text) { keep(TypedField::address, m_address, {QString(), text}); });
    if (!m_address.text.isEmpty())
        window.setTyped(m_address.text);
}

} // namespace quillmar
