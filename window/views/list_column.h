#pragma once

// The list column, top to bottom: the tabs, the chosen tag's row, the list
// (with its empty state laid over it), the highlights hint, the browser
// nudge's place and the footer. Reads the window's ContentView at each
// refresh and turns clicks into its calls.

#include <QWidget>

class QMenu;

namespace quillmar {

class ContentView;
class EmptyStateView;
class HighlightsHint;
class ListFooter;
class ListTabs;
class ListView;
class TagRow;
class WindowState;

class ListColumn final : public QWidget {
    Q_OBJECT
public:
    ListColumn(WindowState& state, ContentView& content, QWidget* parent = nullptr);

    // Reads the column's pieces again (the list reads itself).
    void refresh();

    ListTabs* tabs() const { return m_tabs; }
    TagRow* tagRow() const { return m_tagRow; }
    ListView* list() const { return m_list; }
    EmptyStateView* emptyState() const { return m_empty; }
    HighlightsHint* hint() const { return m_hint; }
    // Where the browser nudge goes once it is built; empty and hidden until then.
    QWidget* nudgePlace() const { return m_nudgePlace; }
    ListFooter* footer() const { return m_footer; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeEmptyState();

    WindowState& m_state;
    ContentView& m_content;
    ListTabs* m_tabs = nullptr;
    TagRow* m_tagRow = nullptr;
    ListView* m_list = nullptr;
    EmptyStateView* m_empty = nullptr;
    HighlightsHint* m_hint = nullptr;
    QWidget* m_nudgePlace = nullptr;
    ListFooter* m_footer = nullptr;
};

} // namespace quillmar
