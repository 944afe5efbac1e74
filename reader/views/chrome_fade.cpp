/*
 * Drives one opacity effect on a bar from a two-state switch: setAway records the state, takes
 * target, curve and time from the fade rule, and runs a single reused animation.
 */
#include "reader/views/chrome_fade.h"

#include "reader/chrome_fade_rule.h"

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QWidget>

namespace quillmar {

ChromeFade::ChromeFade(QWidget* bar) : QObject(bar), m_bar(bar)
{
    m_effect = new QGraphicsOpacityEffect(bar);
    m_effect->setOpacity(1.0);
    bar->setGraphicsEffect(m_effect);
    m_animation = new QPropertyAnimation(m_effect, "opacity", this);
}

double ChromeFade::opacity() const
{
    return m_effect->opacity();
}

void ChromeFade::setAway(bool away)
{
    if (away == m_away)
        return;
    m_away = away;
    const FadeStep step = fadeStep(away);
    const double current = m_effect->opacity();
    const int ms = fadeMilliseconds(current, step);
    // Stopped before either branch, so a running fade can't overwrite the opacity set below;
    // `current` was already read from the effect.
    m_animation->stop();
    if (ms <= 0) {
        m_effect->setOpacity(step.target);
        return;
    }
    m_animation->setStartValue(current);
    m_animation->setEndValue(step.target);
    m_animation->setDuration(ms);
    m_animation->setEasingCurve(step.curve);
    m_animation->start();
}

} // namespace quillmar
