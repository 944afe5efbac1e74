#include "app/views/main_scene.h"

#include "window/views/main_window.h"

namespace quillmar {

MainScene::MainScene(std::function<MainWindow*()> make, QObject* parent) : QObject(parent), m_make(std::move(make)) {}

MainScene::~MainScene()
{
    delete m_window;
}

MainWindow* MainScene::window() const
{
    return static_cast<MainWindow*>(m_window.data());
}

MainWindow& MainScene::ensure()
{
    if (MainWindow* open = window())
        return *open;
    MainWindow* window = m_make();
    // Closing it ends it; the application quits when no other window stays.
    window->setAttribute(Qt::WA_DeleteOnClose);
    m_window = window;
    const bool again = m_made++ > 0;
    window->show();
    emit made(*window, again);
    return *window;
}

} // namespace quillmar
