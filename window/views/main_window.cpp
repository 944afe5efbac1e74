#include "window/views/main_window.h"

#include "imports/epub_import.h"
#include "imports/pdf_import.h"
#include "imports/web/web_converter.h"
#include "platform/defaults.h"
#include "platform/log.h"
#include "platform/look/appearance.h"
#include "platform/notification_center.h"
#include "reader/views/reader_view.h"
#include "saving/save_link.h"
#include "list/runs.h"
#include "listening/state/listen_queue.h"
#include "store/library.h"
#include "window/tab_handlers.h"
#include "window/views/icon_label.h"
#include "window/views/list_column.h"
#include "window/views/list_view.h"
#include "window/views/sidebar_divider.h"
#include "window/window_rules.h"
#include "window/window_settings.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QGraphicsOpacityEffect>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPainter>
#include <QScrollBar>
#include <QShortcut>
#include <QToolBar>

namespace quillmar {
namespace {

class SystemClipboard final : public Clipboard {
public:
    std::optional<QString> text() const override
    {
        const QString text = QApplication::clipboard()->text();
        return text.isNull() ? std::nullopt : std::optional<QString>(text);
    }
};

class SystemDesktop final : public Desktop {
public:
    void open(const QUrl& address) override
    {
        if (!QDesktopServices::openUrl(address))
            logLine(QStringLiteral("window"), QStringLiteral("the desktop did not open %1").arg(address.toString()));
    }
};

// The area behind the split: the window's background colour, everywhere.
class SplitArea final : public QWidget {
public:
    using QWidget::QWidget;
    std::function<void()> laidOut;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), RowLook::current().color(colors::windowBackground));
    }
    void resizeEvent(QResizeEvent*) override
    {
        if (laidOut)
            laidOut();
    }
};

} // namespace

MainWindow::MainWindow(Library* library, Desktop* desktop, QWidget* parent)
    : QMainWindow(parent), m_library(library), m_clipboard(std::make_unique<SystemClipboard>()),
      m_timers(std::make_unique<EventLoopTimers>(this))
{
    setWindowTitle(QString());
    setMinimumSize(720, 480);
    resize(1100, 760);
    if (!desktop) {
        m_ownDesktop = std::make_unique<SystemDesktop>();
        desktop = m_ownDesktop.get();
    }
    m_desktop = desktop;

    m_state = std::make_unique<WindowState>(library);
    // The tab handlers hear every change before any view reads it.
    m_tabs = new TabHandlers(*m_state, this);
    m_opener = std::make_unique<OutsideOpener>(m_desktop, [library = m_library](const QUrl& address) {
        return library ? library->fileURL(address) : QUrl();
    });

    ContentView::Services services;
    services.clipboard = m_clipboard.get();
    services.timers = m_timers.get();
    services.desktop = m_desktop;
    services.saveLink = [library = m_library](QUrl address) -> QCoro::Task<std::optional<Article>> {
        if (!library)
            co_return std::nullopt;
        co_return co_await quillmar::saveLink(*library, address);
    };
    services.dismissPending = [library = m_library](const QString& id) {
        if (library)
            quillmar::dismissPending(*library, id);
    };
    services.turnPage = [](int delta) {
        NotificationCenter::shared().post(QStringLiteral("vorrel.readerScript"),
                                          QStringLiteral("vorrel.turn(%1)").arg(delta));
    };
    services.addBookFile = [this](const QUrl& file) { addBookFile(file); };
    services.importFile = [this](const QUrl& file) { importFile(file); };
    services.copyText = [](const QString& text) { QApplication::clipboard()->setText(text); };
    services.libraryStatus = [library = m_library]() -> std::optional<QString> {
        return library ? quillmar::statusText(*library) : std::nullopt;
    };
    m_content = new ContentView(*m_state, library, services, this);

    WindowEvents::Services events;
    events.timers = m_timers.get();
    events.saveLink = services.saveLink;
    events.checkFollows = [library = m_library] {
        if (library)
            library->hooks().checkFollows();
    };
    // A stand-in until the Daily shelf picks.
    events.refreshDaily = [] {};
    m_events = new WindowEvents(*m_state, library, m_speaker, events, this);

    auto* split = new SplitArea(this);
    split->laidOut = [this] { layoutSplit(); };
    m_split = split;
    setCentralWidget(split);

    m_listColumn = new ListColumn(*m_state, *m_content, split);
    m_column = m_listColumn;
    m_list = m_listColumn->list();
    m_list->viewport()->installEventFilter(this);
    m_divider = new SidebarDivider(*m_state, split);
    connect(m_divider, &SidebarDivider::widthChanged, this, [this] {
        layoutSplit();
    });
    connect(m_list, &ListView::pendingAction, this, &MainWindow::pendingAction);

    makeReader();
    makeToolbar();
    makeShortcuts();
    m_divider->raise();
    m_toolbar->raise();

    m_shown = setting::showSidebar.get() ? 1.0 : 0.0;
    m_slide.setDuration(200);
    m_slide.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_shown = value.toDouble();
        layoutSplit();
    });

    connect(m_state.get(), &WindowState::changed, this, &MainWindow::refresh);
    connect(&m_state->list(), &ListModel::changed, this, &MainWindow::refresh);
    connect(&SystemAppearance::shared(), &SystemAppearance::changed, this, &MainWindow::refreshColours);
    NotificationCenter& center = NotificationCenter::shared();
    center.observe(QStringLiteral("vorrel.saveLink"), this,
                   [this](const QVariant&, const QVariantMap&) { m_content->beginAddingLink(); });
    center.observe(QStringLiteral("quillmar.readOnOpen"), this, [this](const QVariant& object, const QVariantMap&) {
        m_events->openReadOnOpen(object.typeId() == QMetaType::QString ? std::optional<QString>(object.toString())
                                                                       : std::nullopt);
    });
    center.observe(QStringLiteral("quillmar.audioMade"), this,
                   [this](const QVariant&, const QVariantMap&) { m_events->audioMade(); });
    // The three handlers of becoming active run on every activation.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &MainWindow::applicationStateChanged);
    refresh();
}

