#pragma once

#include "reader/link_policy.h"
#include "reader/reader_messages.h"
#include "reader/reader_sync.h"
#include "reader/renderer_restarts.h"
#include "store/article.h"

#include <QWebEnginePage>
#include <QWebEngineView>

#include <functional>
#include <optional>

class QMenu;
class QWebChannel;
class QWebEngineProfile;

namespace quillmar {

class LibraryFileHandler;
class ReaderWebPage;

// What the window asks the reader to show.
struct ReaderViewInputs {
    std::optional<Article> article; // none when nothing is selected
    double fontSize = 17;           // the window's `readerSize`
    std::optional<QString> nextTitle;
    std::optional<QString> find;    // the list's search text
    int findAgain = 0;              // each change brings the find's first match into view again
    bool findChosen = false;        // the find is a chosen highlight's text, not the search's
};

// The reader pane: the reader page in a web view, kept in step with the
// window. Each setInputs sends the page only what changed (see ReaderSync);
// the page's messages reach the callbacks. Main thread only. The page's
// own web-engine profile (off the record) lives and dies with the view, and
// every call into a page that is not ready yet is dropped and made good when
// the page says "ready". When the page's rendering process dies, the page is
// loaded again and shows the same article at the place it last reported; a
// renderer that keeps dying on one article is left alone until another one
// is chosen.
class ReaderView final : public QWebEngineView {
    Q_OBJECT
public:
    explicit ReaderView(QWidget* parent = nullptr);
    ~ReaderView() override;

    void setInputs(const ReaderViewInputs& inputs);
    const ReaderViewInputs& inputs() const { return m_inputs; }

    void setCallbacks(ReaderCallbacks callbacks);
    void setServices(ReaderServices services);
    // The library's fileURL; until it is set, no library file is served.
    void setResolver(LinkResolver resolve);
    // How links leave the reader (the desktop's handler by default).
    void setOpener(std::function<void(const QUrl&)> open);
    // How far the window's toolbar reaches over the page; the default looks
    // for tool bars of the window lying over the view.
    void setToolbarMeasure(std::function<std::optional<ToolbarOverlap>(const QWidget* view)> measure);

    bool isPageReady() const { return m_sync.ready(); }

    // Whether the window's tool bars over the page are shown; the page's own
    // row background and floating buttons follow them.
    void setToolbarShown(bool shown);

    // The page's context menu with the reader's items, for the point the
    // user asked at; the caller owns it.
    QMenu* makeContextMenu();

signals:
    // The page said "ready" and has been sent everything.
    void pageReady();
    // Each script text sent to the page, for diagnostics and tests.
    void scriptSent(const QString& script);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void childEvent(QChildEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Where the page last said the reader was in the article it shows.
    struct ReportedPlace {
        QString id;
        double fraction = 0;
        std::optional<QString> place;
    };

    void loadPage();
    void rendererStopped(QWebEnginePage::RenderProcessTerminationStatus status, int exitCode);
    void receive(const QString& message);
    void sync();
    void evaluate(const QString& script);
    void sendToolbarShown();
    void scheduleButtons();
    void placeButtons();
    bool isDark() const;

    QWebEngineProfile* m_profile = nullptr;
    ReaderWebPage* m_page = nullptr;
    LibraryFileHandler* m_files = nullptr;
    QWebChannel* m_channel = nullptr;
    ReaderSync m_sync;
    ReaderViewInputs m_inputs;
    ReaderCallbacks m_callbacks;
    ReaderServices m_services;
    std::function<std::optional<ToolbarOverlap>(const QWidget*)> m_measure;
    bool m_buttonsPending = false;
    std::optional<bool> m_toolbarShown;
    std::optional<bool> m_toolbarSent; // as the page was last told
    std::optional<ReportedPlace> m_reported;
    bool m_restarting = false; // loaded again after its renderer died, until "ready"
    RendererRestarts m_restarts;
};

// How far visible tool bars of the view's window lie over the view, by the
// reader's measure: items left of the view's centre reach in from the
// leading edge, the others from the trailing edge. No result when no tool
// bar item overlaps the view.
std::optional<ToolbarOverlap> measureToolbarOverlap(const QWidget* view);

} // namespace quillmar
