#include "imports/web/web_converter.h"

#include "platform/resources.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>

#include <algorithm>

#include <QCoro/QCoroSignal>

#include <coroutine>

namespace quillmar {

namespace {

// Nothing a chapter names is ever fetched.
class RefuseEverything final : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override { info.block(true); }
};

class QuietPage final : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}
};

QString readScript(const char* name)
{
    QFile file(resourcePath(QStringLiteral("web/") + QLatin1String(name)));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

const QString& converterScript()
{
    static const QString script = readScript("turndown.js") + u'\n' + readScript("turndown-plugin-gfm.js") + u'\n'
                                  + readScript("markup-text.js") + u'\n' + readScript("convert.js")
                                  + QStringLiteral("\n;0");
    return script;
}

// The HTML as a JSON string literal: data, never script.
QString scriptCall(const QString& html)
{
    QString literal = QString::fromUtf8(QJsonDocument(QJsonArray{html}).toJson(QJsonDocument::Compact));
    literal = literal.mid(1, literal.size() - 2);
    // Older script engines end a string literal at these two separators.
    literal.replace(QChar(0x2028), QStringLiteral("\\u2028"));
    literal.replace(QChar(0x2029), QStringLiteral("\\u2029"));
    return QStringLiteral("(function(){ try { var r = window.toMarkdown(") + literal
           + QStringLiteral("); return typeof r === 'string' ? r : ''; } catch (e) { return ''; } })()");
}

} // namespace

// One call's answer, handed from the engine's callback, the timer or the
// renderer's death to the awaiting coroutine, which resumes from the event
// loop and so may tear down the page that answered.
struct WebConverter::Call {
    std::optional<std::optional<QString>> answer;
    std::coroutine_handle<> waiter;

    void deliver(std::optional<QString> value)
    {
        if (answer)
            return;
        answer = std::move(value);
        if (waiter) {
            auto handle = std::exchange(waiter, {});
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
        }
    }

    struct Awaiter {
        Call& call;
        bool await_ready() const { return call.answer.has_value(); }
        void await_suspend(std::coroutine_handle<> handle) { call.waiter = handle; }
        void await_resume() const {}
    };
    Awaiter operator co_await() { return Awaiter{*this}; }
};

WebConverter::WebConverter(std::chrono::milliseconds timeout, QObject* parent) : QObject(parent), m_timeout(timeout)
{
    // Made here, so the engine has started before shared() registers its
    // clean-up, which then runs before the engine's own.
    m_profile = new QWebEngineProfile(this);  // no storage name: off the record
    m_profile->setUrlRequestInterceptor(new RefuseEverything(m_profile));
    m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
}

WebConverter::~WebConverter()
{
    delete m_page.data();
    delete m_profile;
}

namespace {
WebConverter* sharedConverter = nullptr;
}

WebConverter& WebConverter::shared()
{
    if (!sharedConverter) {
        sharedConverter = new WebConverter;
        // The engine tears its profiles down in a routine of its own when the
        // application object goes, before the application's children; our
        // page and profile must be gone by then. Routines run newest first.
        qAddPostRoutine([] {
            delete sharedConverter;
            sharedConverter = nullptr;
        });
    }
    return *sharedConverter;
}

void WebConverter::dropPage()
{
    if (m_page)
        m_page->deleteLater();
    m_page = nullptr;
    m_ready = false;
}

QCoro::Task<> WebConverter::prepare()
{
    if (m_ready && m_page)
        co_return;
    // A second call while the page loads waits for it rather than calling
    // into a page that has no converter yet.
    if (m_preparing) {
        co_await qCoro(this, &WebConverter::prepared);
        co_return;
    }
    if (!m_page) {
        auto* page = new QuietPage(m_profile, this);
        m_page = page;
        connect(page, &QWebEnginePage::renderProcessTerminated, this, [this, page] {
            if (m_page == page)
                dropPage();
        });
        m_preparing = true;
        page->setUrl(QUrl(QStringLiteral("about:blank")));
        co_await qCoro(page, &QWebEnginePage::loadFinished);
        m_preparing = false;
        if (m_page != page) {
            emit prepared();
            co_return;
        }
        page->runJavaScript(converterScript());
    }
    m_ready = true;
    emit prepared();
}

void WebConverter::startCall(const std::shared_ptr<Call>& call, const QString& script,
                             std::chrono::milliseconds timeout)
{
    QWebEnginePage* page = m_page;
    auto* timer = new QTimer(page);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, call, page] {
        if (call->answer)
            return;
        if (m_page == page)
            dropPage();
        call->deliver(std::nullopt);
    });
    connect(page, &QWebEnginePage::renderProcessTerminated, timer, [call] { call->deliver(QString()); });
    connect(page, &QObject::destroyed, timer, [call] { call->deliver(QString()); });
    timer->start(timeout);
    std::weak_ptr<Call> weak = call;
    page->runJavaScript(script, [weak, timer = QPointer<QTimer>(timer)](const QVariant& result) {
        if (timer)
            timer->deleteLater();
        if (auto call = weak.lock())
            call->deliver(result.typeId() == QMetaType::QString ? result.toString() : QString());
    });
}

QCoro::Task<std::optional<QString>> WebConverter::markdown(QString html, QDeadlineTimer deadline)
{
    co_await prepare();
    if (!m_page)
        co_return QString();
    // A caller's deadline shortens the time-out: a chapter that runs past the
    // reading's time is stopped where it is, not when it ends.
    const std::chrono::milliseconds timeout = std::min(
        m_timeout, std::chrono::duration_cast<std::chrono::milliseconds>(deadline.remainingTimeAsDuration()));
    if (timeout <= std::chrono::milliseconds(0))
        co_return std::nullopt;
    auto call = std::make_shared<Call>();
    startCall(call, scriptCall(html), timeout);
    co_await *call;
    co_return *call->answer;
}

QCoro::Task<> WebConverter::runForTesting(QString script)
{
    co_await prepare();
    if (!m_page)
        co_return;
    auto call = std::make_shared<Call>();
    startCall(call, script + QStringLiteral(";''"), m_timeout);
    co_await *call;
}

} // namespace quillmar
