#include "imports/web/web_converter.h"

#include "platform/resources.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>

#include <algorithm>

#include <signal.h>
#include <unistd.h>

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

// Text as a string literal of the page's script: data, never script. A
// lone half of a surrogate pair becomes the replacement character.
void appendLiteral(QString& script, QStringView text)
{
    static constexpr char16_t hex[] = u"0123456789abcdef";
    script += u'"';
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            script += text.sliced(i, 2);
            ++i;
        } else if (QChar::isSurrogate(c)) {
            script += QChar(QChar::ReplacementCharacter);
        } else if (c == u'"' || c == u'\\') {
            script += u'\\';
            script += QChar(c);
        } else if (c < 0x20 || c == 0x2028 || c == 0x2029) {
            // Older script engines end a string literal at the two separators.
            const char16_t escaped[] = {u'\\', u'u', hex[c >> 12], hex[(c >> 8) & 15], hex[(c >> 4) & 15], hex[c & 15]};
            script += QStringView(escaped, 6);
        } else {
            script += QChar(c);
        }
    }
    script += u'"';
}

// A chapter reaches the page in pieces of this many characters, so neither
// this process nor the engine's messages hold more than one piece's copies
// beside the chapter itself.
constexpr qsizetype ChapterPiece = 256 * 1024;

// The first line of one of a process's files in /proc, up to `length`
// bytes; none when it cannot be read.
std::optional<QByteArray> processLine(qint64 pid, const char* file, qint64 length)
{
    if (pid <= 0)
        return std::nullopt;
    QFile read(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(file)));
    if (!read.open(QIODevice::ReadOnly))
        return std::nullopt;
    return read.readLine(length);
}

// The resident bytes of a process; none when it cannot be read.
std::optional<qint64> residentBytes(qint64 pid)
{
    const std::optional<QByteArray> line = processLine(pid, "statm", 128);
    if (!line)
        return std::nullopt;
    const QList<QByteArray> fields = line->split(' ');
    bool number = false;
    const qint64 pages = fields.value(1).toLongLong(&number);
    if (!number)
        return std::nullopt;
    static const qint64 pageSize = sysconf(_SC_PAGESIZE);
    return pages * pageSize;
}

