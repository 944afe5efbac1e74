#pragma once

// The 7-pixel strip at the list column's trailing edge that resizes it. It
// lies over the column's last 7 pixels. A drag starts after one pixel of
// travel; the width follows it between 200 and 460 and is stored as it
// changes, though not written to disk at every step: the settings file is
// written again at most a few times a second and once when the drag ends.

#include <QTimer>
#include <QWidget>

#include <optional>

namespace quillmar {

class WindowState;

class SidebarDivider final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 7;
    SidebarDivider(WindowState& state, QWidget* parent = nullptr);

    // The width the column has now: the drag's while dragging, else the setting.
    double width() const;

signals:
    void widthChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void store();

    WindowState& m_state;
    std::optional<double> m_pressX;
    bool m_dragging = false;
    std::optional<double> m_live;
    QTimer m_write;
};

} // namespace quillmar
