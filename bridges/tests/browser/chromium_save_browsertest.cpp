// The Quillmar button in a real Chromium: headless, with a throwaway profile,
// the unpacked extension of this build loaded, and the host manifest written
// into the profile by the application's own writer. The button is pressed on
// a page served from this machine; the article must land in the Inbox and
// the host's reply must reach the button.
//
// Chromium is driven over its DevTools pipe (file descriptors 3 and 4). Runs
// in a loopback-only network namespace (tools/run-tests.sh).
#include "app/native_manifests.h"
#include "platform/testing/ci.h"
#include "platform/testing/local_http_server.h"
#include "store/article_file.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <iostream>
#include <string>
#include <vector>

extern char** environ;

namespace quillmar {
namespace {

const QString kHost = QStringLiteral(QUILLMAR_HOST_PROGRAM);
const QString kExtensionFolder = QStringLiteral(QUILLMAR_RESOURCE_DIR "/dist/chrome");
const QString kTitle = QStringLiteral("A Quiet Morning on the Marsh");
const QString kSentence = QStringLiteral("The herons stood in the shallows long before the first light");
const QString kSite = QStringLiteral("Marsh Notes");

QByteArray articlePage()
{
    QFile page(QStringLiteral(QUILLMAR_SOURCE_DIR "/bridges/tests/fixtures/marsh.html"));
    return page.open(QIODevice::ReadOnly) ? page.readAll() : QByteArray();
}

// An id in the extension's namespace from its key: its origin as the host
// manifest admits it.
QString ownExtensionId()
{
    const QString origin = kOwnChromeOrigin;
    return origin.mid(QStringLiteral("chrome-extension://").size()).chopped(1);
}

// A headless Chromium spoken to over the DevTools pipe.
class Browser final {
public:
    Browser() = default;
    Browser(const Browser&) = delete;
    Browser& operator=(const Browser&) = delete;
    ~Browser() { stop(); }

    bool start(const QString& program, const QStringList& arguments, const QString& log,
               const QList<std::pair<QByteArray, QByteArray>>& environment)
    {
        int toBrowser[2];
        int fromBrowser[2];
        if (::pipe2(toBrowser, O_CLOEXEC) != 0 || ::pipe2(fromBrowser, O_CLOEXEC) != 0)
            return false;
        // Above 4, so that moving them to 3 and 4 never meets one of them.
        const int commandsIn = ::fcntl(toBrowser[0], F_DUPFD_CLOEXEC, 10);
        const int repliesOut = ::fcntl(fromBrowser[1], F_DUPFD_CLOEXEC, 10);
        ::close(toBrowser[0]);
        ::close(fromBrowser[1]);
        m_out = toBrowser[1];
        m_in = fromBrowser[0];
        ::fcntl(m_in, F_SETFL, ::fcntl(m_in, F_GETFL) | O_NONBLOCK);

        const int logFile = ::open(QFile::encodeName(log).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, commandsIn, 3);
        posix_spawn_file_actions_adddup2(&actions, repliesOut, 4);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        if (logFile >= 0) {
            posix_spawn_file_actions_adddup2(&actions, logFile, 1);
            posix_spawn_file_actions_adddup2(&actions, logFile, 2);
        }

        std::vector<std::string> words{QFile::encodeName(program).toStdString()};
        for (const QString& argument : arguments)
            words.push_back(argument.toStdString());
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);

        std::vector<std::string> variables;
        for (char** variable = environ; *variable; ++variable) {
            const QByteArray entry(*variable);
            bool replaced = false;
            for (const auto& [name, value] : environment)
                replaced = replaced || entry.startsWith(name + '=');
            if (!replaced)
                variables.emplace_back(*variable);
        }
        for (const auto& [name, value] : environment)
            variables.push_back((name + '=' + value).toStdString());
        std::vector<char*> envp;
        for (std::string& variable : variables)
            envp.push_back(variable.data());
        envp.push_back(nullptr);

