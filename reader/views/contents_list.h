#pragma once

#include "reader/contents_rows.h"

#include <QListView>

#include <functional>
#include <optional>

namespace quillmar {

class ContentsModel;

// The article's headings, one row each (a book has thousands), the one being
// read in the accent colour and centred each time the list shows. A click,
// or Return on the row the arrow keys reached, calls `choose` with the
// heading's id. It takes the keys when it shows. Each row is an item a
// screen reader names by its text.
class ContentsList final : public QListView {
    Q_OBJECT
public:
    ContentsList(const QList<Heading>& headings, int current, std::function<void(int id)> choose,
                 QWidget* parent = nullptr);
    ~ContentsList() override;

    // The window's headings or section changed while the list is open.
    void setHeadings(const QList<Heading>& headings, int current);
    const QList<Heading>& headings() const { return m_headings; }
    int current() const { return m_current; }
    // The row under the pointer, none when it is outside every row.
    std::optional<int> hovering() const { return m_hovering; }
    // A row's rectangle in the list's content (scrolling aside).
    QRect rowRect(int index) const;
    // For screenshots: show a row as hovered.
    void setHovering(std::optional<int> id);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void centreCurrent();
    void applyBackground();
    void chooseRow(const QModelIndex& index);

    ContentsModel* m_model = nullptr;
    std::function<void(int)> m_choose;
    QList<Heading> m_headings;
    int m_current = -1;
    std::optional<int> m_hovering;
};

} // namespace quillmar
