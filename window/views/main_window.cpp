#include "window/views/main_window.h"

#include "follows/pace.h"
#include "follows/state/follows.h"
#include "follows/views/latest_popup.h"
#include "follows/views/section_menu.h"
#include "imports/epub_import.h"
#include "imports/highlight_books.h"
#include "imports/import_queue.h"
#include "imports/link_lists.h"
#include "imports/markdown_note.h"
#include "imports/note_import.h"
#include "imports/pdf/pdf_import.h"
#include "imports/web/web_converter.h"
#include "platform/defaults.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/look/appearance.h"
#include "platform/notification_center.h"
#include "reader/reader_keys.h"
#include "reader/views/chrome_fade.h"
#include "reader/views/reader_view.h"
#include "reader/views/translating.h"
#include "saving/save_link.h"
#include "list/runs.h"
#include "listening/state/listen_queue.h"
#include "store/library.h"
#include "suggestions/state/tags.h"
#include "suggestions/tag_sense.h"
#include "suggestions/views/tag_sheet.h"
#include "window/tab_handlers.h"
#include "listening/state/audio_files.h"
#include "saving/refetch.h"
#include "saving/signed_in.h"
#include "store/source_name.h"
#include "suggestions/daily_shelf.h"
#include "window/views/column_menus.h"
#include "window/views/editing_keys.h"
#include "window/views/field_rows.h"
#include "window/views/file_panels.h"
#include "window/views/icon_label.h"
#include "window/views/daily_operations.h"
#include "window/views/list_column.h"
#include "window/views/publication_menus.h"
#include "window/views/redraws.h"
#include "window/views/toolbar_items.h"
#include "window/views/window_sheets.h"
#include "window/link_intake.h"
#include "window/views/list_view.h"
#include "window/views/sidebar_divider.h"
#include "window/window_rules.h"
#include "window/window_settings.h"

#include <algorithm>
#include <limits>

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QGraphicsOpacityEffect>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QScrollBar>
#include <QShortcut>
#include <QToolBar>

namespace quillmar {
namespace {

// Between the leading and the trailing tool bars, at the narrowest.
constexpr int kToolbarGap = 8;
// How long after the reader's size changes its page may still report the
// reflow as scrolling.
constexpr qint64 kReflowSettles = 600;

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

// At start-up and each activation: the shelf picks at most once a day over
// the network and the system's embedding; the task runs on by itself.
void startDailyRefresh(const QPointer<Library>& library)
{
    if (!library)
        return;
    // Sources the user follows may sit on their own network; nothing else
    // named in saved text there is read.
    refreshDaily(*library, false, [test = dailyAddressTest(*library)](DailyPickInput input) {
        return pickDailyReads(std::move(input), DailyPickWorld::live(test));
    });
}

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

MainWindow::MainWindow(Library* library, Desktop* desktop, QWidget* parent, Speaker* speaker)
    : QMainWindow(parent), m_library(library), m_clipboard(std::make_unique<SystemClipboard>()),
      m_timers(std::make_unique<EventLoopTimers>(this)), m_speaker(speaker ? *speaker : Speaker::shared())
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
    services.highlightBooks = [](const QString& path) { return highlightBooks(path).has_value(); };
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
    events.refreshDaily = [library = m_library] { startDailyRefresh(library); };
    m_events = new WindowEvents(*m_state, library, m_speaker, events, this);

    auto* split = new SplitArea(this);
    split->laidOut = [this] { layoutSplit(); };
    m_split = split;
    setCentralWidget(split);