MainWindow::~MainWindow()
{
    // A list that has the keys tells the window's behaviour when it loses
    // them: let it go now, while that behaviour is still there to hear it.
    if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        focused->clearFocus();
    // The views read the state while they go.
    delete m_content;
    m_content = nullptr;
    delete takeCentralWidget();
}

Library* MainWindow::library() const
{
    return m_library;
}

void MainWindow::makeReader()
{
    m_reader = new ReaderView(m_split);
    m_reader->setResolver([library = m_library](const QUrl& url) { return library ? library->fileURL(url) : QUrl(); });
    m_reader->setOpener([this](const QUrl& address) { m_opener->open(address); });

    ReaderCallbacks callbacks;
    callbacks.onEnd = [library = m_library](const QString& id) {
        if (library)
            library->markFinished(id);
    };
    callbacks.onProgress = [library = m_library](const QString& id, double fraction, const std::optional<QString>& place) {
        if (library)
            library->setProgress(id, place, fraction);
    };
    callbacks.onArchive = [this](const QString& id) {
        m_content->selectNextAfterRemoving(id);
        if (m_library)
            m_library->archive(id);
    };
    callbacks.onKeep = [](const QString& id) {
        // Previews are kept once the Daily shelf is built.
        logLine(QStringLiteral("window"), QStringLiteral("no preview to keep: %1").arg(id));
    };
    callbacks.onGood = [](const QString&) {};
    callbacks.onNav = [this](int step) { m_content->moveSelection(step); };
    callbacks.onHighlights = [library = m_library](const QString& id, const QList<Highlight>& highlights) {
        if (library)
            library->setHighlights(id, highlights);
    };
    callbacks.onShare = [this](const QString& id, const QuoteSelection& quote) {
        if (!m_library)
            return;
        for (const Article& article : m_library->articles()) {
            if (article.id == id) {
                const SharedQuote shared = sharedQuote(article, quote.text, quote.before, quote.after);
                m_state->update([&](WindowFields& f) { f.sharing = shared; });
                return;
            }
        }
    };
    callbacks.onChrome = [this](bool shown) { m_state->update([&](WindowFields& f) { f.chromeAway = !shown; }); };
    callbacks.onContents = [this](const QList<Heading>& headings) {
        m_state->update([&](WindowFields& f) { f.headings = headings; });
    };
    callbacks.onSection = [this](int index) { m_state->update([&](WindowFields& f) { f.section = index; }); };
    m_reader->setCallbacks(callbacks);

    ReaderServices services;
    services.addTag = [library = m_library](const QString& id, const QString& tag) {
        if (library)
            library->addTag(id, tag);
    };
    services.libraryChanged = [library = m_library] {
        if (library)
            emit library->changed();
    };
    services.copyText = [](const QString& text) { QApplication::clipboard()->setText(text); };
    services.jumpToBlock = [this](int block) { m_speaker.jumpToBlock(block); };
    m_reader->setServices(services);
}

