#include "app/running_instance.h"

#include "platform/log.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QStandardPaths>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace quillmar {

namespace {

bool isApplicationMethod(const QString& method)
{
    return method == QLatin1String("Activate") || method == QLatin1String("Open") ||
           method == QLatin1String("ActivateAction");
}

bool isQuillmarLink(const QString& uri) { return uri.startsWith(QLatin1String("quillmar:"), Qt::CaseInsensitive); }

// The reply `handle` gives while quitting; each way out says so in its own
// words: the socket as {"quitting": true}, the bus as the error below.
const QString kQuittingMark = QStringLiteral("com.brackenshore.Quillmar.Quitting");
const QVariantList& quittingReply()
{
    static const QVariantList reply{QVariant(kQuittingMark)};
    return reply;
}
bool isQuittingReply(const QVariantList& values)
{
    return values.size() == 1 && values.front().metaType() == QMetaType::fromType<QString>() &&
           values.front().toString() == kQuittingMark;
}

// Answers a D-Bus call later, when the handler replies.
std::function<void(QVariantList)> delayedReply(QDBusContext& context)
{
    context.setDelayedReply(true);
    QDBusMessage message = context.message();
    QDBusConnection connection = context.connection();
    return [message, connection](QVariantList values) mutable {
        if (isQuittingReply(values))
            connection.send(message.createErrorReply(kQuittingMark, QStringLiteral("Quillmar is quitting")));
        else
            connection.send(message.createReply(values));
    };
}

// The object on the bus. Qt hands the call's context to it, not to the
// adaptor that answers the call.
class Exported final : public QObject, public QDBusContext {
    Q_OBJECT
public:
    using QObject::QObject;
};

class ApplicationAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    ApplicationAdaptor(QObject* parent, RunningInstance& instance) : QDBusAbstractAdaptor(parent), m_instance(instance) {}

public slots:
    void Activate(const QVariantMap& platformData)
    {
        m_instance.handle(QStringLiteral("Activate"), {platformData}, delayedReply(*static_cast<Exported*>(parent())));
    }
    void Open(const QStringList& uris, const QVariantMap& platformData)
    {
        m_instance.handle(QStringLiteral("Open"), {uris, platformData}, delayedReply(*static_cast<Exported*>(parent())));
    }
    void ActivateAction(const QString& name, const QVariantList& parameter, const QVariantMap& platformData)
    {
        m_instance.handle(QStringLiteral("ActivateAction"), {name, QVariant(parameter), platformData},
                          delayedReply(*static_cast<Exported*>(parent())));
    }

private:
    RunningInstance& m_instance;
};

class IntentsAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.brackenshore.Quillmar.Intents")
public:
    IntentsAdaptor(QObject* parent, RunningInstance& instance) : QDBusAbstractAdaptor(parent), m_instance(instance) {}

public slots:
    bool SaveLink(const QString& url, QString& dialog)
    {
        m_instance.handle(QStringLiteral("SaveLink"), {url}, delayedReply(*static_cast<Exported*>(parent())));
        dialog.clear();
        return false;
    }
    QString ReadLatest()
    {
        m_instance.handle(QStringLiteral("ReadLatest"), {}, delayedReply(*static_cast<Exported*>(parent())));
        return {};
    }
    // Answered on the main thread, once it is free: a launch waiting on an
    // earlier request learns that it was taken.
    bool Responsive() { return true; }
    int UnreadCount(QString& dialog)
    {
        m_instance.handle(QStringLiteral("UnreadCount"), {}, delayedReply(*static_cast<Exported*>(parent())));
        dialog.clear();
        return 0;
    }

private:
    RunningInstance& m_instance;
};

QByteArray encode(const QVariantMap& object)
{
    return QJsonDocument(QJsonObject::fromVariantMap(object)).toJson(QJsonDocument::Compact) + '\n';
}