    m_listColumn = new ListColumn(*m_state, *m_content, split);
    m_column = m_listColumn;
    m_list = m_listColumn->list();
    // The list's first painted rows end the start's first paint.
    connect(m_list, &ListView::rowsPainted, this, [this] {
        if (m_listPainted)
            return;
        m_listPainted = true;
        QMetaObject::invokeMethod(this, &MainWindow::listPainted, Qt::QueuedConnection);
    });
    m_divider = new SidebarDivider(*m_state, split);
    connect(m_divider, &SidebarDivider::widthChanged, this, [this] {
        layoutSplit();
    });
    connect(m_list, &ListView::pendingAction, this, &MainWindow::pendingAction);
    // Publication headers and the Daily shelf.
    if (library) {
        m_content->setPublicationServices(publicationServices(*library));
        m_content->setDailyOperations(dailyOperations(*library));
    }
    m_list->articleMenu = [this](const Article& article) { return articleMenu(article); };
    m_list->publicationMenu = [this](QMenu& menu, const PublicationHeaderRow& header) {
        fillPublicationMenu(menu, *m_content, *m_state, m_library, header);
    };
    m_list->openLatest = [this](const PublicationHeaderRow& header, const QRect& button) -> QWidget* {
        if (!m_library || !header.source)
            return nullptr;
        return LatestPopup::openAt(header.name, *header.source, *m_library, this, button);
    };
    m_publicationAlerts = new PublicationAlerts(*this, *m_state, *m_content);

    makeReader();
    makeToolbar();
    makeShortcuts();
    makeCommands();
    if (library)
        m_tagSheet = new TagSheet(this, *library, [this](const QString& tag) { m_content->chooseTag(tag); });
    m_divider->raise();
    m_toolbar->raise();
    m_trailing->raise();

    m_shown = setting::showSidebar.get() ? 1.0 : 0.0;
    m_slide.setDuration(200);
    m_slide.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_shown = value.toDouble();
        layoutSplit();
    });

    Redraws::Draw draw;
    draw.list = [this] { refreshList(); };
    draw.selection = [this] {
        if (m_content)
            m_list->selectionMoved();
    };
    draw.rest = [this] { refreshRest(); };
    draw.toolbar = [this] {
        if (m_content)
            refreshToolbar();
    };
    m_redraws = new Redraws(*m_state, library, std::move(draw), this);
    connect(&SystemAppearance::shared(), &SystemAppearance::changed, this, &MainWindow::refreshColours);
    connect(&m_speaker, &Speaker::changed, this, &MainWindow::refreshToolbar);
    NotificationCenter& center = NotificationCenter::shared();
    center.observe(QStringLiteral("vorrel.saveLink"), this,
                   [this](const QVariant&, const QVariantMap&) { m_content->beginAddingLink(); });
    center.observe(QString::fromLatin1(readerEscapeNotification), this,
                   [this](const QVariant&, const QVariantMap&) { m_content->closeSearchFromReader(); });
    center.observe(QStringLiteral("quillmar.readOnOpen"), this, [this](const QVariant& object, const QVariantMap&) {
        m_events->openReadOnOpen(object.typeId() == QMetaType::QString ? std::optional<QString>(object.toString())
                                                                       : std::nullopt);
    });
    // The menus and the reader's keys: the one main window carries them out.
    center.observe(QString::fromLatin1(readerCommandNotification), this,
                   [this](const QVariant& object, const QVariantMap&) { m_content->perform(object); });
    center.observe(QStringLiteral("quillmar.audioMade"), this,
                   [this](const QVariant&, const QVariantMap&) { m_events->audioMade(); });
    // The three handlers of becoming active run on every activation.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &MainWindow::applicationStateChanged);
    m_redraws->now();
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
    callbacks.onKeep = [this](const QString& id) {
        if (!m_library)
            return;
        if (const std::optional<Article> kept = keepFromReader(*m_library, id))
            m_state->update([&](WindowFields& f) { f.selection = kept->id; });
    };
    callbacks.onGood = [library = m_library](const QString& id) {
        if (!library)
            return;
        // A moved page's preview is praised under its shelf item's address.
        if (const std::optional<Article> article = library->articleOrPreview(id))
            praiseDaily(*library, shelfAddress(*library, *article));
    };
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
    callbacks.onChrome = [this](bool shown) {
        // A new width reflows the page, which the page takes for scrolling
        // down: only the reader's own scrolling sends the bars away.
        if (!shown && m_readerResized.isValid() && m_readerResized.elapsed() < kReflowSettles)
            return;
        m_state->update([&](WindowFields& f) { f.chromeAway = !shown; });
    };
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
    services.suggestTags = [library = m_library](const Article& article) {
        if (!library)
            return QStringList();
        return TagSense::shared().suggest(article, library->articles(), loadDeclinedTags(article.id));
    };
    services.isPraised = [library = m_library](const Article& article) {
        return library && quillmar::isPraised(*library, article);
    };
    m_reader->setServices(services);
    // A praise changes the shelf's state alone, which the library does not
    // announce: the shown article goes to the reader again with its praise.
    if (m_library)
        connect(&m_library->daily(), &Daily::stateChanged, this, &MainWindow::refreshReader);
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

    m_sidebarAction = m_toolbar->addAction(QString());
    m_saveLinkAction = m_toolbar->addAction(QString());
    connect(m_sidebarAction, &QAction::triggered, this, &MainWindow::toggleSidebar);
    connect(m_saveLinkAction, &QAction::triggered, this, [this] { m_content->beginAddingLink(); });

    // The trailing items sit at the reader's top right.
    m_trailing = new QToolBar(m_split);
    m_trailing->setMovable(false);
    m_trailing->setFloatable(false);
    m_trailing->setIconSize(QSize(16, 16));
    m_trailing->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_trailing->setAttribute(Qt::WA_TranslucentBackground);
    new ChromeFade(m_toolbar);
    new ChromeFade(m_trailing);
    new Translating(this);
    m_toolbarItems = new ToolbarItems(*m_trailing, *m_state, *m_content, m_speaker, m_library);
    refreshToolbar();
}

