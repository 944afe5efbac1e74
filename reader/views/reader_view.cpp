#include "reader/views/reader_view.h"

#include "platform/address.h"
#include "platform/defaults.h"
#include "platform/log.h"
#include "platform/notification_center.h"
#include "platform/resources.h"
#include "platform/setting_keys.h"
#include "platform/web_engine.h"
#include "platform/web_profile.h"
#include "reader/reader_page.h"
#include "reader/views/library_file_handler.h"
#include "reader/views/reader_bridge.h"
#include "reader/views/reader_message_port.h"
#include "reader/views/reader_web_page.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QNativeGestureEvent>
#include <QPointer>
#include <QTimer>
#include <QToolBar>
#include <QWebChannel>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include <limits>
#include <utility>

namespace quillmar {
namespace {

// The settings the page is laid out by; any change of one syncs the view.
bool affectsPage(const QString& key)
{
    static const QStringList keys = {QStringLiteral("readingMode"), QStringLiteral("pageTurn"),
                                     QStringLiteral("look"),        QStringLiteral("accent"),
                                     QStringLiteral("wideReading"), QStringLiteral("justify"),
                                     QStringLiteral("translateInto")};
    return keys.contains(key);
}

void copyToClipboard(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

// The engine's items that would take the reader somewhere else or save a
// file: the page never navigates, downloads or opens windows.
const QList<QWebEnginePage::WebAction>& removedActions()
{
    static const QList<QWebEnginePage::WebAction> actions = {
        QWebEnginePage::Reload,               QWebEnginePage::Back,
        QWebEnginePage::Forward,              QWebEnginePage::Stop,
        QWebEnginePage::OpenLinkInNewWindow,  QWebEnginePage::OpenLinkInNewTab,
        QWebEnginePage::OpenLinkInNewBackgroundTab, QWebEnginePage::DownloadLinkToDisk,
        QWebEnginePage::DownloadImageToDisk,  QWebEnginePage::DownloadMediaToDisk,
        QWebEnginePage::ViewSource,           QWebEnginePage::SavePage,
    };
    return actions;
}

// Walks from the last item to the first, dropping a separator that would
// lead the menu, end it or follow another one.
void tidySeparators(QMenu* menu)
{
    for (qsizetype i = menu->actions().size() - 1; i >= 0; --i) {
        const QList<QAction*> items = menu->actions();
        if (i >= items.size() || !items[i]->isSeparator())
            continue;
        const bool first = i == 0;
        const bool last = i == items.size() - 1;
        const bool doubled = i > 0 && items[i - 1]->isSeparator();
        if (first || last || doubled)
            menu->removeAction(items[i]);
    }
}

} // namespace

ReaderView::ReaderView(QWidget* parent)
    : QWebEngineView(parent), m_measure(measureToolbarOverlap)
{
    m_profile = new QWebEngineProfile(this);
    m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    m_files = new LibraryFileHandler(this);
    m_profile->installUrlSchemeHandler(LibraryFileScheme, m_files);
    // Local-address guard: an article's pictures and other parts never reach
    // this machine or its network, unless the article was saved from that
    // very site (a page of the user's own network keeps its pictures). The
    // site is its origin, port and all: another service on the same host is
    // another site.
    m_profile->setUrlRequestInterceptor(new LocalAddressGuard(
        [this]() -> std::optional<QSet<QString>> {
            return QSet<QString>{m_inputs.article ? webOrigin(m_inputs.article->url) : QString()};
        },
        m_profile));

    m_page = new ReaderWebPage(m_profile, this);
    m_page->setResourceFolder(resourceFolder());
    m_page->setBackgroundColor(Qt::transparent);
    applyReaderPageSettings(m_page->settings(), true);

    m_channel = new QWebChannel(m_page);
    m_channel->registerObject(QStringLiteral("reader"),
                              new ReaderMessagePort([this](const QString& message) { receive(message); }, m_channel));
    m_page->setWebChannel(m_channel);
    setPage(m_page);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    // The page's developer tools open in a window of their own on demand.
    connect(m_page->action(QWebEnginePage::InspectElement), &QAction::triggered, this, [this] {
        if (!m_page || m_page->devToolsPage())
            return;
        auto* tools = new QWebEngineView;
        tools->setAttribute(Qt::WA_DeleteOnClose);
        tools->setWindowTitle(tr("Reader Page Tools"));
        tools->setPage(new QWebEnginePage(tools));
        m_page->setDevToolsPage(tools->page());
        connect(this, &QObject::destroyed, tools, &QWidget::close);
        tools->resize(900, 600);
        tools->show();
    });

    m_services.copyText = copyToClipboard;
    setCallbacks({});
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this, &ReaderView::rendererStopped);