// Serves the socket on its own thread: reads each request there, answers
// "Ping" at once, and hands the others to the instance on the main thread,
// whose reply comes back here to be written.
class SocketServer final : public QObject {
    Q_OBJECT
public:
    explicit SocketServer(RunningInstance& instance) : m_instance(instance) {}

    bool listen(const QString& path)
    {
        m_server = new QLocalServer(this);
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        if (!m_server->listen(path)) {
            logLine(QStringLiteral("instance"),
                    QStringLiteral("Could not listen on %1: %2").arg(path, m_server->errorString()));
            return false;
        }
        connect(m_server, &QLocalServer::newConnection, this, &SocketServer::accept);
        return true;
    }

private:
    void accept()
    {
        while (QLocalSocket* connection = m_server->nextPendingConnection()) {
            connection->setParent(this);
            auto* buffer = new QByteArray;
            auto* timer = new QTimer(connection);
            timer->setSingleShot(true);
            connect(connection, &QLocalSocket::disconnected, connection, &QObject::deleteLater);
            connect(connection, &QObject::destroyed, connection, [buffer] { delete buffer; });
            connect(timer, &QTimer::timeout, connection, [connection] {
                logLine(QStringLiteral("instance"), QStringLiteral("A request did not finish in time; closed"));
                connection->abort();
            });
            timer->start(kSocketRequestMs);
            connect(connection, &QLocalSocket::readyRead, this, [this, connection, buffer, timer] {
                if (!timer->isActive())
                    return;
                buffer->append(connection->readAll());
                const qsizetype end = buffer->indexOf('\n');
                if (end < 0 && buffer->size() <= kMaxSocketRequest)
                    return;
                if (end < 0 || end > kMaxSocketRequest) {
                    timer->stop();
                    logLine(QStringLiteral("instance"), QStringLiteral("A request was too long; closed"));
                    connection->abort();
                    return;
                }
                timer->stop();
                const QJsonDocument document = QJsonDocument::fromJson(buffer->left(end));
                const QJsonObject object = document.object();
                const QString method = object.value(QLatin1String("method")).toString();
                if (!document.isObject() || method.isEmpty() || !object.value(QLatin1String("arguments")).isArray()) {
                    logLine(QStringLiteral("instance"), QStringLiteral("A request could not be read; closed"));
                    connection->abort();
                    return;
                }
                QPointer<QLocalSocket> guarded(connection);
                QPointer<SocketServer> server(this);
                auto reply = [server, guarded](QVariantList values) {
                    // Whichever thread replies, the socket is written on its own.
                    QMetaObject::invokeMethod(
                        server,
                        [guarded, values] {
                            if (!guarded)
                                return;
                            guarded->write(isQuittingReply(values)
                                               ? encode({{QStringLiteral("quitting"), true}})
                                               : encode({{QStringLiteral("reply"), values}}));
                            guarded->flush();
                            guarded->disconnectFromServer();
                        },
                        Qt::QueuedConnection);
                };
                if (method == QLatin1String("Ping")) {
                    reply({}); // a sign of life, whatever the main thread is doing
                    return;
                }
                m_instance.handOn(method, object.value(QLatin1String("arguments")).toArray().toVariantList(), reply);
            });
        }
    }

    RunningInstance& m_instance;
    QLocalServer* m_server = nullptr;
};

} // namespace

QVariantMap launchPlatformData()
{
    QVariantMap data;
    const QByteArray startup = qgetenv("DESKTOP_STARTUP_ID");
    if (!startup.isEmpty())
        data.insert(QStringLiteral("desktop-startup-id"), QString::fromUtf8(startup));
    const QByteArray token = qgetenv("XDG_ACTIVATION_TOKEN");
    if (!token.isEmpty())
        data.insert(QStringLiteral("activation-token"), QString::fromUtf8(token));
    return data;
}

InstanceCall activateCall() { return {QStringLiteral("Activate"), {launchPlatformData()}}; }