void MainWindow::makeShortcuts()
{
    // The menu bar carries the window's keys; the fields keep theirs.
    claimEditingKeys(m_list->searchRow() ? m_list->searchRow()->field() : nullptr);
    claimEditingKeys(m_list->addLinkRow() ? m_list->addLinkRow()->field() : nullptr);
}

void MainWindow::makeCommands()
{
    m_panels = std::make_unique<FilePanels>(this);
    const auto copyText = [](const QString& text) {
        QApplication::clipboard()->clear();
        QApplication::clipboard()->setText(text);
    };
    m_sheets = new WindowSheets(*this, *m_state, *m_content, m_speaker, m_library, copyText);

    QPointer<Library> library = m_library;
    CommandServices commands;
    commands.panels = m_panels.get();
    commands.toggleSpeaker = [this](const std::optional<QString>& language) { m_speaker.toggle(language); };
    commands.stopSpeaker = [this] { m_speaker.stop(); };
    commands.copyText = copyText;
    commands.mailProblemReport = [this](const Article& article, const std::optional<QString>& attachment) {
        if (m_mail.problemReport)
            m_mail.problemReport(article, attachment);
    };
    commands.shareArticle = [this](const Article& article) {
        if (QMenu* menu = sharePicker(article))
            menu->popup(m_trailing->mapToGlobal(QPoint(m_trailing->width() - 120, m_trailing->height())));
    };
    commands.refetch = [library](const QString& id) {
        if (library)
            quillmar::refetch(*library, id);
    };
    commands.makeAudio = [library](const QString& id) {
        if (library)
            quillmar::makeAudio(*library, id);
    };
    commands.isSignedIn = [](const QUrl& address) { return quillmar::isSignedIn(address); };
    commands.forgetDailyLink = [library](const QUrl& address) {
        if (library)
            removeDaily(*library, address);
    };
    commands.afterSignIn = [library](std::optional<QString> id, std::optional<QString> host) -> QCoro::Task<> {
        if (id && library)
            co_await quillmar::refetch(*library, *id);
        if (library)
            co_await quillmar::recheckShortArticles(*library, host);
    };
    // True when the file gave links, which then go to the import queue.
    commands.importReadingList = [library](const QUrl& file) {
        const auto items = importItems(file);
        if (!library || !items.ok() || items.value().isEmpty())
            return false;
        startImport(*library, items.value());
        return true;
    };
    commands.alert = [this](const QString& text) { m_sheets->alert(text); };
    m_content->setCommandServices(std::move(commands));
}

