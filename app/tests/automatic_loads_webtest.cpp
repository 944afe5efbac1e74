// Loads no person asked for, through the application's own wiring: a
// followed site's new item saved by the follow check, and a suggestion's
// preview. A local server on 127.0.0.1 stands for a site on the web and
// "localhost" for this machine: what it hears under that name is counted.
#include "app/views/services.h"
#include "follows/follow.h"
#include "follows/state/follows.h"
#include "platform/address.h"
#include "platform/testing/local_http_server.h"
#include "saving/extractor.h"
#include "saving/save_link.h"
#include "store/library.h"
#include "suggestions/daily_previews.h"

#include <QCoroTask>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quillmar;
using quillmar::testing::LocalHttpServer;

namespace {

QByteArray articlePage(const QByteArray& title, const QByteArray& picture)
{
    QByteArray paragraphs;
    for (int i = 0; i < 6; ++i)
        paragraphs += "<p>A long paragraph about rivers and the towns along them, number " + QByteArray::number(i)
                      + ", with enough words in it to read as the body of an article rather than a page's chrome.</p>";
    return "<!doctype html><html><head><title>" + title + "</title></head><body><article><h1>" + title + "</h1>"
           + "<img src=\"" + picture + "\" width=\"40\" height=\"30\">" + paragraphs + "</article></body></html>";
}

QByteArray feedOf(const QList<QUrl>& links)
{
    QByteArray items;
    for (const QUrl& link : links)
        items += "<item><title>An item</title><link>" + link.toEncoded() + "</link></item>";
    return "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>S</title>" + items + "</channel></rss>";
}

class AutomaticLoads : public ::testing::Test {
protected:
    void SetUp() override
    {
        Extractor::Timings quick;
        quick.settleMs = 300;
        quick.bridgeSettleMs = 300;
        quick.watchdogMs = 8000;
        quick.unansweredScriptMs = 3000;
        Extractor::shared().setTimingsForTesting(quick);
        library = std::make_unique<Library>(dir.path());
        library->loadNow();
        server.route("/secret", LocalHttpServer::Response::html(articlePage("Router admin", "/x.png")));
    }
    QUrl local(const QString& path) const { return server.url(path, QStringLiteral("localhost")); }
    void movedToLocal(const QString& path)
    {
        server.route(path, LocalHttpServer::Response::redirect(local(QStringLiteral("/secret")).toString()));
    }

    const PublicHostsForTesting web{{QStringLiteral("127.0.0.1")}};
    QTemporaryDir dir;
    std::unique_ptr<Library> library;
    LocalHttpServer server;
};

} // namespace

TEST_F(AutomaticLoads, AFollowedItemThatRedirectsToThisMachineIsNeverLoaded)
{
    const QUrl moved = server.url(QStringLiteral("/moved-item"));
    const QUrl good = server.url(QStringLiteral("/good-item"));
    movedToLocal(QStringLiteral("/moved-item"));
    server.route("/good-item", LocalHttpServer::Response::html(
                                   articlePage("A good item", local(QStringLiteral("/good.png")).toEncoded())));
    server.route("/feed", LocalHttpServer::Response::text(feedOf({moved, good}), "application/rss+xml"));
    FollowState state;
    state.source = server.url(QStringLiteral("/"));
    state.checked = QDateTime::currentDateTimeUtc().addDays(-1);
    library->follows().setState(QStringLiteral("a blog"), state);
    library->follows().save();

    QCoro::waitFor(checkFollows(*library, true, followSaver(*library)));

    EXPECT_EQ(server.hits(QStringLiteral("/moved-item")), 1);
    EXPECT_EQ(server.hits(QStringLiteral("/secret")), 0) << "the engine's redirect was followed";
    EXPECT_FALSE(library->articleForURL(moved));
    // The good item is saved, without its picture on this machine.
    EXPECT_TRUE(library->articleForURL(good));
    EXPECT_EQ(server.hits(QStringLiteral("/good.png")), 0);
}

TEST_F(AutomaticLoads, APreviewKeepsOffThisMachineWhileAPageTheUserSavesDoesNot)
{
    movedToLocal(QStringLiteral("/moved"));
    EXPECT_FALSE(QCoro::waitFor(fetchPreview(*library, server.url(QStringLiteral("/moved")))));
    EXPECT_EQ(server.hits(QStringLiteral("/moved")), 1);
    EXPECT_EQ(server.hits(QStringLiteral("/secret")), 0);

    server.route("/suggested", LocalHttpServer::Response::html(
                                   articlePage("A suggested read", local(QStringLiteral("/preview.png")).toEncoded())));
    const std::optional<Article> preview = QCoro::waitFor(fetchPreview(*library, server.url(QStringLiteral("/suggested"))));
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->title, QStringLiteral("A suggested read"));
    EXPECT_EQ(server.hits(QStringLiteral("/preview.png")), 0);

    // The person's own save of such a page loads it whole.
    server.route("/saved", LocalHttpServer::Response::html(
                               articlePage("A page of my own", local(QStringLiteral("/saved.png")).toEncoded())));
    ASSERT_TRUE(QCoro::waitFor(saveLink(*library, server.url(QStringLiteral("/saved")))));
    EXPECT_GE(server.hits(QStringLiteral("/saved.png")), 1);
    movedToLocal(QStringLiteral("/moved-by-hand"));
    ASSERT_TRUE(QCoro::waitFor(saveLink(*library, server.url(QStringLiteral("/moved-by-hand")))));
    EXPECT_EQ(server.hits(QStringLiteral("/secret")), 1);
}