InstanceCall openCall(const QStringList& links) { return {QStringLiteral("Open"), {links, launchPlatformData()}}; }

InstanceCall actionCall(const QString& name)
{
    return {QStringLiteral("ActivateAction"), {name, QVariant(QVariantList()), launchPlatformData()}};
}

RunningInstance::RunningInstance(Transport transport, QObject* parent) : QObject(parent), m_transport(transport) {}

RunningInstance::~RunningInstance()
{
    takeNoMore();
    if (m_serving && m_onBus) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterObject(kInstancePath);
        bus.unregisterService(kInstanceService);
    }
    if (m_socketThread) {
        // Replies already handed to the socket's thread are written first.
        QMetaObject::invokeMethod(m_socketServer, [] {}, Qt::BlockingQueuedConnection);
        m_socketThread->quit();
        m_socketThread->wait();
    }
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

QString RunningInstance::lockPath()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? QString() : runtime + QStringLiteral("/quillmar.lock");
}

bool RunningInstance::takeLock()
{
    if (m_lockFd >= 0)
        return true;
    const QString path = lockPath();
    if (path.isEmpty())
        return true;
    // An advisory lock on an open file: it goes with the process, so a crash
    // or a kill leaves nothing to clean up. The file itself stays.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        logLine(QStringLiteral("instance"),
                QStringLiteral("Could not open %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        return true;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return false;
        logLine(QStringLiteral("instance"),
                QStringLiteral("Could not lock %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error))));
        return true;
    }
    // The holder's process id, for a person who wants to know which one.
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    if (::ftruncate(fd, 0) != 0 || ::write(fd, pid.constData(), size_t(pid.size())) != pid.size())
        logLine(QStringLiteral("instance"), QStringLiteral("Could not write the process id into %1").arg(path));
    m_lockFd = fd;
    return true;
}

QString RunningInstance::socketPath()
{
    // Qt makes sure the runtime folder is the user's own and 0700.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? QString() : runtime + QStringLiteral("/quillmar-instance");
}

bool RunningInstance::claim()
{
    if (m_serving)
        return true;
    if (!takeLock())
        return false;
    // Both, so that a launch reaches it from a shell with the session bus
    // and from one without (over ssh, a text console, a service).
    if (m_transport == Transport::Bus && QDBusConnection::sessionBus().isConnected()) {
        m_onBus = claimBus();
        if (!m_onBus)
            logLine(QStringLiteral("instance"), QStringLiteral("Could not serve on the session bus"));
    }
    const bool onSocket = claimSocket();
    m_serving = m_onBus || onSocket;
    if (m_serving && QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &RunningInstance::takeNoMore);
    return m_serving;
}

bool RunningInstance::claimBus()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The object is there before the name, so a call that comes as soon as
    // the name is ours finds it.
    m_exported = new Exported(this);
    new ApplicationAdaptor(m_exported, *this);
    new IntentsAdaptor(m_exported, *this);
    if (!bus.registerObject(kInstancePath, m_exported, QDBusConnection::ExportAdaptors)) {
        logLine(QStringLiteral("instance"), QStringLiteral("Could not serve the application object on the bus"));
        delete m_exported;
        m_exported = nullptr;
        return false;
    }
    const auto reply = bus.interface()->registerService(kInstanceService, QDBusConnectionInterface::DontQueueService,
                                                         QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered)
        return true;
    bus.unregisterObject(kInstancePath);
    delete m_exported;
    m_exported = nullptr;
    return false;
}

bool RunningInstance::claimSocket()
{
    const QString path = socketPath();
    if (path.isEmpty())
        return false;
    // Two launches at once: only one looks and listens at a time.
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lock.lock()) {
        logLine(QStringLiteral("instance"), QStringLiteral("Could not lock %1.lock").arg(path));
        return false;
    }
    const auto answered = [&path] {
        QLocalSocket probe;
        probe.connectToServer(path);
        if (!probe.waitForConnected(1000))
            return false;
        probe.abort();
        return true;
    };
    if (answered()) {
        // With the one lock ours, what answers is a Quillmar that has let
        // the lock go and is ending (this launch waited for it to quit and
        // starts in its place): on a busy machine its socket may outlast the
        // lock a while. It is waited for; without the lock it is another
        // Quillmar, which keeps its socket.
        if (!holdsLock()) {
            logLine(QStringLiteral("instance"), QStringLiteral("Another Quillmar answers on %1").arg(path));
            return false;
        }
        const QDeadlineTimer ending(kEndingMs);
        do {
            if (ending.hasExpired()) {
                logLine(QStringLiteral("instance"),
                        QStringLiteral("A Quillmar that has let the lock go still answers on %1").arg(path));
                return false;
            }
            QThread::msleep(50);
        } while (answered());
        // It closes its socket, then takes the file away: that goes first,
        // so it takes away none of ours.
        const QDeadlineTimer removed(1000);
        while (QFile::exists(path) && !removed.hasExpired())
            QThread::msleep(10);
    }
    // Nobody answers: what is left is a crashed run's socket.
    QLocalServer::removeServer(path);
    auto* thread = new QThread(this);
    thread->setObjectName(QStringLiteral("instance socket"));
    auto* server = new SocketServer(*this);
    server->moveToThread(thread);
    connect(thread, &QThread::finished, server, &QObject::deleteLater);
    thread->start();
    bool listening = false;
    QMetaObject::invokeMethod(server, [server, path, &listening] { listening = server->listen(path); },
                              Qt::BlockingQueuedConnection);
    if (!listening) {
        thread->quit();
        thread->wait();
        delete thread;
        return false;
    }
    m_socketThread = thread;
    m_socketServer = server;
    return listening;
}