QMenu* MainWindow::articleMenu(const Article& article)
{
    if (!ContentView::hasArticleMenu(article))
        return nullptr;
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const Menu entries = m_content->articleMenu(article);
    fillArticleMenu(*menu, entries, [this, article](QMenu& into) {
        return m_library ? articleSectionButton(article, *m_library, this, into) : nullptr;
    });
    // The list's options at the foot, except on the Highlights tab.
    if (!entries.isEmpty() && entries.last().kind == MenuEntry::Kind::listOptions) {
        menu->addSeparator();
        listOptionsMenu(*menu, *m_content, *m_state);
    }
    return menu;
}

void MainWindow::setMail(Mail mail)
{
    m_mail = std::move(mail);
    m_sheets->setMailCard(m_mail.card);
}

QMenu* MainWindow::sharePicker(const Article& article, const QString& webDomain)
{
    // Only a web article has a link to share: the product's share page when
    // the build names one, else the article's own address.
    const std::optional<QUrl> shared = articleShareLink(article, webDomain);
    if (!shared)
        return nullptr;
    const QString titled = article.title + QStringLiteral(" (") + sourceName(article) + QStringLiteral(")");
    const QString link = shared->toString(QUrl::FullyEncoded);
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    connect(menu->addAction(QStringLiteral("Copy Title")), &QAction::triggered, this,
            [titled] { QApplication::clipboard()->setText(titled); });
    connect(menu->addAction(QStringLiteral("Copy Link")), &QAction::triggered, this,
            [link] { QApplication::clipboard()->setText(link); });
    connect(menu->addAction(QStringLiteral("Mail…")), &QAction::triggered, this, [this, titled, link] {
        if (m_mail.share)
            m_mail.share(titled, titled + QStringLiteral("\n") + link);
    });
    return menu;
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

void MainWindow::layoutSplit()
{
    const QRect area = m_split->rect();
    const int width = int(m_divider->width());
    const int shownWidth = int(width * m_shown);
    m_column->setGeometry(shownWidth - width, 0, width, area.height());
    // The keys the list had go to the reader as a whole: handed on along
    // the focus chain they would land on the page's first button, and the
    // next Space would press it.
    if (m_shown <= 0 && m_column->isVisible() && m_column->isAncestorOf(QApplication::focusWidget())) {
        m_keysInColumn = QApplication::focusWidget();
        m_reader->setFocus(Qt::OtherFocusReason);
    }
    const bool showing = m_shown > 0 && m_column->isHidden();
    m_column->setVisible(m_shown > 0);
    // Shown again, the column has the keys back (the list's arrows move in
    // the list again), unless the person gave them to something else of the
    // window meanwhile: they are still in the reader that took them, on the
    // toolbar the hidden column handed them on to, or on nothing.
    if (showing && m_keysInColumn) {
        QWidget* focus = QApplication::focusWidget();
        if (!focus || focus == m_reader || m_reader->isAncestorOf(focus) || m_toolbar->isAncestorOf(focus)
            || !isAncestorOf(focus))
            m_keysInColumn->setFocus(Qt::OtherFocusReason);
        m_keysInColumn = nullptr;
    }
    if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(m_column->graphicsEffect()))
        effect->setOpacity(m_shown);
    if (m_shown > 0 && m_shown < 1 && !m_column->graphicsEffect())
        m_column->setGraphicsEffect(new QGraphicsOpacityEffect(m_column));
    else if (m_shown >= 1 && m_column->graphicsEffect())
        m_column->setGraphicsEffect(nullptr);
    m_divider->setGeometry(shownWidth - SidebarDivider::kWidth, 0, SidebarDivider::kWidth, area.height());
    m_divider->setVisible(m_shown >= 1);
    const QRect reader(shownWidth, 0, area.width() - shownWidth, area.height());
    if (reader.size() != m_reader->size())
        m_readerResized.start();
    m_reader->setGeometry(reader);
    const QSize bar = m_toolbar->sizeHint();
    m_toolbar->setGeometry(shownWidth + 8, 6, bar.width(), bar.height());
    // The trailing items end clear of the page's scroll bar and start clear
    // of the leading ones: where the reader is narrow the listening item
    // drops its word, and what still does not fit goes behind the bar's
    // extension button.
    const int end = area.width() - 22;
    const int room = std::max(0, end - (shownWidth + 8 + bar.width() + kToolbarGap));
    m_toolbarItems->setCompact(false);
    if (m_trailing->sizeHint().width() > room)
        m_toolbarItems->setCompact(true);
    const QSize trailing = m_trailing->sizeHint();
    const int trailingWidth = std::min(trailing.width(), room);
    m_trailing->setGeometry(end - trailingWidth, 6, trailingWidth, trailing.height());
}

