/*
 * Drives a live reader page with hostile or awkward articles and checks which pictures load, which
 * links open outside, what markup survives and what the context menu offers. Each test builds its
 * own harness, sets a resolver if it needs library files, shows an article and waits for the page
 * to be ready. Results are then read back by running script in the page, or from the harness's
 * list of opened addresses. Expected events are polled for with a deadline, while things that must
 * not happen mostly get a fixed pause before the check.
 */
#include "platform/address.h"
#include "platform/files.h"
#include "platform/testing/ci.h"
#include "reader/tests/support/reader_harness.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QWebEngineContextMenuRequest>
#include <QWebEnginePage>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace quillmar;
using quillmar::testing::ReaderHarness;
using quillmar::testing::sampleArticle;
using quillmar::testing::testDeadlineMs;

namespace {

// The 24 pixel width is what the tests later look for to tell a loaded picture from a refused one.
// ASSERT_TRUE leaves only this helper, so a failed save is recorded but the calling test still
// runs on.
void writePicture(const QString& path, Qt::GlobalColor colour)
{
    QImage image(24, 16, QImage::Format_RGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(path, "PNG")) << path.toStdString();
}

// The library's fileURL as the library has it: the path joined to the
// folder as it stands. The reader must not let ".." climb out through it.
LinkResolver naiveResolver(const QString& folder)
{
    // The folder is captured by value, so the resolver stays usable after the caller's string is
    // gone. Addresses of other schemes come back unchanged.
    return [folder](const QUrl& url) {
        if (url.scheme() != "quillmar-file")
            return url;
        // The path is taken fully encoded and then decoded once, so "Originals/%2e%2e/x.png"
        // becomes "Originals/../x.png" under the folder. Nothing here tidies or checks the dots,
        // which leaves the refusal entirely to the reader.
        return QUrl::fromLocalFile(folder + "/" + QUrl::fromPercentEncoding(url.path(QUrl::FullyEncoded).toUtf8()));
    };
}

QString pictureWidth(int index)
{
    // Three outcomes must stay apart: -1 while the picture is absent or still loading, 0 once it
    // has settled as broken, and the real width once it is decoded. Waiting for 0 therefore proves
    // the load ended and did not merely start.
    return QStringLiteral("(function(){var i=document.querySelectorAll('#body img')[%1];"
                          "return i && i.complete ? i.naturalWidth : -1;})()")
        .arg(index);
}

} // namespace

TEST(ReaderSafety, LibraryPicturesLoadOnlyFromInsideTheLibrary)
{
    QTemporaryDir root;
    // The library sits one level below the temporary root, so the root itself is outside it but
    // still easy to reach by climbing.
    const QString library = root.path() + "/Library";
    ASSERT_TRUE(QDir().mkpath(library + "/Originals"));
    writePicture(library + "/Originals/a-i1.png", Qt::red);
    // This is a valid picture of the same size as the kept one. If it were served it would report
    // a width of 24, so a width of 0 cannot be blamed on a bad file.
    writePicture(root.path() + "/secret.png", Qt::blue);

    ReaderHarness h;
    h.view->setResolver(naiveResolver(library));
    Article article = sampleArticle();
    // From Library/Originals the first ".." leads to Library and the second to the root, where
    // secret.png lies. The encoded variant reaches the same file once the resolver has decoded it.
    // The missing file shows what an ordinary failure looks like.
    article.body = "![kept](quillmar-file:Originals/a-i1.png)\n\n"
                   "![climbing](quillmar-file:Originals/../../secret.png)\n\n"
                   "![encoded](quillmar-file:Originals/%2e%2e/%2e%2e/secret.png)\n\n"
                   "![missing](quillmar-file:Originals/none.png)\n\n"
                   "<img src=\"file://" + root.path() + "/secret.png\">\n";
    h.show(article);
    ASSERT_TRUE(h.waitReady());
    // A picture tag naming a file outside the library is no picture: it
    // reads as the text it is.
    ASSERT_TRUE(h.waitFor("document.querySelectorAll('#body img').length === 4"));
    EXPECT_TRUE(h.run("document.getElementById('body').textContent.includes('<img src=\"file://')").toBool());
    // A picture marked for lazy loading may wait until it nears the viewport and would stay at -1,
    // so loading is forced for all of them.
    h.run("document.querySelectorAll('#body img').forEach(i => i.loading = 'eager')");
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.run(pictureWidth(0)).toInt() == 24; }, 8000));
    // Indexes 1 to 3 are the climbing, encoded and missing pictures; all three must settle at 0.
    for (int i = 1; i < 4; ++i)
        EXPECT_TRUE(QTest::qWaitFor([&] { return h.run(pictureWidth(i)).toInt() == 0; }, 5000)) << "picture " << i;
}

