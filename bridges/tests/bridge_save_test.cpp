// The save both bridges share: the message tests, the article a message
// becomes, its id, and the placing of its file.
#include "bridges/save/article_placement.h"
#include "bridges/save/bridge_save.h"
#include "store/article_file.h"
#include "support/bridge_fixture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>

#include <gtest/gtest.h>

using namespace quillmar;
using namespace quillmar::bridge;
using namespace quillmar::bridge::testing;

namespace {

// Gives the nested braces a definite type: each inner pair becomes a QString key and a QJsonValue,
// so texts, numbers, booleans and arrays can stand side by side in one call.
QJsonObject object(std::initializer_list<QPair<QString, QJsonValue>> entries)
{
    return QJsonObject(entries);
}

TEST(BridgeMessage, RefusesWhatIsNoPageWithTheFixedTexts)
{
    // A good address, so that the rows about "markdown" can fail only for their text.
    const QJsonValue web = QStringLiteral("https://example.com/a");
    struct Case {
        const char* name;
        QJsonObject message;
        QLatin1StringView error;
    };
    // The order of the tests shows in the first row: an empty message lacks both members, yet the
    // text's refusal is expected, because the address is looked at only after the text has passed.
    // A "markdown" that is no JSON string becomes an absent text in the one-argument checkMessage,
    // so a number, null and an array end like a missing member. In the address rows, a missing or
    // numeric "url" is refused before a QUrl is made of it; the other values are parsed first.
    const std::vector<Case> cases = {
        {"empty message", {}, kNoArticleText},
        {"only a url", object({{"url", web}}), kNoArticleText},
        {"empty markdown", object({{"markdown", ""}, {"url", web}}), kNoArticleText},
        {"markdown a number", object({{"markdown", 12}, {"url", web}}), kNoArticleText},
        {"markdown null", object({{"markdown", QJsonValue::Null}, {"url", web}}), kNoArticleText},
        {"markdown an array", object({{"markdown", QJsonArray{"a"}}, {"url", web}}), kNoArticleText},
        {"no url", object({{"markdown", "text"}}), kNoPageAddress},
        {"url a number", object({{"markdown", "text"}, {"url", 3}}), kNoPageAddress},
        {"url empty", object({{"markdown", "text"}, {"url", ""}}), kNoPageAddress},
        {"url relative", object({{"markdown", "text"}, {"url", "/a/b"}}), kNoPageAddress},
        {"url a mail address", object({{"markdown", "text"}, {"url", "mailto:someone@example.com"}}), kNoPageAddress},
        {"url a local file", object({{"markdown", "text"}, {"url", "file:///etc/passwd"}}), kNoPageAddress},
        {"url of another scheme", object({{"markdown", "text"}, {"url", "ftp://example.com/a"}}), kNoPageAddress},
        {"url javascript", object({{"markdown", "text"}, {"url", "javascript:alert(1)"}}), kNoPageAddress},
        {"url without a host", object({{"markdown", "text"}, {"url", "https:///path"}}), kNoPageAddress},
        {"url not parseable", object({{"markdown", "text"}, {"url", "http://exa mple.com:99999/"}}), kNoPageAddress},
    };
    for (const Case& c : cases) {
        const auto page = checkMessage(c.message);
        ASSERT_FALSE(page.ok()) << c.name;
        // Compares the whole reply, so a refusal that also carried a title or the "already" mark
        // would fail here.
        EXPECT_EQ(page.error(), BridgeReply::refused(c.error)) << c.name;
    }
}

TEST(BridgeMessage, OptionalTextsAreTrimmedAndBlankOrOtherTypesAreAbsent)
{
    // "b" is a string that trimming empties and "g" is empty from the start; "c" to "f" are turned
    // away by their type before any trimming.
    const QJsonObject message = object({{"a", "  text \n"}, {"b", " \t\n "}, {"c", 5}, {"d", QJsonValue::Null},
                                        {"e", true}, {"f", QJsonArray{"x"}}, {"g", ""}});
    EXPECT_EQ(messageString(message, QLatin1StringView("a")), std::optional<QString>(QStringLiteral("text")));
    // "missing" is not in the message at all: QJsonObject::value then gives an undefined value,
    // which is no string either.
    for (const char* key : {"b", "c", "d", "e", "f", "g", "missing"})
        EXPECT_FALSE(messageString(message, QLatin1StringView(key)).has_value()) << key;
}

TEST(BridgeMessage, ReplyShapes)
{
    // The objects must match member for member, so a plain save has to leave "already" out;
    // writing it as false would fail.
    EXPECT_EQ(BridgeReply::saved(QStringLiteral("T")).toJson(), object({{"ok", true}, {"title", "T"}}));
    EXPECT_EQ(BridgeReply::alreadySaved(QStringLiteral("T")).toJson(),
              object({{"ok", true}, {"title", "T"}, {"already", true}}));
    EXPECT_EQ(BridgeReply::refused(kNoSharedFolder).toJson(), object({{"ok", false}, {"error", "No shared folder"}}));
}

TEST(BridgeArticle, TitleFallsBackToTheHostAsWrittenThenUntitled)
{
    struct Case {
        const char* name;
        QJsonObject message;
        QString title;
    };
    // QUrl would give "example.com" for the second row, so the capitals prove that the host is cut
    // from the address text. In the last row the pattern skips "me:pw@" and its capture stops at
    // the next colon, which leaves "News.Example.org" without ":8080".
    const std::vector<Case> cases = {
        {"own title, trimmed", pageMessage("https://example.com/", "x", object({{"title", "  A Title \n"}})), "A Title"},
        {"blank title", pageMessage("https://Example.COM/a", "x", object({{"title", "   "}})), "Example.COM"},
        {"title not a text", pageMessage("https://www.example.com/a", "x", object({{"title", 7}})), "www.example.com"},
        {"host after user and before port", pageMessage("https://me:pw@News.Example.org:8080/a?q#f"), "News.Example.org"},
    };
    for (const Case& c : cases) {
        const auto page = checkMessage(c.message);
        ASSERT_TRUE(page.ok()) << c.name;
        EXPECT_EQ(bridgeTitle(c.message, *page), c.title) << c.name;
    }
}

TEST(BridgeArticle, FieldsComeFromTheMessage)
{
    const QDateTime moment = QDateTime::fromSecsSinceEpoch(1700000123, Qt::UTC);
    // The text and the site name carry blanks to be trimmed, and "excerpt" is a number, to be
    // treated as if it were missing.
    const QJsonObject message = pageMessage(QStringLiteral("https://example.com/story"),
                                            QStringLiteral("\n  Two words  \n"),
                                            object({{"siteName", " The Site "}, {"byline", "By Someone"},
                                                    {"lang", "en"}, {"publishedTime", "2023-11-01T08:00:00Z"},
                                                    {"excerpt", 4}, {"ignored", "yes"}}));
    const auto page = checkMessage(message);
    ASSERT_TRUE(page.ok());
    // `page` is const, so the article gets a copy of the Markdown here and the checked page keeps
    // its own.
    const Article article = bridgeArticle(message, *page, QStringLiteral("T"), QStringLiteral("id"), moment);
    EXPECT_EQ(article.id, QStringLiteral("id"));
    EXPECT_EQ(article.url, QUrl(QStringLiteral("https://example.com/story")));
    EXPECT_EQ(article.site, std::optional<QString>(QStringLiteral("The Site")));
    EXPECT_EQ(article.byline, std::optional<QString>(QStringLiteral("By Someone")));
    EXPECT_EQ(article.lang, std::optional<QString>(QStringLiteral("en")));
    // The excerpt is a plain QString, so an absent one becomes an empty text, where site, byline
    // and lang would hold no value.
    EXPECT_EQ(article.excerpt, QString());
    EXPECT_EQ(article.publishedAt, std::optional<QDateTime>(QDateTime::fromSecsSinceEpoch(1698825600, Qt::UTC)));
    EXPECT_EQ(article.body, QStringLiteral("Two words"));
    EXPECT_EQ(article.wordCount, 2);
    EXPECT_EQ(article.savedAt, moment);
    // bridgeArticle sets none of these three, so they keep the defaults of a new Article.
    EXPECT_FALSE(article.arrival.has_value());
    EXPECT_FALSE(article.readAt.has_value());
    EXPECT_FALSE(article.arriving);

    // Spaces only are still article text: saved with an empty body.
    const QJsonObject blank = pageMessage(QStringLiteral("https://example.com/"), QStringLiteral("   "),
                                          object({{"publishedTime", "last Tuesday"}}));
    // checkMessage asks only whether the text is empty and does not trim it, so three spaces pass;
    // the trimming comes later, in bridgeArticle.
    const auto blankPage = checkMessage(blank);
    ASSERT_TRUE(blankPage.ok());
    const Article empty = bridgeArticle(blank, *blankPage, QStringLiteral("T"), QStringLiteral("id"), moment);
    EXPECT_EQ(empty.body, QString());
    EXPECT_EQ(empty.wordCount, 0);
    // A date that cannot be read is dropped, and the page is saved all the same.
    EXPECT_FALSE(empty.publishedAt.has_value());
    EXPECT_FALSE(empty.site.has_value());
}

TEST(BridgeArticle, IdIsLocalDateSlugAndSecondsModulo100000)
{
    const QDateTime moment = QDateTime::fromSecsSinceEpoch(1700000123, Qt::UTC);
    // Worked out in the machine's own zone, since the moment is 22:15:23 UTC on 14 November 2023
    // and already the 15th in a zone two hours ahead.
    const QString date = moment.toLocalTime().toString(QStringLiteral("yyyy-MM-dd"));
    const QString prefix = bridgeIdPrefix(QStringLiteral("A Quiet Morning"), moment);
    EXPECT_EQ(prefix, date + QStringLiteral("-a-quiet-morning"));
    // 1700000123 ends in 00123: written without leading zeros.
    EXPECT_EQ(bridgeId(prefix, moment), prefix + QStringLiteral("-123"));
    // The lower end of the range: 1700000000 modulo 100000 is 0, written as a single digit.
    EXPECT_EQ(bridgeId(QStringLiteral("p"), QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC)),
              QStringLiteral("p-0"));
    // The upper end, 999 milliseconds into its second: the division cuts to 1700099999, which
    // gives 99999. Rounding up would give 1700100000 and so "p-0".
    EXPECT_EQ(bridgeId(QStringLiteral("p"), QDateTime::fromMSecsSinceEpoch(1700099999999LL, Qt::UTC)),
              QStringLiteral("p-99999"));
    // A title with nothing to make a slug from still gets a word, so the prefix does not end in a
    // bare "-".
    EXPECT_TRUE(bridgeIdPrefix(QStringLiteral("!!!"), moment).endsWith(QStringLiteral("-article")));
}

