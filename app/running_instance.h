#pragma once

// One Quillmar per user session. The first process holds a lock on a file in
// the runtime folder for as long as it lives (the kernel lets go of it when
// the process ends, however it ends), owns the session-bus name and serves the
// desktop's application interface (Activate, Open, ActivateAction) and the
// three intents on one object; a later launch hands its request over and
// ends. A user-only socket in the runtime folder carries the same requests,
// served beside the bus, so a launch from a shell without the session bus
// reaches it too. A later launch never runs beside a live holder
// of the lock, also when that one stopped answering.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QElapsedTimer;
class QThread;

namespace quillmar {

inline const QString kInstanceService = QStringLiteral("com.brackenshore.Quillmar");
inline const QString kInstancePath = QStringLiteral("/com/brackenshore/Quillmar");
inline const QString kApplicationInterface = QStringLiteral("org.freedesktop.Application");
inline const QString kIntentsInterface = QStringLiteral("com.brackenshore.Quillmar.Intents");

// The limits on what another program may send.
constexpr int kMaxOpenLinks = 100;
constexpr qint64 kMaxSocketRequest = 64 * 1024;
constexpr int kSocketRequestMs = 2000;
// How long a later launch waits for a sign of life from a running instance
// before it tells the person that Quillmar does not answer. The sign comes
// from a thread that the instance's own work (a large library loading) never
// holds up, so only a stopped or stuck process misses it.
constexpr int kAnswerMs = 5000;
// A Quillmar that holds the lock but serves nothing yet is still starting
// (a launch that has just become Quillmar, on a busy machine): it is waited
// for this long before the person is told that it does not answer.
constexpr int kStartingMs = 30000;
// How long a launch that holds the lock waits for the socket of a Quillmar
// that let the lock go, and is ending, to go.
constexpr int kEndingMs = 60000;
// How often a later launch asks again while it waits for its request to be
// taken; and how long it waits in all for a live instance to take it.
constexpr int kAliveCheckMs = 1000;
constexpr int kHandOverMs = 300000;
// After this long without a reply from an instance that still shows signs of
// life, the launch tells the person it is still waiting.
constexpr int kStillWaitingMs = 10000;

// One call on the instance: an Application method ("Activate", "Open",
// "ActivateAction") or an intent ("SaveLink", "ReadLatest", "UnreadCount").
struct InstanceCall {
    QString method;
    QVariantList arguments;
};

// The startup token of this launch, for the window that is raised.
QVariantMap launchPlatformData();
// A plain activation, the links to open, or a desktop action.
InstanceCall activateCall();
InstanceCall openCall(const QStringList& links);
InstanceCall actionCall(const QString& name);

class RunningInstance final : public QObject {
    Q_OBJECT
public:
    enum class Transport { Bus, Socket };
    // Bus: the session bus when there is one, and the socket. Socket: only
    // the socket (tests).
    explicit RunningInstance(Transport transport = Transport::Bus, QObject* parent = nullptr);
    ~RunningInstance() override;

    // Answers an intent; `reply` takes the values the method returns.
    using IntentHandler =
        std::function<void(const QString& method, const QVariantList& arguments, std::function<void(QVariantList)> reply)>;
    void setIntentHandler(IntentHandler handler) { m_intents = std::move(handler); }
    // Told once per call, after kStillWaitingMs without a reply: whether
    // the instance has taken the request (its main thread answers, and it
    // takes requests in the order they come) and works on it, or not yet.
    void setStillWaiting(std::function<void(bool taken)> told) { m_stillWaiting = std::move(told); }
    // What came before a request and has not acted yet (a quit signal the
    // event loop has not read) acts first, on the main thread, before the
    // request is taken or answered that Quillmar quits.
    void setBeforeRequest(std::function<void()> first) { m_beforeRequest = std::move(first); }

