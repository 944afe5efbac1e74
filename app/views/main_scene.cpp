#include "app/views/main_scene.h"

#include "platform/defaults.h"
#include "window/views/main_window.h"

#include <QCoreApplication>
#include <QEvent>

namespace quillmar {
namespace {

// The main window's size and place, as QWidget::saveGeometry gives them, in base 64.
const QString kGeometry = QStringLiteral("mainWindowGeometry");

} // namespace

MainScene::MainScene(std::function<MainWindow*()> make, QObject* parent) : QObject(parent), m_make(std::move(make))
{
    // Quitting leaves the window open: its size and place are kept here.
    if (QCoreApplication* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &MainScene::keepGeometry);
}

MainScene::~MainScene()
{
    delete m_window;
}

MainWindow* MainScene::window() const
{
    // While the window is being destroyed it is a MainWindow no longer:
    // events sent from its base's destructor find none.
    return qobject_cast<MainWindow*>(m_window.data());
}

MainWindow& MainScene::ensure()
{
    if (MainWindow* open = window())
        return *open;
    MainWindow* window = m_make();
    // Closing it ends it; the application quits when no other window stays.
    window->setAttribute(Qt::WA_DeleteOnClose);
    // A stored geometry that no longer fits a screen is moved onto one.
    const QByteArray geometry =
        QByteArray::fromBase64(Defaults::shared().string(kGeometry).toLatin1());
    if (!geometry.isEmpty())
        window->restoreGeometry(geometry);
    window->installEventFilter(this);
    m_window = window;
    const bool again = m_made++ > 0;
    window->show();
    emit made(*window, again);
    return *window;
}

void MainScene::keepGeometry()
{
    if (MainWindow* open = window())
        Defaults::shared().setValue(kGeometry, QString::fromLatin1(open->saveGeometry().toBase64()));
}

bool MainScene::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::Close)
        keepGeometry();
    return QObject::eventFilter(watched, event);
}

} // namespace quillmar
