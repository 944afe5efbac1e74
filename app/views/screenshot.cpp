/*
 * Drives the main window into a requested state and writes a picture of it as a PNG.
 * takeScreenshot sets the plain window state first, then polls until the page and the window have
 * really painted, and only then opens menus, popovers, sheets and alerts, since they float over a
 * painted window. Such pieces are top-level widgets that a grab of the main window leaves out, so
 * they are grabbed one by one and painted onto the shot; the list column's menus are painted in
 * last, without being opened. Mouse and context menu events are sent straight to the list's
 * viewport, so the list reacts through its usual handlers. One 60 second deadline bounds the
 * polling, and the result is 0 for a written picture and 1 otherwise.
 */
#include "app/views/screenshot.h"

#include "app/about.h"
#include "app/menu_bar.h"
#include "app/views/acknowledgements_view.h"
#include "app/views/browser_nudge.h"
#include "app/views/screenshot_windows.h"
#include "platform/log.h"
#include "window/views/toolbar_items.h"
#include "reader/views/chrome_fade.h"
#include "reader/views/contents_list.h"
#include "reader/views/reader_view.h"
#include "reader/views/share_sheet.h"
#include "saving/views/sign_in_sheet.h"
#include "store/library.h"
#include "suggestions/tag_sense.h"
#include "suggestions/views/tag_sheet.h"
#include "listening/quillmar_voice.h"
#include "listening/speaker.h"
#include "listening/views/voice_sheet.h"
#include "list/views/list_tabs.h"
#include "list/views/publication_header_row.h"
#include "window/views/column_menus.h"
#include "window/views/list_column.h"
#include "window/views/list_view.h"
#include "window/views/list_row_delegate.h"
#include "window/views/main_window.h"
#include "window/views/publication_menus.h"
#include "window/views/window_sheets.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPropertyAnimation>
#include <QToolBar>
#include <QHash>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QToolButton>
#include <QTimer>
#include <QUuid>

#include <QCoroSignal>
#include <QCoroTimer>

#include <memory>

#include <chrono>

