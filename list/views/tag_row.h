#pragma once

// The row under the tabs while a tag is chosen: a way back to the reading
// list, and the tag's name. Fixed sizes: it does not follow the list scale.

#include "list/views/row_look.h"

#include <QWidget>

class QLabel;
class QToolButton;

namespace quillmar {

class TagRow final : public QWidget {
    Q_OBJECT
public:
    explicit TagRow(QWidget* parent = nullptr);

    void setTag(const QString& tag, const RowLook& look);
    QToolButton* backButton() const { return m_back; }

signals:
    void back();

private:
    QToolButton* m_back = nullptr;
    QLabel* m_tag = nullptr;
};

} // namespace quillmar
