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
        // Short settles, for speed; the watchdogs keep the product's times,
        // so each page is waited for however busy the machine.
        Extractor::Timings quick;
        quick.settleMs = 300;
        quick.bridgeSettleMs = 300;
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

// Two follows, one on this machine ("localhost" here) and one on the web: the
// local one's origin is open to its own loads alone, and to nothing else of
// its host.
TEST_F(AutomaticLoads, AFollowOnThisMachineOpensOnlyItsOwnOriginToItsOwnLoads)
{
    LocalHttpServer other;
    const auto at = [](const LocalHttpServer& s, const char* path) {
        return s.url(QString::fromLatin1(path), QStringLiteral("localhost"));
    };
    // The public follow: an item that moves to the local follow's origin.
    const QUrl steered = other.url(QStringLiteral("/steered"));
    other.route("/steered", LocalHttpServer::Response::redirect(local(QStringLiteral("/secret")).toString()));
    other.route("/feed", LocalHttpServer::Response::text(feedOf({steered}), "application/rss+xml"));
    // The local follow: its own item, with a picture and a frame on its own
    // origin and on another port of its host, and an item that moves there.
    const QUrl own = local(QStringLiteral("/own"));
    const QUrl moved = local(QStringLiteral("/moved"));
    server.route("/own", LocalHttpServer::Response::html(
                             articlePage("An item of my own server", "/own.png")
                                 .replace("</article>", "<iframe src=\"" + at(other, "/frame.html").toEncoded()
                                                            + "\"></iframe><img src=\"" + at(other, "/other.png").toEncoded()
                                                            + "\"><iframe src=\"/own-frame.html\"></iframe></article>")));
    server.route("/own-frame.html", LocalHttpServer::Response::html("<p>A frame of my own.</p>"));
    server.route("/moved", LocalHttpServer::Response::redirect(at(other, "/secret").toString()));
    server.route("/feed", LocalHttpServer::Response::text(feedOf({own, moved}), "application/rss+xml"));

    const QDateTime yesterday = QDateTime::currentDateTimeUtc().addDays(-1);
    FollowState home;
    home.source = local(QStringLiteral("/"));
    home.feed = local(QStringLiteral("/feed"));
    home.checked = yesterday;
    FollowState blog;
    blog.source = other.url(QStringLiteral("/"));
    blog.feed = other.url(QStringLiteral("/feed"));
    blog.checked = yesterday;
    library->follows().setState(QStringLiteral("home"), home);
    library->follows().setState(QStringLiteral("a blog"), blog);
    library->follows().save();

    QCoro::waitFor(checkFollows(*library, true, followSaver(*library)));

    EXPECT_EQ(other.hits(QStringLiteral("/steered")), 1);
    EXPECT_EQ(server.hits(QStringLiteral("/secret")), 0) << "a public follow's item reached the local follow";
    EXPECT_FALSE(library->articleForURL(steered));
    EXPECT_EQ(server.hits(QStringLiteral("/moved")), 1);
    EXPECT_EQ(other.hits(QStringLiteral("/secret")), 0) << "the local follow's item reached another port";
    EXPECT_FALSE(library->articleForURL(moved));
    ASSERT_TRUE(library->articleForURL(own));
    EXPECT_GE(server.hits(QStringLiteral("/own.png")), 1);
    EXPECT_GE(server.hits(QStringLiteral("/own-frame.html")), 1);
    EXPECT_EQ(other.hits(QStringLiteral("/other.png")), 0);
    EXPECT_EQ(other.hits(QStringLiteral("/frame.html")), 0);

    // Nor does the Daily shelf reach the followed origin: a suggestion that
    // moves there is neither loaded nor kept.
    other.route("/suggested", LocalHttpServer::Response::redirect(local(QStringLiteral("/secret")).toString()));
    EXPECT_FALSE(QCoro::waitFor(fetchPreview(*library, other.url(QStringLiteral("/suggested")))));
    EXPECT_EQ(other.hits(QStringLiteral("/suggested")), 1);
    EXPECT_EQ(server.hits(QStringLiteral("/secret")), 0);
    EXPECT_TRUE(library->previews().isEmpty());
}