class ArticlePlacement : public BridgeFolders {};

TEST_F(ArticlePlacement, NeverReplacesAFileOfTheSameName)
{
    // The folder has to exist first: placeArticleFile fails on a missing one, as the next test
    // shows.
    ASSERT_TRUE(QDir().mkpath(inbox()));
    const QString id = QStringLiteral("2023-11-14-a-quiet-morning-123");
    // The same id each time, so the second and third calls find names taken and must move on to
    // "-2" and "-3".
    for (const char* text : {"first", "second", "third"}) {
        const auto placed = placeArticleFile(inbox(), id, QByteArray(text));
        ASSERT_TRUE(placed.ok()) << text << ": " << placed.error().text.toStdString();
    }
    // The plain name comes last because "-" sorts before "." in ASCII.
    EXPECT_EQ(namesIn(inbox()), QStringList({id + "-2.md", id + "-3.md", id + ".md"}));
    // The first file must still hold its own text after two more saves under its id.
    EXPECT_EQ(readText(inbox() + "/" + id + ".md"), QStringLiteral("first"));
    EXPECT_EQ(readText(inbox() + "/" + id + "-2.md"), QStringLiteral("second"));
    EXPECT_EQ(readText(inbox() + "/" + id + "-3.md"), QStringLiteral("third"));

    // A name taken by something that is not an article file is passed over too.
    ASSERT_TRUE(QDir().mkpath(inbox() + "/other.md"));
    const auto placed = placeArticleFile(inbox(), QStringLiteral("other"), "x", Durability::Unsynced);
    ASSERT_TRUE(placed.ok());
    // The answer is the id the file took, without ".md"; a caller has to use it in place of the id
    // it asked for.
    EXPECT_EQ(placed.value(), QStringLiteral("other-2"));
}

