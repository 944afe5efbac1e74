/*
 * Turns a left-button drag into a column width. A press records where it began, moves compute a
 * live width and announce it, and the timer or the release stores it in the settings.
 */
#include "window/views/sidebar_divider.h"

#include "window/window_rules.h"
#include "window/window_settings.h"
#include "window/window_state.h"

#include <QMouseEvent>

namespace quillmar {

SidebarDivider::SidebarDivider(WindowState& state, QWidget* parent) : QWidget(parent), m_state(state)
{
    setCursor(Qt::SplitHCursor);
    setAttribute(Qt::WA_NoSystemBackground);
    m_write.setSingleShot(true);
    m_write.setInterval(250);
    connect(&m_write, &QTimer::timeout, this, &SidebarDivider::store);
}

double SidebarDivider::width() const
{
    return m_live.value_or(sidebarWidthSetting());
}

void SidebarDivider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_pressX = event->globalPosition().x();
}

void SidebarDivider::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressX)
        return;
    // Measured in global coordinates, because the strip itself moves with the column's edge.
    // Travel counts from the press, so it is added to the width at the drag's start, not to the
    // last one.
    const double travel = event->globalPosition().x() - *m_pressX;
    if (!m_dragging && std::abs(travel) < 1)
        return;
    m_dragging = true;
    if (!m_state.fields().dragStartWidth) {
        const double start = sidebarWidthSetting();
        m_state.update([&](WindowFields& f) { f.dragStartWidth = start; });
    }
    const double width = draggedSidebarWidth(*m_state.fields().dragStartWidth, travel);
    if (width == this->width())
        return;
    m_live = width;
    // A running timer is left alone; restarting it at each move would put off the write until the
    // pointer rests.
    if (!m_write.isActive())
        m_write.start();
    emit widthChanged();
}

void SidebarDivider::mouseReleaseEvent(QMouseEvent*)
{
    // Cleared before `store`, which gives up the live width only when no press is held.
    m_pressX.reset();
    m_dragging = false;
    m_write.stop();
    store();
    m_state.update([](WindowFields& f) { f.dragStartWidth.reset(); });
}

void SidebarDivider::store()
{
    if (!m_live)
        return;
    const double width = *m_live;
    if (!m_pressX)
        m_live.reset();
    if (setting::sidebarWidth.get() != width)
        setting::sidebarWidth.set(width);
}

} // namespace quillmar