// Library files are the user's and come from sync tools and other programs:
// only regular files up to the article file limit are served, and none of
// the others may stall the window or fill its memory.
TEST(ReaderSafety, OnlyRegularLibraryFilesWithinTheLimitAreServed)
{
    QTemporaryDir root;
    const QString originals = root.path() + "/Originals";
    ASSERT_TRUE(QDir().mkpath(originals));
    writePicture(originals + "/kept.png", Qt::red);
    // Opening a pipe for reading blocks until someone opens it for writing, and nobody does here,
    // so a plain open would hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(originals + "/fifo.png").constData(), 0600), 0);
    // The link leads to a device that never reaches an end of file, so reading until the end would
    // fill memory.
    ASSERT_TRUE(QFile::link("/dev/zero", originals + "/zero.png"));
    // A directory can carry a picture's name too, so the extension alone proves nothing.
    ASSERT_TRUE(QDir().mkpath(originals + "/folder.png"));
    // A good picture with room after it, one byte past the limit: decoders
    // stop at its end, so it would show if it were served. The file is sparse.
    writePicture(originals + "/oversize.png", Qt::green);
    QFile oversize(originals + "/oversize.png");
    ASSERT_TRUE(oversize.resize(ArticleFileLimit + 1));

    ReaderHarness h;
    h.view->setResolver(naiveResolver(root.path()));
    h.show(sampleArticle());
    ASSERT_TRUE(h.waitReady());
    // Pictures made by the page itself, each telling how its load ended.
    h.run("window.loads = {}; for (const name of ['kept', 'oversize', 'fifo', 'zero', 'folder']) {"
          "  const picture = new Image();"
          "  picture.onload = () => { loads[name] = 'shown ' + picture.naturalWidth; };"
          "  picture.onerror = () => { loads[name] = 'refused'; };"
          "  picture.src = 'quillmar-file:Originals/' + name + '.png'; }");
    // Loaded and refused pictures both add a key, so the count reaches five only when no load is
    // left hanging. A stalled pipe or an endless read shows up here as a timeout.
    ASSERT_TRUE(h.waitFor("Object.keys(loads).length === 5", 15000));
    // The loads finish in no fixed order. Passing the list of names to JSON.stringify fixes the
    // order of the keys, so the text can be compared whole.
    EXPECT_EQ(h.run("JSON.stringify(loads, ['kept', 'oversize', 'fifo', 'zero', 'folder'])").toString().toStdString(),
              R"({"kept":"shown 24","oversize":"refused","fifo":"refused","zero":"refused","folder":"refused"})");
}

// A picture server that counts the requests it gets.
class PictureServer final {
public:
    // The picture is encoded before the server listens, so a complete answer is ready for the
    // first request. Its width of 30 is the value the tests wait for.
    PictureServer()
    {
        QImage image(30, 20, QImage::Format_RGB32);
        image.fill(Qt::green);
        QBuffer buffer(&m_png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        // No port is given, so the system picks a free one; url() reads it back. Two servers can
        // thus run side by side on different ports.
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            QTcpSocket* socket = m_server.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                socket->readAll();
                // This counts arrivals of data, not parsed requests. That is enough, because the
                // test only asks whether the number rose.
                ++m_requests;
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: "
                              + QByteArray::number(m_png.size()) + "\r\nConnection: close\r\n\r\n" + m_png);
                // Closing this way still sends what is waiting to be written, so the answer is not
                // cut short.
                socket->disconnectFromHost();
            });
        });
    }
    QString url(const QString& host, const QString& path) const
    {
        return QStringLiteral("http://%1:%2%3").arg(host).arg(m_server.serverPort()).arg(path);
    }
    int requests() const { return m_requests; }

private:
    QTcpServer m_server;
    QByteArray m_png;
    int m_requests = 0;
};

