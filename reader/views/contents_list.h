#pragma once

#include "reader/contents_rows.h"

#include <QScrollArea>

#include <functional>
#include <optional>

namespace quillmar {

class ContentsRowsView;

// The article's headings, painted row by row (a book has thousands), the
// one being read in the accent colour and centred each time the list shows.
// A click calls `choose` with the heading's id.
class ContentsList final : public QScrollArea {
    Q_OBJECT
public:
    ContentsList(const QList<Heading>& headings, int current, std::function<void(int id)> choose,
                 QWidget* parent = nullptr);

    // The window's headings or section changed while the list is open.
    void setHeadings(const QList<Heading>& headings, int current);
    // The row under the pointer, none when it is outside every row.
    std::optional<int> hovering() const;
    // A row's rectangle in the list's content.
    QRect rowRect(int index) const;
    // For screenshots: show a row as hovered.
    void setHovering(std::optional<int> id);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void centreCurrent();

    ContentsRowsView* m_rows = nullptr;
    int m_current = -1;
};

} // namespace quillmar
