/*
 * Brings a half-typed tag back in the next main window. The stored text is read at construction,
 * each edit in the sheet replaces it, and a window being watched gets its article selected and the
 * sheet opened on it, provided the article is still in the library.
 */
#include "app/views/keep_typed_tag.h"

#include "app/views/main_scene.h"
#include "platform/log.h"
#include "store/library.h"
#include "suggestions/views/tag_sheet.h"
#include "window/views/main_window.h"
#include "window/window_state.h"

namespace quillmar {

KeepTypedTag::KeepTypedTag(MainScene& scene, QObject* parent)
    : QObject(parent), m_kept(typedText::read(TypedField::tag))
{
    connect(&scene, &MainScene::made, this, [this](MainWindow& window, bool) { watch(window); });
    if (MainWindow* open = scene.window())
        watch(*open);
}

void KeepTypedTag::watch(MainWindow& window)
{
    TagSheet* sheet = window.tagSheet();
    if (!sheet)
        return;
    // Connected before the early returns below, so typing is kept even when there is nothing to
    // restore.
    connect(sheet, &TagSheet::typedChanged, this, [this](const QString& id, const QString& text) {
        const TypedText typed = text.isEmpty() ? TypedText() : TypedText{id, text};
        if (typed != m_kept && typedText::keep(TypedField::tag, typed))
            m_kept = typed;
    });
    if (m_kept.text.isEmpty())
        return;
    const Library* library = window.library();
    if (!library || !library->article(m_kept.article)) {
        logLine(QStringLiteral("tags"),
                QStringLiteral("The tag typed for %1 is let go: the article is no longer in the library").arg(m_kept.article));
        typedText::keep(TypedField::tag, {});
        m_kept = {};
        return;
    }
    // A copy, because a typedChanged sent during the two calls below would rewrite m_kept.
    const TypedText kept = m_kept;
    window.state().update([&](WindowFields& f) { f.selection = kept.article; });
    sheet->edit(kept.article, kept.text);
}

} // namespace quillmar
