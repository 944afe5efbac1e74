/*
 * Checks how a publisher comes to be called fast: by a built-in domain list, or by the dates in
 * its feed, the verdict being stored in the shared Defaults. Measuring goes through a discovery
 * function passed in by the caller, so HeldDiscovery can stand in for the network, hold an answer
 * back and count the calls. A result is remembered when the site answered, with or without a feed,
 * and is tried again when it didn't. The last test runs the real discovery against a local server
 * and a closed port.
 */
#include "follows/pace.h"
#include "platform/defaults.h"
#include "platform/testing/local_http_server.h"

#include <QCoroSignal>
#include <QCoroTask>
#include <QObject>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace quillmar {
namespace {

using namespace std::chrono_literals;

class Pace : public ::testing::Test {
protected:
    // The defaults are shared by the whole process. Clearing them before a test removes what
    // others left, and clearing them after keeps learned publishers out of later suites.
    void SetUp() override { Defaults::shared().resetForTesting(); }
    void TearDown() override { Defaults::shared().resetForTesting(); }
    static QUrl at(const char* host) { return QUrl(QStringLiteral("https://%1/a/b").arg(QLatin1String(host))); }
};

// Spreads the dated items evenly from the start to exactly spanSeconds later and puts the undated
// ones after them. Ten items over 48 h are 172800 / 9 = 19200 s apart.
QList<FeedItem> datedItems(int dated, qint64 spanSeconds, int undated = 0)
{
    QList<FeedItem> items;
    const QDateTime start(QDate(2025, 5, 1), QTime(0, 0), Qt::UTC);
    for (int i = 0; i < dated; ++i) {
        FeedItem item;
        item.url = QUrl(QStringLiteral("https://p.example/%1").arg(i));
        // Multiplying before dividing puts the last item exactly on the span, which the 48 h limit
        // case depends on. A single item would divide by zero, hence the condition.
        item.date = start.addSecs(dated > 1 ? spanSeconds * i / (dated - 1) : 0);
        items << item;
    }
    for (int i = 0; i < undated; ++i)
        items << FeedItem{QStringLiteral("u"), QUrl(QStringLiteral("https://p.example/u%1").arg(i)), {}, {}};
    return items;
}

TEST_F(Pace, PublisherKeysAndTheBuiltInFastDomains)
{
    EXPECT_EQ(fastPublisherDomains().size(), 14);
    EXPECT_EQ(publisherKey(at("WWW.Example.com")), QStringLiteral("example.com"));
    EXPECT_EQ(publisherKey(at("www2.example.com")), QStringLiteral("www2.example.com"));
    EXPECT_EQ(publisherKey(at("m.example.com")), QStringLiteral("m.example.com"));
    EXPECT_EQ(publisherKey(QUrl(QStringLiteral("quillmar-file:x.pdf"))), QString());

    struct Case {
        const char* host;
        bool fast;
    };
    // Built-in domains cover their sub-domains, matched at a dot: "xreuters.com" ends in the same
    // letters but is another domain.
    const Case cases[] = {
        {"reuters.com", true}, {"www.reuters.com", true}, {"world.reuters.com", true},
        {"a.b.reuters.com", true}, {"xreuters.com", false}, {"reuters.com.example", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isFastPublisher(at(c.host)), c.fast) << c.host;
        // A built-in fast publisher counts as paced without ever having been measured.
        EXPECT_EQ(isPacedPublisher(at(c.host)), c.fast) << c.host;
    }
}

TEST_F(Pace, TenOfTheNewestDozenWithinTwoDaysIsFast)
{
    struct Case {
        const char* name;
        QList<FeedItem> items;
        bool fast;
    };
    // Ten dated items are needed and the span must be under 48 h: 47 h 59 min is 172740 s and
    // passes, 172800 s does not. Undated items don't count towards the ten but don't spoil them
    // either, so ten dated of twelve pass and nine fail.
    const Case cases[] = {
        {"nine within an hour", datedItems(9, 3600), false},
        {"ten over 47 h 59 min", datedItems(10, 47 * 3600 + 59 * 60), true},
        {"ten over exactly 48 h", datedItems(10, 48 * 3600), false},
        {"two undated, ten within a day", datedItems(10, 86400, 2), true},
        {"three undated of twelve", datedItems(9, 3600, 3), false},
    };
    for (const Case& c : cases) {
        // The rows share one host, so without a reset a fast verdict would carry over into the
        // next row.
        Defaults::shared().resetForTesting();
        const QUrl url = at("www.pace.example");
        EXPECT_EQ(noteFastPublisher(c.items, url), c.fast) << c.name;
        EXPECT_EQ(isFastPublisher(url), c.fast) << c.name;
        EXPECT_EQ(Defaults::shared().stringList(QStringLiteral("fastPublishers")),
                  c.fast ? QStringList{"pace.example"} : QStringList())
            << c.name;
    }
    // Learned entries match exactly, without the sub-domain rule; each once.
    noteFastPublisher(datedItems(10, 60), at("pace.example"));
    EXPECT_EQ(Defaults::shared().stringList(QStringLiteral("fastPublishers")), QStringList{"pace.example"});
    EXPECT_FALSE(isFastPublisher(at("news.pace.example")));
    EXPECT_TRUE(PublisherPace::read().isFast(at("pace.example")));
}

// A discovery held until released, answering as told.
class HeldDiscovery final : public QObject {
    Q_OBJECT
public:
    FeedDiscovery answer;
    int started = 0;
    // While true, a call waits for release(); when false it answers straight away.
    bool held = true;

