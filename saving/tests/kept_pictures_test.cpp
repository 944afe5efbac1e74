/*
 * Checks how the remote pictures of an article body become JPEG files under Originals/ and how
 * their links are rewritten to point there. The converter is tested on bytes alone. The other
 * tests serve pictures from a local server, run keepPictures over an article and compare the
 * requests the server saw, the files in the folder and the body that came back. That body is
 * optional, and it is empty when no link qualifies or a newer run of the same article took over.
 * File names join the article id and the link's position, so runs that share an id compete for the
 * same names.
 */
#include "saving/kept_pictures.h"

#include "platform/address.h"
#include "platform/files.h"
#include "platform/testing/local_http_server.h"
#include "saving/tests/support/saving_fixtures.h"
#include "store/article_pictures.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <chrono>

namespace quillmar {
namespace {

using namespace std::chrono_literals;
using testing::LocalHttpServer;
using testing::SavingLibrary;

// Bytes that Qt cannot decode give a null image of size 0 by 0, so a size check on a bad file
// fails instead of crashing.
QImage decoded(const QByteArray& bytes)
{
    return QImage::fromData(bytes);
}

// The type stays image/jpeg for the broken, empty and oversized bodies too, so those cases cannot
// be turned down for their declared type. A delay keeps a request open while a test starts,
// changes or deletes something else.
LocalHttpServer::Response picture(QByteArray bytes, QByteArray type = "image/jpeg", int delayMs = 0)
{
    auto response = LocalHttpServer::Response::text(std::move(bytes), std::move(type));
    response.delayMs = delayMs;
    return response;
}

class KeptPictures : public ::testing::Test {
protected:
    // The routes cover each outcome the tests need. /missing.jpg is deliberately absent here,
    // which makes it the 404 case until a test routes it.
    void SetUp() override
    {
        server.route(QStringLiteral("/large.jpg"), picture(testing::pictureBytes(4000, 3000, "jpeg")));
        server.route(QStringLiteral("/medium.jpg"), picture(testing::pictureBytes(400, 300, "jpeg")));
        // One pixel under the 80 that a stored picture needs on each side. The download itself
        // succeeds, so this link fails at the later thumbnail step.
        server.route(QStringLiteral("/narrow.jpg"), picture(testing::pictureBytes(79, 300, "jpeg")));
        // Black with alpha 0: a conversion that merely dropped the alpha channel would store it
        // black instead of white.
        server.route(QStringLiteral("/clear.png"),
                     picture(testing::pictureBytes(200, 100, "png", QColor(0, 0, 0, 0)), "image/png"));
        server.route(QStringLiteral("/pic.webp"), picture(testing::pictureBytes(300, 200, "webp"), "image/webp"));
        // Starts like a JPEG but cannot be decoded, so fetching succeeds and only the conversion
        // fails.
        server.route(QStringLiteral("/broken.jpg"), picture(QByteArray("\xff\xd8\xff\xe0 not really a picture")));
        server.route(QStringLiteral("/empty.jpg"), picture(QByteArray()));
        // One byte over the limit, the smallest body that has to be refused for its size.
        server.route(QStringLiteral("/huge.jpg"), picture(QByteArray(kPictureMaxBytes + 1, 'x')));
    }

    QString address(const char* path) const { return server.url(QString::fromLatin1(path)).toString(); }
    // Builds an image link without a title. Tests search the returned body for exactly this text
    // to show that a link was left as it was, because a kept link has another target and gains a
    // title.
    QString link(const char* path, const QString& alt = QStringLiteral("a picture")) const
    {
        return QStringLiteral("![%1](%2)").arg(alt, address(path));
    }
    // QCoro::waitFor runs an event loop until the task is done, so this suits a single run. Tests
    // that need two runs at once call keepPictures themselves.
    std::optional<QString> keep(const Article& article) const
    {
        return QCoro::waitFor(keepPictures(article, folder.path()));
    }
    // The default id is the same on each call, so two calls describe the same article with
    // different bodies. The tests of later and newer runs rely on this to make their file names
    // collide.
    Article article(const QString& body, const QString& id = QStringLiteral("2025-05-01-tides")) const
    {
        return testing::webArticle(id, QUrl(QStringLiteral("https://example.org/tides")), body);
    }
    QString original(const QString& name) const { return QStringLiteral("Originals/") + name; }

