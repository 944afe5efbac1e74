#pragma once

// The quiet message in place of an empty list: a mark, a line saying why it
// is empty, and a hint or a button that clears the search or the budget.

#include "list/column_rules.h"
#include "list/views/row_look.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace quillmar {

class EmptyStateView final : public QWidget {
    Q_OBJECT
public:
    explicit EmptyStateView(QWidget* parent = nullptr);

    void setState(const EmptyState& state, const RowLook& look);
    QString message() const;
    QPushButton* button() const { return m_button; }
    QLabel* hint() const { return m_hint; }

signals:
    void clearNarrowing();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_mark = nullptr;
    QLabel* m_message = nullptr;
    QPushButton* m_button = nullptr;
    QLabel* m_hint = nullptr;
};

} // namespace quillmar