        const int spawned = ::posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(commandsIn);
        ::close(repliesOut);
        if (logFile >= 0)
            ::close(logFile);
        if (spawned != 0) {
            m_pid = -1;
            return false;
        }
        return true;
    }

    // Sends one command and waits for its answer: the "result" object, or
    // none on an error (kept in lastError()) or when the time ran out.
    std::optional<QJsonObject> call(const QString& method, const QJsonObject& params = {},
                                    const QString& session = {}, int milliseconds = 15000)
    {
        const int id = ++m_nextId;
        QJsonObject command{{QStringLiteral("id"), id}, {QStringLiteral("method"), method},
                            {QStringLiteral("params"), params}};
        if (!session.isEmpty())
            command.insert(QStringLiteral("sessionId"), session);
        QByteArray bytes = QJsonDocument(command).toJson(QJsonDocument::Compact);
        bytes.append('\0');
        for (qsizetype sent = 0; sent < bytes.size();) {
            const ssize_t n = ::write(m_out, bytes.constData() + sent, size_t(bytes.size() - sent));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                m_lastError = QStringLiteral("the browser's pipe is closed");
                return std::nullopt;
            }
            sent += n;
        }
        std::optional<QJsonObject> answer;
        const bool arrived = pumpUntil(
            [&] {
                for (qsizetype i = 0; i < m_messages.size(); ++i) {
                    if (m_messages[i].value(QStringLiteral("id")).toInt() == id) {
                        answer = m_messages.takeAt(i);
                        return true;
                    }
                }
                return false;
            },
            milliseconds);
        if (!arrived) {
            m_lastError = method + QStringLiteral(" had no answer");
            return std::nullopt;
        }
        if (answer->contains(QStringLiteral("error"))) {
            m_lastError = QString::fromUtf8(
                QJsonDocument(answer->value(QStringLiteral("error")).toObject()).toJson(QJsonDocument::Compact));
            return std::nullopt;
        }
        return answer->value(QStringLiteral("result")).toObject();
    }

    // Reads the browser's messages and runs this program's events (the page
    // server) until `done` holds or the time runs out; `done` is asked again
    // every `interval` milliseconds, so that one that asks the browser does
    // not flood it.
    bool pumpUntil(const std::function<bool()>& done, int milliseconds, int interval = 0)
    {
        QDeadlineTimer deadline(milliseconds);
        for (;;) {
            if (done())
                return true;
            if (deadline.hasExpired())
                return false;
            QDeadlineTimer next(interval);
            do {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                pollfd wanted{m_in, POLLIN, 0};
                if (::poll(&wanted, 1, 10) > 0)
                    readAvailable();
            } while (!next.hasExpired() && !deadline.hasExpired());
        }
    }

    // Answers `expression` evaluated in a target, its promise awaited.
    std::optional<QJsonValue> evaluate(const QString& session, const QString& expression)
    {
        const std::optional<QJsonObject> result = call(
            QStringLiteral("Runtime.evaluate"),
            {{QStringLiteral("expression"), expression}, {QStringLiteral("awaitPromise"), true},
             {QStringLiteral("returnByValue"), true}},
            session, 3000);
        if (!result)
            return std::nullopt;
        if (result->contains(QStringLiteral("exceptionDetails"))) {
            m_lastError = QString::fromUtf8(QJsonDocument(result->value(QStringLiteral("exceptionDetails")).toObject())
                                                .toJson(QJsonDocument::Compact));
            return std::nullopt;
        }
        return result->value(QStringLiteral("result")).toObject().value(QStringLiteral("value"));
    }

    QString lastError() const { return m_lastError; }