void MainWindow::makeToolbar()
{
    // A tool bar of the split, not of the window's tool-bar area: it lies
    // over the reader's top edge and the page runs beneath it.
    m_toolbar = new QToolBar(m_split);
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->setIconSize(QSize(16, 16));
    m_toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_toolbar->setAttribute(Qt::WA_TranslucentBackground);
    m_toolbar->setStyleSheet(QStringLiteral("QToolBar { background: transparent; border: none; spacing: 2px; }"));
    m_sidebarAction = m_toolbar->addAction(QString());
    m_saveLinkAction = m_toolbar->addAction(QString());
    connect(m_sidebarAction, &QAction::triggered, this, &MainWindow::toggleSidebar);
    connect(m_saveLinkAction, &QAction::triggered, this, [this] { m_content->beginAddingLink(); });
    refreshToolbar();
}

void MainWindow::makeShortcuts()
{
    // Until the menus carry these keys.
    auto* save = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_N), this);
    connect(save, &QShortcut::activated, this,
            [] { NotificationCenter::shared().post(QStringLiteral("vorrel.saveLink")); });
    auto* find = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    connect(find, &QShortcut::activated, this, [this] { m_content->startSearch(); });
    // Listen and Stop Listening, inactive while listening is switched off.
    const auto listeningOn = [] { return Defaults::shared().string(QStringLiteral("voiceEngine")) != u"none"; };
    auto* listen = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), this);
    connect(listen, &QShortcut::activated, this, [this, listeningOn] {
        const std::optional<Article> shown =
            m_library ? m_library->articleOrPreview(m_state->fields().selection) : std::nullopt;
        if (listeningOn() && shown)
            m_speaker.toggle(shown->lang);
    });
    auto* stopListening = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L), this);
    connect(stopListening, &QShortcut::activated, this, [this, listeningOn] {
        if (listeningOn())
            m_speaker.stop();
    });
}

void MainWindow::setAnimated(bool animated)
{
    m_animated = animated;
    m_list->setAnimated(animated);
}

void MainWindow::toggleSidebar()
{
    setting::showSidebar.set(!setting::showSidebar.get());
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    layoutSplit();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list->viewport() && event->type() == QEvent::Paint && !m_listPainted &&
        !m_list->rows().isEmpty()) {
        m_listPainted = true;
        QMetaObject::invokeMethod(this, &MainWindow::listPainted, Qt::QueuedConnection);
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::layoutSplit()
{
    const QRect area = m_split->rect();
    const int width = int(m_divider->width());
    const int shownWidth = int(width * m_shown);
    m_column->setGeometry(shownWidth - width, 0, width, area.height());
    m_column->setVisible(m_shown > 0);
    if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(m_column->graphicsEffect()))
        effect->setOpacity(m_shown);
    if (m_shown > 0 && m_shown < 1 && !m_column->graphicsEffect())
        m_column->setGraphicsEffect(new QGraphicsOpacityEffect(m_column));
    else if (m_shown >= 1 && m_column->graphicsEffect())
        m_column->setGraphicsEffect(nullptr);
    m_divider->setGeometry(shownWidth - SidebarDivider::kWidth, 0, SidebarDivider::kWidth, area.height());
    m_divider->setVisible(m_shown >= 1);
    m_reader->setGeometry(shownWidth, 0, area.width() - shownWidth, area.height());
    const QSize bar = m_toolbar->sizeHint();
    m_toolbar->setGeometry(shownWidth + 8, 6, bar.width(), bar.height());
}

