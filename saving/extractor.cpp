#include "saving/extractor.h"

#include "platform/address.h"
#include "platform/log.h"
#include "platform/web_profile.h"
#include "saving/extractor_cookies.h"
#include "saving/extractor_scripts.h"
#include "saving/signed_in.h"

#include <QCoreApplication>
#include <QWebEngineDownloadRequest>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>

#include <coroutine>
#include <memory>

namespace quillmar {
namespace {

const QString TooLongText = QStringLiteral(
    "The site took too long to answer. Try again, or open the page in your web browser and save it from there.");
const QString NotWebText = QStringLiteral("Only web addresses can be saved.");

// The engine's code for a load that was abandoned, most often because another
// load replaced it (a redirect, or our own next load).
constexpr int AbortedLoad = -3;

// The off-screen page keeps the pages' console messages to itself.
class QuietPage final : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}
    // Local-address guard for the page's own navigations, redirects included:
    // asked before a redirect is followed, where the request interceptor
    // is asked only as the request goes out.
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override
    {
        if (automaticLoadGuard().allows(url))
            return true;
        if (isMainFrame && refused)
            refused();
        return false;
    }

public:
    // A refused main-frame navigation ends no load of its own: the
    // extraction learns of it here, from the event loop.
    std::function<void()> refused;
};

// One answer, handed from a callback to the coroutine awaiting it. The
// coroutine is resumed from the event loop, never inside the engine's
// callback, so it may freely tear down the page that answered.
struct PendingAnswer {
    std::optional<ExtractResult> result;
    std::coroutine_handle<> waiter;

    void deliver(ExtractResult answer)
    {
        if (result)
            return;
        result = std::move(answer);
        if (waiter) {
            auto handle = std::exchange(waiter, {});
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
        }
    }
};

// Holds a plain pointer and is always a named local: g++ 12 destroys
// non-trivial temporaries of a co_await expression twice.
struct AwaitAnswer {
    PendingAnswer* pending;
    bool await_ready() const { return pending->result.has_value(); }
    void await_suspend(std::coroutine_handle<> handle) { pending->waiter = handle; }
    ExtractResult await_resume() { return std::move(*pending->result); }
};

// A host that ends, at a label boundary, with the asked host less every
// "www.": the asked site, or a mobile sub-domain of it.
bool showsAskedSite(const QUrl& shown, const QUrl& asked)
{
    const QString askedHost = asked.host().toLower().replace(QStringLiteral("www."), QString());
    return !askedHost.isEmpty() && !shown.host().isEmpty() && hostIsWithin(shown.host(), askedHost);
}

Extractor* sharedInstance = nullptr;

} // namespace

Extractor& Extractor::shared()
{
    if (!sharedInstance) {
        sharedInstance = new Extractor;
        // The engine tears its profiles down in a routine of its own when the
        // application object goes, before the application's children; our
        // page must be gone by then. Routines run newest first.
        qAddPostRoutine([] {
            delete sharedInstance;
            sharedInstance = nullptr;
        });
    }
    return *sharedInstance;
}

Extractor::Extractor() : QObject(QCoreApplication::instance())
{
    for (QTimer* timer : {&m_settle, &m_watchdog, &m_unanswered})
        timer->setSingleShot(true);
    connect(&m_settle, &QTimer::timeout, this, &Extractor::settled);
    connect(&m_watchdog, &QTimer::timeout, this, &Extractor::watchdog);
    connect(&m_unanswered, &QTimer::timeout, this, [this] {
        if (!waiting())
            return;
        logLine(QStringLiteral("saving"), QStringLiteral("page never answered, dropping it: %1")
                                              .arg(m_target ? m_target->toString() : QString()));
        discardPage();
        finish(ExtractError{TooLongText});
    });
    connect(&webProfile(), &QWebEngineProfile::downloadRequested, this, &Extractor::downloadRequested);
    // Start mirroring the profile's cookies before any page can change them.
    ProfileCookies::shared();
    makePage();
}

Extractor::~Extractor()
{
    delete m_page;
    // Pages discarded moments ago may still wait for their deferred deletion.
    for (QWebEnginePage* page : findChildren<QWebEnginePage*>())
        delete page;
}

void Extractor::makePage()
{
    ++m_serial;
    m_page = new QuietPage(&webProfile(), this);
    // Off for the user's own saves; held on while a load no person asked for
    // has the page (AutomaticPageSource).
    m_page->setUrlRequestInterceptor(&automaticLoadGuard());
    static_cast<QuietPage*>(m_page.data())->refused = [this] {
        const quint64 serial = m_serial;
        QMetaObject::invokeMethod(
            this,
            [this, serial] {
                if (m_serial == serial)
                    loadFailed(QStringLiteral("The page sent Quillmar to an address on this computer or its network."));
            },
            Qt::QueuedConnection);
    };
    QWebEngineSettings* settings = m_page->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    m_page->setAudioMuted(true);
    connect(m_page, &QWebEnginePage::loadingChanged, this, &Extractor::loadingChanged);
}