    void stop()
    {
        if (m_pid > 0) {
            call(QStringLiteral("Browser.close"), {}, {}, 3000);
            int status = 0;
            QDeadlineTimer deadline(5000);
            while (::waitpid(m_pid, &status, WNOHANG) == 0) {
                if (deadline.hasExpired()) {
                    ::kill(m_pid, SIGKILL);
                    ::waitpid(m_pid, &status, 0);
                    break;
                }
                ::usleep(20000);
            }
            m_pid = -1;
        }
        for (int* fd : {&m_in, &m_out}) {
            if (*fd >= 0)
                ::close(*fd);
            *fd = -1;
        }
    }

private:
    void readAvailable()
    {
        char chunk[65536];
        for (;;) {
            const ssize_t n = ::read(m_in, chunk, sizeof chunk);
            if (n <= 0)
                break;
            m_buffer.append(chunk, n);
        }
        // Only answers are kept; events are not needed.
        for (qsizetype end; (end = m_buffer.indexOf('\0')) >= 0;) {
            const QJsonObject message = QJsonDocument::fromJson(m_buffer.left(end)).object();
            if (message.contains(QStringLiteral("id")))
                m_messages << message;
            m_buffer.remove(0, end + 1);
        }
    }

    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    int m_nextId = 0;
    QByteArray m_buffer;
    QList<QJsonObject> m_messages;
    QString m_lastError;
};

QString chromiumProgram()
{
    const QString named = qEnvironmentVariable("QUILLMAR_CHROMIUM");
    return named.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("chromium")) : named;
}

QString logTail(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll().right(4000));
}

// The first target of `type` whose address begins with `prefix`.
std::optional<QJsonObject> findTarget(Browser& browser, const QString& type, const QString& prefix)
{
    const std::optional<QJsonObject> targets = browser.call(
        QStringLiteral("Target.getTargets"),
        {{QStringLiteral("filter"), QJsonArray{QJsonObject{{QStringLiteral("type"), type}}}}});
    if (!targets)
        return std::nullopt;
    for (const QJsonValue& target : targets->value(QStringLiteral("targetInfos")).toArray()) {
        const QJsonObject info = target.toObject();
        if (info.value(QStringLiteral("type")).toString() == type &&
            info.value(QStringLiteral("url")).toString().startsWith(prefix))
            return info;
    }
    return std::nullopt;
}

