#pragma once

#include <QLayout>
#include <QList>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace quillmar {

// Lays its items out in lines that wrap at the width it is given, each at
// its size hint, `spacing` apart on a line and between lines.
class FlowLayout final : public QLayout {
public:
    explicit FlowLayout(int spacing, QWidget* parent = nullptr);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem* takeAt(int index) override;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;
    Qt::Orientations expandingDirections() const override { return {}; }

private:
    QList<QSize> itemSizes() const;

    int m_spacing;
    QList<QLayoutItem*> m_items;
};

// One widget per text, in order, on a FlowLayout with spacing 8.
class Wrap final : public QWidget {
public:
    Wrap(const QStringList& items, const std::function<QWidget*(const QString&)>& content, QWidget* parent = nullptr);
    const QStringList& items() const { return m_items; }

private:
    QStringList m_items;
};

} // namespace quillmar
