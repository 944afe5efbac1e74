/*
 * Carries half-typed text over from one window, or one run, to the next. Three stored texts are
 * read once at construction; after that each change reported by a window goes through keep(),
 * which updates the store and the copy in memory together. For a new main window, keptArticle()
 * first checks that the article still exists and selects it, then the sheet or the rename is
 * reopened on the text.
 */
#include "app/views/keep_typed_fields.h"

#include "app/views/main_scene.h"
#include "follows/views/following_window.h"
#include "platform/log.h"
#include "store/library.h"
#include "suggestions/views/tag_sheet.h"
#include "window/content_view.h"
#include "window/views/main_window.h"
#include "window/views/window_sheets.h"
#include "window/window_state.h"

namespace quillmar {

KeepTypedFields::KeepTypedFields(MainScene& scene, QObject* parent)
    : QObject(parent), m_tag(typedText::read(TypedField::tag)), m_title(typedText::read(TypedField::title)),
      m_address(typedText::read(TypedField::address))
{
    // The signal comes only when a window is made, so one already open is watched directly below.
    connect(&scene, &MainScene::made, this, [this](MainWindow& window, bool) { watch(window); });
    if (MainWindow* open = scene.window())
        watch(*open);
    connect(&FollowingWindows::shared(), &FollowingWindows::made, this,
            [this](FollowingWindow& window) { watch(window); });
}

void KeepTypedFields::keep(TypedField field, TypedText& kept, const TypedText& typed)
{
    // The copy changes only after the store accepted the text, so after a failed write the next
    // report still differs and is tried again.
    if (typed != kept && typedText::keep(field, typed))
        kept = typed;
}

std::optional<Article> KeepTypedFields::keptArticle(MainWindow& window, TypedField field, TypedText& kept,
                                                    const QString& area)
{
    if (kept.text.isEmpty())
        return std::nullopt;
    const Library* library = window.library();
    std::optional<Article> article = library ? library->article(kept.article) : std::nullopt;
    if (!article) {
        logLine(area, QStringLiteral("What was typed for %1 is let go: the article is no longer in the library")
                          .arg(kept.article));
        // Cleared in the store and in memory, or the next window would look for the same article
        // again.
        typedText::keep(field, {});
        kept = {};
        return std::nullopt;
    }
    window.state().update([&](WindowFields& f) { f.selection = article->id; });
    return article;
}

void KeepTypedFields::watch(MainWindow& window)
{
    if (TagSheet* sheet = window.tagSheet()) {
        connect(sheet, &TagSheet::typedChanged, this, [this](const QString& id, const QString& text) {
            // Emptied text drops its article id too: ("a1", "") becomes a default TypedText, equal
            // to nothing kept.
            keep(TypedField::tag, m_tag, text.isEmpty() ? TypedText() : TypedText{id, text});
        });
        if (const std::optional<Article> article = keptArticle(window, TypedField::tag, m_tag, QStringLiteral("tags")))
            sheet->edit(article->id, m_tag.text);
    }
    connect(&window.sheets(), &WindowSheets::renameTyped, this, [this](const QString& id, const QString& text) {
        keep(TypedField::title, m_title, text.isEmpty() ? TypedText() : TypedText{id, text});
    });
    // Runs after the tag: with a tag kept for A and a title for B, the selection is set to B last.
    if (const std::optional<Article> article = keptArticle(window, TypedField::title, m_title, QStringLiteral("library")))
        window.content().resumeRenaming(*article, m_title.text);
}

void KeepTypedFields::watch(FollowingWindow& window)
{
    // An address belongs to no article, so its id stays empty.
    connect(&window, &FollowingWindow::typedChanged, this,
            [this](const QString& text) { keep(TypedField::address, m_address, {QString(), text}); });
    if (!m_address.text.isEmpty())
        window.setTyped(m_address.text);
}

} // namespace quillmar
