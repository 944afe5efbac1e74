#include "app/views/screenshot.h"

#include "platform/log.h"
#include "reader/views/reader_view.h"
#include "store/library.h"
#include "list/views/list_tabs.h"
#include "window/views/column_menus.h"
#include "window/views/list_column.h"
#include "window/views/list_view.h"
#include "window/views/main_window.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QToolButton>
#include <QTimer>
#include <QUuid>

#include <QCoroSignal>
#include <QCoroTimer>

#include <chrono>

namespace quillmar {
namespace {

using namespace std::chrono_literals;

QCoro::Task<> pause(std::chrono::milliseconds time)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(time);
    co_await timer;
}

// The asked menu as it would open: over the list for its options, under the
// Tags button, or at the first passage of the list. Menus are windows of
// their own that a grab of the main window leaves out, so each is grabbed
// alone and painted in. False when there is no such menu to show.
bool paintMenu(MainWindow& window, const QString& name, QImage& shot)
{
    ListColumn* column = window.column();
    QMenu own;
    QMenu* menu = &own;
    QPoint at = column->list()->mapTo(&window, QPoint(40, 80));
    if (name == QLatin1String("tags")) {
        menu = column->tabs()->tagsMenu();
        QToolButton* button = column->tabs()->tagsButton();
        at = button->mapTo(&window, QPoint(0, button->height()));
    } else if (name == QLatin1String("highlight")) {
        ListView* list = column->list();
        for (qsizetype i = 0; i < list->rows().size(); ++i) {
            const ListRow& row = list->rows()[i];
            if (row.kind != ListRowKind::highlight || !row.article || row.highlights.isEmpty())
                continue;
            highlightMenu(own, window.content(), row.highlights.first(), *row.article);
            const QRect rect = list->rowRect(i).translated(0, -list->verticalScrollBar()->value());
            at = list->viewport()->mapTo(&window, rect.center());
            break;
        }
    } else {
        listOptionsMenu(own, window.content(), window.state());
    }
    if (menu->isEmpty())
        return false;
    menu->ensurePolished();
    menu->adjustSize();
    const QPixmap picture = menu->grab();
    QPainter painter(&shot);
    painter.drawPixmap(QPoint(std::min(at.x(), shot.width() - picture.width()), std::min(at.y(), shot.height() - picture.height())),
                       picture);
    return true;
}

} // namespace

bool showsText(const QImage& image)
{
    if (image.isNull())
        return false;
    // Sample a grid; text gives many pixels away from the commonest colour.
    QHash<QRgb, int> counts;
    int samples = 0;
    for (int y = 0; y < image.height(); y += 3) {
        for (int x = 0; x < image.width(); x += 3) {
            ++counts[image.pixel(x, y)];
            ++samples;
        }
    }
    int commonest = 0;
    for (int count : counts)
        commonest = std::max(commonest, count);
    return samples > 0 && samples - commonest > samples / 200;
}

void applyScreenshotState(MainWindow& window, const ScreenshotRequest& request)
{
    Library* library = window.library();
    ContentView& content = window.content();
    WindowState& state = window.state();
    if (request.failedSave && library) {
        QList<PendingSave> pending = library->pending();
        pending.append({QUuid::createUuid().toString(QUuid::WithoutBraces), QUrl(*request.failedSave),
                        QStringLiteral("Could not read the page: the site did not answer.")});
        library->setPending(pending);
    }
    if (request.tag)
        content.chooseTag(*request.tag);
    else if (request.tab)
        content.showTab(*request.tab);
    if (request.budget)
        state.update([&](WindowFields& f) { f.budget = request.budget; });
    if (request.select) {
        state.update([&](WindowFields& f) { f.selection = *request.select; });
    } else if (!state.fields().selection) {
        const ArticleRefs& order = state.list().listOrder();
        if (!order.isEmpty()) {
            const QString first = order.first()->id;
            state.update([&](WindowFields& f) { f.selection = first; });
        }
    }
    if (request.search) {
        content.startSearch();
        content.setQuery(*request.search);
        content.setFindFocused(true);
    }
    if (request.addLink) {
        content.beginAddingLink();
        content.setLinkText(*request.addLink);
        content.setLinkFocused(true);
        if (request.submit)
            content.submitLink();
    }
    if (request.dropping)
        state.update([](WindowFields& f) { f.dropping = true; });
}

QCoro::Task<int> takeScreenshot(MainWindow& window, ScreenshotRequest request, bool startLibrary)
{
    QDeadlineTimer deadline(60s);
    if (request.size)
        window.resize(*request.size);
    window.setAnimated(false);
    Library* library = window.library();
    if (library && startLibrary)
        co_await library->start();
    applyScreenshotState(window, request);
    const bool reading = library && library->articleOrPreview(window.state().fields().selection).has_value();

    while (!deadline.hasExpired()) {
        co_await pause(100ms);
        if (reading && !window.reader()->isPageReady())
            continue;
        QImage shot = window.grab().toImage();
        // The page's middle: its scroll bar and the tool bar over its top
        // edge are there before any text is.
        QRect readerArea = window.reader()->geometry().translated(window.centralWidget()->pos());
        readerArea.adjust(40, 60, -40, -40);
        if (reading && !showsText(shot.copy(readerArea)))
            continue;
        if (!showsText(shot))
            continue;
        if (request.menu && !paintMenu(window, *request.menu, shot)) {
            logLine(QStringLiteral("screenshot"), QStringLiteral("no %1 menu to show").arg(*request.menu));
            co_return 1;
        }
        QDir().mkpath(QFileInfo(request.file).absolutePath());
        if (!shot.save(request.file, "PNG")) {
            logLine(QStringLiteral("screenshot"), QStringLiteral("could not write %1").arg(request.file));
            co_return 1;
        }
        co_return 0;
    }
    logLine(QStringLiteral("screenshot"), QStringLiteral("the window did not paint within 60 s"));
    co_return 1;
}

} // namespace quillmar
