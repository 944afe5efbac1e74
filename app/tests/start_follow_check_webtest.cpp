// The follow check a start makes, through the application's own wiring: the
// main window's start-up and its activation. A local server on 127.0.0.1
// serves the followed feeds and counts each read.
#include "app/views/services.h"
#include "follows/state/follows.h"
#include "platform/address.h"
#include "platform/defaults.h"
#include "platform/log.h"
#include "platform/testing/ci.h"
#include "platform/testing/local_http_server.h"
#include "store/library.h"
#include "window/start_up.h"
#include "window/views/main_window.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace quillmar;
using quillmar::testing::LocalHttpServer;

namespace {

class FollowCheckDesktop final : public Desktop {
public:
    void open(const QUrl&) override {}
};

// Brings the window to the front as the desktop does when a person clicks
// it. The application may already count as active from an earlier window of
// this process; the desktop then still tells it it became active.
bool activate(MainWindow& window)
{
    QSignalSpy states(qGuiApp, &QGuiApplication::applicationStateChanged);
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window, quillmar::testing::testDeadlineMs(10000)))
        return false;
    QCoreApplication::processEvents();
    for (const QList<QVariant>& state : std::as_const(states)) {
        if (state.first().value<Qt::ApplicationState>() == Qt::ApplicationActive)
            return true;
    }
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    return true;
}

} // namespace

// One start makes one check, whether the window becomes active while the
// check reads its feeds or only after it has ended; a feed that answers
// nothing is not read again by the start's own activation.
TEST(StartFollowCheck, AStartReadsEachFollowedFeedOnce)
{
    struct Case {
        const char* name;
        bool activeWhileChecking;
    };
    for (const Case c : {Case{"active while the check runs", true}, Case{"active after the check ended", false}}) {
        Defaults::shared().resetForTesting();
        const PublicHostsForTesting web{{QStringLiteral("127.0.0.1")}};
        LocalHttpServer server;
        const QUrl item = server.url(QStringLiteral("/item"));
        server.route(QStringLiteral("/feed"),
                     LocalHttpServer::Response::text("<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>S</title>"
                                                     "<item><title>An item</title><link>"
                                                         + item.toEncoded() + "</link></item></channel></rss>",
                                                     "application/rss+xml"));
        LocalHttpServer::Response silent;
        silent.status = 503;
        silent.delayMs = quillmar::testing::testDeadlineMs(3000); // the window comes up meanwhile
        server.route(QStringLiteral("/silent"), silent);

        QTemporaryDir dir;
        Library library(dir.path());
        // A library in use: no welcome, no starter links to save.
        Article saved;
        saved.id = QStringLiteral("saved");
        saved.title = QStringLiteral("Saved before");
        saved.url = QUrl(QStringLiteral("https://example.org/saved"));
        saved.body = QStringLiteral("Some words.\n");
        saved.savedAt = QDateTime::currentDateTime().addDays(-1);
        library.add(saved);
        connectServices(library);
        FollowState blog;
        blog.source = server.url(QStringLiteral("/"));
        blog.feed = server.url(QStringLiteral("/feed"));
        blog.seen = {articleURLKey(item)};
        blog.checked = QDateTime::currentDateTimeUtc().addDays(-1);
        FollowState quiet = blog;
        quiet.feed = server.url(QStringLiteral("/silent"));
        quiet.seen.clear();
        library.follows().setState(QStringLiteral("a blog"), blog);
        library.follows().setState(QStringLiteral("a quiet one"), quiet);
        library.follows().save();
        CapturedLog log;

        FollowCheckDesktop desktop;
        auto window = std::make_unique<MainWindow>(&library, &desktop);
        window->setAnimated(false);
        window->startUp(LaunchOptions{});
        auto checkEnded = [&] {
            return server.hits(QStringLiteral("/feed")) >= 1 && server.hits(QStringLiteral("/silent")) >= 1
                && !library.follows().sweeping();
        };
        if (c.activeWhileChecking) {
            window->show();
            ASSERT_TRUE(activate(*window)) << c.name;
            EXPECT_TRUE(library.follows().sweeping()) << c.name << ": the check ended before the window came up";
            ASSERT_TRUE(QTest::qWaitFor(checkEnded, quillmar::testing::testDeadlineMs(30000))) << c.name;
        } else {
            ASSERT_TRUE(QTest::qWaitFor(checkEnded, quillmar::testing::testDeadlineMs(30000))) << c.name;
            window->show();
            ASSERT_TRUE(activate(*window)) << c.name;
        }
        // A check the activation started would be reading now.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !library.follows().sweeping(); }, quillmar::testing::testDeadlineMs(30000)));

        QStringList checks;
        for (const QString& line : log.lines(QStringLiteral("follows"))) {
            if (line.startsWith(QLatin1String("check ")))
                checks << line;
        }
        EXPECT_EQ(checks.join(QStringLiteral(" | ")).toStdString(), "check force=0 states=2 sweeping=0") << c.name;
        EXPECT_EQ(server.hits(QStringLiteral("/feed")), 1) << c.name;
        EXPECT_EQ(server.hits(QStringLiteral("/silent")), 1) << c.name;
        window.reset();
        QCoreApplication::processEvents();
    }
}
