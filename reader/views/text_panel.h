#pragma once

#include "reader/text_panel_rules.h"

#include <QWidget>

#include <functional>

class QPropertyAnimation;

namespace quillmar {

// A rail that snaps to the seven text sizes: a press or a drag writes
// `readerSize`, only when the step under the pointer is a new one.
class SizeRail final : public QWidget {
    Q_OBJECT
public:
    explicit SizeRail(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    // The rail's own rectangle, between the two letters.
    QRect railRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void take(double x);
};

// A segmented control over one setting: the pill slides to the chosen
// option; a stored value that is none of the tags shows no pill.
class Choice final : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double pillX READ pillX WRITE setPillX)
public:
    Choice(QList<ChoiceOption> options, std::function<QString()> read, std::function<void(const QString&)> write,
           QWidget* parent = nullptr);
    QSize sizeHint() const override;
    // The option's cell.
    QRect cellRect(int index) const;
    double pillX() const { return m_pillX; }
    void setPillX(double x);
    QPropertyAnimation* animation() const { return m_animation; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void follow();

    QList<ChoiceOption> m_options;
    std::function<QString()> m_read;
    std::function<void(const QString&)> m_write;
    int m_shown = -1;
    double m_pillX = 0;
    QPropertyAnimation* m_animation = nullptr;
};

// The reader's size, scrolling or pages, look, page width and light, each
// written to its setting at once.
class TextPanel final : public QWidget {
    Q_OBJECT
public:
    explicit TextPanel(QWidget* parent = nullptr);
};

} // namespace quillmar