namespace quillmar {
namespace {

using namespace std::chrono_literals;

// Awaiting the timer hands control back to the event loop, so the window can lay out, load and
// paint meanwhile. The timer lives in the coroutine's frame until it fires.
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
    // `own` holds a menu made here by menuAt and frees it on return; the Tags menu belongs to the
    // tabs and is only borrowed, hence the separate raw pointer.
    ListColumn* column = window.column();
    ListView* list = column->list();
    // The list's own menus come from where a secondary click takes them: a
    // passage's, or the options of the list's background.
    std::unique_ptr<QMenu> own;
    QMenu* menu = nullptr;
    // The place used for the list's options; the two named menus below replace it with their own.
    QPoint at = list->mapTo(&window, QPoint(40, 80));
    if (name == QLatin1String("tags")) {
        menu = column->tabs()->tagsMenu();
        QToolButton* button = column->tabs()->tagsButton();
        at = button->mapTo(&window, QPoint(0, button->height()));
    } else if (name == QLatin1String("highlight")) {
        for (qsizetype i = 0; i < list->rows().size(); ++i) {
            const ListRow& row = list->rows()[i];
            if (row.kind != ListRowKind::highlight || !row.article || row.highlights.isEmpty())
                continue;
            // Row rectangles are in the coordinates of the whole list, while menuAt takes a point
            // in the viewport, so the scroll position is subtracted.
            const QRect rect = list->rowRect(i).translated(0, -list->verticalScrollBar()->value());
            own.reset(list->menuAt(rect.center()));
            at = list->viewport()->mapTo(&window, rect.center());
            break;
        }
    } else {
        // Ten pixels under the last row, but no lower than the viewport's last line: rows ending
        // at 900 in a viewport 600 high give 599.
        const QPoint background(40, std::min(list->rowsBottom() + 10, list->viewport()->height() - 1));
        own.reset(list->menuAt(background));
    }
    if (own)
        menu = own.get();
    // Reached with null when no highlight row was found or menuAt had nothing for the point.
    if (!menu)
        return false;
    if (menu->isEmpty())
        return false;
    // The menu is never shown, so the styling and sizing that showing would bring are asked for by
    // hand before the grab.
    menu->ensurePolished();
    menu->adjustSize();
    const QPixmap picture = menu->grab();
    QPainter painter(&shot);
    // Pulled left and up so the menu is not cut off at the right or bottom edge: in a shot 1000
    // wide, a menu 240 wide asked for at 900 is drawn at 760.
    painter.drawPixmap(QPoint(std::min(at.x(), shot.width() - picture.width()), std::min(at.y(), shot.height() - picture.height())),
                       picture);
    return true;
}

// The list column's menus, painted in by paintMenu; the others open as
// floating pieces.
bool isColumnMenu(const QString& name)
{
    return name == u"list-options" || name == u"tags" || name == u"highlight";
}

// The list row a --hover names: its place, or the first row whose
// publication, article or suggestion carries that name or title.
std::optional<qsizetype> namedRow(ListView& list, const QString& which)
{
    // Text that reads as a whole number is taken as a place counted from 0 and nothing else. A
    // title such as "1984" is therefore not searched for, and answers no row in a shorter list.
    bool number = false;
    const int place = which.toInt(&number);
    if (number)
        return place >= 0 && place < list.rows().size() ? std::optional<qsizetype>(place) : std::nullopt;
    // Names and titles must match exactly, and the first match in list order wins.
    for (qsizetype i = 0; i < list.rows().size(); ++i) {
        const ListRow& row = list.rows()[i];
        if ((row.kind == ListRowKind::publicationHeader && row.publication && row.publication->name == which) ||
            (row.kind == ListRowKind::dailyRow && row.daily && row.daily->item.title == which) ||
            (row.kind == ListRowKind::article && row.article && row.article->title == which))
            return i;
    }
    return std::nullopt;
}

// The --hover row when it is of `kind`, else the first row of that kind.
std::optional<qsizetype> targetRow(ListView& list, const ScreenshotRequest& request, ListRowKind kind)
{
    // A named row of another kind is passed over, and the search falls through to the first row of
    // the wanted kind.
    if (request.hover) {
        const std::optional<qsizetype> named = namedRow(list, *request.hover);
        if (named && list.rows()[*named].kind == kind)
            return named;
    }
    for (qsizetype i = 0; i < list.rows().size(); ++i) {
        if (list.rows()[i].kind == kind)
            return i;
    }
    return std::nullopt;
}

// Scrolls the row into view, a third of the way down (clear of the pinned
// header), when it is below it; answers where it sits in the viewport.
QRect shownRowRect(ListView& list, qsizetype index)
{
    const QRect rect = list.rowRect(index);
    QScrollBar* bar = list.verticalScrollBar();
    // With the list at the top and a viewport 600 high, a row at 900 scrolls the bar to 900 - 200
    // = 700 and lands at 200. A row above the visible part is not scrolled to.
    if (rect.bottom() > bar->value() + list.viewport()->height())
        bar->setValue(rect.top() - list.viewport()->height() / 3);
    // The bar's value is read again because it stops at its maximum, so near the end of the list
    // the row sits lower than a third.
    return rect.translated(0, -bar->value());
}

void sendMouse(ListView& list, QEvent::Type type, const QPoint& at, Qt::MouseButton button)
{
    // The last button argument is what is still held after the event: none for a release, the
    // pressed button for a press, and none for a move sent with no button.
    QMouseEvent event(type, QPointF(at), QPointF(list.viewport()->mapToGlobal(at)), button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button), Qt::NoModifier);
    // sendEvent delivers at once, so the list has reacted by the time this returns.
    QCoreApplication::sendEvent(list.viewport(), &event);
}

// Presses the header's "Latest" as the pointer would; false when the header
// shows none.
bool pressLatest(ListView& list, qsizetype index, double listScale)
{
    const ListRow& row = list.rows()[index];
    if (!row.publication)
        return false;
    const QRect rect = shownRowRect(list, index);
    // Only the left edge and the width of this rectangle are used, so a height of 1 will do.
    const QRect content = ListRowDelegate::contentRect(row, QRect(0, 0, list.viewport()->width(), 1));
    PublicationHeader header;
    header.listScale = listScale;
    header.row = *row.publication;
    // The header is described as it stands under the pointer, because the rectangle is worked out
    // before any mouse event is sent.
    header.hovering = true;
    const std::optional<QRect> latest = PublicationHeaderPainter::latestRect(header, content.width());
    if (!latest)
        return false;
    // The "Latest" rectangle is relative to the header's content: its x counts from the content's
    // left edge and its y from the top of the row on screen.
    const QPoint at(content.left() + latest->center().x(), rect.top() + latest->center().y());
    // The move comes first so that the list knows the pointer is over the header before the press
    // arrives.
    sendMouse(list, QEvent::MouseMove, at, Qt::NoButton);
    sendMouse(list, QEvent::MouseButtonPress, at, Qt::LeftButton);
    sendMouse(list, QEvent::MouseButtonRelease, at, Qt::LeftButton);
    return true;
}