TEST_F(ArticlePlacement, FailureReportsTheSystemsReasonAndLeavesNothing)
{
    // No part of this path exists, and placing does not create it.
    const auto missing = placeArticleFile(root() + "/no/such/folder", QStringLiteral("a"), "text");
    ASSERT_FALSE(missing.ok());
    EXPECT_TRUE(missing.error().text.contains(QStringLiteral("No such file or directory"))) << missing.error().text.toStdString();

    // The folder is there but the name runs through a regular file.
    QFile file(root() + "/plain");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const auto notAFolder = placeArticleFile(file.fileName(), QStringLiteral("a"), "text");
    ASSERT_FALSE(notAFolder.ok());
    // Only some reason is asked for here, not its wording.
    EXPECT_FALSE(notAFolder.error().text.isEmpty());
    // The file made above is all that may remain after both failures.
    EXPECT_EQ(namesIn(root()), QStringList({"plain"}));
}

TEST_F(ArticlePlacement, LeavesOnlyTheArticleFile)
{
    ASSERT_TRUE(QDir().mkpath(inbox()));
    // 204800 bytes, enough that a text cut short or written only in part would show in the
    // comparison below.
    const QByteArray text(200 * 1024, 'x');
    const auto placed = placeArticleFile(inbox(), QStringLiteral("big"), text);
    ASSERT_TRUE(placed.ok());
    // A link gives the file a second name, so the temporary one has to be gone by the time the
    // call answers.
    EXPECT_EQ(namesIn(inbox()), QStringList({"big.md"}));
    // Each "x" is one byte in UTF-8, so the way through QString and back keeps the length and the
    // comparison is exact.
    EXPECT_EQ(readText(inbox() + "/big.md").toUtf8(), text);
}

} // namespace