// The processor time a process has spent, its threads' user and system time
// together; none when it cannot be read.
std::optional<std::chrono::milliseconds> processorTime(qint64 pid)
{
    const std::optional<QByteArray> read = processLine(pid, "stat", 1024);
    if (!read)
        return std::nullopt;
    // The name, in parentheses, may hold spaces and parentheses itself: the
    // fields are counted from its last closing one, the state (field 3) first.
    const QByteArray& line = *read;
    const qsizetype nameEnd = line.lastIndexOf(')');
    if (nameEnd < 0)
        return std::nullopt;
    const QList<QByteArray> fields = line.sliced(nameEnd + 1).trimmed().split(' ');
    bool user = false;
    bool system = false;
    const qint64 ticks = fields.value(14 - 3).toLongLong(&user) + fields.value(15 - 3).toLongLong(&system);
    if (!user || !system)
        return std::nullopt;
    static const qint64 ticksPerSecond = sysconf(_SC_CLK_TCK);
    return std::chrono::milliseconds(ticks * 1000 / ticksPerSecond);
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

namespace {
// The converter's own blank page loads in a renderer that may have to
// start first, which on a busy machine takes seconds: the load is given at
// least this long, whatever short time-out a call has.
constexpr std::chrono::seconds kPageLoadLimit{60};
} // namespace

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

// The time a process's main thread has run or stood ready to run, waiting
// for a processor; none when the system does not tell it. A thread that
// neither runs nor waits for a processor sleeps: a busy machine slows it
// but never stills it.
std::optional<std::chrono::nanoseconds> scheduledTime(qint64 pid)
{
    const std::optional<QByteArray> line = processLine(pid, "schedstat", 128);
    if (!line)
        return std::nullopt;
    const QList<QByteArray> fields = line->trimmed().split(' ');
    bool ran = false;
    bool waited = false;
    const qint64 nanoseconds = fields.value(0).toLongLong(&ran) + fields.value(1).toLongLong(&waited);
    if (!ran || !waited)
        return std::nullopt;
    return std::chrono::nanoseconds(nanoseconds);
}

qint64 WebConverter::rendererPid() const
{
    return m_page ? m_page->renderProcessPid() : 0;
}

void WebConverter::sampleWork()
{
    const qint64 pid = rendererPid();
    if (pid <= 0)
        return;
    if (pid != m_workPid) {
        m_workBefore += m_rendererWork;
        m_rendererWork = {};
        m_workPid = pid;
    }
    if (const std::optional<std::chrono::milliseconds> spent = processorTime(pid))
        m_rendererWork = std::max(m_rendererWork, *spent);
}

std::optional<std::chrono::milliseconds> WebConverter::workTime()
{
    sampleWork();
    return m_workBefore + m_rendererWork;
}

void WebConverter::dropPage()
{
    // What the renderer did counts once it is gone; a renderer that died
    // keeps its last reading.
    sampleWork();
    m_workBefore += m_rendererWork;
    m_rendererWork = {};
    m_workPid = 0;
    if (m_page)
        m_page->deleteLater();
    m_page = nullptr;
    m_ready = false;
}

void WebConverter::endPage()
{
    // Deleting the page alone leaves a renderer caught in a long script
    // running, and growing, until the script ends.
    const qint64 pid = m_page ? m_page->renderProcessPid() : 0;
    dropPage();
    if (pid > 0)
        ::kill(pid_t(pid), SIGKILL);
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
        // The load ends, or the renderer dies first (the page is then
        // dropped), or it takes longer than its limit: the page is ended.
        // Nothing waits on a page that is gone.
        auto loaded = std::make_shared<Call>();
        connect(page, &QWebEnginePage::loadFinished, this, [loaded] { loaded->deliver(QString()); });
        connect(page, &QWebEnginePage::renderProcessTerminated, this, [loaded] { loaded->deliver(std::nullopt); });
        connect(page, &QObject::destroyed, this, [loaded] { loaded->deliver(std::nullopt); });
        auto* slow = new QTimer(page);
        slow->setSingleShot(true);
        connect(slow, &QTimer::timeout, this, [this, page, loaded] {
            if (loaded->answer)
                return;
            loaded->deliver(std::nullopt);
            if (m_page == page)
                endPage();
        });
        slow->start(std::max<std::chrono::milliseconds>(m_timeout, kPageLoadLimit));
        page->setUrl(QUrl(QStringLiteral("about:blank")));
        co_await *loaded;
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

QCoro::Task<std::optional<std::optional<QString>>>
WebConverter::sendChapter(QString html, QString pieces, QDeadlineTimer deadline,
                          std::optional<std::chrono::milliseconds> workUntil,
                          std::optional<std::chrono::milliseconds> workCap)
{
    QWebEnginePage* page = m_page;
    page->runJavaScript(pieces + QStringLiteral(" = [];0"));
    for (qsizetype at = 0; at < html.size();) {
        qsizetype end = std::min(html.size(), at + ChapterPiece);
        // A surrogate pair stays in one piece.
        if (end < html.size() && html[end - 1].isHighSurrogate())
            ++end;
        QString script = pieces + QStringLiteral(".push(");
        script.reserve(end - at + 64);
        appendLiteral(script, QStringView(html).sliced(at, end - at));
        script += QStringLiteral(");0");
        at = end;
        if (at == html.size()) {
            page->runJavaScript(script);
            break;
        }
        // One piece at a time, each once the page has taken the one before:
        // the engine's messages, in this process, never queue up the chapter.
        auto call = std::make_shared<Call>();
        startCall(call, script, deadline, workUntil, workCap);
        co_await *call;
        using Answer = std::optional<QString>;
        if (!*call->answer)
            co_return Answer();  // stopped: the answer is none
        if (m_page != page)
            co_return Answer(QString());
    }
    co_return std::nullopt;
}

void WebConverter::startCall(const std::shared_ptr<Call>& call, const QString& script, QDeadlineTimer end,
                             std::optional<std::chrono::milliseconds> workUntil,
                             std::optional<std::chrono::milliseconds> workCap)
{
    QWebEnginePage* page = m_page;
    auto* timer = new QTimer(page);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, call, page] {
        if (call->answer)
            return;
        m_lastStop = Stop::time;
        call->deliver(std::nullopt);
        if (m_page == page)
            endPage();
    });
    // The renderer's memory, looked at often enough that a page building
    // hundreds of megabytes a second is stopped within a few of them, and
    // the work it has done: the last amount read, and the passing time
    // since it last grew or its main thread last ran or waited for a
    // processor. A renderer kept waiting by a busy machine is slowed, and
    // only one that sleeps through the time-out hangs.
    struct Progress {
        std::chrono::milliseconds work{-1};
        std::chrono::nanoseconds scheduled{-1};
        QElapsedTimer since;
    };
    auto progress = std::make_shared<Progress>();
    progress->since.start();
    auto* watch = new QTimer(timer);
    connect(watch, &QTimer::timeout, this, [this, call, page, workUntil, workCap, progress] {
        if (call->answer || m_page != page)
            return;
        const std::optional<qint64> resident = residentBytes(page->renderProcessPid());
        const std::chrono::milliseconds worked = workTime().value_or(std::chrono::milliseconds(0));
        const std::optional<std::chrono::nanoseconds> scheduled = scheduledTime(page->renderProcessPid());
        if (worked > progress->work || (scheduled && *scheduled > progress->scheduled)) {
            progress->work = worked;
            progress->scheduled = scheduled.value_or(progress->scheduled);
            progress->since.restart();
        }
        if (resident && *resident > m_memoryLimit)
            m_lastStop = Stop::memory;
        else if (workUntil && worked >= *workUntil)
            m_lastStop = Stop::work;
        else if (workCap && (worked >= *workCap || progress->since.elapsed() >= m_timeout.count()))
            m_lastStop = Stop::time;
        else
            return;
        call->deliver(std::nullopt);
        endPage();
    });
    watch->start(15);
    connect(page, &QWebEnginePage::renderProcessTerminated, timer, [call] { call->deliver(QString()); });
    connect(page, &QObject::destroyed, timer, [call] { call->deliver(QString()); });
    if (!end.isForever())
        timer->start(std::max(std::chrono::duration_cast<std::chrono::milliseconds>(end.remainingTimeAsDuration()),
                              std::chrono::milliseconds(1)));
    std::weak_ptr<Call> weak = call;
    page->runJavaScript(script, [weak, timer = QPointer<QTimer>(timer)](const QVariant& result) {
        if (timer)
            timer->deleteLater();
        if (auto call = weak.lock())
            call->deliver(result.typeId() == QMetaType::QString ? result.toString() : QString());
    });
}