// The list's own menus, opened as a person opens them, by a secondary click
// on the row: a publication header's, a suggestion's (the article's menu once
// it is saved), or the selected article's.
QMenu* listRowMenu(MainWindow& window, const ScreenshotRequest& request, const QString& name, QPoint& at)
{
    ListView* list = window.list();
    std::optional<qsizetype> index;
    if (name == u"row") {
        // Without a selection the index stays empty and no menu is opened.
        if (const std::optional<QString> selection = window.state().fields().selection)
            index = rowOfArticle(list->rows(), *selection);
    } else {
        index = targetRow(*list, request, name == u"publication" ? ListRowKind::publicationHeader : ListRowKind::dailyRow);
    }
    if (!index)
        return nullptr;
    const QRect rect = shownRowRect(*list, *index);
    const QPoint local(rect.left() + 60, rect.center().y());
    QContextMenuEvent event(QContextMenuEvent::Mouse, local, list->viewport()->mapToGlobal(local));
    // Delivered synchronously, so a menu the list pops up in answer is already the active popup on
    // the next line. The cast gives null when there is none or it is not a menu.
    QCoreApplication::sendEvent(list->viewport(), &event);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    // The caller pops the menu up again at this point, so it keeps the place the list gave it.
    if (menu)
        at = menu->pos();
    return menu;
}

