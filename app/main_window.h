#pragma once

#include <QMainWindow>

#include <optional>

class QListWidget;

namespace quillmar {

class Library;
class ReaderView;

// The main window: 1100 x 760 at first, never smaller than 720 x 480. For
// now a development window: the library's articles in a plain list beside
// the reader, so the reader can be tried.
class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

private:
    void reloadList();
    void showSelected();
    void moveSelection(int step);
    std::optional<QString> selectedID() const;

    Library* m_library = nullptr;
    QListWidget* m_list = nullptr;
    ReaderView* m_reader = nullptr;
};

} // namespace quillmar
