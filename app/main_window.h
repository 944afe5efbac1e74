#pragma once

#include <QMainWindow>

namespace quillmar {

// The main window: 1100 x 760 at first, never smaller than 720 x 480.
class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
};

} // namespace quillmar
