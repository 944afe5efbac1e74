#pragma once

#include "reader/link_policy.h"

#include <QWebEnginePage>

#include <functional>

class QWebEngineSettings;

namespace quillmar {

// The settings every copy of the reader page runs with. `remoteContent` lets
// pictures not kept yet load from the web; a page that only gives text does
// without.
void applyReaderPageSettings(QWebEngineSettings* settings, bool remoteContent);

// The reader page's navigation rules: the page itself stays put; a link the
// user follows opens outside (web, mail, library documents) or is ignored.
class ReaderWebPage final : public QWebEnginePage {
    Q_OBJECT
public:
    ReaderWebPage(QWebEngineProfile* profile, QObject* parent);

    void setResolver(LinkResolver resolve) { m_resolve = std::move(resolve); }
    // How an address leaves the reader; the desktop's default handler unless
    // a test looks on.
    void setOpener(std::function<void(const QUrl&)> open) { m_open = std::move(open); }
    void setResourceFolder(const QString& folder) { m_resourceFolder = folder; }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    // Links never open windows of their own.
    QWebEnginePage* createWindow(WebWindowType type) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                  const QString& source) override;

private:
    LinkResolver m_resolve;
    std::function<void(const QUrl&)> m_open;
    QString m_resourceFolder;
};

} // namespace quillmar