    // Takes the lock of the one instance: true when this process holds it
    // (now or already), false while another live process holds it. A lock
    // left by a process that died is free at once. Without a runtime folder
    // to lock in, true.
    bool takeLock();
    bool holdsLock() const { return m_lockFd >= 0; }
    // Takes the one instance: true when this process now holds the lock and
    // serves it. False when another process has it (then `answers` and
    // `call`) or nothing could be served (with the lock held, the process
    // then runs on its own).
    bool claim();
    bool serving() const { return m_serving; }
    // Whether the running instance shows a sign of life within `timeoutMs`,
    // waiting for one that is still starting. The bus library's thread or
    // the socket's thread answers, so an instance whose main thread is busy
    // (starting, loading its library) answers; a stopped one does not. One
    // that holds the lock and serves nothing yet is still starting, and is
    // waited for up to kStartingMs; when the lock is let go meanwhile this
    // launch takes it (the answer is then false, and `holdsLock` true).
    bool answers(int timeoutMs = kAnswerMs);
    // Sends a call to the running instance and waits for its reply for as
    // long as the instance lives, at most `timeoutMs`: a busy instance takes
    // the call late. None when the instance stops answering or is gone.
    std::optional<QVariantList> call(const InstanceCall& call, int timeoutMs = kHandOverMs);
    // The socket's and the lock's paths in the runtime folder.
    static QString socketPath();
    static QString lockPath();

    // A Quillmar that is quitting takes no request but a sign of life: it
    // answers each that it is quitting, and the launch waits for it to end
    // and then starts in its place. Any thread may ask.
    void setQuitting(bool quitting) { m_quitting.store(quitting); }
    bool quitting() const { return m_quitting.load() || m_ended.load(); }
    // The event loop has ended (the application quits, whatever held it):
    // each request handed to the main thread and not taken yet is answered
    // that Quillmar quits, as is every later one, so no launch is left
    // without an answer while this process ends. Called by itself when the
    // application is about to quit, once this instance serves.
    void takeNoMore();
    // Whether the last `call` was answered that the instance is quitting.
    bool metQuitting() const { return m_metQuitting; }

    // Handles a call as though it came from outside (both transports).
    void handle(const QString& method, const QVariantList& arguments, std::function<void(QVariantList)> reply);
    // From any thread: hands a request to the main thread to be handled
    // there, or answers it that Quillmar quits once it takes no more.
    void handOn(const QString& method, const QVariantList& arguments, std::function<void(QVariantList)> reply);

signals:
    void activateRequested(const QVariantMap& platformData);
    // The quillmar: links of an Open request, before it is answered.
    void linksTaken(const QStringList& links);
    void openRequested(const QStringList& links, const QVariantMap& platformData);
    void actionRequested(const QString& name, const QVariantMap& platformData);

private:
    bool claimBus();
    bool claimSocket();
    std::optional<QVariantList> callBus(const InstanceCall& call, int timeoutMs);
    std::optional<QVariantList> callSocket(const InstanceCall& call, int timeoutMs);
    bool answersOnce(int timeoutMs);
    // Whether the holder of the lock serves requests yet: its name is on
    // the bus or its socket takes connections (a stopped one's too).
    bool serves();
    // Whether the running instance is on the session bus, which is then the
    // way to it.
    bool instanceOnBus() const;
    void tellStillWaiting(const QElapsedTimer& waited, bool& told);
    // Whether the instance's main thread answers within `timeoutMs`.
    bool mainThreadAnswers(int timeoutMs);

    Transport m_transport;
    bool m_serving = false;
    bool m_onBus = false;
    QObject* m_exported = nullptr;
    // The socket is served on a thread of its own, so it answers "Ping"
    // while the main thread works; other requests go to the main thread.
    QThread* m_socketThread = nullptr;
    QObject* m_socketServer = nullptr; // lives on that thread
    IntentHandler m_intents;
    std::function<void(bool)> m_stillWaiting;
    std::function<void()> m_beforeRequest;
    int m_lockFd = -1;
    std::atomic<bool> m_quitting{false};
    // Set once, under the lock a request is handed to the main thread with.
    std::atomic<bool> m_ended{false};
    std::mutex m_handing;
    bool m_metQuitting = false;
};

} // namespace quillmar