    // The server on 127.0.0.1 stands for a picture host on the web;
    // "localhost" names this machine.
    const PublicHostsForTesting web{{QStringLiteral("127.0.0.1")}};
    LocalHttpServer server;
    SavingLibrary folder;
};

// The longer side is brought down to 1600 with the proportions kept, and smaller pictures are not
// enlarged. 4000 by 3000 is scaled by 0.4 to 1600 by 1200, and 900 by 2400 by two thirds to 600 by
// 1600. A picture with either side under 80 gives nothing, however long the other side is.
TEST(JpegThumbnail, StoresAtMost1600PixelsOnWhiteOrNothing)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        QSize stored; // invalid: nothing stored
    };
    const std::vector<Case> cases = {
        {"large jpeg shrinks", testing::pictureBytes(4000, 3000, "jpeg"), QSize(1600, 1200)},
        {"tall png shrinks", testing::pictureBytes(900, 2400, "png"), QSize(600, 1600)},
        {"small picture keeps its size", testing::pictureBytes(400, 300, "jpeg"), QSize(400, 300)},
        {"webp", testing::pictureBytes(300, 200, "webp"), QSize(300, 200)},
        {"exactly 80 by 80", testing::pictureBytes(80, 80, "png"), QSize(80, 80)},
        {"79 wide", testing::pictureBytes(79, 500, "png"), QSize()},
        {"79 high", testing::pictureBytes(500, 79, "jpeg"), QSize()},
        {"not a picture", QByteArray("<html>nope</html>"), QSize()},
        {"truncated jpeg", testing::pictureBytes(400, 300, "jpeg").left(200), QSize()},
        {"empty", QByteArray(), QSize()},
    };
    for (const Case& c : cases) {
        const auto stored = jpegThumbnail(c.bytes);
        // A default QSize is -1 by -1 and therefore invalid, which lets it mark the cases that
        // store nothing.
        if (!c.stored.isValid()) {
            EXPECT_FALSE(stored) << c.name;
            continue;
        }
        // This has to stop the test, since reading an empty optional below would be undefined.
        ASSERT_TRUE(stored) << c.name;
        // QBuffer takes a non-const pointer and reads from the array itself without copying it.
        // Opening it read-only keeps the bytes unchanged, and the array has to outlive the buffer.
        QBuffer buffer(const_cast<QByteArray*>(&*stored));
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        // The format is detected from the content, so this proves that PNG and WebP input was
        // really re-encoded.
        EXPECT_EQ(reader.format(), "jpeg") << c.name;
        EXPECT_EQ(reader.size(), c.stored) << c.name;
    }
}

TEST(JpegThumbnail, TransparentPartsBecomeWhite)
{
    const auto stored = jpegThumbnail(testing::pictureBytes(200, 100, "png", QColor(0, 0, 0, 0)));
    ASSERT_TRUE(stored);
    const QColor corner = decoded(*stored).pixelColor(5, 5);
    // JPEG is lossy, so white may come back slightly below 255. The margin of 10 still rules out
    // black or grey.
    EXPECT_GT(corner.red(), 245);
    EXPECT_GT(corner.green(), 245);
    EXPECT_GT(corner.blue(), 245);
}

