/*
 * Supplies the persistent web profile and a request interceptor that can keep pages from reaching
 * local network addresses. An AutomaticLoad object arms a process-wide set of admitted addresses
 * for as long as it lives. The shared guard asks for that set at each request to a local host, and
 * lets all requests through while none is armed.
 */
#include "platform/web_profile.h"

#include "platform/address.h"
#include "platform/log.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QWebEngineProfile>

#include <utility>

namespace quillmar {

// The first call builds the profile and must come after the application object exists, or there is
// no parent to own it.
QWebEngineProfile& webProfile()
{
    // Parented to the application so it goes before the engine shuts down;
    // a named profile is what makes the storage persistent (the default
    // profile is off the record).
    static QWebEngineProfile* profile = [] {
        auto* made = new QWebEngineProfile(QStringLiteral("Quillmar"), QCoreApplication::instance());
        const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                             + QStringLiteral("/Quillmar/WebProfile");
        const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
                              + QStringLiteral("/Quillmar/WebProfile");
        QDir().mkpath(data);
        QDir().mkpath(cache);
        made->setPersistentStoragePath(data);
        made->setCachePath(cache);
        made->setHttpUserAgent(made->httpUserAgent() + u' ' + safariUserAgentSuffix());
        return made;
    }();
    return *profile;
}

LocalAddressGuard::LocalAddressGuard(Admitted admitted, QObject* parent)
    : QWebEngineUrlRequestInterceptor(parent), m_admitted(std::move(admitted))
{
}

bool LocalAddressGuard::allows(const QUrl& url) const
{
    const QString host = url.host().toLower();
    if (host.isEmpty() || !isLocalNetworkHost(host))
        return true;
    // No callback or no set means no restriction. An empty set is different: it still counts as
    // armed, and admitsAddress decides.
    const std::optional<QSet<QString>> admitted = m_admitted ? m_admitted() : std::nullopt;
    return !admitted || admitsAddress(*admitted, url);
}

void LocalAddressGuard::interceptRequest(QWebEngineUrlRequestInfo& info)
{
    const QUrl url = info.requestUrl();
    if (allows(url))
        return;
    ++m_refused;
    info.block(true);
    // User info and query are dropped so that passwords or tokens in an address stay out of the
    // log.
    logLine(QStringLiteral("web"), QStringLiteral("kept a page off this machine's network: %1")
                                       .arg(url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery)));
}

namespace {

std::optional<QSet<QString>>& armed()
{
    static std::optional<QSet<QString>> hosts;
    return hosts;
}

} // namespace

// The lambda reads armed() anew at each call, so a set armed after the guard was made still takes
// effect.
LocalAddressGuard& automaticLoadGuard()
{
    // Parented to the application, like the profile, so it outlives every
    // page that uses it.
    static auto* guard = new LocalAddressGuard([] { return armed(); }, QCoreApplication::instance());
    return *guard;
}

// Keeping the previous set lets loads nest: inside {a}, a load with {b} replaces it, and {a}
// returns when the inner one ends. They must therefore end in the reverse order of their creation.
AutomaticLoad::AutomaticLoad(QSet<QString> admitted) : m_before(std::exchange(armed(), std::move(admitted)))
{
}

AutomaticLoad::~AutomaticLoad()
{
    armed() = std::move(m_before);
}

} // namespace quillmar
