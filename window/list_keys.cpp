// The list's own keys, and what a paste or a drop onto it brings in.
#include "reader/reader_keys.h"
#include "store/library.h"
#include "platform/background_work.h"
#include "window/content_view.h"
#include "window/window_state.h"

#include <QtConcurrent>

#include <QCoroFuture>

namespace quillmar {

// While a field of the list is open its keys are the field's; a search
// submitted with Return hands them back to the list, which then walks the
// results.
bool ContentView::guarded() const
{
    const WindowFields& f = m_state.fields();
    return f.adding || (f.finding && !f.listFocused);
}

void ContentView::archiveOrPutBack(const QString& id)
{
    if (!m_library)
        return;
    // On the Archive tab the article goes back and stays selected.
    if (m_state.fields().showArchive) {
        m_library->unarchive(id);
        return;
    }
    selectNextAfterRemoving(id);
    m_library->archive(id);
}

bool ContentView::handleMoveCommand(MoveDirection direction)
{
    if (guarded())
        return false;
    switch (direction) {
    case MoveDirection::up:
        moveSelection(-1);
        return true;
    case MoveDirection::down:
        moveSelection(1);
        return true;
    case MoveDirection::left:
        turnPageOrMove(-1);
        return true;
    case MoveDirection::right:
        turnPageOrMove(1);
        return true;
    case MoveDirection::other:
        break;
    }
    return false;
}

bool ContentView::handleSpaceKey(Qt::KeyboardModifiers modifiers)
{
    const Qt::KeyboardModifiers held =
        modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (guarded() || (held & ~Qt::ShiftModifier))
        return false;
    // As in the reader: the next page or screen, with Shift the one before.
    turnPageOrMove(held ? -1 : 1);
    return true;
}

bool ContentView::handlePageKey(int step, Qt::KeyboardModifiers modifiers)
{
    const Qt::KeyboardModifiers held =
        modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (guarded() || held || !selectedArticle())
        return false;
    turnPageOrMove(step);
    return true;
}

bool ContentView::handleListKey(const QString& characters, Qt::KeyboardModifiers modifiers)
{
    // The keypad flag says where a key is, not that a modifier is held.
    const Qt::KeyboardModifiers held =
        modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (guarded() || held)
        return false;
    const std::optional<QString> selection = m_state.fields().selection;
    if (characters == QLatin1String("j")) {
        moveSelection(1);
    } else if (characters == QLatin1String("k")) {
        moveSelection(-1);
    } else if (characters == QLatin1String("o")) {
        if (const std::optional<Article> article = selectedArticle())
            m_opener.open(article->url);
    } else if (characters == QLatin1String("a")) {
        if (selection && !m_state.fields().showHighlights)
            archiveOrPutBack(*selection);
    } else if (characters == QLatin1String("s")) {
        if (selection && m_library)
            m_library->toggleStar(*selection);
    } else if (characters == QLatin1String("n") || characters == QLatin1String("f")
               || characters == QLatin1String("l")) {
        // The reader's own letters (save a link, search, listen) act from the
        // list too while an article is open, as the shortcuts say.
        if (!selectedArticle())
            return false;
        performReaderKey(ReaderKey{.key = characters});
    } else {
        return false;
    }
    return true;
}

bool ContentView::handleDeleteCommand()
{
    if (guarded())
        return false;
    // Unlike "a", also on the Highlights tab: the article of the highlight.
    if (const std::optional<QString> selection = m_state.fields().selection)
        archiveOrPutBack(*selection);
    return true;
}

bool ContentView::handleCancelCommand()
{
    // Escape after a search submitted with Return closes it from the list
    // as from its field.
    if (!m_state.fields().finding || !m_state.fields().listFocused)
        return false;
    cancelSearch();
    return true;
}

bool ContentView::handleReturnKey()
{
    if (guarded())
        return false;
    const std::optional<Article> article = selectedArticle();
    if (!article)
        return false;
    m_opener.open(article->url);
    return true;
}

// ---- Paste and drop ----

bool ContentView::acceptItems(const QList<DroppedItem>& items)
{
    if (items.isEmpty())
        return false;
    takeInTurn(items);
    return true;
}

QCoro::Task<> ContentView::takeInTurn(QList<DroppedItem> items)
{
    QPointer<ContentView> self(this);
    const HighlightBooksCheck highlightBooks = m_services.highlightBooks;
    // One item after another, each classified on a worker: a highlight
    // export is read to know it is one.
    for (const DroppedItem& item : items) {
        // Held in a variable: g++ 12 mishandles temporaries that live across
        // a co_await.
        QFuture<Intake> classifying =
            QtConcurrent::run(&backgroundPool(), [item, highlightBooks] { return intakeOf(item, highlightBooks); });
        const Intake intake = co_await classifying;
        if (!self)
            co_return;
        takeIn(intake);
    }
}

void ContentView::takeIn(const Intake& intake)
{
    switch (intake.kind) {
    case IntakeKind::book:
        if (m_services.addBookFile)
            m_services.addBookFile(intake.url);
        break;
    case IntakeKind::note:
    case IntakeKind::highlights:
        if (m_services.importFile)
            m_services.importFile(intake.url);
        break;
    case IntakeKind::save:
        saveLink(intake.url);
        break;
    case IntakeKind::nothing:
        break;
    }
    emit tookIn(intake);
}

} // namespace quillmar