// Fetching judges the response and not the picture: a 404, an empty body and an oversized one give
// no bytes, while undecodable bytes pass through.
TEST_F(KeptPictures, FetchAsksForPicturesAndRefusesFailures)
{
    struct Case {
        const char* path;
        bool bytes;
    };
    const std::vector<Case> cases = {
        {"/medium.jpg", true}, {"/broken.jpg", true}, // decoding is a later step
        {"/missing.jpg", false}, {"/empty.jpg", false}, {"/huge.jpg", false},
    };
    for (const Case& c : cases) {
        const auto bytes = QCoro::waitFor(fetchPicture(QUrl(address(c.path))));
        EXPECT_EQ(bool(bytes), c.bytes) << c.path;
    }
    // A file address gives nothing, so a link in a body cannot pull a local file into the library.
    EXPECT_FALSE(QCoro::waitFor(fetchPicture(QUrl(QStringLiteral("file:///etc/hostname")))));
    // Guards the next check, because first() must not be called on an empty list.
    ASSERT_FALSE(server.requests().isEmpty());
    EXPECT_EQ(server.requests().first().headers.value("accept"), "image/*");
}

// A link that fails still uses up its number. Of seven links the second, fourth and sixth succeed,
// so the files are i2, i4 and i6 and not i1 to i3.
TEST_F(KeptPictures, KeepsWhatItCanAndNumbersByPosition)
{
    const QString body = QStringLiteral("Intro\n\n%1\n\ntext %2 and %3\n\n%4\n%5\n%6\n%7\n")
                             .arg(link("/narrow.jpg"), link("/large.jpg", QStringLiteral("big one")),
                                  link("/missing.jpg"), link("/clear.png"), link("/broken.jpg"),
                                  link("/pic.webp"), link("/huge.jpg"));
    const Article a = article(body);
    const auto kept = keep(a);
    ASSERT_TRUE(kept);

    const QString id = a.id;
    EXPECT_FALSE(folder.has(original(id + "-i1.jpg")));  // 79 px wide
    EXPECT_TRUE(folder.has(original(id + "-i2.jpg")));
    EXPECT_FALSE(folder.has(original(id + "-i3.jpg")));  // 404
    EXPECT_TRUE(folder.has(original(id + "-i4.jpg")));
    EXPECT_FALSE(folder.has(original(id + "-i5.jpg")));  // broken
    EXPECT_TRUE(folder.has(original(id + "-i6.jpg")));
    EXPECT_FALSE(folder.has(original(id + "-i7.jpg")));  // too large
    // The served picture is 4000 by 3000, so this size shows that the thumbnail was stored and not
    // the downloaded bytes.
    EXPECT_EQ(decoded(folder.bytes(original(id + "-i2.jpg"))).size(), QSize(1600, 1200));

    // Kept links carry the web address as title; failed ones stay as they were.
    EXPECT_TRUE(kept->contains(QStringLiteral("![big one](quillmar-file:Originals/%1-i2.jpg \"%2\")")
                                   .arg(id, address("/large.jpg"))));
    for (const char* remote : {"/narrow.jpg", "/missing.jpg", "/broken.jpg", "/huge.jpg"})
        EXPECT_TRUE(kept->contains(link(remote))) << remote;
    // The pattern has to match the three rewritten links and none of the four that stayed remote.
    // Other tests use its captures to read the file name and the web address back.
    int found = 0;
    auto matches = keptPicturePattern().globalMatch(*kept);
    while (matches.hasNext()) {
        matches.next();
        ++found;
    }
    EXPECT_EQ(found, 3);
}

