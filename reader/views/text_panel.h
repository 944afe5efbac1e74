#pragma once

#include "reader/text_panel_rules.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPropertyAnimation;

namespace quillmar {

// A rail that snaps to the seven text sizes: a press or a drag writes
// `readerSize`, only when the step under the pointer is a new one. With the
// keyboard focus, the arrow keys step the size and Home and End go to either
// end; a screen reader sees a slider with the size as its value.
class SizeRail final : public QWidget {
    Q_OBJECT
public:
    explicit SizeRail(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    // The rail's own rectangle, between the two letters.
    QRect railRect() const;
    // The size shown: the step nearest the stored size.
    double shownSize() const;
    // Writes the step's size when it is a new one.
    void takeStep(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void take(double x);
};

// A segmented control over one setting: the pill slides to the chosen
// option; a stored value that is none of the tags shows no pill. With the
// keyboard focus, the arrow keys choose the option beside the chosen one; a
// screen reader sees a group of radio buttons named by their labels.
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
    const QList<ChoiceOption>& options() const { return m_options; }
    // The option shown as chosen, −1 for none.
    int shown() const { return m_shown; }
    // Chooses the option as a tap on it does.
    void choose(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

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
    // The control of a row by its label ("Size", "Read by", "Look", "Page",
    // "Light"), and that label.
    QWidget* control(const QString& row) const;
    QLabel* label(const QString& row) const;

private:
    void colourLabels();

    QList<QLabel*> m_labels;
};

} // namespace quillmar
