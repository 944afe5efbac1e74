/*
 * Arranges child items in wrapping lines and builds a widget of such items from a list of texts.
 * Each size query and each placement reads the items' current size hints and hands them to
 * flowSize or flowFrames, so this layout stores no sizes between passes. Wrap fills its layout
 * once, in its constructor.
 */
#include "suggestions/views/flow_layout.h"

#include "suggestions/flow_geometry.h"

namespace quillmar {

FlowLayout::FlowLayout(int spacing, QWidget* parent) : QLayout(parent), m_spacing(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // The layout owns its items, but deleting a layout item leaves its widget alone.
    qDeleteAll(m_items);
}

void FlowLayout::addItem(QLayoutItem* item)
{
    m_items.append(item);
}

// The caller owns the item it gets. Null past the end is what stops loops that keep taking index
// 0.
QLayoutItem* FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

QList<QSize> FlowLayout::itemSizes() const
{
    QList<QSize> sizes;
    sizes.reserve(m_items.size());
    for (QLayoutItem* item : m_items)
        sizes.append(item->sizeHint());
    return sizes;
}

int FlowLayout::heightForWidth(int width) const
{
    return flowSize(itemSizes(), width, m_spacing).height();
}

QSize FlowLayout::sizeHint() const
{
    return flowSize(itemSizes(), std::nullopt, m_spacing);
}

QSize FlowLayout::minimumSize() const
{
    // Any width will do: the items wrap.
    return QSize(0, 0);
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    const QList<QRect> frames = flowFrames(itemSizes(), rect, m_spacing);
    // Relies on flowFrames giving one frame per item, in the same order.
    for (qsizetype i = 0; i < m_items.size(); ++i)
        m_items[i]->setGeometry(frames[i]);
}

Wrap::Wrap(const QStringList& items, const std::function<QWidget*(const QString&)>& content, QWidget* parent)
    : QWidget(parent), m_items(items)
{
    auto* layout = new FlowLayout(8, this);
    for (const QString& item : items)
        layout->addWidget(content(item));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

} // namespace quillmar