// Whoever saved it, an article's pictures on this machine or its network
// are fetched only from the article's own origin, and no redirect leads
// from anywhere to another service here.
TEST_F(KeptPictures, PicturesOnThisMachineAreKeptOnlyFromTheArticlesOwnOrigin)
{
    LocalHttpServer elsewhere; // another service of this machine, never to be asked
    elsewhere.route(QStringLiteral("/medium.jpg"), picture(testing::pictureBytes(400, 300, "jpeg")));
    const auto here = [](const LocalHttpServer& s, const char* path) {
        return s.url(QString::fromLatin1(path), QStringLiteral("localhost"));
    };
    // Both redirects end at a service of this machine: one on the other server's port, one on this
    // server under its local name. A check of the first address alone would let them through.
    server.route(QStringLiteral("/moved.jpg"), LocalHttpServer::Response::redirect(here(elsewhere, "/medium.jpg").toString()));
    server.route(QStringLiteral("/to-here.jpg"), LocalHttpServer::Response::redirect(here(server, "/medium.jpg").toString()));
    const QUrl webPage(QStringLiteral("https://example.org/tides"));
    // An origin includes the port, so the last two cases are refused although page and picture are
    // both on localhost. The cases with "follow" expect the same answers as those without it.
    const struct {
        const char* name;
        const char* via;
        QUrl page;
        QUrl picture;
        bool kept;
    } cases[] = {
        {"a web page's picture on this machine", nullptr, webPage, here(server, "/medium.jpg?size=l"), false},
        {"the same for a follow's arrival", "follow", webPage, here(server, "/medium.jpg"), false},
        {"a web picture that moves to this machine", nullptr, webPage, server.url(QStringLiteral("/to-here.jpg")), false},
        {"a web picture", nullptr, webPage, server.url(QStringLiteral("/medium.jpg")), true},
        {"a page of this machine, its own picture", nullptr, here(server, "/tides"), here(server, "/medium.jpg"), true},
        {"the same for a follow's arrival", "follow", here(server, "/tides"), here(server, "/medium.jpg"), true},
        {"a page of this machine, a picture that moves to another port", nullptr, here(server, "/tides"),
         here(server, "/moved.jpg"), false},
        {"a page of another port, a picture of this one", nullptr, here(elsewhere, "/tides"), here(server, "/medium.jpg"),
         false},
    };
    int n = 0;
    for (const auto& c : cases) {
        // A new id for each case gives each its own file names, so no run meets the files of an
        // earlier one.
        Article a = article(QStringLiteral("![x](%1)").arg(c.picture.toString()), QStringLiteral("2025-05-01-tides-%1").arg(++n));
        // The fixture's article() sets a web page as the address, so the case's own page has to
        // replace it before the run.
        a.url = c.page;
        if (c.via)
            a.via = QString::fromLatin1(c.via);
        // The server's count grows across the cases, so a case is judged by the increase during
        // its own run.
        const int before = server.hits(QStringLiteral("/medium.jpg"));
        const auto kept = keep(a);
        EXPECT_EQ(kept.has_value() && kept->contains(QStringLiteral("quillmar-file:")), c.kept) << c.name;
        // The body alone would not show a picture that was fetched and then thrown away. The hit
        // count proves that a refused picture was never requested.
        EXPECT_EQ(server.hits(QStringLiteral("/medium.jpg")) > before, c.kept) << c.name;
    }
    EXPECT_TRUE(elsewhere.requests().isEmpty()) << elsewhere.paths().join(' ').toStdString();
}

// None of these forms counts as a remote picture: a data address, a relative path, a link already
// kept, a scheme in capitals, an ordinary link and an HTML tag. The address behind several of them
// does serve a picture, so a wrong match would show up as a hit.
TEST_F(KeptPictures, LeavesLinksThatAreNotWebPicturesAlone)
{
    const QString body = QStringLiteral(
                             "![a](data:image/png;base64,AAAA)\n![b](pictures/medium.jpg)\n"
                             "![c](quillmar-file:Originals/other-i1.jpg \"%1\")\n![d](HTTP://%2/medium.jpg)\n"
                             "[not a picture](%3)\n<img src=\"%3\">\n")
                             .arg(address("/medium.jpg"), server.url("/").host() + ":" + QString::number(server.port()),
                                  address("/medium.jpg"));
    EXPECT_FALSE(hasRemotePictures(body));
    EXPECT_FALSE(keep(article(body)));
    EXPECT_EQ(server.hits(QStringLiteral("/medium.jpg")), 0);
    // The folder itself must not appear when there is nothing to keep.
    EXPECT_FALSE(folder.has(QStringLiteral("Originals")));
}