// The pieces that float over the window (menus, popovers, sheets), opened
// once the window has painted.
void openFloatingPieces(MainWindow& window, const ScreenshotRequest& request)
{
    // An unknown command name is passed over without a log line.
    if (request.command) {
        if (const std::optional<ReaderCommand> command = readerCommandFromName(*request.command))
            postReaderCommand(*command);
    }
    // "latest" has no flag in the window's state; it is opened further down by pressing the
    // header.
    if (request.popover && request.popover != u"latest") {
        // All three flags are set in one update, so asking for one popover closes the other two.
        window.state().update([&](WindowFields& f) {
            f.showingContents = *request.popover == u"contents";
            f.showingText = *request.popover == u"text";
            f.showingListen = *request.popover == u"listen";
        });
    }
    // This must follow the popover step, since the contents list exists to be hovered only while
    // its popover does.
    if (request.hoverHeading) {
        QWidget* popover = window.toolbarItems().popover(QStringLiteral("contents"));
        if (auto* list = popover ? popover->findChild<ContentsList*>() : nullptr)
            list->setHovering(*request.hoverHeading);
        else
            logLine(QStringLiteral("screenshot"), QStringLiteral("no contents to hover"));
    }
    if (request.hover) {
        ListView* list = window.list();
        if (const std::optional<qsizetype> index = namedRow(*list, *request.hover)) {
            const QRect rect = shownRowRect(*list, *index);
            // A third of the way down the row rather than its middle, level with the upper part of
            // its content.
            sendMouse(*list, QEvent::MouseMove, QPoint(rect.center().x(), rect.top() + rect.height() / 3), Qt::NoButton);
        } else {
            logLine(QStringLiteral("screenshot"), QStringLiteral("no row %1 to hover").arg(*request.hover));
        }
    }
    if (request.popover == u"latest") {
        const std::optional<qsizetype> index = targetRow(*window.list(), request, ListRowKind::publicationHeader);
        if (!index || !pressLatest(*window.list(), *index, window.state().fields().listScale))
            logLine(QStringLiteral("screenshot"), QStringLiteral("no \"Latest\" to open"));
    }
    if (request.alert) {
        const std::optional<qsizetype> index = targetRow(*window.list(), request, ListRowKind::publicationHeader);
        const ListRow* row = index ? &window.list()->rows()[*index] : nullptr;
        if (row && row->publication) {
            // The name is copied out before the update, so the lambda does not depend on the row
            // pointer while the state changes.
            const QString name = row->publication->name;
            // Any alert name other than "delete-publication" gives the cannot-follow alert.
            const bool deleting = *request.alert == u"delete-publication";
            window.state().update([&](WindowFields& f) {
                if (deleting)
                    f.deletingPublication = name;
                else
                    f.cannotFollow = name;
            });
        } else {
            logLine(QStringLiteral("screenshot"), QStringLiteral("no publication for the alert"));
        }
    }
    if (request.chromeAway) {
        window.state().update([](WindowFields& f) { f.chromeAway = true; });
        // The picture shows where the fade ends.
        for (QToolBar* bar : {window.toolbar(), window.trailingToolbar()}) {
            // Setting the animation's time to its full duration jumps to the final frame, so the
            // grab does not catch a bar half faded. Only the fade directly under each bar is
            // looked for.
            if (auto* fade = bar->findChild<ChromeFade*>(QString(), Qt::FindDirectChildrenOnly))
                fade->animation()->setCurrentTime(fade->animation()->duration());
        }
    }
    if (request.sheet == u"share" && window.library()) {
        // With no article for the selection no share sheet opens.
        if (const std::optional<Article> article = window.library()->article(window.state().fields().selection)) {
            SharedQuote quote;
            quote.id = QUuid::createUuid();
            // An article without an excerpt is quoted by its title; a readable quote file below
            // replaces either one.
            quote.text = article->excerpt.isEmpty() ? article->title : article->excerpt;
            if (request.quoteFile) {
                QFile file(*request.quoteFile);
                if (file.open(QIODevice::ReadOnly))
                    quote.text = QString::fromUtf8(file.readAll()).trimmed();
                else
                    logLine(QStringLiteral("screenshot"), QStringLiteral("no quote in %1").arg(*request.quoteFile));
            }
            quote.title = article->title;
            quote.site = article->site.value_or(QString());
            quote.url = article->url;
            window.state().update([&](WindowFields& f) { f.sharing = quote; });

        }
    } else if (request.sheet == u"sign-in") {
        SignInRequest signIn;
        signIn.id = QUuid::createUuid();
        // Without an address the sheet's start stays unset, and sheetSettled then does not wait
        // for a page.
        if (request.signIn)
            signIn.start = QUrl(*request.signIn);
        window.state().update([&](WindowFields& f) { f.signingIn = signIn; });
    } else if (request.sheet == u"import") {
        window.state().update(
            [](WindowFields& f) { f.importNote = QStringLiteral("Nothing to import was found in that file."); });
    } else if (request.sheet == u"tags" && window.tagSheet()) {
        window.tagSheet()->edit(request.select.value_or(QString()), request.typed.value_or(QString()));
    } else if (request.sheet == u"voice") {
        auto* sheet = new VoiceSheet(Speaker::shared(), QuillmarVoice::shared(), &window);
        // The sheet is made on the heap and frees itself when closed; open() returns at once, so
        // the coroutine can go on to take the picture.
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->open();
    } else if (request.sheet == u"acknowledgements") {
        auto* sheet = new AcknowledgementsView(loadAcknowledgements(), &window);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->open();
    }
    // The column's menus are left to paintMenu, which takeScreenshot calls after the grab.
    if (!request.menu || isColumnMenu(*request.menu))
        return;
    const QString name = *request.menu;
    QMenu* menu = nullptr;
    QPoint at;
    if (name == u"more") {
        menu = window.toolbarItems().moreMenu();
        // The place the menu already has is kept, as popup needs a point.
        if (menu)
            at = menu->pos();
    } else if (name == u"publication" || name == u"daily" || name == u"row") {
        menu = listRowMenu(window, request, name, at);
    } else {
        // Any other name is compared with the titles in the menu bar, which must match exactly;
        // the menu then opens under its title.
        for (QAction* action : window.menuBar()->actions()) {
            if (action->menu() && action->text() == name) {
                menu = action->menu();
                at = window.menuBar()->mapToGlobal(window.menuBar()->actionGeometry(action).bottomLeft());
            }
        }
    }
    // popup returns at once, whereas exec would run its own loop until the menu closed and the
    // picture would not be taken.
    if (menu)
        menu->popup(at);
    else
        logLine(QStringLiteral("screenshot"), QStringLiteral("no menu %1 here").arg(name));
}

// What the sheets show once their own work is done: Copy Image pressed once
// the card's PNG exists, and the sign-in sheet's saving state once its page
// has loaded (a load starts the page's saving afresh).
void applySettledStates(MainWindow& window, const ScreenshotRequest& request)
{
    // The sheets are looked up again here because they may not have opened; a missing one skips
    // its step.
    if (auto* share = qobject_cast<ShareSheet*>(window.sheets().sheet(QStringLiteral("share"))); share && request.copied)
        share->copyImage();
    auto* sheet = qobject_cast<SignInSheet*>(window.sheets().sheet(QStringLiteral("signIn")));
    if (!sheet || !request.saving)
        return;
    const QUrl page = sheet->model().start().value_or(QUrl(QStringLiteral("http://127.0.0.1/")));
    // Any value other than "working" or "saved" shows the failed state.
    sheet->model().finishSaving(*request.saving == u"working" ? SaveState::working()
                                : *request.saving == u"saved"
                                    ? SaveState::saved(page)
                                    : SaveState::failed(QStringLiteral("Could not read the page: the site did not answer.")));
}