// An article saved from the web cannot make the reader ask this machine or
// its network for anything: its pictures there are not even requested. An
// article saved from such a site keeps the pictures of that very site: its
// scheme, host and port, not another service of the same host.
TEST(ReaderSafety, PicturesOnThisMachineLoadOnlyForArticlesSavedFromTheirSite)
{
    PictureServer server;
    PictureServer otherPort;
    ReaderHarness h;
    const struct {
        const char* name;
        QString articleURL;
        // A reference, so requests() reads the live count of the server that the picture's address
        // points to.
        const PictureServer& serves;
        QString picture;
        bool loads;
    } cases[] = {
        {"a web article's picture on this machine", "https://example.com/quiet", server,
         server.url("127.0.0.1", "/admin/reboot?confirm=yes"), false},
        {"the same by another name of this machine", "https://example.com/quiet", server,
         server.url("localhost", "/p.png"), false},
        {"an article of this machine's own site", server.url("127.0.0.1", "/article"), server,
         server.url("127.0.0.1", "/p.png"), true},
        {"an article of this machine, a picture of another host here", server.url("127.0.0.1", "/article"), server,
         server.url("localhost", "/p.png"), false},
        {"an article of this machine, a picture on another port of its host", server.url("127.0.0.1", "/article"),
         otherPort, otherPort.url("127.0.0.1", "/pixel.png"), false},
    };
    int id = 0;
    for (const auto& c : cases) {
        // The counts run on across cases that share a server: the third case raises the count that
        // the fourth starts from. Only the difference tells what this case did.
        const int before = c.serves.requests();
        // Each case gets an id of its own, local-1 to local-5, so no case shows the same article
        // again.
        Article article = sampleArticle(QStringLiteral("local-%1").arg(++id));
        article.url = QUrl(c.articleURL);
        article.body = QStringLiteral("![x](%1)\n\nAfter the picture.\n").arg(c.picture);
        h.show(article);
        ASSERT_TRUE(h.waitReady());
        ASSERT_TRUE(h.waitFor("document.querySelectorAll('#body img').length === 1")) << c.name;
        h.run("document.querySelectorAll('#body img').forEach(i => i.loading = 'eager')");
        if (c.loads) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return h.run(pictureWidth(0)).toInt() == 30; }, testDeadlineMs(8000)))
                << c.name;
        } else {
            // The picture settles as broken, and the server never hears of it.
            EXPECT_TRUE(QTest::qWaitFor([&] { return h.run(pictureWidth(0)).toInt() == 0; }, testDeadlineMs(8000)))
                << c.name;
            // A request could still be on its way when the picture turns broken, so the server
            // gets time to notice it before the count is read.
            QTest::qWait(200);
        }
        // Checks both directions: a permitted picture must have reached the server, and a refused
        // one must not have.
        EXPECT_EQ(c.serves.requests() > before, c.loads) << c.name;
    }
}

// Here the same kind of loopback address that the previous test sees refused is declared a public
// host, and the picture must load. That object is declared before the harness and so outlives it.
TEST(ReaderSafety, WebPicturesLoadUntilTheyAreKept)
{
    // The local server stands for a picture host on the web.
    const PublicHostsForTesting web({QStringLiteral("127.0.0.1")});
    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(Qt::green);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket* socket = server.nextPendingConnection();
        // The picture bytes are captured by value, so the handler does not depend on the outer
        // variable. The socket is also the context object, which ends the connection together with
        // it.
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, png] {
            socket->readAll();
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " + QByteArray::number(png.size())
                          + "\r\nConnection: close\r\n\r\n" + png);
            socket->disconnectFromHost();
        });
    });
    ReaderHarness h;
    Article article = sampleArticle();
    article.body = QStringLiteral("![remote](http://127.0.0.1:%1/p.png)\n").arg(server.serverPort());
    h.show(article);
    ASSERT_TRUE(h.waitReady());
    EXPECT_TRUE(QTest::qWaitFor([&] { return h.run(pictureWidth(0)).toInt() == 30; }, 8000));
}

