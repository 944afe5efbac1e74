/*
 * Hands delayed runs to Qt's single-shot timer, tied to the context object's life.
 */
#include "window/window_services.h"

#include <QTimer>

namespace quillmar {

void EventLoopTimers::after(int milliseconds, std::function<void()> run)
{
    if (!m_context)
        return;
    QTimer::singleShot(milliseconds, m_context, std::move(run));
}

} // namespace quillmar