bool sheetSettled(MainWindow& window)
{
    // A share sheet that is up but has no file yet counts as unsettled; no sheet at all counts as
    // settled.
    if (auto* share = qobject_cast<ShareSheet*>(window.sheets().sheet(QStringLiteral("share"))); share && !share->file())
        return false;
    if (auto* signIn = qobject_cast<SignInSheet*>(window.sheets().sheet(QStringLiteral("signIn")))) {
        const BrowserModel& model = signIn->model();
        // Not loading is not enough: before the load begins the model has no host, and a grab then
        // would show an empty page.
        if (model.start() && (model.loading() || model.host().isEmpty()))
            return false;
    }
    return true;
}

// The window with whatever floats over it painted in place.
QImage grabWithFloatingPieces(MainWindow& window)
{
    // Taken first, so each piece is painted over the window as it looks with its popover or sheet
    // open.
    QImage shot = window.grab().toImage();
    QPainter painter(&shot);
    const qreal ratio = shot.devicePixelRatio();
    const QPoint origin = window.mapToGlobal(QPoint(0, 0));
    for (QWidget* top : QApplication::topLevelWidgets()) {
        // The main window is the background already; hidden widgets and those at most one pixel
        // wide add nothing to the picture.
        if (top == &window || !top->isVisible() || top->width() <= 1)
            continue;
        const QPoint place = top->mapToGlobal(QPoint(0, 0)) - origin;
        // The shot carries its device pixel ratio, so the painter works in logical pixels: with
        // the window at (100, 50), a menu at (340, 120) is drawn at (240, 70).
        painter.drawPixmap(QPointF(place) * ratio / ratio, top->grab());
    }
    return shot;
}

} // namespace

bool showsText(const QImage& image)
{
    if (image.isNull())
        return false;
    // Sample a grid; text gives many pixels away from the commonest colour.
    QHash<QRgb, int> counts;
    int samples = 0;
    // Every third pixel both ways is looked at, about a ninth of the image, which keeps repeated
    // polling cheap.
    for (int y = 0; y < image.height(); y += 3) {
        for (int x = 0; x < image.width(); x += 3) {
            ++counts[image.pixel(x, y)];
            ++samples;
        }
    }
    int commonest = 0;
    for (int count : counts)
        commonest = std::max(commonest, count);
    // More than one sample in 200 must differ from the commonest colour. An image of 900 by 600
    // gives 300 x 200 = 60000 samples, so at least 301 must differ; a blank page gives 0.
    return samples > 0 && samples - commonest > samples / 200;
}

void applyScreenshotState(MainWindow& window, const ScreenshotRequest& request)
{
    Library* library = window.library();
    ContentView& content = window.content();
    WindowState& state = window.state();
    if (request.failedSave && library) {
        // A made-up row with an error is appended to a copy of the pending list and handed back,
        // so the rows already there stay.
        QList<PendingSave> pending = library->pending();
        pending.append({QUuid::createUuid().toString(QUuid::WithoutBraces), QUrl(*request.failedSave),
                        QStringLiteral("Could not read the page: the site did not answer.")});
        library->setPending(pending);
    }
    // A tag wins over a tab when both are asked for.
    if (request.tag)
        content.chooseTag(*request.tag);
    else if (request.tab)
        content.showTab(*request.tab);
    if (request.budget)
        state.update([&](WindowFields& f) { f.budget = request.budget; });
    // Comes after the tag and tab, so that without a named article the first one is taken from the
    // list order as it stands after that choice.
    if (request.select) {
        state.update([&](WindowFields& f) { f.selection = *request.select; });
    } else if (!state.fields().selection) {
        const ArticleRefs& order = state.list().listOrder();
        if (!order.isEmpty()) {
            // The id is copied before the update, since `order` refers into the state being
            // changed.
            const QString first = order.first()->id;
            state.update([&](WindowFields& f) { f.selection = first; });
        }
    }
    if (request.search) {
        // The search is started before its text is set, and the focus comes last, so the picture
        // shows the field in use.
        content.startSearch();
        content.setQuery(*request.search);
        content.setFindFocused(true);
    }
    if (request.addLink) {
        content.beginAddingLink();
        content.setLinkText(*request.addLink);
        content.setLinkFocused(true);
        // Without `submit` the typed link stays in the field for the picture.
        if (request.submit)
            content.submitLink();
    }
    if (request.dropping)
        state.update([](WindowFields& f) { f.dropping = true; });
    if (request.dropTarget)
        state.update([&](WindowFields& f) { f.dropTarget = request.dropTarget; });
    // This replaces the sense in the shared TagSense, so it holds for the whole process and not
    // for this window alone.
    if (request.testEmbedding)
        TagSense::shared().setSense(std::make_shared<WordCountEmbedding>());
}

