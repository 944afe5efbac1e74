/*
 * Makes a Settings or shortcuts window of its own for the picture, lets it paint, then saves it as
 * a PNG. A missing or unknown window name, "settings" without a library and a failed save each log
 * a line and answer 1.
 */
#include "app/views/screenshot_windows.h"

#include "app/views/settings_view.h"
#include "app/views/shortcuts_view.h"
#include "platform/log.h"
#include "store/library.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTimer>

#include <QCoroTimer>

#include <chrono>
#include <memory>

namespace quillmar {

QCoro::Task<int> takeWindowScreenshot(Library* library, ScreenshotRequest request)
{
    using namespace std::chrono_literals;
    // Lives in the coroutine's frame across the wait, so the window is destroyed at whichever
    // co_return ends the task.
    std::unique_ptr<QWidget> window;
    if (request.window == u"shortcuts") {
        window = std::make_unique<ShortcutsView>(keyboardShortcutGroups());
    } else if (request.window == u"settings" && library) {
        auto settings = std::make_unique<SettingsView>(*library);
        // A tab name that showTab doesn't know is passed over: the picture then shows the first
        // tab.
        settings->showTab(request.settingsTab.value_or(QStringLiteral("General")));
        window = std::move(settings);
    } else {
        logLine(QStringLiteral("screenshot"), QStringLiteral("no window %1 to show").arg(request.window.value_or(QString())));
        co_return 1;
    }
    window->show();
    // One turn of painting for the layout's heights and the icons.
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(200ms);
    co_await timer;
    const QImage shot = window->grab().toImage();
    QDir().mkpath(QFileInfo(request.file).absolutePath());
    if (!shot.save(request.file, "PNG")) {
        logLine(QStringLiteral("screenshot"), QStringLiteral("could not write %1").arg(request.file));
        co_return 1;
    }
    co_return 0;
}

} // namespace quillmar
