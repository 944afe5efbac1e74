/*
 * Drives the sign-in sheet with its real browser against a local server, through the keys and
 * buttons a reader would use. A sheet starts at the address in its request; once the page has
 * loaded, the tests save it, type another address or close the sheet. They then read the results
 * from the sheet's model, the library and the list of signed-in hosts in the shared defaults. That
 * list outlives a sheet, so it is reset around each test. The last test needs no sheet: it posts
 * the notification and looks at the requests that come out.
 */
#include "platform/defaults.h"
#include "platform/notification_center.h"
#include "platform/testing/ci.h"
#include "platform/testing/local_http_server.h"
#include "saving/extractor.h"
#include "saving/signed_in.h"
#include "saving/tests/support/saving_fixtures.h"
#include "saving/views/browser_view.h"
#include "saving/views/sign_in_sheet.h"
#include "store/library.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace quillmar {
namespace {

using testing::LocalHttpServer;
using testing::waitUntil;

const QByteArray SignInArticlePage = R"(<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>The Quiet Harbour</title></head><body><article>
<h1>The Quiet Harbour</h1>
<p>The harbour lay still in the early morning, its boats resting against the old stone quay while the
tide turned slowly beneath them. Fishermen had long since gone out, and only the gulls remained.</p>
<p>By noon the market square filled with voices, baskets of mackerel and crab lined the cobbles, and the
smell of salt and tar drifted up the narrow lanes toward the chapel on the hill above the town.</p>
<p>In the evening the lamps were lit one by one along the harbour wall, and the water took their light and
held it, trembling, until the last of the boats came home and the town fell quiet again for the night.</p>
</article></body></html>)";

// The script opens its window while the page loads, without a click. The address is relative, so
// the story comes from whichever host name served the opener.
const QByteArray OpenerPage = R"(<!doctype html><html><body><p>Sign in</p>
<script>window.open('/stories/the-quiet-harbour', 'signin');</script></body></html>)";

class SignInTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The defaults are shared by the whole process, so hosts marked by an earlier test would
        // otherwise still be listed.
        Defaults::shared().resetForTesting();
        // Short settles, for speed; the watchdogs keep the product's times,
        // so each page is read once it has loaded, however busy the machine.
        Extractor::Timings timings;
        timings.settleMs = 150;
        timings.bridgeSettleMs = 200;
        Extractor::shared().setTimingsForTesting(timings);
        server.route(QStringLiteral("/stories/the-quiet-harbour"), LocalHttpServer::Response::html(SignInArticlePage));
        server.route(QStringLiteral("/opener"), LocalHttpServer::Response::html(OpenerPage));
        server.route(QStringLiteral("/"), LocalHttpServer::Response::html("<html><body>Home</body></html>"));
    }
    void TearDown() override { Defaults::shared().resetForTesting(); }

    // Asks for the address and the end of loading together, since a page may already have its
    // address while it is still loading. Gives false when the time runs out, so callers must
    // assert on it.
    static bool loadedAt(SignInSheet& sheet, const QUrl& address)
    {
        return waitUntil([&] { return sheet.browser()->url() == address && !sheet.model().loading(); },
                         testing::testDeadlineMs(15000));
    }

    // Belongs to the fixture and so outlives the sheets made inside the test bodies, whose
    // browsers load from it.
    LocalHttpServer server;
};

TEST_F(SignInTest, AWindowOpenedByThePageLoadsInPlace)
{
    SignInSheet sheet({QUuid::createUuid(), std::nullopt, server.url(QStringLiteral("/opener"))}, {});
    sheet.show();
    // The sheet was started at the opener, so reaching the story in this same browser shows that
    // the new window was turned into a load in place.
    ASSERT_TRUE(loadedAt(sheet, server.url(QStringLiteral("/stories/the-quiet-harbour"))));
    EXPECT_EQ(sheet.model().piece(), server.url(QStringLiteral("/stories/the-quiet-harbour")));
    EXPECT_TRUE(sheet.saveButton()->isVisible());
}

TEST_F(SignInTest, SaveThisPageAddsTheArticleAndMarksTheHost)
{
    testing::SavingLibrary folder;
    auto library = folder.open();
    const QUrl article = server.url(QStringLiteral("/stories/the-quiet-harbour"), QStringLiteral("localhost"));
    SignInSheet sheet({QUuid::createUuid(), std::nullopt, article}, {}, nullptr, library.get());
    sheet.show();
    ASSERT_TRUE(loadedAt(sheet, article));
    // Counted beforehand, so the check below is on the one article added, whatever the library
    // held.
    const qsizetype before = library->articles().size();
    QTest::keyClick(&sheet, Qt::Key_S, Qt::ControlModifier);
    // Longer than the extractor takes to give the page up.
    ASSERT_TRUE(waitUntil([&] { return sheet.model().saving() && sheet.model().saving()->kind != SaveState::Kind::working; },
                          testing::testDeadlineMs(Extractor::Timings{}.watchdogMs + 10000)));
    // The wait above ends on failure as well as on success, so the outcome is checked here, with
    // the sheet's explanation printed if it is not a save.
    ASSERT_EQ(sheet.model().saving(), SaveState::saved(article)) << sheet.explanation().toStdString();
    EXPECT_EQ(sheet.saveButton()->text(), QStringLiteral("Saved"));
    EXPECT_FALSE(sheet.saveButton()->isEnabled());
    EXPECT_EQ(library->articles().size(), before + 1);
    EXPECT_EQ(library->articles().first().url, article);
    EXPECT_TRUE(isSignedIn(article));
}

