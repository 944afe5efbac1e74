#pragma once

#include "platform/browser_identity.h"

#include <QString>

#include <QSet>
#include <QWebEngineUrlRequestInterceptor>

#include <functional>
#include <optional>

class QWebEngineProfile;

namespace quillmar {

// "Version/<v> Safari/605.1.15": appended, after a space, to the engine's own user agent by
// every page of the application, and the tail of the feed fetcher's agent.
// Header-only, so the feed fetcher can use it without the web engine.
inline QString safariUserAgentSuffix()
{
    return QStringLiteral("Version/") + QLatin1String(SafariVersion) + QStringLiteral(" Safari/605.1.15");
}

// The application's one persistent web profile ("Quillmar"): cookies, cache
// and site storage under $XDG_DATA_HOME/Quillmar/WebProfile, shared by the
// page extractor, the reader and the sign-in browser so a sign-in carries
// over. Made on first use on the main thread and kept for the process's life
// (pages on it must be gone before the application object is).
QWebEngineProfile& webProfile();

// Keeps a web page off this machine and its network: every request the page
// makes, its own address, each redirect the engine follows, and its
// pictures, styles, scripts, frames and fetches, is refused when its host is
// of this machine or its network (isLocalNetworkHost) and not admitted at
// that moment (admitsAddress: an origin, or a host on any port). Addresses without a host (files, data, the
// library-file scheme) pass. Installed on a page; called on the main thread.
class LocalAddressGuard final : public QWebEngineUrlRequestInterceptor {
public:
    // The origins or hosts admitted, lower-cased; none: the guard is off and
    // every request passes. Asked at each request.
    using Admitted = std::function<std::optional<QSet<QString>>()>;

    explicit LocalAddressGuard(Admitted admitted, QObject* parent = nullptr);

    void interceptRequest(QWebEngineUrlRequestInfo& info) override;
    // The same rule for a navigation the page is about to make. The engine
    // asks the interceptor about a redirect only as it follows it, so a page
    // also asks this from acceptNavigationRequest, which comes first.
    bool allows(const QUrl& url) const;
    // Requests refused so far.
    int refused() const { return m_refused; }

private:
    Admitted m_admitted;
    int m_refused = 0;
};

// The guard of the shared page extractor's page. Off while a page the user
// saves loads there; on, for the hosts given, while an AutomaticLoad lives.
LocalAddressGuard& automaticLoadGuard();

// While one lives, the extractor's page loads for no person: it is held to
// `admitted` (the origins of the one follow it loads for, when that follow
// is on this machine or its network).
// Made when the automatic load takes the extractor's turn and kept until its
// answer is in. Main thread only; one at a time, as the extractor serves one
// page at a time.
class AutomaticLoad final {
public:
    explicit AutomaticLoad(QSet<QString> admitted);
    ~AutomaticLoad();
    AutomaticLoad(const AutomaticLoad&) = delete;
    AutomaticLoad& operator=(const AutomaticLoad&) = delete;

private:
    std::optional<QSet<QString>> m_before;
};

} // namespace quillmar
