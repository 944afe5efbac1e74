/*
 * Stacks the tabs, tag row, list, highlights hint and footer in one column, with an empty-state
 * view laid over the list. What the person does in these parts goes by signal to ContentView, and
 * refresh() reads the outcome back from it and from the window's state. The column itself decides
 * only which parts show and where the empty state lies.
 */
#include "window/views/list_column.h"

#include "list/views/empty_state_view.h"
#include "list/views/highlights_hint.h"
#include "list/views/list_footer.h"
#include "list/views/list_tabs.h"
#include "list/views/tag_row.h"
#include "listening/audio_maker.h"
#include "window/content_view.h"
#include "window/views/list_view.h"
#include "window/window_state.h"

#include <QEvent>
#include <QVBoxLayout>

namespace quillmar {

ListColumn::ListColumn(WindowState& state, ContentView& content, QWidget* parent)
    : QWidget(parent), m_state(state), m_content(content)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_tabs = new ListTabs(this);
    m_tagRow = new TagRow(this);
    m_tagRow->hide();
    m_list = new ListView(state, content, this);
    m_hint = new HighlightsHint(this);
    m_hint->hide();
    m_nudgePlace = new QWidget(this);
    m_nudgePlace->hide();
    m_footer = new ListFooter(this);
    layout->addWidget(m_tabs);
    layout->addWidget(m_tagRow);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_hint);
    layout->addWidget(m_nudgePlace);
    layout->addWidget(m_footer);

    // A child of the viewport and in no layout, so it can cover the list's free area; its geometry
    // is set by hand, which is why the viewport's resizes are watched.
    m_empty = new EmptyStateView(m_list->viewport());
    m_empty->hide();
    m_list->viewport()->installEventFilter(this);

    connect(m_tabs, &ListTabs::chosen, &content, &ContentView::showTab);
    connect(m_tabs, &ListTabs::tagChosen, &content, &ContentView::chooseTag);
    connect(m_tagRow, &TagRow::back, &content, [this] { m_content.showTab(QStringLiteral("Reading")); });
    connect(m_hint, &HighlightsHint::showHighlights, &content, &ContentView::showHighlightsFromHint);
    connect(m_hint, &HighlightsHint::dismissed, this, [this] {
        m_content.closeHighlightsHint();
        refresh();
    });
    connect(m_footer, &ListFooter::copyAll, &content, &ContentView::copyAllHighlights);
    connect(m_empty, &EmptyStateView::clearNarrowing, &content, &ContentView::clearNarrowing);
    // The footer says "Making audio…" while an article's audio is made.
    connect(&AudioMaker::shared(), &AudioMaker::changed, this, &ListColumn::refresh);
}

void ListColumn::refresh()
{
    const RowLook look = RowLook::current();
    const std::optional<QString> tag = m_state.fields().tagged;
    // While a tag is open, the tabs are given an empty name in place of the current tab's, and the
    // tag row below names the tag.
    m_tabs->setTabs(m_content.tabNames(), tag ? QString() : m_content.currentTabName(), m_content.tagNames(), look);
    if (tag)
        m_tagRow->setTag(*tag, look);
    m_tagRow->setVisible(tag.has_value());
    m_hint->setLook(look);
    m_hint->setVisible(m_content.highlightsHintShows());
    m_footer->setStatus(m_content.statusLine(), m_content.showsCopyAll(), look);
    if (const std::optional<EmptyState> empty = m_content.emptyState()) {
        m_empty->setState(*empty, look);
        m_empty->show();
        // Placed on each refresh, as the rows above it may have changed without any resize.
        placeEmptyState();
    } else {
        m_empty->hide();
    }
}

// Below whatever rows the list still shows (the search row, saves that
// failed), over the rest of the list.
void ListColumn::placeEmptyState()
{
    const QRect area = m_list->viewport()->rect();
    // Kept within the viewport: with a height of 600, rows ending at 80 leave 520 for the empty
    // state, rows ending at 900 leave 0, and a negative end, as after scrolling, counts as 0.
    const int top = std::clamp(m_list->rowsBottom(), 0, area.height());
    m_empty->setGeometry(0, top, area.width(), area.height() - top);
}

bool ListColumn::eventFilter(QObject* watched, QEvent* event)
{
    // A hidden empty state needs no placing, since refresh() does that when it shows it. The event
    // is not consumed, so the list handles the resize as well.
    if (watched == m_list->viewport() && event->type() == QEvent::Resize && m_empty->isVisible())
        placeEmptyState();
    return QWidget::eventFilter(watched, event);
}

} // namespace quillmar
