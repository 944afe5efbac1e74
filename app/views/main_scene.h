#pragma once

// The main window's scene: at most one main window, made when first asked
// for and made again when asked for after the user closed it while another
// window (Settings, Following) kept the application running. A closed main
// window is gone, web page and all; the next one starts from its own state,
// at the size and place of the last one (kept when it closes and at quit).

#include <QObject>
#include <QPointer>

#include <functional>

namespace quillmar {

class MainWindow;

class MainScene final : public QObject {
    Q_OBJECT
public:
    // `make` builds a wired main window, not yet shown.
    explicit MainScene(std::function<MainWindow*()> make, QObject* parent = nullptr);
    ~MainScene() override;

    // The open main window, if any.
    MainWindow* window() const;
    // The open main window, or a new one (shown) when there is none.
    MainWindow& ensure();

signals:
    // A main window was made; `again` when an earlier one had been closed.
    void made(MainWindow& window, bool again);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Stores the open window's size and place for the next one.
    void keepGeometry();

    std::function<MainWindow*()> m_make;
    QPointer<QObject> m_window; // a MainWindow
    int m_made = 0;
};

} // namespace quillmar
