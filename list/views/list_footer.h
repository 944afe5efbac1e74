#pragma once

// The bar under the list: one status line, and "Copy All" on the Highlights
// tab while anything is listed.

#include "list/views/row_look.h"

#include <QWidget>

class QToolButton;

namespace quillmar {

class ListFooter final : public QWidget {
    Q_OBJECT
public:
    explicit ListFooter(QWidget* parent = nullptr);

    void setStatus(const QString& status, bool copyAll, const RowLook& look);
    const QString& status() const { return m_status; }
    QToolButton* copyAllButton() const { return m_copyAll; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void copyAll();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeButton();

    QString m_status;
    RowLook m_look;
    QToolButton* m_copyAll = nullptr;
};

} // namespace quillmar