void RunningInstance::handOn(const QString& method, const QVariantList& arguments,
                             std::function<void(QVariantList)> reply)
{
    {
        // Handed on under the lock `takeNoMore` ends the handing with, so
        // the main thread finds each request handed on before it.
        const std::lock_guard lock(m_handing);
        if (!quitting()) {
            QMetaObject::invokeMethod(
                this, [this, method, arguments, reply] { handle(method, arguments, reply); }, Qt::QueuedConnection);
            return;
        }
    }
    // Said here too: a main thread that has quit takes nothing.
    logLine(QStringLiteral("instance"), QStringLiteral("A request came while quitting; the launch starts anew"));
    reply(quittingReply());
}

void RunningInstance::takeNoMore()
{
    {
        const std::lock_guard lock(m_handing);
        if (m_ended.exchange(true))
            return;
    }
    if (!QCoreApplication::instance() || QThread::currentThread() != QCoreApplication::instance()->thread())
        return;
    // The requests handed to the main thread that its loop did not get to,
    // from the socket's thread and from the bus, are answered now.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    if (m_exported)
        QCoreApplication::sendPostedEvents(m_exported, QEvent::MetaCall);
}

void RunningInstance::handle(const QString& method, const QVariantList& arguments,
                             std::function<void(QVariantList)> reply)
{
    // A quit signal that came before this request acts before it: the quit
    // is then turned back by it, or has gone on and it is answered so.
    if (m_beforeRequest && !m_ended.load() && method != QLatin1String("Ping") && method != QLatin1String("Responsive"))
        m_beforeRequest();
    if (method == QLatin1String("Ping")) {
        reply({}); // a later launch asking whether this one answers
    } else if (quitting() && method != QLatin1String("Responsive")) {
        logLine(QStringLiteral("instance"), QStringLiteral("A request came while quitting; the launch starts anew"));
        reply(quittingReply());
    } else if (method == QLatin1String("Responsive")) {
        reply({true}); // the main thread is free: what came before was taken
    } else if (method == QLatin1String("Activate")) {
        reply({});
        emit activateRequested(arguments.value(0).toMap());
    } else if (method == QLatin1String("Open")) {
        QStringList links;
        const QStringList uris = arguments.value(0).toStringList();
        for (const QString& uri : uris) {
            if (links.size() == kMaxOpenLinks) {
                logLine(QStringLiteral("instance"), QStringLiteral("Only the first %1 links are opened").arg(kMaxOpenLinks));
                break;
            }
            if (isQuillmarLink(uri))
                links << uri;
            else
                logLine(QStringLiteral("instance"), QStringLiteral("Not a quillmar: link, not opened"));
        }
        if (!links.isEmpty())
            emit linksTaken(links);
        reply({});
        if (!links.isEmpty())
            emit openRequested(links, arguments.value(1).toMap());
    } else if (method == QLatin1String("ActivateAction")) {
        reply({});
        emit actionRequested(arguments.value(0).toString(), arguments.value(2).toMap());
    } else if (m_intents && (method == QLatin1String("SaveLink") || method == QLatin1String("ReadLatest") ||
                             method == QLatin1String("UnreadCount"))) {
        m_intents(method, arguments, std::move(reply));
    } else {
        logLine(QStringLiteral("instance"), QStringLiteral("Unknown request %1").arg(method.left(40)));
        reply({});
    }
}