    PaceDiscovery discover()
    {
        // The function refers back to this object, which therefore has to outlive every task using
        // it. The answer is read after the wait, so it can be changed until the release.
        return [this](QUrl, std::chrono::milliseconds) -> QCoro::Task<FeedDiscovery> {
            // Counted before the wait, so calls still being held are included.
            ++started;
            if (held)
                co_await qCoro(this, &HeldDiscovery::released);
            co_return answer;
        };
    }
    void release() { emit released(); }

signals:
    // A signal in a class defined in a .cpp file needs the moc include at the end; without it the
    // signal has no definition.
    void released();
};

TEST_F(Pace, APublisherIsMeasuredOnceWhateverAsks)
{
    HeldDiscovery discovery;
    discovery.answer = {datedItems(12, 3600), true};
    const QUrl first = at("www.quick.example");
    auto one = learnPublisherPace(first, discovery.discover());
    // Starts while the first measurement is still held. Both addresses reduce to "quick.example",
    // so this call joins the running one instead of starting its own.
    auto two = learnPublisherPace(at("quick.example"), discovery.discover());
    EXPECT_TRUE(hostsBeingMeasured().contains(QStringLiteral("quick.example")));
    // Has to come before waitFor, since nothing else would ever let the held discovery go on.
    discovery.release();
    QCoro::waitFor(std::move(one));
    QCoro::waitFor(std::move(two));
    EXPECT_EQ(discovery.started, 1);
    EXPECT_TRUE(isFastPublisher(first));
    EXPECT_TRUE(hostsBeingMeasured().isEmpty());

    // No feed found, but the site answered: measured, paced, never again.
    discovery.held = false;
    discovery.answer = {std::nullopt, true};
    QCoro::waitFor(learnPublisherPace(at("slow.example"), discovery.discover()));
    QCoro::waitFor(learnPublisherPace(at("slow.example"), discovery.discover()));
    // One start from the first publisher and one for the two calls about "slow.example".
    EXPECT_EQ(discovery.started, 2);
    EXPECT_TRUE(isPacedPublisher(at("slow.example")));
    EXPECT_FALSE(isFastPublisher(at("slow.example")));
}

TEST_F(Pace, ANetworkFailureIsNotAMeasurement)
{
    HeldDiscovery discovery;
    discovery.held = false;
    discovery.answer = {std::nullopt, false};
    QCoro::waitFor(learnPublisherPace(at("down.example"), discovery.discover()));
    EXPECT_FALSE(isPacedPublisher(at("down.example")));
    QCoro::waitFor(learnPublisherPace(at("down.example"), discovery.discover()));
    // Unlike a site without a feed, one that couldn't be reached leaves nothing behind, so the
    // second call asks again.
    EXPECT_EQ(discovery.started, 2);
}

TEST_F(Pace, DiscoveryTellsAnAnswerFromNoAnswer)
{
    // A site answering 404 everywhere answered; a closed port did not.
    testing::LocalHttpServer server;
    const FeedDiscovery answered = QCoro::waitFor(discoverFeedAnswering(server.url(QStringLiteral("/post")), 5s));
    EXPECT_FALSE(answered.items);
    EXPECT_TRUE(answered.answered);

    // Listening and closing again yields a port number with nothing behind it, so the connection
    // is refused at once instead of running into the five seconds.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    const FeedDiscovery refused =
        QCoro::waitFor(discoverFeedAnswering(QUrl(QStringLiteral("http://127.0.0.1:%1/post").arg(port)), 5s));
    EXPECT_FALSE(refused.items);
    EXPECT_FALSE(refused.answered);
}

} // namespace
} // namespace quillmar

#include "pace_test.moc"