void MainWindow::refresh()
{
    if (!m_content)
        return;
    // The column is made afresh when the look or the accent changes: its
    // scroll position starts again at the top.
    const QString identity = setting::look.get() + setting::accent.get();
    if (identity != m_columnIdentity) {
        if (!m_columnIdentity.isEmpty())
            m_list->verticalScrollBar()->setValue(0);
        m_columnIdentity = identity;
    }
    const double shown = setting::showSidebar.get() ? 1.0 : 0.0;
    if (shown != m_slide.endValue().toDouble() || (m_slide.state() != QAbstractAnimation::Running && shown != m_shown)) {
        m_slide.stop();
        if (m_animated && isVisible()) {
            m_slide.setStartValue(m_shown);
            m_slide.setEndValue(shown);
            m_slide.start();
        } else {
            m_slide.setEndValue(shown);
            m_shown = shown;
        }
    }
    m_list->refresh();
    m_listColumn->refresh();
    layoutSplit();
    refreshReader();
    refreshToolbar();
    showImportAlert();
}

void MainWindow::refreshReader()
{
    const WindowFields& f = m_state->fields();
    ReaderViewInputs inputs;
    if (m_library)
        inputs.article = m_library->articleOrPreview(f.selection);
    inputs.fontSize = setting::readerSize.get();
    inputs.nextTitle = m_state->list().nextArticleTitle();
    if (const std::optional<QString> query = m_state->list().trimmedQuery())
        inputs.find = query;
    else
        inputs.find = f.jumpTo;
    // The reader sends its page only what changed.
    m_reader->setInputs(inputs);
}

void MainWindow::refreshToolbar()
{
    const bool shown = setting::showSidebar.get();
    applyIconLabel(m_sidebarAction, iconLabel(QStringLiteral("Toggle Sidebar"), QStringLiteral("sidebar.left")));
    m_sidebarAction->setToolTip(shown ? QStringLiteral("Hide the list (Ctrl+Alt+S)")
                                      : QStringLiteral("Show the list (Ctrl+Alt+S)"));
    applyIconLabel(m_saveLinkAction, iconLabel(QStringLiteral("Save a Link"), QStringLiteral("plus")));
    m_saveLinkAction->setToolTip(QStringLiteral("Save a link (Ctrl+N)"));
    // The chrome rule: the tool bar fades with the reader's chrome.
    ChromeInputs chrome;
    chrome.chromeAway = m_state->fields().chromeAway;
    chrome.savedArticleOpen = m_library && m_library->article(m_state->fields().selection).has_value();
    chrome.showingText = m_state->fields().showingText;
    chrome.showingListen = m_state->fields().showingListen;
    m_toolbar->setVisible(!chromeAwayRule(chrome));
}

void MainWindow::refreshColours()
{
    refreshToolbar();
    m_list->refresh();
    m_listColumn->refresh();
    m_split->update();
}

void MainWindow::applicationStateChanged(Qt::ApplicationState state)
{
    if (state != Qt::ApplicationActive)
        return;
    m_events->refreshListScale();
    m_events->checkFollowsWhenActive();
    m_events->becameActive();
}

// Until the imports are built they read nothing from any file, so the
// dispatch ends in its "nothing" messages. Linux has no sandbox, so the
// folder panel a note with pictures would show to grant access is not needed.
void MainWindow::importFile(const QUrl& file)
{
    const QString extension = QFileInfo(file.toLocalFile()).suffix().toLower();
    const QString note = noteExtensions().contains(extension) ? QStringLiteral("Nothing could be read from that note.")
                                                              : QStringLiteral("Nothing to import was found in that file.");
    m_state->update([&](WindowFields& f) { f.importNote = note; });
}

namespace {

// The book shows as a pending row while it is read; the article it makes is
// selected, a failure stays as its row.
// Each import shows its own pending row; its article is selected once made.
QCoro::Task<> importBookAndSelect(QPointer<Library> library, QPointer<WindowState> state, QString path, bool pdf)
{
    QCoro::Task<std::optional<Article>> importing =
        pdf ? importPDF(*library, path) : importEPUB(*library, path, WebConverter::shared());
    const std::optional<Article> article = co_await importing;
    if (!state || !article)
        co_return;
    const QString id = article->id;
    state->update([&](WindowFields& f) { f.selection = id; });
}

} // namespace

void MainWindow::addBookFile(const QUrl& file)
{
    m_events->showTab(QStringLiteral("Reading"));
    const QString path = file.toLocalFile();
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (m_library && (suffix == u"epub" || suffix == u"pdf")) {
        importBookAndSelect(m_library, m_state.get(), path, suffix == u"pdf");
        return;
    }
    logLine(QStringLiteral("window"), QStringLiteral("not a book or PDF: %1").arg(path));
}

