#pragma once

#include <QObject>
#include <QPointer>

class QGraphicsOpacityEffect;
class QPropertyAnimation;
class QWidget;

namespace quillmar {

// Fades a tool bar over the reader out while the user reads and back when
// the chrome returns. Only its drawing fades: the bar stays in place and
// keeps taking clicks. Each fade starts from the opacity on screen, so a
// change of mind midway reverses from there. Main thread.
class ChromeFade final : public QObject {
    Q_OBJECT
public:
    explicit ChromeFade(QWidget* bar);

    // Only a change starts a fade; the first value only records it.
    void setAway(bool away);
    bool away() const { return m_away; }

    double opacity() const;
    QPropertyAnimation* animation() const { return m_animation; }

private:
    QPointer<QWidget> m_bar;
    QGraphicsOpacityEffect* m_effect = nullptr;
    QPropertyAnimation* m_animation = nullptr;
    bool m_away = false;
};

} // namespace quillmar