// Deleting the page ends its renderer, even one stuck in an endless script,
// which no stop or blank load can reach.
void Extractor::discardPage()
{
    if (m_page) {
        disconnect(m_page, nullptr, this, nullptr);
        m_page->deleteLater();
    }
    makePage();
}

void Extractor::setTimingsForTesting(const Timings& timings)
{
    m_timings = timings;
}

void Extractor::forgetBridgedForTesting()
{
    m_bridged.clear();
}

void Extractor::setPageScriptsForTesting(const QString& script)
{
    m_scriptForTesting = script.isEmpty() ? QString() : guardedScript(script);
}

void Extractor::extract(const QUrl& address, Completion done)
{
    if (!isWebAddress(address)) {
        // Answered from the event loop, like every other outcome.
        QMetaObject::invokeMethod(
            this, [done = std::move(done)] { done(ExtractError{NotWebText}); }, Qt::QueuedConnection);
        return;
    }
    ++m_serial;
    m_continuation = std::move(done);
    // Whatever document the page still holds belongs to no extraction; the
    // mark goes ahead of the load, so only that document receives it.
    m_page->runJavaScript(QStringLiteral("window.quillmarStale = true;"), QWebEngineScript::ApplicationWorld);
    m_watchdog.start(m_timings.watchdogMs);
    m_unanswered.stop();
    m_target = address;
    m_stage = Stage::Article;
    load(address);
}

QCoro::Task<ExtractResult> Extractor::extract(const QUrl& address)
{
    auto pending = std::make_shared<PendingAnswer>();
    extract(address, [pending](ExtractResult result) { pending->deliver(std::move(result)); });
    AwaitAnswer answer{pending.get()};
    ExtractResult result = co_await answer;
    co_return result;
}

void Extractor::load(const QUrl& address)
{
    m_page->load(address);
}

void Extractor::loadingChanged(const QWebEngineLoadingInfo& info)
{
    // Our own blank page between extractions is no event of an extraction.
    if (!isWebAddress(info.url()))
        return;
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        m_settle.stop();
        return;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        pageLoaded();
        return;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        return;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        break;
    }
    if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain) {
        // The engine reports an error status of the main document as a failed
        // load once the page is in; outside the asked page's first load such
        // pages are read like any other.
        if (m_stage == Stage::Article && info.errorCode() >= 400)
            statusFailure(info.errorCode());
        else
            pageLoaded();
        return;
    }
    if (info.errorCode() == AbortedLoad)
        return;
    loadFailed(loadFailureText(info.errorCode(), info.errorString()));
}

// A main document that the engine hands over as a download (an attachment or a
// type it cannot show) is no page to read. The engine reports no load failure
// for it, so without this a sign-in link answering as a download would hold
// the detour until the watchdog.
void Extractor::downloadRequested(QWebEngineDownloadRequest* download)
{
    if (!download || download->page() != m_page)
        return;
    download->cancel();
    loadFailed(QStringLiteral("Frame load interrupted"));
}

void Extractor::statusFailure(int status)
{
    if (!waiting())
        return;
    if (status == 404)
        finish(ExtractError{QStringLiteral("The page was not found (404)")});
    else if (status == 403)
        finish(ExtractError{QStringLiteral("The site blocked Quillmar. Open the page in your web browser and save it from there.")});
    else
        finish(ExtractError{QStringLiteral("The site returned an error (%1)").arg(status)});
}

void Extractor::pageLoaded()
{
    if (!waiting())
        return;
    m_settle.start(m_stage == Stage::Bridging ? m_timings.bridgeSettleMs : m_timings.settleMs);
}

void Extractor::loadFailed(const QString& text)
{
    if (!waiting())
        return;
    if (m_stage == Stage::Bridging) {
        settled(); // the detour counts as done
        return;
    }
    finish(ExtractError{text});
}

void Extractor::settled()
{
    if (!waiting())
        return;
    m_settle.stop();
    switch (m_stage) {
    case Stage::Article: {
        const QString host = m_target ? m_target->host().toLower() : QString();
        if (host.isEmpty() || hostIsWithin(host, QString::fromUtf16(NewsletterDomain)) || m_bridged.contains(host)) {
            runScript();
            return;
        }
        askForSignInLink([this, host](const QVariant& answer) { foundSignInLink(answer, host); });
        return;
    }
    case Stage::Bridging:
        m_stage = Stage::Back;
        if (!m_target)
            runScript();
        else
            load(*m_target);
        return;
    case Stage::Back:
        askForSignInLink([this](const QVariant& answer) { cameBack(answer); });
        return;
    }
}

void Extractor::askForSignInLink(std::function<void(const QVariant&)> then)
{
    QPointer<Extractor> self(this);
    const quint64 serial = m_serial;
    m_page->runJavaScript(signInLinkScript(), QWebEngineScript::ApplicationWorld,
                          [self, serial, then = std::move(then)](const QVariant& answer) {
                              if (self && self->m_serial == serial)
                                  then(answer);
                          });
}