bool RunningInstance::answers(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    const QDeadlineTimer starting(std::max(timeoutMs, kStartingMs));
    for (;;) {
        if (answersOnce(int(std::max<qint64>(1, deadline.remainingTime()))))
            return true;
        // Nobody to ask yet: the holder of the lock may still be starting,
        // which on a busy machine takes its time (it has the whole of
        // `timeoutMs` to answer once it serves); or it has ended.
        if (!serves()) {
            if (takeLock() || starting.hasExpired())
                return false;
            deadline.setRemainingTime(timeoutMs);
        } else if (deadline.hasExpired()) {
            return false;
        }
        QThread::msleep(100);
    }
}

bool RunningInstance::serves()
{
    if (instanceOnBus())
        return true;
    const QString path = socketPath();
    if (path.isEmpty())
        return false;
    QLocalSocket probe;
    probe.connectToServer(path);
    const bool connected = probe.waitForConnected(1000);
    if (connected)
        probe.abort();
    return connected;
}

bool RunningInstance::instanceOnBus() const
{
    if (m_transport != Transport::Bus)
        return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface()->isServiceRegistered(kInstanceService);
}

bool RunningInstance::answersOnce(int timeoutMs)
{
    // The bus when the instance is on it; else its socket, which an
    // instance started without the bus serves alone.
    if (instanceOnBus()) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        // The bus library answers Peer.Ping on its connection's own thread,
        // so a main thread that is busy loading does not keep the answer back;
        // a stopped process gives none.
        QDBusMessage message = QDBusMessage::createMethodCall(kInstanceService, kInstancePath,
                                                              QStringLiteral("org.freedesktop.DBus.Peer"),
                                                              QStringLiteral("Ping"));
        message.setAutoStartService(false);
        return bus.call(message, QDBus::Block, timeoutMs).type() == QDBusMessage::ReplyMessage;
    }
    return callSocket(InstanceCall{QStringLiteral("Ping"), {}}, timeoutMs).has_value();
}

std::optional<QVariantList> RunningInstance::call(const InstanceCall& call, int timeoutMs)
{
    m_metQuitting = false;
    if (instanceOnBus())
        return callBus(call, timeoutMs);
    return callSocket(call, timeoutMs);
}

