/*
 * Decides what the reader page may do beyond showing itself. Every navigation request goes to
 * decideLink, whose verdict lets the page proceed, hands the target to the opener or drops the
 * request. New windows are refused outright, and console messages reach the log when a setting
 * asks for them.
 */
#include "reader/views/reader_web_page.h"

#include "platform/defaults.h"
#include "platform/log.h"

#include <QDesktopServices>
#include <QWebEngineSettings>

namespace quillmar {

void applyReaderPageSettings(QWebEngineSettings* settings, bool remoteContent)
{
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    settings->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    // Pictures not kept yet stay on the web; the page is a local file.
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, remoteContent);
}

ReaderWebPage::ReaderWebPage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent), m_open([](const QUrl& url) { QDesktopServices::openUrl(url); })
{
}

bool ReaderWebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    Q_UNUSED(isMainFrame);
    // Only a click passes true here; loads, reloads and redirects pass false, which lets
    // decideLink tell the user's act from the page's own.
    const LinkDecision decision = decideLink(url, type == NavigationTypeLinkClicked, m_resourceFolder, m_resolve);
    switch (decision.kind) {
    case LinkDecision::Kind::allow:
        return true;
    case LinkDecision::Kind::openOutside:
        // setOpener may have stored an empty function, and calling that would throw. The page
        // stays where it is either way.
        if (m_open)
            m_open(decision.target);
        return false;
    case LinkDecision::Kind::ignore:
        return false;
    }
    return false;
}

QWebEnginePage* ReaderWebPage::createWindow(WebWindowType)
{
    return nullptr;
}

void ReaderWebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int line,
                                             const QString& source)
{
    // Looked up for each message, so logging can be switched while the page runs.
    if (Defaults::shared().boolean(QStringLiteral("logReader")))
        logLine(QStringLiteral("reader"), QStringLiteral("%1 (%2:%3)").arg(message, source).arg(line));
}

} // namespace quillmar