void Extractor::foundSignInLink(const QVariant& answer, const QString& host)
{
    if (!waiting())
        return;
    const QUrl link = answer.typeId() == QMetaType::QString ? QUrl(answer.toString()) : QUrl();
    if (!link.isValid() || link.host().isEmpty() || !hostIsWithin(link.host(), QString::fromUtf16(NewsletterDomain))
        || !isWebAddress(link)) {
        runScript();
        return;
    }
    markSubstackHost(host);
    if (hasSignedInHosts()) {
        bridge(true, host, link);
        return;
    }
    bridge(hasNewsletterSessionCookie(ProfileCookies::shared().all()), host, link);
}

void Extractor::bridge(bool signedIn, const QString& host, const QUrl& link)
{
    if (!waiting())
        return;
    if (!signedIn) {
        runScript();
        return;
    }
    m_bridged.insert(host);
    m_stage = Stage::Bridging;
    logLine(QStringLiteral("saving"), QStringLiteral("taking the sign-in detour for %1").arg(host));
    load(link);
}

void Extractor::cameBack(const QVariant& answer)
{
    if (!waiting())
        return;
    if (answer.typeId() != QMetaType::QString || answer.toString().isEmpty())
        markSignedIn({m_target ? std::optional<QString>(m_target->host()) : std::nullopt});
    runScript();
}

void Extractor::runScript()
{
    m_settle.stop();
    QPointer<Extractor> self(this);
    const quint64 serial = m_serial;
    const QString& script = m_scriptForTesting.isEmpty() ? extractionScript() : m_scriptForTesting;
    m_page->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                          [self, serial](const QVariant& answer) {
                              if (self && self->m_serial == serial)
                                  self->finish(resultFromScriptAnswer(answer));
                          });
}

void Extractor::watchdog()
{
    if (!waiting())
        return;
    if (m_target && showsAskedSite(m_page->url(), *m_target)) {
        // Read the page as it stands; a page too busy to answer is dropped.
        // The shown address is the asked one from the moment the load starts,
        // so first make sure a document of this extraction has arrived at
        // all: a server that never answered leaves the previous document in
        // place (the blank one, or the last page when its blanking was
        // overtaken), which was marked stale when this extraction began.
        m_unanswered.start(m_timings.unansweredScriptMs);
        QPointer<Extractor> self(this);
        const quint64 serial = m_serial;
        m_page->runJavaScript(QStringLiteral("[location.protocol, window.quillmarStale === true]"),
                              QWebEngineScript::ApplicationWorld, [self, serial](const QVariant& answer) {
                                  if (!self || self->m_serial != serial)
                                      return;
                                  const QVariantList facts = answer.toList();
                                  const QString scheme = facts.value(0).toString();
                                  const bool web = scheme == u"http:" || scheme == u"https:";
                                  if (web && !facts.value(1).toBool()) {
                                      self->runScript();
                                      return;
                                  }
                                  self->discardPage();
                                  self->finish(ExtractError{TooLongText});
                              });
        return;
    }
    // A page that has not finished in this long may be stuck in a script.
    discardPage();
    finish(ExtractError{TooLongText});
}

void Extractor::finish(ExtractResult result)
{
    m_settle.stop();
    m_watchdog.stop();
    m_unanswered.stop();
    if (!m_continuation)
        return;
    Completion done = std::exchange(m_continuation, {});
    const quint64 serial = ++m_serial;
    // Drop the page so nothing keeps running in it. Queued: finishing often
    // happens inside the engine's own load callbacks, which must not be
    // re-entered with a new load; and a next extraction started meanwhile
    // keeps its page.
    QMetaObject::invokeMethod(
        this,
        [this, serial] {
            if (m_serial != serial || !m_page)
                return;
            m_page->triggerAction(QWebEnginePage::Stop);
            // Two history entries per extraction would pile up for the
            // process's life.
            m_page->history()->clear();
            m_page->setHtml(QString());
        },
        Qt::QueuedConnection);
    if (!result)
        logLine(QStringLiteral("saving"), QStringLiteral("could not extract %1: %2")
                                              .arg(m_target ? m_target->toString() : QString(), result.error().message));
    done(std::move(result));
}

QCoro::Task<ExtractResult> Extractor::extractShownPage(QWebEnginePage* page)
{
    auto pending = std::make_shared<PendingAnswer>();
    if (!page)
        co_return ExtractError{QStringLiteral("The page was empty")};
    page->runJavaScript(extractionScript(), QWebEngineScript::ApplicationWorld,
                        [pending](const QVariant& answer) { pending->deliver(resultFromScriptAnswer(answer)); });
    // A page whose scripts never let ours run must not hold the save forever.
    const Timings defaults;
    QTimer::singleShot(defaults.watchdogMs, QCoreApplication::instance(),
                       [pending] { pending->deliver(ExtractError{TooLongText}); });
    AwaitAnswer answer{pending.get()};
    ExtractResult result = co_await answer;
    co_return result;
}

} // namespace quillmar