bool RunningInstance::mainThreadAnswers(int timeoutMs)
{
    const InstanceCall probe{QStringLiteral("Responsive"), {}};
    if (instanceOnBus()) {
        QDBusMessage message =
            QDBusMessage::createMethodCall(kInstanceService, kInstancePath, kIntentsInterface, probe.method);
        message.setAutoStartService(false);
        const QDBusMessage reply = QDBusConnection::sessionBus().call(message, QDBus::Block, timeoutMs);
        return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
    }
    const std::optional<QVariantList> reply = callSocket(probe, timeoutMs);
    return reply && reply->value(0).toBool();
}

void RunningInstance::tellStillWaiting(const QElapsedTimer& waited, bool& told)
{
    if (told || waited.elapsed() < kStillWaitingMs)
        return;
    told = true;
    if (m_stillWaiting)
        m_stillWaiting(mainThreadAnswers(kAnswerMs));
}

std::optional<QVariantList> RunningInstance::callBus(const InstanceCall& call, int timeoutMs)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        kInstanceService, kInstancePath, isApplicationMethod(call.method) ? kApplicationInterface : kIntentsInterface,
        call.method);
    message.setArguments(call.arguments);
    message.setAutoStartService(false);
    QDBusPendingCallWatcher watcher(QDBusConnection::sessionBus().asyncCall(message, timeoutMs));
    // A busy instance takes the call late; wait for as long as it lives.
    QEventLoop loop;
    QTimer check;
    bool alive = true;
    QElapsedTimer waited;
    waited.start();
    bool told = false;
    connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
    connect(&check, &QTimer::timeout, &loop, [&] {
        if (watcher.isFinished())
            return;
        check.stop();
        tellStillWaiting(waited, told);
        alive = answersOnce(kAnswerMs);
        if (!alive)
            loop.quit();
        else
            check.start();
    });
    check.start(kAliveCheckMs);
    if (!watcher.isFinished())
        loop.exec();
    if (!alive && !watcher.isFinished())
        return std::nullopt;
    watcher.waitForFinished();
    const QDBusMessage reply = watcher.reply();
    if (reply.type() == QDBusMessage::ErrorMessage && reply.errorName() == kQuittingMark)
        m_metQuitting = true;
    if (reply.type() != QDBusMessage::ReplyMessage)
        return std::nullopt;
    return reply.arguments();
}

std::optional<QVariantList> RunningInstance::callSocket(const InstanceCall& call, int timeoutMs)
{
    const QString path = socketPath();
    if (path.isEmpty())
        return std::nullopt;
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(std::min(timeoutMs, 1000)))
        return std::nullopt;
    socket.write(encode({{QStringLiteral("method"), call.method}, {QStringLiteral("arguments"), call.arguments}}));
    if (!socket.waitForBytesWritten(timeoutMs))
        return std::nullopt;
    QByteArray answer;
    const QDeadlineTimer deadline(timeoutMs);
    const bool ping = call.method == QLatin1String("Ping");
    QElapsedTimer waited;
    waited.start();
    bool told = false;
    while (!answer.contains('\n')) {
        if (!ping)
            tellStillWaiting(waited, told);
        const int wait = int(std::min<qint64>(ping ? timeoutMs : kAliveCheckMs, deadline.remainingTime()));
        if (socket.waitForReadyRead(std::max(wait, 1))) {
            answer += socket.readAll();
            continue;
        }
        answer += socket.readAll();
        // Closed, out of time, or no reply yet from a busy instance: ask
        // whether it lives before waiting on, asking again within that time
        // should one question go astray on a loaded machine.
        if (socket.state() != QLocalSocket::ConnectedState || deadline.hasExpired() || ping || !answers(kAnswerMs))
            break;
    }
    const QJsonDocument document = QJsonDocument::fromJson(answer.left(answer.indexOf('\n')));
    if (!document.isObject())
        return std::nullopt;
    if (document.object().value(QLatin1String("quitting")).toBool()) {
        m_metQuitting = true;
        return std::nullopt;
    }
    return document.object().value(QLatin1String("reply")).toArray().toVariantList();
}

} // namespace quillmar

#include "running_instance.moc"
