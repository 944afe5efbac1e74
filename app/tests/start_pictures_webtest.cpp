// The pictures a start keeps, through the application's own wiring: the main
// window's start-up repairs the pictures of a library's articles. The public
// site "news.example.net" is a server on 127.0.0.1 that the test reaches as
// a proxy for that name, so the name is never looked up; the services of this
// machine are servers on other ports of 127.0.0.1, and what they hear is
// counted.
#include "app/views/services.h"
#include "platform/defaults.h"
#include "platform/files.h"
#include "platform/testing/ci.h"
#include "platform/testing/local_http_server.h"
#include "store/library.h"
#include "window/start_up.h"
#include "window/views/main_window.h"

#include <QBuffer>
#include <QImage>
#include <QNetworkProxyFactory>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace quillmar;
using quillmar::testing::LocalHttpServer;

namespace {

const QString kNewsHost = QStringLiteral("news.example.net");

class StartPicturesDesktop final : public Desktop {
public:
    void open(const QUrl&) override {}
};

// Requests for the public site's name go to its stand-in as to a proxy, with
// the whole address in the request line; every other address is asked
// directly, as it would be without the test.
class NewsSiteProxy final : public QNetworkProxyFactory {
public:
    explicit NewsSiteProxy(quint16 port) : m_port(port) {}
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override
    {
        if (query.url().host() == kNewsHost)
            return {QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), m_port)};
        return {QNetworkProxy(QNetworkProxy::NoProxy)};
    }

private:
    quint16 m_port;
};

class ProxyInstalled final {
public:
    explicit ProxyInstalled(quint16 port) { QNetworkProxyFactory::setApplicationProxyFactory(new NewsSiteProxy(port)); }
    ~ProxyInstalled() { QNetworkProxyFactory::setApplicationProxyFactory(nullptr); }
    ProxyInstalled(const ProxyInstalled&) = delete;
    ProxyInstalled& operator=(const ProxyInstalled&) = delete;
};

LocalHttpServer::Response startPicturesJpeg(const QColor& colour)
{
    QImage image(320, 200, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return LocalHttpServer::Response::text(bytes, "image/jpeg");
}

Article startPicturesArticle(const QString& id, const QUrl& url, const QStringList& pictures)
{
    Article article;
    article.id = id;
    article.title = id;
    article.url = url;
    for (const QString& picture : pictures)
        article.body += QStringLiteral("A paragraph before a picture.\n\n![a view](%1)\n\n").arg(picture);
    article.savedAt = QDateTime::currentDateTime().addDays(-1);
    return article;
}

QString startPicturesFile(const Library& library, const QString& id)
{
    QString text;
    readUtf8File(library.folder() + u'/' + id + QStringLiteral(".md"), &text);
    return text;
}

} // namespace

// A page of the web names a service of this machine as its picture, once
// directly, query and all, and once through a redirect of its own site: the
// start keeps the page's public picture and never asks this machine. A page
// saved from this machine keeps its own site's picture, and no other port's.
TEST(StartPictures, AStartKeepsNoPictureOnThisMachineButFromTheArticlesOwnSite)
{
    Defaults::shared().resetForTesting();
    LocalHttpServer service; // on this machine, never to be asked
    service.route(QStringLiteral("/any"), startPicturesJpeg(Qt::red));
    service.route(QStringLiteral("/admin"), startPicturesJpeg(Qt::red));
    LocalHttpServer news; // the public site, reached by name only
    const QString site = QStringLiteral("http://") + kNewsHost;
    news.route(site + QStringLiteral("/pictures/harbour.jpg"), startPicturesJpeg(Qt::blue));
    news.route(site + QStringLiteral("/pictures/moved.jpg"),
               LocalHttpServer::Response::redirect(service.url(QStringLiteral("/admin?from=news")).toString()));
    LocalHttpServer home; // a site of this machine the person saved a page from
    home.route(QStringLiteral("/own.jpg"), startPicturesJpeg(Qt::green));
    home.route(QStringLiteral("/moved.jpg"),
               LocalHttpServer::Response::redirect(service.url(QStringLiteral("/any")).toString()));
    const ProxyInstalled proxy(news.port());

    QTemporaryDir dir;
    Library library(dir.path());
    const QString local = service.url(QStringLiteral("/any?reboot=yes")).toString();
    const QString harbour = site + QStringLiteral("/pictures/harbour.jpg");
    library.add(startPicturesArticle(QStringLiteral("from-the-web"), QUrl(QStringLiteral("https://news.example.net/2026/harbour")),
                             {local, site + QStringLiteral("/pictures/moved.jpg"), harbour}));
    const QString own = home.url(QStringLiteral("/own.jpg")).toString();
    library.add(startPicturesArticle(QStringLiteral("from-this-machine"), home.url(QStringLiteral("/notes")),
                             {home.url(QStringLiteral("/moved.jpg")).toString(), local, own}));
    connectServices(library);

    StartPicturesDesktop desktop;
    auto window = std::make_unique<MainWindow>(&library, &desktop);
    window->setAnimated(false);
    window->startUp(LaunchOptions{});
    const auto kept = [&](const QString& id, const QString& address) {
        return startPicturesFile(library, id).contains(QStringLiteral(".jpg \"%1\")").arg(address));
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return kept(QStringLiteral("from-the-web"), harbour); },
                                quillmar::testing::testDeadlineMs(30000)))
        << startPicturesFile(library, QStringLiteral("from-the-web")).toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return kept(QStringLiteral("from-this-machine"), own); },
                                quillmar::testing::testDeadlineMs(30000)))
        << startPicturesFile(library, QStringLiteral("from-this-machine")).toStdString();

    // The pictures on this machine stay web links in the article files.
    EXPECT_TRUE(startPicturesFile(library, QStringLiteral("from-the-web")).contains(QStringLiteral("![a view](%1)").arg(local)));
    EXPECT_TRUE(startPicturesFile(library, QStringLiteral("from-this-machine")).contains(QStringLiteral("![a view](%1)").arg(local)));
    EXPECT_EQ(news.hits(site + QStringLiteral("/pictures/moved.jpg")), 1);
    EXPECT_EQ(home.hits(QStringLiteral("/moved.jpg")), 1);
    EXPECT_TRUE(service.requests().isEmpty()) << "this machine was asked for: "
                                              << service.paths().join(", ").toStdString();
    window.reset();
    QCoreApplication::processEvents();
}
