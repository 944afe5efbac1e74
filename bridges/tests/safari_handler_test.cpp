// The Safari extension handler: the cloud copy, the same-day duplicate test,
// the Inbox fallback, and requests as the browser hands them over.
#include "bridges/safari-extension/safari_handler.h"
#include "platform/clock.h"
#include "store/article_file.h"
#include "support/bridge_fixture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

using namespace quillmar;
using namespace quillmar::bridge;
using namespace quillmar::bridge::testing;
using namespace quillmar::extension;

namespace {

// A fixed instant, so that file names and the same-day test do not hang on when the tests run.
const QDateTime kMorning = QDateTime::fromSecsSinceEpoch(1700000123, Qt::UTC);

// The title travels as an extra member beside the url and markdown that pageMessage sets. The body
// is the same each time, so two such messages differ in title and address alone.
QJsonObject titled(const QString& title, const QString& url)
{
    return pageMessage(url, QStringLiteral("Body text"), {{QStringLiteral("title"), title}});
}

class SafariSave : public BridgeFolders {
protected:
    // Cuts the three characters of ".md" off the name and hands the rest to readArticleFile with
    // the text. A file that cannot be opened reads as empty text.
    std::optional<Article> articleIn(const QString& folder, const QString& name)
    {
        return readArticleFile(readText(folder + "/" + name), name.chopped(3));
    }
};

// SetUp leaves the cloud variable unset, which is what sends this save to the Inbox. The absent
// container at the end shows that the handler did not create one on the way.
TEST_F(SafariSave, WithoutTheCloudTheFileGoesToTheInboxUnmarked)
{
    FakeClock clock(kMorning);
    EXPECT_EQ(saveFromSafari(titled("Story", "https://example.com/a")), BridgeReply::saved("Story"));
    const QStringList names = namesIn(inbox());
    ASSERT_EQ(names.size(), 1);
    const std::optional<Article> saved = articleIn(inbox(), names[0]);
    ASSERT_TRUE(saved.has_value());
    EXPECT_FALSE(saved->arrival.has_value());
    EXPECT_FALSE(QDir(cloudContainer()).exists());
}

// The mark is read back from the file as the arrival field. The empty Inbox shows that the article
// is stored once, not in both places.
TEST_F(SafariSave, WithTheCloudTheFileGoesToItsDocumentsMarkedAsASafariArrival)
{
    useCloud();
    FakeClock clock(kMorning);
    EXPECT_EQ(saveFromSafari(titled("Story", "https://example.com/a")), BridgeReply::saved("Story"));
    const QStringList names = namesIn(cloudDocuments());
    ASSERT_EQ(names.size(), 1);
    const std::optional<Article> saved = articleIn(cloudDocuments(), names[0]);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->arrival, std::optional<QString>(QStringLiteral("safari")));
    EXPECT_TRUE(namesIn(inbox()).isEmpty());
}

TEST_F(SafariSave, ThePageSavedAgainTheSameDayUnderTheSameTitleIsAlreadySaved)
{
    useCloud();
    FakeClock clock(kMorning);
    ASSERT_TRUE(saveFromSafari(titled("Story", "https://www.example.com/a/?utm=1")).ok);

    struct Case {
        const char* name;
        qint64 laterBy; // milliseconds after the first save
        QJsonObject message;
        bool already;
    };
    const std::vector<Case> cases = {
        {"same page, same title, later that second", 400, titled("Story", "https://example.com/a"), true},
        {"same page by another key form, an hour later", 3600 * 1000, titled("Story", "HTTPS://www.Example.com/a#x"), true},
        {"same title, another page", 5000, titled("Story", "https://example.com/b"), false},
        {"same page, another title", 6000, titled("Another Story", "https://example.com/a"), false},
        {"same page and title on the next day", 24 * 3600 * 1000, titled("Story", "https://example.com/a"), false},
    };
    // Starts at 1 for the save above and stands at 1, 1, 2, 3, 4 after the five cases: the two
    // repeats add no file, the other three add one each.
    qsizetype files = 1;
    for (const Case& c : cases) {
        // Each time is counted from the first save, not from the case before, while the files of
        // earlier cases stay in the folder.
        clock.set(kMorning.addMSecs(c.laterBy));
        const BridgeReply reply = saveFromSafari(c.message);
        EXPECT_TRUE(reply.ok) << c.name;
        EXPECT_EQ(reply.already, c.already) << c.name;
        if (!c.already)
            ++files;
        EXPECT_EQ(namesIn(cloudDocuments()).size(), files) << c.name;
    }
    EXPECT_TRUE(namesIn(inbox()).isEmpty());
}