TEST(ReaderSafety, ArticleMarkupRunsNoScriptAndCannotReachTheChannel)
{
    ReaderHarness h;
    Article article = sampleArticle();
    // Each of the four script attempts would set window.pwned, so one check covers them all. The
    // picture address is meant to fail, since only a failed load would fire onerror. The form and
    // the div try something else: browsers expose elements by id as window properties, so a form
    // called vorrel with an input called show could stand in for the script object's method.
    article.body = "<script>window.pwned = 1</script>\n\n"
                   "<img src=\"https://127.0.0.1:1/x.png\" onerror=\"window.pwned = 2\">\n\n"
                   "<a id=\"go\" href=\"javascript:window.pwned=3\">go</a>\n\n"
                   "<iframe src=\"data:text/html,<script>parent.pwned=4</script>\"></iframe>\n\n"
                   "<form id=\"vorrel\"><input name=\"show\"></form>\n\n"
                   "<div id=\"qt\" name=\"qt\">clobber</div>\n\n"
                   "[safe](https://example.com/safe)\n";
    h.show(article);
    ASSERT_TRUE(h.waitReady());
    // The checks below would pass trivially on an empty page, so the article must be on display
    // first.
    ASSERT_TRUE(h.waitFor("!document.getElementById('article').hidden"));
    // The first link in the body is the javascript: one.
    h.run("var a = document.querySelector('#body a'); a && a.click()");
    // Nothing is expected to happen, so there is no condition to poll for; the pause gives any
    // script time to run.
    QTest::qWait(300);
    EXPECT_TRUE(h.run("typeof window.pwned === 'undefined'").toBool());
    EXPECT_EQ(h.run("document.querySelectorAll('#body script, #body iframe, #body form, #body input').length").toInt(), 0);
    EXPECT_FALSE(h.run("!!document.querySelector('#body [onerror]')").toBool());
    EXPECT_TRUE(h.run("typeof vorrel.show === 'function'").toBool()) << "markup cannot shadow the script object";
    EXPECT_TRUE(h.run("document.querySelector('#body a').getAttribute('href') === null").toBool())
        << "a javascript: link loses its address";
    EXPECT_TRUE(h.opened.isEmpty());
}

// Links are filtered in two stages. Of seven links, five keep an address after the markup is
// cleaned; of those, the one climbing out of the library and the shell script are still refused
// when clicked. That leaves the web, mail and book links.
TEST(ReaderSafety, LinksOpenOutsideOnlyForSafeAddresses)
{
    QTemporaryDir root;
    // Only the folder is made. The book itself does not exist, yet its address is still expected
    // among the opened ones.
    ASSERT_TRUE(QDir().mkpath(root.path() + "/Originals"));
    ReaderHarness h;
    h.view->setResolver(naiveResolver(root.path()));
    Article article = sampleArticle();
    article.body = "[web](https://example.com/page) [mail](mailto:ann@example.com) "
                   "[book](quillmar-file:Originals/book.pdf) [up](quillmar-file:../outside.pdf) "
                   "[script](quillmar-file:Originals/run.sh) <a href=\"file:///etc/passwd\">local</a> [ftp](ftp://example.com/x)\n";
    h.show(article);
    ASSERT_TRUE(h.waitReady());
    ASSERT_TRUE(h.waitFor("document.querySelectorAll('#body a').length === 7"));
    EXPECT_EQ(h.run("document.querySelectorAll('#body a[href]').length").toInt(), 5)
        << "the file and ftp links lose their addresses in the sanitiser";
    // Real clicks: only a link the user follows may leave the reader.
    QWidget* target = h.view->focusProxy() ? h.view->focusProxy() : h.view.get();
    for (int i = 0; i < 7; ++i) {
        const QString rect = QStringLiteral("document.querySelectorAll('#body a')[%1].getBoundingClientRect()").arg(i);
        // Aims 3 pixels inside the link's left edge at half its height. Page coordinates are
        // relative to the viewport, so they serve as widget coordinates as long as the page is not
        // zoomed.
        const QPoint at(h.run(rect + ".left + 3").toInt(), h.run(rect + ".top + " + rect + ".height / 2").toInt());
        QTest::mouseClick(target, Qt::LeftButton, {}, at);
        // Lets the page handle one click before the next, which keeps the opened addresses in link
        // order for the comparisons below.
        QTest::qWait(50);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.opened.size() >= 3; }, 5000));
    // Three addresses have arrived by now; the extra pause lets a wrongly opened fourth one turn
    // up before the exact count is checked.
    QTest::qWait(300);
    ASSERT_EQ(h.opened.size(), 3);
    EXPECT_EQ(h.opened[0], QUrl("https://example.com/page"));
    EXPECT_EQ(h.opened[1], QUrl("mailto:ann@example.com"));
    EXPECT_EQ(h.opened[2], QUrl::fromLocalFile(root.path() + "/Originals/book.pdf"));
    EXPECT_TRUE(h.run("location.pathname.endsWith('/web/reader.html')").toBool()) << "the page never navigates away";
}

