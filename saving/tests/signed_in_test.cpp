/*
 * Checks how hosts fold to keys, what gets recorded in the shared defaults, and what isSignedIn
 * answers from those records. The two host tests call functions on strings alone and need no
 * fixture. The others write through markSignedIn, markSubstackHost or noteNewsletterSession, or
 * set a value directly, then look at the stored keys, at isSignedIn, or at both. The defaults are
 * the state that all of these share, so they run on a fixture that resets them.
 */
#include "saving/signed_in.h"

#include "platform/defaults.h"

#include <QFuture>
#include <QNetworkCookie>
#include <QtConcurrent/QtConcurrentRun>
#include <QStringList>

#include <gtest/gtest.h>

namespace quillmar {
namespace {

// Defaults::shared() outlives a single test, so a host recorded in one would still count as signed
// in for the next. Resetting before and after keeps the tests independent of their order and
// leaves nothing behind for other suites in the same process.
class SignedInTest : public ::testing::Test {
protected:
    void SetUp() override { Defaults::shared().resetForTesting(); }
    void TearDown() override { Defaults::shared().resetForTesting(); }

    // Reads the stored list itself, which shows the folded form, the order and the absence of
    // duplicates; isSignedIn would reveal none of these.
    static QStringList list(const char* key) { return Defaults::shared().stringList(QLatin1String(key)); }
};

TEST(SignInHostKey, FoldsCaseWwwAndThePlatformsSubdomains)
{
    struct Case {
        std::optional<QString> host;
        QString key;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("WWW.Example.COM"), QStringLiteral("example.com")},
        {QStringLiteral("www.www.example.com"), QStringLiteral("www.example.com")},
        {QStringLiteral("example.com"), QStringLiteral("example.com")},
        {QStringLiteral("writer.substack.com"), QStringLiteral("substack.com")},
        {QStringLiteral("WWW.Writer.SubStack.com"), QStringLiteral("substack.com")},
        {QStringLiteral("substack.com"), QStringLiteral("substack.com")},
        {QStringLiteral("www.substack.com"), QStringLiteral("substack.com")},
        // Ends the same way without the full stop: a different domain.
        {QStringLiteral("evilsubstack.com"), QStringLiteral("evilsubstack.com")},
        {QStringLiteral("substack.com.evil.net"), QStringLiteral("substack.com.evil.net")},
        {std::nullopt, QString()},
        {QString(), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(signInHostKey(c.host), c.key) << c.host.value_or(QStringLiteral("<none>")).toStdString();
}

TEST(HostIsWithin, MatchesWholeLabelsOnly)
{
    EXPECT_TRUE(hostIsWithin(QStringLiteral("substack.com"), QStringLiteral("substack.com")));
    // The leading full stop is the form a cookie's domain takes when it covers sub-domains.
    EXPECT_TRUE(hostIsWithin(QStringLiteral(".substack.com"), QStringLiteral("substack.com")));
    EXPECT_TRUE(hostIsWithin(QStringLiteral("A.Substack.com"), QStringLiteral("substack.com")));
    EXPECT_FALSE(hostIsWithin(QStringLiteral("evilsubstack.com"), QStringLiteral("substack.com")));
    EXPECT_FALSE(hostIsWithin(QStringLiteral("substack.com.evil"), QStringLiteral("substack.com")));
    EXPECT_FALSE(hostIsWithin(QString(), QStringLiteral("substack.com")));
    // An empty parent must match nothing. A bare suffix comparison would accept it, since every
    // string ends with the empty string.
    EXPECT_FALSE(hostIsWithin(QStringLiteral("substack.com"), QString()));
}

TEST_F(SignedInTest, SigningInToOnePlatformPublicationCoversThemAll)
{
    // The publication on its own domain is recorded in another list than the sign-in. It is
    // covered below because it is known to belong to the platform, although signedInHosts holds
    // substack.com alone.
    markSubstackHost(QStringLiteral("www.OwnDomain.blog"));
    markSignedIn({QStringLiteral("Writer.substack.com")});
    EXPECT_EQ(list("signedInHosts"), QStringList{QStringLiteral("substack.com")});
    EXPECT_TRUE(isSignedIn(QUrl(QStringLiteral("https://other.substack.com/p/x"))));
    EXPECT_TRUE(isSignedIn(QUrl(QStringLiteral("https://substack.com/home"))));
    EXPECT_TRUE(isSignedIn(QUrl(QStringLiteral("https://owndomain.blog/p/y"))));
    EXPECT_FALSE(isSignedIn(QUrl(QStringLiteral("https://evilsubstack.com/p/y"))));
    EXPECT_FALSE(isSignedIn(QUrl(QStringLiteral("https://example.com/"))));
}

TEST_F(SignedInTest, SessionCookieAloneCoversOnlyPlatformPublications)
{
    markSubstackHost(QStringLiteral("owndomain.blog"));
    // The flag is set directly and no host is marked, so the true answers below can come from the
    // session alone.
    Defaults::shared().setValue(QStringLiteral("substackSession"), true);
    EXPECT_TRUE(isSignedIn(QUrl(QStringLiteral("https://writer.substack.com/p/x"))));
    EXPECT_TRUE(isSignedIn(QUrl(QStringLiteral("https://www.owndomain.blog/p/x"))));
    EXPECT_FALSE(isSignedIn(QUrl(QStringLiteral("https://example.com/p/x"))));
    // Neither a file address nor an empty one has a host, so the session must not cover them.
    EXPECT_FALSE(isSignedIn(QUrl(QStringLiteral("file:///tmp/x.html"))));
    EXPECT_FALSE(isSignedIn(QUrl()));
}

TEST_F(SignedInTest, AnswersFromABackgroundTask)
{
    markSignedIn({QStringLiteral("example.com")});
    // isSignedIn runs on a pool thread here. result() blocks without running this thread's event
    // loop, so the answer must not wait for an event delivered to it.
    QFuture<bool> known = QtConcurrent::run([] { return isSignedIn(QUrl(QStringLiteral("https://www.example.com/a"))); });
    QFuture<bool> unknown = QtConcurrent::run([] { return isSignedIn(QUrl(QStringLiteral("https://other.net/a"))); });
    EXPECT_TRUE(known.result());
    EXPECT_FALSE(unknown.result());
}

TEST_F(SignedInTest, MarkSignedInSkipsEmptyAndKnownKeysAndStillWrites)
{
    // The first two fold to example.com and make one entry; the missing and the empty host make
    // none. Entries keep the order in which they first appeared.
    markSignedIn({QStringLiteral("www.example.com"), QStringLiteral("EXAMPLE.com"), std::nullopt, QString(),
                  QStringLiteral("news.site")});
    EXPECT_EQ(list("signedInHosts"), (QStringList{QStringLiteral("example.com"), QStringLiteral("news.site")}));
    EXPECT_TRUE(isSignedIn(QUrl(QStringLiteral("https://www.example.com/a"))));

    markSignedIn({QStringLiteral("example.com"), std::nullopt});
    EXPECT_EQ(list("signedInHosts"), (QStringList{QStringLiteral("example.com"), QStringLiteral("news.site")}));

    // After the reset the key does not exist. A call with no hosts still creates it with an empty
    // list, and hasSignedInHosts must go by the list's content, not by the key's presence.
    Defaults::shared().resetForTesting();
    markSignedIn({});
    EXPECT_TRUE(Defaults::shared().contains(QStringLiteral("signedInHosts")));
    EXPECT_FALSE(hasSignedInHosts());
}

TEST_F(SignedInTest, MarkSubstackHostIgnoresThePlatformItselfAndRepeats)
{
    // Each of these folds to substack.com or to nothing, so the key must not even be created.
    for (const char* host : {"substack.com", "writer.substack.com", "WWW.Substack.com", ""})
        markSubstackHost(QString::fromLatin1(host));
    markSubstackHost(std::nullopt);
    EXPECT_FALSE(Defaults::shared().contains(QStringLiteral("substackHosts")));

    markSubstackHost(QStringLiteral("www.Own.blog"));
    markSubstackHost(QStringLiteral("own.blog"));
    EXPECT_EQ(list("substackHosts"), QStringList{QStringLiteral("own.blog")});
}

TEST_F(SignedInTest, SessionCookieMustBeThePlatformsOwn)
{
    const auto cookie = [](const char* domain, const char* name) {
        QNetworkCookie c(name, "v");
        c.setDomain(QString::fromLatin1(domain));
        return c;
    };
    struct Case {
        const char* what;
        QList<QNetworkCookie> cookies;
        bool session;
    };
    // The defaults are not reset between cases, so the order matters: the look-alike domain
    // follows two cases that set the flag, and passes only if noteNewsletterSession also turns it
    // off.
    const std::vector<Case> cases = {
        {"platform domain", {cookie(".substack.com", "substack.lli")}, true},
        {"platform sub-domain", {cookie("writer.substack.com", "substack.lli")}, true},
        {"look-alike domain", {cookie(".evilsubstack.com", "substack.lli")}, false},
        {"other cookie name", {cookie(".substack.com", "substack.sid")}, false},
        {"no cookies", {}, false},
    };
    for (const Case& c : cases) {
        noteNewsletterSession(c.cookies);
        EXPECT_EQ(Defaults::shared().boolean(QStringLiteral("substackSession")), c.session) << c.what;
    }
}

} // namespace
} // namespace quillmar