TEST_F(SafariSave, UnreadableFilesDoNotStopTheDuplicateTest)
{
    useCloud();
    FakeClock clock(kMorning);
    // The names begin with the local day and the title, as an article of this day and title would;
    // with another beginning the duplicate test might pass them by unread.
    const QString prefix = kMorning.toLocalTime().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("-story");
    ASSERT_TRUE(QDir().mkpath(cloudDocuments() + "/" + prefix + "-1.md")); // a folder
    QFile junk(cloudDocuments() + "/" + prefix + "-2.md");
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("no header at all");
    junk.close();
    QFile binary(cloudDocuments() + "/" + prefix + "-3.md");
    ASSERT_TRUE(binary.open(QIODevice::WriteOnly));
    // The length is given because the text holds a zero byte, where the one-argument write would
    // stop after two bytes. The 14 bytes are the 13 spelled out and the literal's closing zero.
    binary.write("\xff\xfe\x00 not UTF-8", 14);
    binary.close();

    EXPECT_EQ(saveFromSafari(titled("Story", "https://example.com/a")), BridgeReply::saved("Story"));
    // This save has to get past all three obstacles and still find the article just written. The
    // count of four below is those three, the folder included, and one article.
    EXPECT_EQ(saveFromSafari(titled("Story", "https://example.com/a")), BridgeReply::alreadySaved("Story"));
    EXPECT_EQ(namesIn(cloudDocuments()).size(), 4);
}

// The cloud is switched on here and the save is refused all the same: the group container is
// needed even when the article itself would go to the cloud.
TEST_F(SafariSave, WithoutAGroupContainerNothingIsWrittenAnywhere)
{
    useCloud();
    breakGroupContainer();
    EXPECT_EQ(saveFromSafari(titled("Story", "https://example.com/a")), BridgeReply::refused(kNoSharedFolder));
    EXPECT_TRUE(namesIn(cloudDocuments()).isEmpty());
}

TEST_F(SafariSave, ACloudThatCannotTakeTheFileFallsBackToTheInbox)
{
    // The cloud container is a regular file: no Documents folder can be made.
    QFile container(cloudContainer());
    ASSERT_TRUE(container.open(QIODevice::WriteOnly));
    container.close();
    useCloud();
    EXPECT_EQ(saveFromSafari(titled("Story", "https://example.com/a")), BridgeReply::saved("Story"));
    const QStringList names = namesIn(inbox());
    ASSERT_EQ(names.size(), 1);
    // The arrival mark goes with the cloud copy, so a file that fell back to the Inbox must not
    // carry it.
    EXPECT_FALSE(articleIn(inbox(), names[0])->arrival.has_value());
}

TEST_F(SafariSave, TwoPagesOfOneTitleInOneSecondAreBothKept)
{
    useCloud();
    FakeClock clock(kMorning);
    EXPECT_TRUE(saveFromSafari(titled("Story", "https://example.com/a")).ok);
    EXPECT_EQ(saveFromSafari(titled("Story", "https://example.com/b")), BridgeReply::saved("Story"));
    const QStringList names = namesIn(cloudDocuments());
    ASSERT_EQ(names.size(), 2);
    // The second save cannot reuse the first one's name and gets a "-2" before the ending. Names
    // are sorted, and "-" comes before ".", so the later file is names[0].
    EXPECT_EQ(articleIn(cloudDocuments(), names[0])->url, QUrl("https://example.com/b")); // "-123-2.md" sorts first
    EXPECT_EQ(articleIn(cloudDocuments(), names[1])->url, QUrl("https://example.com/a"));
}

// useCloud sets a variable and creates nothing, so a container found afterwards could come only
// from the handler.
TEST_F(SafariSave, RefusalsComeBeforeAnyFolderIsTouched)
{
    useCloud();
    EXPECT_EQ(saveFromSafari({}), BridgeReply::refused(kNoArticleText));
    EXPECT_EQ(saveFromSafari(pageMessage("mailto:someone@example.com")), BridgeReply::refused(kNoPageAddress));
    EXPECT_FALSE(QDir(cloudContainer()).exists());
    EXPECT_FALSE(QDir(inbox()).exists());
}

// A context that records how the handler completed it.
class RecordingContext final : public ExtensionContext {
public:
    explicit RecordingContext(QVariantList items) : m_items(std::move(items)) {}
    QVariantList inputItems() const override { return m_items; }
    void completeRequest(const QList<ExtensionItem>& items) override { completions.append(items); }