void MainWindow::refreshList()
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
    m_list->refresh();
    m_listColumn->refresh();
}

void MainWindow::refreshRest()
{
    if (!m_content)
        return;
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
    refreshReader();
    refreshToolbar();
    layoutSplit();
    showImportAlert();
    m_sheets->refresh();
}

void MainWindow::refreshReader()
{
    const WindowFields& f = m_state->fields();
    ReaderViewInputs inputs;
    if (m_library)
        inputs.article = m_library->articleOrPreview(f.selection);
    inputs.fontSize = setting::readerSize.get();
    inputs.nextTitle = m_state->list().nextArticleTitle();
    if (const std::optional<QString> query = m_state->list().trimmedQuery()) {
        inputs.find = query;
    } else {
        inputs.find = f.jumpTo;
        inputs.findChosen = f.jumpTo.has_value();
    }
    inputs.findAgain = f.jumpAgain;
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
    // The items' words (the listening item's "Listen") in the look's own
    // colour: the bars' style sheet would otherwise keep the palette they
    // were first polished with, dark on a dark window.
    const QString sheet =
        QStringLiteral("QToolBar { background: transparent; border: none; spacing: 2px; } QToolButton { color: %1; }")
            .arg(RowLook::current().color(colors::dim).name());
    for (QToolBar* bar : {m_toolbar, m_trailing})
        restyle(bar, sheet);
    // The chrome rule: the tool bar fades with the reader's chrome.
    ChromeInputs chrome;
    chrome.chromeAway = m_state->fields().chromeAway;
    chrome.savedArticleOpen = m_library && m_library->article(m_state->fields().selection).has_value();
    chrome.showingText = m_state->fields().showingText;
    chrome.showingListen = m_state->fields().showingListen;
    // Pause and stop stay in reach while an article is read aloud.
    chrome.speakerIdle = m_speaker.state() == Speaker::State::idle;
    // Both bars fade; they stay in place and keep taking clicks. The page's
    // own row and buttons go with them.
    const bool away = chromeAwayRule(chrome);
    for (QToolBar* bar : {m_toolbar, m_trailing}) {
        if (auto* fade = bar->findChild<ChromeFade*>(QString(), Qt::FindDirectChildrenOnly))
            fade->setAway(away);
    }
    if (m_reader)
        m_reader->setToolbarShown(!away);
    m_toolbarItems->refresh();
}