TEST_F(SignInTest, ATypedFileAddressIsRefusedAndReturnDoesNotPressDone)
{
    int done = 0;
    SignInSheet sheet({QUuid::createUuid(), std::nullopt, server.url(QStringLiteral("/"))}, [&] { ++done; });
    sheet.show();
    ASSERT_TRUE(loadedAt(sheet, server.url(QStringLiteral("/"))));
    // A local file is no web address: Return must neither load it nor set off Done, so the sheet
    // stays open on the page it had.
    sheet.addressField()->setText(QStringLiteral("file:///etc/hostname"));
    QTest::keyClick(sheet.addressField(), Qt::Key_Return);
    EXPECT_EQ(done, 0);
    EXPECT_TRUE(sheet.isVisible());
    // Lets waiting events run first, so that a load set going by Return would have a chance to
    // show.
    QTest::qWait(0);
    EXPECT_EQ(sheet.browser()->url(), server.url(QStringLiteral("/")));
    EXPECT_FALSE(sheet.model().loading());
}

TEST_F(SignInTest, DoneMarksTheStartAndThePageHosts)
{
    int done = 0;
    const QUrl start = server.url(QStringLiteral("/opener"), QStringLiteral("localhost"));
    SignInSheet sheet({QUuid::createUuid(), std::nullopt, start}, [&] { ++done; });
    sheet.show();
    ASSERT_TRUE(loadedAt(sheet, server.url(QStringLiteral("/stories/the-quiet-harbour"), QStringLiteral("localhost"))));
    sheet.model().go(server.url(QStringLiteral("/")).toString());
    ASSERT_TRUE(loadedAt(sheet, server.url(QStringLiteral("/"))));
    sheet.doneButton()->click();
    EXPECT_EQ(done, 1);
    const QStringList hosts = Defaults::shared().stringList(QStringLiteral("signedInHosts"));
    EXPECT_TRUE(hosts.contains(QStringLiteral("localhost"))) << hosts.join(' ').toStdString();
    EXPECT_TRUE(hosts.contains(QStringLiteral("127.0.0.1"))) << hosts.join(' ').toStdString();
}

// Escape and the window's close record the sign-in as Done does, once, and
// the sheet then goes with its browser.
TEST_F(SignInTest, EveryWayOfClosingRecordsTheSignIn)
{
    const std::function<void(SignInSheet&)> closings[] = {
        [](SignInSheet& sheet) { QTest::keyClick(&sheet, Qt::Key_Escape); },
        [](SignInSheet& sheet) { sheet.close(); },
    };
    for (const auto& close : closings) {
        // Without this the second way of closing would find localhost already listed by the first
        // and prove nothing.
        Defaults::shared().resetForTesting();
        int done = 0;
        const QUrl start = server.url(QStringLiteral("/"), QStringLiteral("localhost"));
        // Made on the heap because the sheet deletes itself on closing, which an object on the
        // stack must not do.
        auto* sheet = new SignInSheet({QUuid::createUuid(), std::nullopt, start}, [&] { ++done; });
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<SignInSheet> alive(sheet);
        sheet->show();
        ASSERT_TRUE(loadedAt(*sheet, start));
        close(*sheet);
        // Recorded by the time the closing call returns, and once, though closing may pass through
        // more than one handler.
        EXPECT_EQ(done, 1);
        EXPECT_TRUE(Defaults::shared().stringList(QStringLiteral("signedInHosts")).contains(QStringLiteral("localhost")));
        // Deletion on close is put off to the event loop, so the pointer turns null some time
        // after the call.
        ASSERT_TRUE(waitUntil([&] { return alive.isNull(); }, testing::testDeadlineMs(5000)));
    }
}

TEST_F(SignInTest, TheNotificationOpensARequestWithoutAnArticle)
{
    QObject owner;
    QList<SignInRequest> opened;
    SignInOpener opener([&](const SignInRequest& request) { opened.append(request); }, &owner);
    NotificationCenter::shared().post(QString::fromLatin1(signInToNotification), QUrl(QStringLiteral("https://pub.example/")));
    // A payload that is not a URL still opens a request, with no start address. Each request gets
    // an id of its own, so two in a row can be told apart.
    NotificationCenter::shared().post(QString::fromLatin1(signInToNotification), QStringLiteral("not a URL"));
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0].start, QUrl(QStringLiteral("https://pub.example/")));
    EXPECT_FALSE(opened[0].articleID);
    EXPECT_FALSE(opened[0].id.isNull());
    EXPECT_NE(opened[0].id, opened[1].id);
    EXPECT_FALSE(opened[1].start);
}

} // namespace
} // namespace quillmar