// The request is taken by value because it is read after each suspension; the window is a
// reference and must outlive the task.
QCoro::Task<int> takeScreenshot(MainWindow& window, ScreenshotRequest request, bool startLibrary)
{
    // The time starts before the library does, so a slow start leaves less for the polling; the
    // start itself is not cut short.
    QDeadlineTimer deadline(60s);
    if (request.size)
        window.resize(*request.size);
    // Animations are off so that a grab shows end states rather than frames on the way.
    window.setAnimated(false);
    Library* library = window.library();
    if (library && startLibrary)
        co_await library->start();
    // Pictures of the other windows take their own path and skip the state and polling below.
    if (request.window) {
        auto shot = takeWindowScreenshot(library, request);
        co_return co_await shot;
    }
    applyScreenshotState(window, request);
    // Worked out after the state is applied, since the selection may just have changed. Without an
    // article the loop waits only for the window, not for the reader.
    const bool reading = library && library->articleOrPreview(window.state().fields().selection).has_value();

    bool floating = false;
    while (!deadline.hasExpired()) {
        // The pause stands at the top so that each `continue` below yields to the event loop
        // instead of spinning.
        co_await pause(100ms);
        if (reading && !window.reader()->isPageReady())
            continue;
        // The browser nudge names the default browser once its worker answers.
        if (const BrowserNudge* nudge = window.findChild<BrowserNudge*>(); nudge && nudge->browser().isEmpty())
            continue;
        QImage shot = window.grab().toImage();
        // The page's middle: its scroll bar and the tool bar over its top
        // edge are there before any text is.
        QRect readerArea = window.reader()->geometry().translated(window.centralWidget()->pos());
        // An area of 800 by 600 shrinks to 720 by 500, leaving only the part where the page's own
        // text shows.
        readerArea.adjust(40, 60, -40, -40);
        if (reading && !showsText(shot.copy(readerArea)))
            continue;
        // Asked of the whole window as well, which covers the case where no article is being read.
        if (!showsText(shot))
            continue;
        // Menus, popovers and sheets open over a window that has painted.
        if (!floating) {
            floating = true;
            openFloatingPieces(window, request);
            // Gives the pieces time to open and paint. If the deadline passes while a sheet is
            // still unsettled, the picture is taken with what is there.
            co_await pause(300ms);
            // The sheets that wait on work of their own: the card's file
            // (Share… shows once it is written), the sign-in page's load.
            while (!deadline.hasExpired() && !sheetSettled(window))
                co_await pause(100ms);
            if (request.saving || request.copied) {
                // Applied only after the sheets have settled, and followed by a short pause so the
                // new state is painted before the grab.
                applySettledStates(window, request);
                co_await pause(100ms);
            }
            // The earlier shot was taken before the pieces opened, so it is replaced.
            shot = grabWithFloatingPieces(window);
        }
        // Painted onto the finished shot, so a column menu lies above everything else. A menu that
        // is missing or empty ends the run with 1 and writes no picture.
        if (request.menu && isColumnMenu(*request.menu) && !paintMenu(window, *request.menu, shot)) {
            logLine(QStringLiteral("screenshot"), QStringLiteral("no %1 menu to show").arg(*request.menu));
            co_return 1;
        }
        QDir().mkpath(QFileInfo(request.file).absolutePath());
        // The format is fixed to PNG, whatever ending the file name has.
        if (!shot.save(request.file, "PNG")) {
            logLine(QStringLiteral("screenshot"), QStringLiteral("could not write %1").arg(request.file));
            co_return 1;
        }
        co_return 0;
    }
    // Reached whenever one of the conditions above did not hold in time: the page not ready, the
    // browser name still empty, or too little text in the shot.
    logLine(QStringLiteral("screenshot"), QStringLiteral("the window did not paint within 60 s"));
    co_return 1;
}

} // namespace quillmar