void MainWindow::refreshColours()
{
    m_redraws->now();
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

// Linux has no sandbox, so the folder panel a note with pictures would show
// to grant access is not needed. The highlight readers are bounded by their
// file-size cap, so they run here like the link-list readers below.
void MainWindow::importFile(const QUrl& file)
{
    const QString path = file.toLocalFile();
    const QString extension = QFileInfo(path).suffix().toLower();
    if (noteExtensions().contains(extension)) {
        if (!m_library)
            return;
        // The note is read and its copies written in background tasks; the
        // answer comes back here, on the main thread.
        [](QPointer<MainWindow> window, QPointer<Library> library, QString path) -> QCoro::Task<> {
            const Result<NoteAdded, QString> added = co_await addNote(*library, path);
            if (!window)
                co_return;
            if (!added) {
                window->m_state->update([&](WindowFields& f) { f.importNote = added.error(); });
                co_return;
            }
            window->m_events->showTab(QStringLiteral("Reading"));
            const Article& article = added->article;
            window->m_state->update([&](WindowFields& f) {
                f.selection = article.id;
                if (!added->isNew)
                    f.importNote = article.title
                                   + QStringLiteral(" was brought in again; the highlights whose words are still there are kept.");
            });
        }(this, m_library, path);
        return;
    }
    if (const auto books = highlightBooks(path); books && !books->isEmpty() && m_library) {
        QList<BookAdded> added;
        for (const LibbyBook& book : *books)
            added << addBook(*m_library, book);
        m_events->showTab(QStringLiteral("Archive"));
        m_state->update([&](WindowFields& f) {
            f.selection = added.first().article.id;
            f.importNote = highlightImportMessage(added);
        });
        return;
    }
    const auto items = importItems(file);
    if (items.ok() && !items.value().isEmpty() && m_library) {
        startImport(*m_library, items.value());
        return;
    }
    const QString note = !items.ok() && items.error().code == ImportReadError::Code::TooLarge
                             ? items.error().text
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
    // A name without the usual extension: what the file holds decides. Only
    // a regular file is opened: a named pipe would hold the window until
    // something wrote to it.
    QFile book;
    const bool readable = openRegularFile(book, path, std::numeric_limits<qint64>::max());
    const BookContent content = readable ? bookContentOf(book.read(1024)) : BookContent::other;
    if (m_library && content != BookContent::other) {
        importBookAndSelect(m_library, m_state.get(), path, content == BookContent::pdf);
        return;
    }
    logLine(QStringLiteral("window"), QStringLiteral("not a book or PDF: %1").arg(path));
    const QString name = QFileInfo(path).fileName();
    m_state->update([&](WindowFields& f) {
        f.importNote = readable ? QStringLiteral("“%1” was not added: it is not a PDF or an EPUB book.").arg(name)
                                : QStringLiteral("“%1” was not added: it could not be read.").arg(name);
    });
}

void MainWindow::showImportAlert()
{
    const std::optional<QString> note = m_state->fields().importNote;
    if (!note || m_importAlert)
        return;
    auto* alert = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Import"), *note, QMessageBox::Ok, this);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // Imports end in background tasks, so the next note may come while this
    // alert closes: the closed alert stops counting at once (it is deleted
    // only later), and a note that came meanwhile is shown next.
    connect(alert, &QMessageBox::finished, this, [this, shown = *note] {
        m_importAlert = nullptr;
        if (m_state->fields().importNote == shown)
            m_state->update([](WindowFields& f) { f.importNote.reset(); });
        else
            showImportAlert();
    });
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
    steps.holdChanges = [library]() -> std::shared_ptr<void> {
        if (!library)
            return nullptr;
        return std::make_shared<Library::Batch>(*library);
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
    steps.resumeImport = [library] {
        if (library)
            quillmar::resumeImport(*library);
    };
    steps.importFile = [this](const QUrl& file) { importFile(file); };
    steps.writeTagReport = [library] {
        if (library)
            quillmar::writeTagReport(*library);
    };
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
            // Already open, the article changed no selection to use the flag.
            m_speaker.advancing = false;
        };
    };
    steps.refreshDaily = [library] { startDailyRefresh(library); };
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
    setStarterSteps(steps, library, PageSource::shared());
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