TEST(ChromiumButton, SavesThePageIntoTheInboxAndShowsTheReply)
{
    // Under CI a test that cannot run fails: a skip would read as a pass.
    const QString chromium = chromiumProgram();
    if (chromium.isEmpty()) {
        if (testing::underCi())
            FAIL() << "Chromium is not installed: run tools/setup.sh";
        GTEST_SKIP() << "Chromium is not installed: run tools/setup.sh";
    }
    // The writer names no host that another user could swap.
    if (const std::optional<QString> problem = hostPathProblem(kHost)) {
        if (testing::underCi())
            FAIL() << "no browser can be told of this build's host: " << problem->toStdString();
        GTEST_SKIP() << problem->toStdString();
    }
    ASSERT_TRUE(QFileInfo(kExtensionFolder + "/manifest.json").isFile());

    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // The profile is Chromium's folder in a configuration folder of its own,
    // so the application's writer finds it as it finds a user's Chromium.
    ManifestPlaces places{root.path() + "/home", root.path() + "/config", QString()};
    const QString profile = places.configHome + "/chromium";
    ASSERT_TRUE(QDir().mkpath(profile));
    ASSERT_TRUE(QDir().mkpath(places.home));
    const ManifestReport report = writeNativeMessagingManifests(kHost, places, builtFirefoxExtension());
    ASSERT_EQ(report.told, QStringList{"Chromium"});
    ASSERT_TRUE(QFileInfo(profile + "/NativeMessagingHosts/com.brackenshore.quillmar.json").isFile());

    const QString group = root.path() + "/group";
    const QString inbox = group + "/Inbox";
    testing::LocalHttpServer server;
    const QByteArray html = articlePage();
    ASSERT_FALSE(html.isEmpty());
    server.route(QStringLiteral("/marsh.html"), testing::LocalHttpServer::Response::html(html));
    const QString page = server.url(QStringLiteral("/marsh.html")).toString();

    const QString log = root.path() + "/chromium.log";
    Browser browser;
    ASSERT_TRUE(browser.start(chromium,
                              {"--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
                               "--no-default-browser-check", "--disable-background-networking",
                               "--disable-component-update", "--disable-sync",
                               "--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE 127.0.0.1",
                               "--user-data-dir=" + profile, "--load-extension=" + kExtensionFolder,
                               "--remote-debugging-pipe", "--enable-unsafe-extension-debugging", "about:blank"},
                              log, {{"QUILLMAR_GROUP_CONTAINER", QFile::encodeName(group)}}))
        << "Chromium did not start";

    // The extension is loaded under the identifier its key gives it.
    const QString extension = QStringLiteral("chrome-extension://%1/").arg(ownExtensionId());
    std::optional<QJsonObject> worker;
    ASSERT_TRUE(browser.pumpUntil(
        [&] { return (worker = findTarget(browser, QStringLiteral("service_worker"), extension)).has_value(); },
        20000, 50))
        << "the extension's service worker never started\n" << logTail(log).toStdString();

    ASSERT_TRUE(browser.call(QStringLiteral("Target.createTarget"), {{QStringLiteral("url"), page}}))
        << browser.lastError().toStdString();
    std::optional<QJsonObject> tab;
    ASSERT_TRUE(browser.pumpUntil(
        [&] {
            tab = findTarget(browser, QStringLiteral("tab"), page);
            return tab && tab->value(QStringLiteral("title")).toString() == kTitle;
        },
        15000, 50))
        << "the page did not load\n" << logTail(log).toStdString();

    // Every tab's button; only the pressed one has anything to say.
    const QString buttons = QStringLiteral(R"JS((async () => {
  const shown = [];
  for (const tab of await chrome.tabs.query({}))
    shown.push({ title: await chrome.action.getTitle({ tabId: tab.id }),
                 badge: await chrome.action.getBadgeText({ tabId: tab.id }) });
  return shown;
})())JS");
    // Asked of the extension's service worker; should the worker have been
    // started again meanwhile, its new target is found and asked.
    enum class Button { Unknown, Waiting, Saving, Answered };
    QString session;
    QJsonObject shown;
    const auto look = [&] {
        if (session.isEmpty()) {
            worker = findTarget(browser, QStringLiteral("service_worker"), extension);
            const std::optional<QJsonObject> attached =
                worker ? browser.call(QStringLiteral("Target.attachToTarget"),
                                      {{QStringLiteral("targetId"), worker->value(QStringLiteral("targetId"))},
                                       {QStringLiteral("flatten"), true}})
                       : std::nullopt;
            session = attached ? attached->value(QStringLiteral("sessionId")).toString() : QString();
            if (session.isEmpty())
                return Button::Unknown;
            // A worker met while it starts waits for its debugger's word.
            browser.call(QStringLiteral("Runtime.runIfWaitingForDebugger"), {}, session, 3000);
        }
        const std::optional<QJsonValue> value = browser.evaluate(session, buttons);
        if (!value) {
            session.clear();
            return Button::Unknown;
        }
        Button state = Button::Waiting;
        for (const QJsonValue& button : value->toArray()) {
            const QString title = button.toObject().value(QStringLiteral("title")).toString();
            if (title.startsWith(QStringLiteral("Saved")) || title.startsWith(QStringLiteral("Not saved"))) {
                shown = button.toObject();
                return Button::Answered;
            }
            if (title.startsWith(QStringLiteral("Saving")))
                state = Button::Saving;
        }
        return state;
    };

    // The page has loaded whole, as a person would see it, before the
    // button is pressed.
    QString pageSession;
    ASSERT_TRUE(browser.pumpUntil(
        [&] {
            if (pageSession.isEmpty()) {
                const std::optional<QJsonObject> target = findTarget(browser, QStringLiteral("page"), page);
                const std::optional<QJsonObject> attached =
                    target ? browser.call(QStringLiteral("Target.attachToTarget"),
                                          {{QStringLiteral("targetId"), target->value(QStringLiteral("targetId"))},
                                           {QStringLiteral("flatten"), true}})
                           : std::nullopt;
                pageSession = attached ? attached->value(QStringLiteral("sessionId")).toString() : QString();
                if (pageSession.isEmpty())
                    return false;
            }
            const std::optional<QJsonValue> state = browser.evaluate(pageSession, QStringLiteral("document.readyState"));
            return state && state->toString() == QStringLiteral("complete");
        },
        15000, 100))
        << "the page did not finish loading: " << browser.lastError().toStdString();
    browser.call(QStringLiteral("Target.detachFromTarget"), {{QStringLiteral("sessionId"), pageSession}});

    // The worker answers before the button is pressed.
    const auto awake = [&] {
        if (session.isEmpty())
            look();
        return !session.isEmpty() && browser.evaluate(session, QStringLiteral("true")).has_value();
    };
    ASSERT_TRUE(browser.pumpUntil(awake, 20000, 100))
        << "the extension's service worker does not answer: " << browser.lastError().toStdString();

    // The toolbar button, as a person presses it. On a machine that is short
    // of time a headless Chromium now and then drops the press before the
    // extension hears of it, and the button stays as it was: a person would
    // press again, and so does this test, at most three times in all.
    bool answered = false;
    int presses = 0;
    for (Button state = Button::Waiting; !answered && state != Button::Saving && presses < 3;) {
        ASSERT_TRUE(browser.call(QStringLiteral("Extensions.triggerAction"),
                                 {{QStringLiteral("id"), ownExtensionId()},
                                  {QStringLiteral("targetId"), tab->value(QStringLiteral("targetId"))}}))
            << browser.lastError().toStdString();
        ++presses;
        const QDeadlineTimer dropped(8000);
        browser.pumpUntil(
            [&] {
                state = look();
                return state == Button::Answered || (state != Button::Saving && dropped.hasExpired());
            },
            20000, 100);
        answered = state == Button::Answered;
    }
    if (presses > 1)
        std::cerr << "the button was pressed " << presses << " times before the extension heard of it\n";
    EXPECT_TRUE(answered) << "the reply never reached the button: " << browser.lastError().toStdString() << "\n"
                          << logTail(log).toStdString();
    EXPECT_EQ(shown.value(QStringLiteral("title")).toString().toStdString(), ("Saved to Quillmar: " + kTitle).toStdString());
    EXPECT_EQ(shown.value(QStringLiteral("badge")).toString().toStdString(), "\u2713");
    browser.stop();

    // The host answers once the file is in place.
    const QStringList saved = QDir(inbox).entryList({QStringLiteral("*.md")}, QDir::Files);
    ASSERT_EQ(saved.size(), 1) << "the Inbox holds: " << saved.join(' ').toStdString();
    QFile file(inbox + "/" + saved.first());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString id = saved.first().chopped(3);
    const std::optional<Article> article = readArticleFile(QString::fromUtf8(file.readAll()), id);
    ASSERT_TRUE(article.has_value());
    EXPECT_EQ(article->title.toStdString(), kTitle.toStdString());
    EXPECT_EQ(article->url.toString().toStdString(), page.toStdString());
    EXPECT_EQ(article->byline.value_or(QString()).toStdString(), "Ada Fenwick");
    EXPECT_EQ(article->site.value_or(QString()).toStdString(), kSite.toStdString());
    EXPECT_TRUE(article->body.contains(kSentence)) << article->body.toStdString();
    EXPECT_FALSE(article->body.contains(QStringLiteral("Footer text")));
    EXPECT_TRUE(id.contains(QStringLiteral("-a-quiet-morning-on-the-marsh-"))) << id.toStdString();
}

} // namespace
} // namespace quillmar
