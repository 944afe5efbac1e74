#pragma once

// The main window: the list column beside the reader, the divider between
// them, and the toolbar's two leading items over the reader's top edge, so
// the page runs beneath them. Its behaviour is ContentView's and the events'
// (window/); this is where they meet the widgets. 1100 x 760 at first, never
// smaller than 720 x 480; the title is empty.

#include "reader/quote_card_text.h"
#include "store/pending_save.h"
#include "window/content_view.h"
#include "window/speaker.h"
#include "window/start_up.h"
#include "window/window_events.h"
#include "window/window_state.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <QSet>
#include <QVariantAnimation>

#include <memory>

class QToolBar;
class QAction;
class QMenu;

namespace quillmar {

class Library;
class ListColumn;
class ListView;
class ReaderView;
class SidebarDivider;
class TabHandlers;
class ToolbarItems;
class WindowSheets;
class PublicationAlerts;
class Redraws;
class FilePanels;
class TagSheet;

class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    // Where the window hands addresses for the desktop; the window's own
    // opener when none (tests give a fake). The process's speaker when none
    // is given (tests give one over fake routes).
    explicit MainWindow(Library* library, Desktop* desktop = nullptr, QWidget* parent = nullptr,
                        Speaker* speaker = nullptr);
    ~MainWindow() override;

    WindowState& state() { return *m_state; }
    ContentView& content() { return *m_content; }
    Library* library() const;
    ListView* list() const { return m_list; }
    ListColumn* column() const { return m_listColumn; }
    ReaderView* reader() const { return m_reader; }
    QToolBar* toolbar() const { return m_toolbar; }
    // The tag editor's opener; none without a library.
    TagSheet* tagSheet() const { return m_tagSheet; }
    // No animations: screenshots and benchmarks see the end state at once.
    void setAnimated(bool animated);
    // The list's column shown or hidden, sliding and fading.
    void toggleSidebar();
    WindowEvents& events() { return *m_events; }
    // When the window draws again (tests count the list's rebuilds).
    Redraws& redraws() { return *m_redraws; }
    Speaker& speaker() { return m_speaker; }
    // The start-up task, once, when the window is first shown.
    QCoro::Task<> startUp(LaunchOptions options);
    // The steps the start-up task takes in this window.
    StartUpSteps startUpSteps();

    // The toolbar's trailing items, the sheets and the file panels.
    QToolBar* trailingToolbar() const { return m_trailing; }
    ToolbarItems& toolbarItems() { return *m_toolbarItems; }
    WindowSheets& sheets() { return *m_sheets; }
    FilePanels& panels() { return *m_panels; }
    // Mail goes through the application: the problem report of an article
    // (with its file when on disk), a mail carrying an article's share
    // items, and one carrying a quote card (none where no mail program can
    // take a file).
    struct Mail {
        std::function<void(const Article& article, const std::optional<QString>& attachment)> problemReport;
        std::function<void(const QString& subject, const QString& body)> share;
        std::function<void(const QString& subject, const QString& file)> card;
    };
    void setMail(Mail mail);
    // The row menu of an article, at a global position; none for an
    // arriving article.
    QMenu* articleMenu(const Article& article);
    // The share picker: a small menu that copies either share item or mails
    // both. The link is the product's share page on `webDomain`, or the
    // article's own address when there is none.
    QMenu* sharePicker(const Article& article, const QString& webDomain = productWebDomain());

signals:
    // The list has painted rows for the first time.
    void listPainted();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void makeReader();
    void makeToolbar();
    void makeShortcuts();
    void makeCommands();
    void layoutSplit();
    // What a redraw draws; when is Redraws' to say.
    void refreshList();
    void refreshRest();
    void refreshReader();
    void refreshToolbar();
    void refreshColours();
    void pendingAction(const PendingSave& pending, PendingAction action);
    void showImportAlert();
    // The window's file dispatchers: a note, highlights or a list of links;
    // a PDF or EPUB book.
    void importFile(const QUrl& file);
    void addBookFile(const QUrl& file);
    void applicationStateChanged(Qt::ApplicationState state);

    QPointer<Library> m_library;
    Redraws* m_redraws = nullptr;
    std::unique_ptr<Clipboard> m_clipboard;
    std::unique_ptr<Timers> m_timers;
    std::unique_ptr<Desktop> m_ownDesktop;
    Desktop* m_desktop = nullptr;
    std::unique_ptr<WindowState> m_state;
    TabHandlers* m_tabs = nullptr;
    std::unique_ptr<OutsideOpener> m_opener;
    ContentView* m_content = nullptr;
    Speaker& m_speaker;
    WindowEvents* m_events = nullptr;
    QPointer<QWidget> m_importAlert;
    bool m_startedUp = false;
    QWidget* m_split = nullptr;
    QWidget* m_column = nullptr;
    ListView* m_list = nullptr;
    ListColumn* m_listColumn = nullptr;
    TagSheet* m_tagSheet = nullptr;
    SidebarDivider* m_divider = nullptr;
    ReaderView* m_reader = nullptr;
    QToolBar* m_toolbar = nullptr;
    QAction* m_sidebarAction = nullptr;
    QAction* m_saveLinkAction = nullptr;
    QToolBar* m_trailing = nullptr;
    ToolbarItems* m_toolbarItems = nullptr;
    WindowSheets* m_sheets = nullptr;
    PublicationAlerts* m_publicationAlerts = nullptr;
    std::unique_ptr<FilePanels> m_panels;
    Mail m_mail;
    QString m_columnIdentity;
    QVariantAnimation m_slide;
    double m_shown = 1.0; // the column's slide: 0 hidden, 1 shown
    // What had the keys in the column as it was hidden, to have them again
    // when it is shown.
    QPointer<QWidget> m_keysInColumn;
    bool m_animated = true;
    bool m_listPainted = false;
    QElapsedTimer m_readerResized; // since the reader's size last changed
};

} // namespace quillmar