// The limit of 24 counts links in body order. Links 25 to 30 are not requested, get no file and
// keep their web address.
TEST_F(KeptPictures, KeepsTheFirst24OfARun)
{
    for (int i = 1; i <= 30; ++i)
        server.route(QStringLiteral("/n%1.jpg").arg(i), picture(testing::pictureBytes(100, 100, "jpeg")));
    QStringList links;
    // link() takes a plain pointer. The temporary byte array lives until the end of this
    // statement, which is long enough because the text is copied into a QString.
    for (int i = 1; i <= 30; ++i)
        links << link(QStringLiteral("/n%1.jpg").arg(i).toLatin1().constData());
    const Article a = article(links.join("\n"));
    const auto kept = keep(a);
    ASSERT_TRUE(kept);
    for (int i = 1; i <= 30; ++i) {
        const bool first24 = i <= 24;
        EXPECT_EQ(server.hits(QStringLiteral("/n%1.jpg").arg(i)), first24 ? 1 : 0) << i;
        EXPECT_EQ(folder.has(original(a.id + QStringLiteral("-i%1.jpg").arg(i))), first24) << i;
        // The closing bracket is part of the searched text, so the link to /n2.jpg cannot be found
        // inside the one to /n20.jpg.
        EXPECT_EQ(kept->contains(links[i - 1]), !first24) << i;
    }
}

TEST_F(KeptPictures, ALaterRunNeverWritesOverAPictureTheBodyLinks)
{
    const Article first = article(link("/medium.jpg") + "\n" + link("/missing.jpg"));
    const auto kept = keep(first);
    ASSERT_TRUE(kept);
    const QString i1 = original(first.id + "-i1.jpg");
    const QByteArray keptBytes = folder.bytes(i1);
    ASSERT_FALSE(keptBytes.isEmpty());

    // The second link now answers; the run over the half-kept body numbers
    // its links from 1 again, and position 1 is a name the body still links.
    server.route(QStringLiteral("/missing.jpg"), picture(testing::pictureBytes(500, 500, "png"), "image/png"));
    const QString half = *kept;
    ASSERT_TRUE(hasRemotePictures(half));
    const auto again = keep(article(half));
    ASSERT_TRUE(again);
    EXPECT_EQ(folder.bytes(i1), keptBytes);
    EXPECT_TRUE(again->contains(QStringLiteral("quillmar-file:Originals/") + first.id + "-i1.jpg"));
    QString secondName;
    // Which new name the second picture gets is left open. It is looked up by the web address in
    // the link's title, capture 3, and the file name is capture 2.
    auto matches = keptPicturePattern().globalMatch(*again);
    while (matches.hasNext()) {
        const auto match = matches.next();
        if (match.captured(3) == address("/missing.jpg"))
            secondName = match.captured(2);
    }
    ASSERT_FALSE(secondName.isEmpty());
    EXPECT_NE(secondName, first.id + "-i1.jpg");
    EXPECT_EQ(decoded(folder.bytes(original(secondName))).size(), QSize(500, 500));
    EXPECT_FALSE(hasRemotePictures(*again));
}

// The caption gives way to the address, since the title is where the web address is stored.
// Restoring therefore gives back a link without any title.
TEST_F(KeptPictures, ALinkWithATitleOfItsOwnIsKeptWithTheAddressAsTitle)
{
    const Article a = article(QStringLiteral("![x](%1 \"A caption\")").arg(address("/medium.jpg")));
    const auto kept = keep(a);
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, QStringLiteral("![x](quillmar-file:Originals/%1-i1.jpg \"%2\")").arg(a.id, address("/medium.jpg")));
    // ...so it can be given back.
    Article keptArticle = a;
    keptArticle.body = *kept;
    EXPECT_EQ(restorePictureLinks(keptArticle, folder.path()), QStringLiteral("![x](%1)").arg(address("/medium.jpg")));
}