QCoro::Task<std::optional<QString>> WebConverter::markdown(QString html, QDeadlineTimer deadline,
                                                          std::optional<std::chrono::milliseconds> workUntil)
{
    // A renderer that kept much of what earlier chapters built is replaced,
    // so what this chapter may build is measured from a fresh start; not
    // while it works on another caller's chapter.
    if (m_page && m_ready && m_calls == 0) {
        const std::optional<qint64> resident = residentBytes(m_page->renderProcessPid());
        if (resident && *resident > m_memoryLimit / 4 * 3)
            endPage();
    }
    co_await prepare();
    if (!m_page)
        co_return QString();
    // A caller that counts work has the time-out counted in work: the call
    // may work that long, however long a busy machine makes it wait. Else
    // the caller's deadline shortens the time-out: a chapter that runs past
    // the reading's time is stopped where it is, not when it ends.
    const std::chrono::milliseconds workedBefore = workTime().value_or(std::chrono::milliseconds(0));
    const std::optional<std::chrono::milliseconds> workCap =
        workUntil ? std::optional(workedBefore + m_timeout) : std::nullopt;
    const QDeadlineTimer callEnd = workUntil ? deadline : std::min(deadline, QDeadlineTimer(m_timeout));
    if (callEnd.hasExpired()) {
        m_lastStop = Stop::time;
        co_return std::nullopt;
    }
    if (workUntil && workedBefore >= *workUntil) {
        m_lastStop = Stop::work;
        co_return std::nullopt;
    }
    // Each call keeps its pieces under a name of its own.
    const QString pieces = QStringLiteral("window.chapterPieces") + QString::number(++m_sent);
    ++m_calls;
    const std::optional<std::optional<QString>> stopped =
        co_await sendChapter(std::move(html), pieces, callEnd, workUntil, workCap);
    if (stopped || !m_page) {
        --m_calls;
        co_return stopped ? *stopped : QString();
    }
    auto call = std::make_shared<Call>();
    startCall(call,
              QStringLiteral("(function(){ try { var html = ") + pieces + QStringLiteral(".join(''); delete ") + pieces
                  + QStringLiteral("; var r = window.toMarkdown(html); return typeof r === 'string' ? r : ''; }"
                                   " catch (e) { return ''; } })()"),
              callEnd, workUntil, workCap);
    co_await *call;
    --m_calls;
    co_return *call->answer;
}

QCoro::Task<> WebConverter::runForTesting(QString script)
{
    co_await prepare();
    if (!m_page)
        co_return;
    auto call = std::make_shared<Call>();
    startCall(call, script + QStringLiteral(";''"), QDeadlineTimer(m_timeout), std::nullopt, std::nullopt);
    co_await *call;
}

} // namespace quillmar