    connect(&Defaults::shared(), &Defaults::changed, this, [this](const QString& key) {
        if (affectsPage(key))
            sync();
    });
    NotificationCenter::shared().observe(QStringLiteral("vorrel.readerScript"), this,
                                         [this](const QVariant& object, const QVariantMap&) {
                                             if (object.typeId() == QMetaType::QString)
                                                 evaluate(object.toString());
                                         });

    ReaderBridge::shared().setWebView(this, m_page, [this](const QString& message) { receive(message); });
    loadPage();
}

ReaderView::~ReaderView()
{
    // Listening may still wait for the page's blocks: the engine answers it
    // as the page goes, and nothing may then reach back into this view.
    ReaderBridge::shared().release(this);
    // The page must go before its profile, which is our child as well.
    ReaderWebPage* page = m_page;
    m_page = nullptr;
    delete page;
}

void ReaderView::loadPage()
{
    m_page->load(QUrl::fromLocalFile(resourcePath(QStringLiteral("web/reader.html"))));
}

void ReaderView::setInputs(const ReaderViewInputs& inputs)
{
    m_inputs = inputs;
    if (m_restarts.chosen(m_inputs.article ? std::optional(m_inputs.article->id) : std::nullopt)) {
        m_restarting = true;
        loadPage();
    }
    sync();
}

void ReaderView::setCallbacks(ReaderCallbacks callbacks)
{
    // The view keeps the place the page reports, to show the article there
    // again should the page have to be loaded anew.
    callbacks.onProgress = [this, report = std::move(callbacks.onProgress)](
                               const QString& id, double fraction, const std::optional<QString>& place) {
        m_reported = ReportedPlace{id, fraction, place};
        m_restarts.working();
        if (report)
            report(id, fraction, place);
    };
    m_callbacks = std::move(callbacks);
}

void ReaderView::setServices(ReaderServices services)
{
    if (!services.copyText)
        services.copyText = copyToClipboard;
    m_services = std::move(services);
}

void ReaderView::setResolver(LinkResolver resolve)
{
    m_files->setResolver(resolve);
    m_page->setResolver(std::move(resolve));
}

void ReaderView::setOpener(std::function<void(const QUrl&)> open)
{
    m_page->setOpener(std::move(open));
}

void ReaderView::setToolbarMeasure(std::function<std::optional<ToolbarOverlap>(const QWidget*)> measure)
{
    m_measure = std::move(measure);
}

void ReaderView::rendererStopped(QWebEnginePage::RenderProcessTerminationStatus status, int exitCode)
{
    const std::optional<QString> shown = m_sync.shownID();
    if (!m_restarts.stopped(shown)) {
        logLine(QStringLiteral("reader"),
                QStringLiteral("the page stopped %1 times in a row showing %2; it stays empty until another "
                               "article is chosen")
                    .arg(m_restarts.inARow())
                    .arg(shown.value_or(QStringLiteral("nothing"))));
        return;
    }
    logLine(QStringLiteral("reader"),
            QStringLiteral("the page's rendering process ended (status %1, code %2); loading the page again")
                .arg(int(status))
                .arg(exitCode));
    m_restarting = true;
    loadPage();
}

void ReaderView::receive(const QString& message)
{
    if (!handleReaderMessageText(message, m_callbacks, m_services))
        return;
    // "ready": a fresh page holds nothing, so everything goes again.
    // After the renderer died, the article goes back where the reader was,
    // which may be past the place the window has stored so far.
    const bool restarted = std::exchange(m_restarting, false);
    if (restarted && m_reported && m_inputs.article && m_inputs.article->id == m_reported->id) {
        m_inputs.article->progress = m_reported->fraction;
        m_inputs.article->place = m_reported->place;
    }
    Defaults& defaults = Defaults::shared();
    if (defaults.boolean(QStringLiteral("readerEnlarged")))
        defaults.setValue(QStringLiteral("wideReading"), true);
    m_sync.pageReady();
    m_toolbarSent.reset();
    sync();
    sendToolbarShown();
    emit pageReady();

    const QString script = readerExtraScript();
    if (!script.isEmpty()) {
        QTimer::singleShot(2500, this, [this, script] {
            if (!m_page)
                return;
            m_page->runJavaScript(script, [](const QVariant& result) {
                logLine(QStringLiteral("readerJS"), result.isValid() ? result.toString() : QStringLiteral("nil"));
            });
        });
    }
}

void ReaderView::sync()
{
    if (!m_sync.ready() || !m_page)
        return;
    scheduleButtons();

    ReaderInputs inputs;
    inputs.article = m_inputs.article;
    inputs.fontSize = m_inputs.fontSize;
    inputs.dark = isDark();
    inputs.mode = ReaderMode::fromSettings();
    inputs.context.nextTitle = m_inputs.nextTitle;
    inputs.context.find = m_inputs.find;
    inputs.findAgain = m_inputs.findAgain;
    inputs.findChosen = m_inputs.findChosen;
    inputs.context.userLanguage = currentUserLanguage();
    inputs.context.translateInto = !settingText(QStringLiteral("translateInto")).isEmpty();
    if (const auto& article = m_inputs.article) {
        if (isPreviewID(article->id)) {
            inputs.context.praised = m_services.isPraised && m_services.isPraised(*article);
        } else if (m_services.suggestTags) {
            inputs.context.suggest = m_services.suggestTags(*article);
        }
    }
    for (const QString& script : m_sync.sync(inputs))
        evaluate(script);
}

void ReaderView::setToolbarShown(bool shown)
{
    m_toolbarShown = shown;
    sendToolbarShown();
}

void ReaderView::sendToolbarShown()
{
    if (!m_sync.ready() || !m_toolbarShown || m_toolbarSent == m_toolbarShown)
        return;
    m_toolbarSent = m_toolbarShown;
    evaluate(QStringLiteral("vorrel.bars(%1)").arg(*m_toolbarShown ? QStringLiteral("true") : QStringLiteral("false")));
}

void ReaderView::evaluate(const QString& script)
{
    if (!m_page)
        return;
    m_page->runJavaScript(script);
    emit scriptSent(script);
}

void ReaderView::scheduleButtons()
{
    if (m_buttonsPending)
        return;
    m_buttonsPending = true;
    placeButtons();
    QTimer::singleShot(120, this, [this] { placeButtons(); });
    QTimer::singleShot(500, this, [this] {
        placeButtons();
        m_buttonsPending = false;
    });
}

void ReaderView::placeButtons()
{
    if (!m_sync.ready() || !m_measure)
        return;
    const auto overlap = m_measure(this);
    if (!overlap)
        return;
    if (const auto script = m_sync.placeButtons(*overlap, settingText(QStringLiteral("voiceEngine"))))
        evaluate(*script);
}

bool ReaderView::isDark() const
{
    return palette().color(QPalette::Window).lightness() < 128;
}

QMenu* ReaderView::makeContextMenu()
{
    QMenu* menu = createStandardContextMenu();
    for (QWebEnginePage::WebAction removed : removedActions())
        menu->removeAction(m_page->action(removed));

    const QWebEngineContextMenuRequest* request = lastContextMenuRequest();
    const bool selected = request && !request->selectedText().isEmpty()
                          && menu->actions().contains(m_page->action(QWebEnginePage::Copy));
    if (selected) {
        QAction* first = menu->actions().isEmpty() ? nullptr : menu->actions().first();
        auto* highlight = new QAction(tr("Highlight"), menu);
        connect(highlight, &QAction::triggered, this, [this] { evaluate(call::highlightSelection()); });
        auto* share = new QAction(tr("Share Quote…"), menu);
        connect(share, &QAction::triggered, this, [this] { evaluate(call::shareSelection()); });
        menu->insertAction(first, highlight);
        menu->insertAction(first, share);
        menu->insertSeparator(first);
    }
    tidySeparators(menu);
    return menu;
}

void ReaderView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = makeContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose, true);
    menu->popup(event->globalPos());
}