void MainWindow::showImportAlert()
{
    const std::optional<QString> note = m_state->fields().importNote;
    if (!note || m_importAlert)
        return;
    auto* alert = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Import"), *note, QMessageBox::Ok, this);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    connect(alert, &QMessageBox::finished, this,
            [this] { m_state->update([](WindowFields& f) { f.importNote.reset(); }); });
    m_importAlert = alert;
    alert->open();
}

StartUpSteps MainWindow::startUpSteps()
{
    QPointer<Library> library = m_library;
    StartUpSteps steps;
    steps.startLibrary = [library]() -> QCoro::Task<> {
        if (library)
            co_await library->start();
    };
    steps.markFollowArrivals = [library] {
        if (library)
            library->markFollowArrivals();
    };
    steps.rememberListSeen = [] { quillmar::rememberListSeen(); };
    steps.purgeOldArchived = [library](int days) {
        if (library)
            library->purgeOldArchived(days);
    };
    steps.archiveOldFollowArrivals = [library](int days) {
        if (library)
            library->archiveOldFollowArrivals(days);
    };
    steps.setSpeakerFolder = [this, library] {
        if (library)
            m_speaker.libraryFolder = library->folder();
    };
    // Stand-ins until imports arrive: nothing was interrupted.
    steps.resumeImport = [] {};
    steps.importFile = [this](const QUrl& file) { importFile(file); };
    steps.writeTagReport = [] {};
    steps.connectSpeaker = [this, library] {
        m_speaker.article = library ? library->articleOrPreview(m_state->fields().selection) : std::nullopt;
        m_speaker.keepAudio = [library](const QString& id) {
            if (library)
                quillmar::makeAudio(*library, id);
        };
        m_speaker.nextInQueue = [library](const QString& id) -> std::optional<Article> {
            if (!library)
                return std::nullopt;
            const std::optional<QString> next = library->queue().next(id);
            return next ? library->article(next) : std::nullopt;
        };
        m_speaker.queueFinished = [library](const QString& id) {
            if (library)
                library->queue().remove(id);
        };
        m_speaker.queueAdvanced = [this](const QString& id) {
            m_state->update([&](WindowFields& f) { f.selection = id; });
        };
    };
    steps.refreshDaily = [] {};
    steps.checkFollows = [library] {
        if (library)
            library->hooks().checkFollows();
    };
    steps.openReadOnOpen = [this] { m_events->openReadOnOpen(std::nullopt); };
    steps.makeAudio = [library](const QString& id) {
        if (library)
            quillmar::makeAudio(*library, id);
    };
    steps.after = [this](int milliseconds, std::function<void()> run) { m_timers->after(milliseconds, std::move(run)); };
    steps.toggleSpeaker = [this](const std::optional<QString>& language) { m_speaker.toggle(language); };
    steps.drainInbox = [library] {
        if (library)
            library->drainInbox();
    };
    steps.watchInbox = [library](std::function<void(const QStringList&)> completion) {
        if (library)
            library->watchInbox(std::move(completion));
    };
    steps.shouldSaveStarters = [library] { return library && library->shouldSaveStarters(); };
    steps.saveStarters = [library] {
        [](QPointer<Library> library) -> QCoro::Task<> {
            for (const QUrl& link : Library::starterLinks()) {
                if (!library)
                    co_return;
                co_await quillmar::saveLink(*library, link);
            }
        }(library);
    };
    steps.addBookFile = [this](const QUrl& file) { addBookFile(file); };
    steps.saveLink = [library](QUrl address) -> QCoro::Task<std::optional<Article>> {
        if (!library)
            co_return std::nullopt;
        co_return co_await quillmar::saveLink(*library, address);
    };
    steps.article = [library](const QString& id) { return library ? library->article(id) : std::nullopt; };
    return steps;
}

QCoro::Task<> MainWindow::startUp(LaunchOptions options)
{
    if (m_startedUp)
        co_return;
    m_startedUp = true;
    co_await startUpTask(*m_state, startUpSteps(), std::move(options));
}

void MainWindow::pendingAction(const PendingSave& pending, PendingAction action)
{
    switch (action) {
    case PendingAction::dismiss:
        m_content->dismissPending(pending);
        break;
    case PendingAction::retry:
        m_content->retryPending(pending);
        break;
    case PendingAction::openPage:
        m_opener->open(pending.url);
        break;
    }
}

} // namespace quillmar
