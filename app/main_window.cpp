#include "app/main_window.h"

#include <QLabel>

namespace quillmar {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Quillmar"));
    setMinimumSize(720, 480);
    resize(1100, 760);
    auto* placeholder = new QLabel(tr("Your library will appear here."), this);
    placeholder->setAlignment(Qt::AlignCenter);
    setCentralWidget(placeholder);
}

} // namespace quillmar