// Both runs would write i1 for the same id. The older one is still waiting for its slow first
// picture when the newer starts, so it has to end with no body, ask for nothing more and leave the
// newer picture in place.
TEST_F(KeptPictures, ANewerRunOfTheSameArticleSupersedesTheOlder)
{
    server.route(QStringLiteral("/slow.jpg"), picture(testing::pictureBytes(300, 300, "jpeg"), "image/jpeg", 300));
    const Article older = article(link("/slow.jpg") + "\n" + link("/medium.jpg"));
    // A QCoro task starts running when it is called and not when it is awaited, so the order of
    // these two calls decides which run is the older.
    auto first = keepPictures(older, folder.path());
    const Article newer = article(link("/clear.png"));
    auto second = keepPictures(newer, folder.path());
    EXPECT_FALSE(QCoro::waitFor(std::move(first)));
    const auto kept = QCoro::waitFor(std::move(second));
    ASSERT_TRUE(kept);
    EXPECT_EQ(server.hits(QStringLiteral("/medium.jpg")), 0);
    // The newer body's picture is the one under its name.
    EXPECT_GT(decoded(folder.bytes(original(older.id + "-i1.jpg"))).pixelColor(5, 5).red(), 245);
}

TEST_F(KeptPictures, LibraryAppliesTheBodyOnlyWhileItIsCurrent)
{
    const QUrl page(QStringLiteral("https://example.org/tides"));
    folder.put(testing::webArticle("kept", page, link("/medium.jpg")));
    folder.put(testing::webArticle("changed", QUrl("https://example.org/other"), link("/large.jpg")));
    folder.put(testing::webArticle("deleted", QUrl("https://example.org/third"), link("/pic.webp")));
    // These delays keep both pictures on their way while their articles are replaced and deleted
    // below.
    server.route(QStringLiteral("/large.jpg"), picture(testing::pictureBytes(500, 400, "jpeg"), "image/jpeg", 300));
    server.route(QStringLiteral("/pic.webp"), picture(testing::pictureBytes(300, 200, "webp"), "image/webp", 300));
    auto library = folder.open();
    // The library's own hook, counting the runs that answered a body.
    int answered = 0;
    // The callback is captured by value because the run outlives this call. It is applied before
    // the count goes up, so a count of 3 means that the library has already dealt with all three
    // bodies.
    library->hooks().keepPictures = [&](const QList<Article>& articles, const QString& in, const Library::KeptBody& apply) {
        (void)keepPicturesInTurn(articles, in, [&answered, apply](const Article& started, const QString& body) {
            apply(started, body);
            ++answered;
        });
    };

    library->startKeepingPictures(QStringLiteral("kept"));
    library->startKeepingPictures(QStringLiteral("changed"));
    library->startKeepingPictures(QStringLiteral("deleted"));
    Article replaced = *library->article(QStringLiteral("changed"));
    replaced.body = QStringLiteral("A body fetched again.");
    // Same id, new body: the answer of the run that is under way now belongs to a text that is
    // gone.
    library->add(replaced);
    library->deleteArticle(QStringLiteral("deleted"));

    ASSERT_TRUE(testing::waitUntil([&] { return answered == 3; }));
    // The files are written; only the current article takes its body.
    EXPECT_TRUE(folder.has(original("changed-i1.jpg")));
    EXPECT_TRUE(folder.has(original("deleted-i1.jpg")));
    EXPECT_FALSE(hasRemotePictures(library->article(QStringLiteral("kept"))->body));
    EXPECT_EQ(library->article(QStringLiteral("changed"))->body, QStringLiteral("A body fetched again."));
    EXPECT_FALSE(library->article(QStringLiteral("deleted")));
    // A late body must not bring the deleted article's file back.
    EXPECT_FALSE(folder.has(QStringLiteral("deleted.md")));
    QString onDisk;
    ASSERT_TRUE(readUtf8File(folder.file("kept.md"), &onDisk));
    EXPECT_TRUE(onDisk.contains(QStringLiteral("quillmar-file:Originals/kept-i1.jpg")));
}

} // namespace
} // namespace quillmar