TEST(ReaderSafety, ContextMenuOffersHighlightOnlyWithASelection)
{
    ReaderHarness h;
    h.show(sampleArticle());
    ASSERT_TRUE(h.waitReady());
    ASSERT_TRUE(h.waitFor("!document.getElementById('article').hidden"));
    // Qt WebEngine takes input in an inner widget that the view names as its focus proxy. Clicks
    // sent to the view itself might not reach the page, so it is only the fallback.
    QWidget* target = h.view->focusProxy() ? h.view->focusProxy() : h.view.get();
    const auto menuTexts = [&]() {
        QStringList texts;
        // The menu is owned here and destroyed on return, so only copies of the texts leave the
        // lambda. Separators become a dash so that their positions can be checked.
        std::unique_ptr<QMenu> menu(h.view->makeContextMenu());
        for (QAction* action : menu->actions())
            texts << (action->isSeparator() ? QStringLiteral("—") : action->text());
        return texts;
    };

    QTest::mouseClick(target, Qt::RightButton, {}, QPoint(450, 650));
    // The request comes back from the page asynchronously, so the menu must not be built before it
    // is there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.view->lastContextMenuRequest() != nullptr; }, 5000));
    QTest::qWait(100);
    // The click also pops up a real menu. Left open, it would catch the next mouse click instead
    // of the page.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<QMenu*>(w))
            menu->close();
    const QStringList plain = menuTexts();
    EXPECT_FALSE(plain.contains("Highlight"));
    EXPECT_FALSE(plain.contains("Share Quote…"));
    // With nothing selected the menu may be empty. If it is not, no separator may stand at either
    // end or next to another, which would betray a group left out.
    if (!plain.isEmpty()) {
        EXPECT_NE(plain.first(), "—");
        EXPECT_NE(plain.last(), "—");
    }
    for (int i = 1; i < plain.size(); ++i)
        EXPECT_FALSE(plain[i] == "—" && plain[i - 1] == "—");

    // Selects the first nine characters of the first paragraph. This needs the paragraph to begin
    // with plain text at least that long, or setEnd throws and nothing is selected.
    h.run("(function(){var t=document.querySelector('#body p').firstChild; var r=document.createRange();"
          "r.setStart(t,0); r.setEnd(t,9); var s=getSelection(); s.removeAllRanges(); s.addRange(r);})()");
    // The right click has to land on the selected text itself, so the point is taken from the
    // selection's own rectangle, 5 pixels in and at half its height.
    const QPoint onSelection(h.run("(function(){var r=getSelection().getRangeAt(0).getBoundingClientRect(); return Math.round(r.left + 5);})()").toInt(),
                             h.run("(function(){var r=getSelection().getRangeAt(0).getBoundingClientRect(); return Math.round(r.top + r.height / 2);})()").toInt());
    QTest::mouseClick(target, Qt::RightButton, {}, onSelection);
    // The request from the first click is still there, so a non-null pointer proves nothing now.
    // Waiting for selected text tells the new request from the old one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.view->lastContextMenuRequest() && !h.view->lastContextMenuRequest()->selectedText().isEmpty(); }, 5000));
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<QMenu*>(w))
            menu->close();
    const QStringList selected = menuTexts();
    // Must stop the test when it fails, because the next lines index the first three entries.
    ASSERT_GE(selected.size(), 3);
    EXPECT_EQ(selected[0], "Highlight");
    EXPECT_EQ(selected[1], "Share Quote…");
    EXPECT_EQ(selected[2], "—");
    EXPECT_FALSE(selected.contains("Reload"));
    EXPECT_FALSE(selected.contains("Back"));

    // The developer tools stay available and close with the reader.
    h.view->page()->action(QWebEnginePage::InspectElement)->trigger();
    // Looks the window up afresh on each call, by title and visibility, so no pointer is kept that
    // could dangle once the tools close.
    const auto toolsWindow = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->windowTitle() == "Reader Page Tools" && w->isVisible())
                return w;
        return static_cast<QWidget*>(nullptr);
    };
    ASSERT_NE(toolsWindow(), nullptr);
    // Destroys the view, so neither h.view nor target may be used after this. The tools window may
    // go a little later, hence the wait that follows.
    h.view.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return toolsWindow() == nullptr; }, 3000));
}