    // Holds one entry per completeRequest call, so its size tells a request completed once from
    // one completed twice or not at all.
    QList<QList<ExtensionItem>> completions;

private:
    QVariantList m_items;
};

// Wraps the item in a QVariant, the form in which inputItems() hands it over. Passing std::nullopt
// gives an item with no user info at all, which is not the same as an empty map.
QVariant item(std::optional<QVariantMap> userInfo)
{
    return QVariant::fromValue(ExtensionItem{std::move(userInfo)});
}

TEST_F(SafariSave, EveryRequestIsCompletedOnceWithTheReply)
{
    const QVariantMap page = pageMessage().toVariantMap();
    struct Case {
        const char* name;
        QVariantList items;
        bool ok;
    };
    // In the fourth case a good message stands second and the request is still refused, so a later
    // item does not make up for a wrong first one. The second case shows that the message may be a
    // QVariantHash as well as a QVariantMap.
    const std::vector<Case> cases = {
        {"a message", {item(QVariantMap{{kMessageKey, page}})}, true},
        {"a message as a hash", {item(QVariantMap{{kMessageKey, QVariantHash{{"url", page["url"]}, {"markdown", "x"}}}})}, true},
        {"no items", {}, false},
        {"another kind of item first", {QVariant(QStringLiteral("text")), item(QVariantMap{{kMessageKey, page}})}, false},
        {"an item without user info", {item(std::nullopt)}, false},
        {"no message under the key", {item(QVariantMap{{"other", page}})}, false},
        {"a message of another type", {item(QVariantMap{{kMessageKey, QStringLiteral("text")}})}, false},
    };
    for (const Case& c : cases) {
        RecordingContext context(c.items);
        SafariWebExtensionHandler().beginRequest(context);
        ASSERT_EQ(context.completions.size(), 1) << c.name;
        ASSERT_EQ(context.completions[0].size(), 1) << c.name;
        const std::optional<QVariantMap> info = context.completions[0][0].userInfo;
        ASSERT_TRUE(info.has_value()) << c.name;
        const QJsonObject reply = QJsonObject::fromVariantMap(info->value(kMessageKey).toMap());
        EXPECT_EQ(reply.value("ok").toBool(), c.ok) << c.name;
        if (!c.ok) {
            // The whole reply is compared: a malformed request gets this one error text whatever
            // was wrong with it, and no further members.
            EXPECT_EQ(reply, QJsonObject({{"ok", false}, {"error", "No article text"}})) << c.name;
        }
    }
}

TEST_F(SafariSave, TheDriverLoadsThePlugInAndRunsOneRequest)
{
    useCloud();
    QProcess driver;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The plug-in runs in the driver's process, so it learns of this test's folders through the
    // environment given to that process.
    environment.insert(QStringLiteral("QUILLMAR_GROUP_CONTAINER"), groupContainer());
    environment.insert(QStringLiteral("QUILLMAR_CLOUD_CONTAINER"), cloudContainer());
    driver.setProcessEnvironment(environment);
    driver.start(QStringLiteral(QUILLMAR_EXTENSION_DRIVER), {QStringLiteral(QUILLMAR_EXTENSION_PLUGIN)});
    ASSERT_TRUE(driver.waitForStarted());
    const QJsonObject request{{"inputItems", QJsonArray{QJsonObject{{"userInfo", QJsonObject{{"message", titled("Story", "https://example.com/a")}}}}}}};
    driver.write(QJsonDocument(request).toJson());
    // Gives the driver the end of its input. A driver that reads to the end would otherwise keep
    // waiting, and waitForFinished would give up after 30 seconds.
    driver.closeWriteChannel();
    ASSERT_TRUE(driver.waitForFinished(30000));
    ASSERT_EQ(driver.exitCode(), 0) << driver.readAllStandardError().toStdString();
    const QJsonObject output = QJsonDocument::fromJson(driver.readAllStandardOutput()).object();
    EXPECT_EQ(output.value("completions").toInt(), 1);
    // Compared as a whole object, so the reply to a new save must hold these two members and
    // nothing else.
    EXPECT_EQ(output.value("items").toArray().at(0).toObject().value("userInfo").toObject().value("message").toObject(),
              QJsonObject({{"ok", true}, {"title", "Story"}}));
    EXPECT_EQ(namesIn(cloudDocuments()).size(), 1);
}

} // namespace