void ReaderView::resizeEvent(QResizeEvent* event)
{
    QWebEngineView::resizeEvent(event);
    scheduleButtons();
}

void ReaderView::changeEvent(QEvent* event)
{
    QWebEngineView::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        sync();
}

void ReaderView::childEvent(QChildEvent* event)
{
    QWebEngineView::childEvent(event);
    // The engine draws the page in a child widget of its own, made anew with
    // each rendering process; it is the one that receives the input.
    if (event->added() && event->child()->isWidgetType())
        event->child()->installEventFilter(this);
}

bool ReaderView::eventFilter(QObject* watched, QEvent* event)
{
    // The text size is the application's, so the page never zooms. A
    // touchpad pinch arrives as a zoom gesture that the engine applies
    // without asking the page, so it stops here; Control with the wheel and
    // a touchscreen pinch are refused by the page itself.
    if (event->type() == QEvent::NativeGesture
        && static_cast<QNativeGestureEvent*>(event)->gestureType() == Qt::ZoomNativeGesture)
        return true;
    return QWebEngineView::eventFilter(watched, event);
}

std::optional<ToolbarOverlap> measureToolbarOverlap(const QWidget* view)
{
    const QWidget* window = view ? view->window() : nullptr;
    if (!window || view->width() <= 1)
        return std::nullopt;
    const QRect viewRect(view->mapToGlobal(QPoint(0, 0)), view->size());
    QList<QRect> items;
    int trailingItems = 0;
    for (const QToolBar* bar : window->findChildren<QToolBar*>()) {
        if (!bar->isVisible())
            continue;
        for (QAction* action : bar->actions()) {
            const QWidget* item = bar->widgetForAction(action);
            if (!item || !item->isVisible() || item->width() <= 1)
                continue;
            const QRect rect(item->mapToGlobal(QPoint(0, 0)), item->size());
            // Tool bars lie beside the page in a widget window; only items
            // actually over the page take room from it.
            if (!rect.intersects(viewRect))
                continue;
            items << rect;
            if (rect.center().x() >= viewRect.center().x())
                ++trailingItems;
        }
    }
    if (items.isEmpty())
        return std::nullopt;
    ToolbarOverlap overlap;
    double top = std::numeric_limits<double>::max();
    for (const QRect& r : items) {
        overlap.bottom = std::max(overlap.bottom, double(r.bottom() + 1 - viewRect.top()));
        if (r.center().x() < viewRect.center().x())
            overlap.leading = std::max(overlap.leading, double(r.right() + 1 - viewRect.left()));
        else
            overlap.trailing = std::max(overlap.trailing, double(viewRect.right() + 1 - r.left()));
        top = std::min(top, double(r.top() - viewRect.top()));
    }
    overlap.top = std::max(0.0, top);
    overlap.leading = std::max(0.0, overlap.leading);
    overlap.trailing = std::max(0.0, overlap.trailing);
    overlap.trailingItems = trailingItems;
    return overlap;
}

} // namespace quillmar
