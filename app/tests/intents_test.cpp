#include "app/intents.h"
#include "app/running_instance.h"

#include "platform/defaults.h"
#include "platform/log.h"
#include "store/library.h"

#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QCoroTask>

#include <gtest/gtest.h>

namespace quillmar {
namespace {

// The title is the id in capitals, so an expected text such as "SAVED" shows that an answer used
// the title and not the id.
Article article(const QString& id, int words, double progress = 0, bool read = false, bool arriving = false)
{
    Article a;
    a.id = id;
    a.title = id.toUpper();
    a.wordCount = words;
    a.progress = progress;
    a.arriving = arriving;
    // An article counts as read by having a readAt at all, so it stays unset for unread ones.
    if (read)
        a.readAt = QDateTime::currentDateTimeUtc();
    return a;
}

TEST(IntentTexts, UnreadCountReadsMinutesAndHours)
{
    struct Case {
        QList<Article> articles;
        double wordsPerMinute;
        QString dialog;
        int count;
    };
    // Articles already read or still arriving are left out of both the count and the time. A speed
    // of 0 falls back to 230 words a minute, so 125 * 230 words give 125 minutes, told as 2 hours
    // 5 minutes. Thirty words take a fraction of a minute but are told as 1.
    const QList<Case> cases = {
        {{}, 0, "You have nothing unread.", 0},
        {{article("a", 1000, 0, true), article("b", 500, 0, false, true)}, 0, "You have nothing unread.", 0},
        // 500 words left at 200 a minute: 2.5 rounds up to 3.
        {{article("a", 1000, 0.5)}, 200, "1 article to read, about 3 minutes.", 1},
        // Nearly finished counts the whole article; 60 a minute counts as 230.
        {{article("a", 1000, 0.96)}, 200, "1 article to read, about 5 minutes.", 1},
        {{article("a", 2300)}, 60, "1 article to read, about 10 minutes.", 1},
        {{article("a", 30)}, 0, "1 article to read, about 1 minute.", 1},
        {{article("a", 59 * 230)}, 0, "1 article to read, about 59 minutes.", 1},
        {{article("a", 60 * 230), article("r", 999, 0, true)}, 0, "1 article to read, about 1 hour 0 minutes.", 1},
        {{article("a", 60 * 230), article("b", 230)}, 0, "2 articles to read, about 1 hour 1 minute.", 2},
        {{article("a", 125 * 230)}, 0, "1 article to read, about 2 hours 5 minutes.", 1},
    };
    for (const Case& c : cases) {
        const IntentAnswer answer = unreadCountAnswer(c.articles, c.wordsPerMinute);
        EXPECT_EQ(answer.dialog, c.dialog);
        EXPECT_EQ(answer.count, c.count) << c.dialog.toStdString();
    }
}

TEST(IntentTexts, LatestPrefersTheNewestNeverReadThenTheNewestNotArriving)
{
    struct Case {
        QList<Article> articles; // newest first
        std::optional<QString> pick;
    };
    // In the third case "read" is newer than "new", yet "new" wins because it was never read. With
    // everything read, the newest that has arrived is picked. An arriving article is not picked
    // even when it is alone.
    const QList<Case> cases = {
        {{}, std::nullopt},
        {{article("arr", 10, 0, false, true)}, std::nullopt},
        {{article("arr", 10, 0, false, true), article("read", 10, 0, true), article("new", 10)}, "new"},
        {{article("arr", 10, 0, false, true), article("read", 10, 0, true), article("older", 10, 0, true)}, "read"},
    };
    for (const Case& c : cases) {
        const std::optional<Article> picked = latestToRead(c.articles);
        // Comparing optionals lets "nothing picked" match std::nullopt without reading through an
        // empty result.
        EXPECT_EQ(picked ? std::optional<QString>(picked->id) : std::nullopt, c.pick);
    }
}

// Runs the event loop until the task ends, so a test can read straight through. The task is moved
// because it cannot be copied.
IntentAnswer run(QCoro::Task<IntentAnswer> task) { return QCoro::waitFor(std::move(task)); }

TEST(Intents, WithoutALibraryTheyAreNotReady)
{
    // The library is asked for through a callback that may return null, and each intent has to
    // answer that in words instead of using the pointer.
    Intents intents([] { return nullptr; });
    EXPECT_EQ(run(intents.saveLink("https://example.com/a")).dialog, "Quillmar is not ready yet.");
    EXPECT_EQ(run(intents.readLatest()).dialog, "Quillmar is not ready yet.");
    const IntentAnswer count = run(intents.unreadCount());
    EXPECT_EQ(count.dialog, "Quillmar is not ready yet.");
    EXPECT_EQ(count.count, 0);
}

TEST(Intents, SaveLinkTakesOnlyWebAddressesAndSaysWhatItSaved)
{
    QTemporaryDir folder;
    Library library(folder.path());
    QList<QUrl> asked;
    // Takes the place of the real fetch: it notes the address asked for and hands back a fixed
    // article, so no network is needed.
    Intents intents([&] { return &library; }, [&](Library&, QUrl url) -> QCoro::Task<std::optional<Article>> {
        asked << url;
        co_return article("saved", 10);
    });
    const QStringList refused = {"file:///etc/passwd", "data:text/html,hi", "about:blank", "https://intranet/page",
                                 "https://example.com/" + QString(kMaxIntentAddressLength, 'a')};
    for (const QString& address : refused)
        EXPECT_EQ(run(intents.saveLink(address)).dialog, "That page could not be saved.") << address.left(40).toStdString();
    EXPECT_TRUE(asked.isEmpty());

    // An address typed without a scheme is taken as https.
    EXPECT_EQ(run(intents.saveLink("example.com/a")).dialog, "Saved: SAVED.");
    EXPECT_EQ(asked, QList<QUrl>({QUrl("https://example.com/a")}));
}

TEST(Intents, ReadLatestStoresTheArticleForTheWindow)
{
    QTemporaryDir folder;
    Library library(folder.path());
    Intents intents([&] { return &library; });
    // A new library starts with its welcome article.
    EXPECT_EQ(run(intents.readLatest()).dialog, "Reading Welcome to Quillmar.");
    Article saved = article("2026-03-10-hello", 230);
    saved.savedAt = QDateTime::currentDateTimeUtc();
    library.add(saved);
    // Both articles are unread now, and the one just added is picked over the welcome. Its id, not
    // its title, is what gets stored under "readOnOpen".
    EXPECT_EQ(run(intents.readLatest()).dialog, "Reading 2026-03-10-HELLO.");
    EXPECT_EQ(Defaults::shared().string("readOnOpen"), "2026-03-10-hello");
    // Both still count as unread, since asking to read an article does not itself mark it read.
    EXPECT_TRUE(run(intents.unreadCount()).dialog.startsWith("2 articles to read, about ")) << "the welcome too";
}

TEST(RunningInstanceRequests, OpenTakesAtMostAHundredQuillmarLinks)
{
    RunningInstance instance(RunningInstance::Transport::Socket);
    QSignalSpy opened(&instance, &RunningInstance::openRequested);
    QStringList uris = {"https://example.com/a", "file:///etc/passwd"};
    // Two foreign addresses stand ahead of 120 good links. The first link kept ends in 0, so
    // foreign ones are dropped and the cap then keeps links from the front.
    for (int i = 0; i < 120; ++i)
        uris << QStringLiteral("quillmar://save?u=https%3A%2F%2Fexample.com%2F") + QString::number(i);
    CapturedLog log;
    bool replied = false;
    instance.handle("Open", {uris, QVariantMap()}, [&](QVariantList) { replied = true; });
    EXPECT_TRUE(replied);
    ASSERT_EQ(opened.count(), 1);
    const QStringList links = opened.at(0).at(0).toStringList();
    EXPECT_EQ(links.size(), kMaxOpenLinks);
    EXPECT_TRUE(links.first().endsWith("%2F0"));
    EXPECT_FALSE(log.lines("instance").isEmpty());

    // When no link is left after sorting out, the signal is not sent, so the count stays at 1.
    instance.handle("Open", {QStringList({"mailto:a@example.com"}), QVariantMap()}, [](QVariantList) {});
    EXPECT_EQ(opened.count(), 1) << "nothing to open, nothing asked";
}

TEST(RunningInstanceRequests, AnOverlongSocketRequestIsClosed)
{
    RunningInstance instance(RunningInstance::Transport::Socket);
    ASSERT_TRUE(instance.claim());
    QSignalSpy opened(&instance, &RunningInstance::openRequested);
    CapturedLog log;
    QLocalSocket socket;
    socket.connectToServer(RunningInstance::socketPath());
    ASSERT_TRUE(socket.waitForConnected(5000));
    socket.write(QByteArray(kMaxSocketRequest + 10, 'x'));
    // Client and server share this thread, so the wait must keep the event loop running for the
    // server to read the bytes and close the connection.
    ASSERT_TRUE(QTest::qWaitFor([&] { return socket.state() == QLocalSocket::UnconnectedState; }, 10000));
    EXPECT_EQ(opened.count(), 0);
    EXPECT_EQ(log.lines("instance"), QStringList({"A request was too long; closed"}));

    // The server still answers the next request.
    RunningInstance second(RunningInstance::Transport::Socket);
    // A false claim means that the second instance found the first one still holding the socket.
    EXPECT_FALSE(second.claim());
}

} // namespace
} // namespace quillmar
