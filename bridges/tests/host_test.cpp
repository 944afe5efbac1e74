// The native-messaging host: the frame reader, the host's save into the
// Inbox, and the real program run through a pipe.
#include "bridges/host/native_messaging.h"
#include "bridges/save/bridge_save.h"
#include "platform/clock.h"
#include "store/article_file.h"
#include "support/bridge_fixture.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <cstdint>
#include <sys/wait.h>
#include <unistd.h>

using namespace quillmar;
using namespace quillmar::bridge;
using namespace quillmar::bridge::testing;

namespace {

// A frame header alone: the four bytes of the length in the machine's own byte order, as native
// messaging has it. The tests use it to announce a length that the bytes after it do not match.
// QByteArray copies the bytes, so the result outlives the parameter.
QByteArray lengthOnly(std::uint32_t length)
{
    return QByteArray(reinterpret_cast<const char*>(&length), sizeof length);
}

// Reads one frame from `bytes`; answers the message and how far the reader got.
std::pair<std::optional<QJsonObject>, off_t> readFrom(const QByteArray& bytes)
{
    const int fd = inputHolding(bytes);
    const std::optional<QJsonObject> message = readMessage(fd);
    // Seeking by 0 from the current place moves nothing and tells how many bytes were taken. A
    // reader that fetched ahead into a buffer would show up here, even with the right message.
    const off_t position = ::lseek(fd, 0, SEEK_CUR);
    ::close(fd);
    return {message, position};
}

// Checks two things for each input: whether a message comes out, and how far the descriptor moved.
// The second matters because the next frame is read from where this one ended.
TEST(FrameReader, TakesOnlyWholeFramesOfAJsonObject)
{
    // 7 bytes long, so its frame is 4 + 7 = 11 bytes. That is the position expected in the last
    // case, where 22 bytes are waiting.
    const QByteArray object = R"({"a":1})";
    struct Case {
        const char* name;
        QByteArray input;
        bool message;
        off_t position; // how far the reader may read; -1 for the whole input
    };
    // A length of 0 or over the limit stops the reader after the 4 header bytes, with the body
    // left alone. A body that ends early is still parsed as far as it came: a header of 100
    // followed by the 7 bytes of the object gives a message, while left(8) leaves 4 bytes of body,
    // which are no JSON.
    const std::vector<Case> cases = {
        {"end of input before any byte", {}, false, 0},
        {"a header of 3 bytes", lengthOnly(7).left(3), false, -1},
        {"a length of 0, the rest unread", lengthOnly(0) + frame(object), false, 4},
        {"a length of 64 MiB, its body unread", lengthOnly(kMaxMessageLength + 1) + object, false, 4},
        {"the largest length", lengthOnly(0xFFFFFFFF) + object, false, 4},
        {"a JSON array", frame("[1,2]"), false, -1},
        {"a JSON text", frame(R"("text")"), false, -1},
        {"a JSON number", frame("12"), false, -1},
        {"not JSON", frame("hello"), false, -1},
        {"an object cut short", frame(object).left(8), false, -1},
        {"bytes that are not UTF-8", frame("{\"a\":\"\xff\xfe\"}"), false, -1},
        {"a whole object", frame(object), true, -1},
        {"a body cut short that is still a whole object", lengthOnly(100) + object, true, -1},
        {"only its own frame of two", frame(object) + frame(object), true, 11},
    };
    for (const Case& c : cases) {
        const auto [message, position] = readFrom(c.input);
        EXPECT_EQ(message.has_value(), c.message) << c.name;
        EXPECT_EQ(position, c.position < 0 ? off_t(c.input.size()) : c.position) << c.name;
        // Tests `message` too, since the EXPECT above does not stop the loop and an empty optional
        // must not be read.
        if (c.message && message) {
            EXPECT_EQ(message->value(QStringLiteral("a")).toInt(), 1) << c.name;
        }
    }
}

TEST(FrameReader, ReadsABodyOfTheLargestLength)
{
    // A small object padded with blanks up to the largest length the wire allows.
    QByteArray body = R"({"markdown":"text","url":"https://example.com/"})";
    // JSON allows white space after a value, so the padded body is exactly kMaxMessageLength bytes
    // and still one object. Together with the refused kMaxMessageLength + 1 in the table above,
    // this fixes the limit from both sides.
    body.append(QByteArray(qsizetype(kMaxMessageLength) - body.size(), ' '));
    const auto [message, position] = readFrom(frame(body));
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(position, off_t(kMaxMessageLength) + 4);
    EXPECT_EQ(message->value(QStringLiteral("markdown")).toString(), QStringLiteral("text"));
}

// Writes two replies to one descriptor and splits them again, so a wrong length in the first would
// spoil the second.
TEST(FrameReader, RepliesAreOneFrameEach)
{
    const int out = inputHolding({});
    // The title has 7 characters but 9 bytes in UTF-8. A header that counted characters would be 2
    // short.
    ASSERT_TRUE(writeReply(out, BridgeReply::saved(QStringLiteral("Ünïcode")).toJson()));
    ASSERT_TRUE(writeReply(out, BridgeReply::refused(kNoArticleText).toJson()));
    const QByteArray bytes = contentsOf(out);
    ::close(out);
    const QList<QJsonObject> replies = repliesIn(bytes);
    ASSERT_EQ(replies.size(), 2);
    EXPECT_EQ(replies[0].value(QStringLiteral("title")).toString(), QStringLiteral("Ünïcode"));
    EXPECT_EQ(replies[1].value(QStringLiteral("error")).toString(), QStringLiteral("No article text"));
    // Compact JSON, as the browsers' own writers produce.
    EXPECT_FALSE(bytes.contains('\n'));
}

class Host : public BridgeFolders {
protected:
    // Serves `input` as the browser would send it; answers the replies.
    QList<QJsonObject> serve(const QByteArray& input)
    {
        const int in = inputHolding(input);
        const int out = inputHolding({});
        // Returns at the end of input or at a frame that gives no message, so there can be fewer
        // replies than frames sent.
        serveMessages(in, out, Durability::Unsynced);
        const QByteArray output = contentsOf(out);
        ::close(in);
        ::close(out);
        return repliesIn(output);
    }
};

TEST_F(Host, SavesEachPageIntoTheInboxAndAnswersInOrder)
{
    // serve() takes no clock, yet the file names and savedAt below follow this one, so it has to
    // exist before the host runs and stay until the last check.
    FakeClock clock(QDateTime::fromSecsSinceEpoch(1700000123, Qt::UTC));
    const QJsonObject first = pageMessage(QStringLiteral("https://example.com/one"), QStringLiteral("# One\n\nBody"),
                                          {{QStringLiteral("title"), QStringLiteral("A Quiet Morning")}});
    const QJsonObject second = pageMessage(QStringLiteral("https://example.com/two"));
    // The empty object in the middle is a sound frame with unusable content. It is answered with a
    // refusal and the conversation goes on, unlike a frame that holds no object.
    const QList<QJsonObject> replies = serve(frame(first) + frame(QJsonObject{}) + frame(second));

    ASSERT_EQ(replies.size(), 3);
    EXPECT_EQ(replies[0], QJsonObject({{"ok", true}, {"title", "A Quiet Morning"}}));
    EXPECT_EQ(replies[1], QJsonObject({{"ok", false}, {"error", "No article text"}}));
    // This page was sent without a title, so the host of its address names it, in the reply and in
    // the file name.
    EXPECT_EQ(replies[2], QJsonObject({{"ok", true}, {"title", "example.com"}}));

    // The date in an id is the local one. The fixed time is 22:15:23 UTC on 14 November 2023,
    // which is already the 15th at UTC+2, so a date written out here would fail in some time
    // zones. The 123 in the names is the end of 1700000123.
    const QString date = clock.now().toLocalTime().toString(QStringLiteral("yyyy-MM-dd"));
    const QString id = date + QStringLiteral("-a-quiet-morning-123");
    EXPECT_EQ(namesIn(inbox()), QStringList({id + ".md", date + "-example-com-123.md"}));
    // Qt's permission flags use one hexadecimal digit for each class, so 0x0077 covers read, write
    // and execute for the group and for others. It is not the octal 077 of chmod.
    EXPECT_EQ(QFile(inbox()).permissions() & 0x0077, 0) << "the Inbox is the user's alone";

    const std::optional<Article> saved = readArticleFile(readText(inbox() + "/" + id + ".md"), id);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->title, QStringLiteral("A Quiet Morning"));
    EXPECT_EQ(saved->url, QUrl(QStringLiteral("https://example.com/one")));
    EXPECT_EQ(saved->body, QStringLiteral("# One\n\nBody"));
    EXPECT_EQ(saved->savedAt, clock.now());
    EXPECT_FALSE(saved->arrival.has_value()) << "only Safari marks its arrivals";
}

// Same title and same second give the same id, so the later article must get another file name
// instead of replacing the earlier file.
TEST_F(Host, ASecondPageOfTheSameTitleInTheSameSecondKeepsTheFirst)
{
    FakeClock clock(QDateTime::fromSecsSinceEpoch(1700000123, Qt::UTC));
    const QJsonObject title{{QStringLiteral("title"), QStringLiteral("Same")}};
    const QList<QJsonObject> replies = serve(frame(pageMessage(QStringLiteral("https://a.example/"), "first", title))
                                             + frame(pageMessage(QStringLiteral("https://b.example/"), "second", title)));
    ASSERT_EQ(replies.size(), 2);
    const QStringList names = namesIn(inbox());
    ASSERT_EQ(names.size(), 2);
    // "-" sorts before ".", so the second article's "-123-2.md" is listed ahead of the first one's
    // "-123.md".
    EXPECT_TRUE(names[0].endsWith(QStringLiteral("-same-123-2.md"))) << names[0].toStdString();
    EXPECT_TRUE(names[1].endsWith(QStringLiteral("-same-123.md"))) << names[1].toStdString();
    // The ids "a" and "b" are arbitrary: the caller supplies the id, and just the body is
    // compared.
    EXPECT_EQ(readArticleFile(readText(inbox() + "/" + names[1]), "a")->body, QStringLiteral("first"));
    EXPECT_EQ(readArticleFile(readText(inbox() + "/" + names[0]), "b")->body, QStringLiteral("second"));
}

TEST_F(Host, RefusalsAndBadFramesWriteNothing)
{
    // Four frames, two replies. The first two are objects and get a refusal each; "[1]" is a whole
    // frame but no object, so the host stops without a reply and never reaches the good page
    // behind it. That is why the Inbox stays empty.
    const QList<QJsonObject> replies = serve(frame(pageMessage(QStringLiteral("mailto:someone@example.com")))
                                             + frame(QJsonObject{{"url", "https://example.com/"}})
                                             + frame("[1]") // ends the conversation
                                             + frame(pageMessage(QStringLiteral("https://example.com/"))));
    ASSERT_EQ(replies.size(), 2);
    EXPECT_EQ(replies[0].value(QStringLiteral("error")).toString(), QStringLiteral("No page address"));
    EXPECT_EQ(replies[1].value(QStringLiteral("error")).toString(), QStringLiteral("No article text"));
    EXPECT_TRUE(namesIn(inbox()).isEmpty());
}

TEST_F(Host, WithoutAGroupContainerTheReplyIsNoSharedFolder)
{
    breakGroupContainer();
    const QList<QJsonObject> replies = serve(frame(pageMessage()));
    ASSERT_EQ(replies.size(), 1);
    EXPECT_EQ(replies[0], QJsonObject({{"ok", false}, {"error", "No shared folder"}}));
    // "blocker" being the one name left shows that the failed lookup made no folder of its own in
    // the root.
    EXPECT_EQ(namesIn(root()), QStringList({"blocker"}));
}

// The host looks the Inbox up as the application does, so it never writes
// where the application would not drain.
TEST_F(Host, AnInboxThatCannotBeMadeIsNoSharedFolder)
{
    ASSERT_TRUE(QDir().mkpath(groupContainer()));
    // A plain file with the Inbox's name takes the place where the folder would go, so the folder
    // cannot be made although the container exists.
    QFile blocker(inbox());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QList<QJsonObject> replies = serve(frame(pageMessage()));
    ASSERT_EQ(replies.size(), 1);
    EXPECT_EQ(replies[0], QJsonObject({{"ok", false}, {"error", "No shared folder"}}));
    // The blocking file must still be there with nothing beside it: the host neither replaces it
    // nor saves the article in the container itself.
    EXPECT_EQ(namesIn(groupContainer()), QStringList({"Inbox"}));
}

TEST_F(Host, TheDefaultGroupContainerIsInTheUsersDataFolder)
{
    // Without the override the host has to work out the container from XDG_DATA_HOME.
    qunsetenv("QUILLMAR_GROUP_CONTAINER");
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    // An empty value would turn the path below into one at the root of the file system, and the
    // last line removes that folder with all it holds.
    ASSERT_FALSE(dataHome.isEmpty());
    const QList<QJsonObject> replies = serve(frame(pageMessage()));
    ASSERT_EQ(replies.size(), 1);
    EXPECT_EQ(replies[0].value(QStringLiteral("ok")), QJsonValue(true));
    const QString defaultInbox = dataHome + QStringLiteral("/T4Q9ZBXW2L.com.brackenshore.quillmar/Inbox");
    EXPECT_EQ(namesIn(defaultInbox).size(), 1);
    // The count above expects exactly 1 file, so an article left here would break another run with
    // the same data folder.
    QDir(defaultInbox).removeRecursively();
}

TEST_F(Host, AHugePageIsSavedWhole)
{
    QString markdown;
    markdown.reserve(8 << 20);
    // The text has 16 UTF-16 units and 22 bytes in UTF-8. It is added 524,288 times to reach 8 <<
    // 20 units, so the Markdown is 11 MiB on the wire, and the characters of two and three bytes
    // fall at many different offsets.
    while (markdown.size() < (8 << 20))
        markdown += QStringLiteral("word ünïcode 漢字 ");
    const QList<QJsonObject> replies = serve(frame(pageMessage(QStringLiteral("https://example.com/"), markdown)));
    ASSERT_EQ(replies.size(), 1);
    EXPECT_EQ(replies[0].value(QStringLiteral("ok")), QJsonValue(true));
    const QStringList names = namesIn(inbox());
    ASSERT_EQ(names.size(), 1);
    const std::optional<Article> saved = readArticleFile(readText(inbox() + "/" + names[0]), names[0].chopped(3));
    ASSERT_TRUE(saved.has_value());
    // The text ends in a blank, which the saved body no longer has.
    EXPECT_EQ(saved->body, markdown.trimmed());
}

// The host writes the Markdown from the frame's bytes; the file must be the
// one the whole message gives through the text path, byte for byte, whatever
// white space, marks or lone surrogates the Markdown holds.
TEST_F(Host, TheFileIsTheOneTheWholeMessageGives)
{
    FakeClock clock(QDateTime::fromSecsSinceEpoch(1700000123, Qt::UTC));
    const std::vector<QByteArray> markdowns = {
        R"(# Title\n\nBody with \"quotes\" and \\ and \/.)",
        R"(\n\t \u00a0\u3000\u2028 Trimmed both ends \u0085\u2029\r\n )",
        R"( \u0301 a mark after a leading space, \u65e5\u672c\u8a9e \ud840\udc00 emoji \ud83d\ude00)",
        "raw \xC3\xA9\xE2\x80\x83 \xE3\x80\x80",
        R"(lone \ud800 high, lone \udc00 low, \ud83d\ud83d\ude00 mixed\ud83d)",
        R"(\ud800)",
    };
    for (const QByteArray& markdown : markdowns) {
        // Joined as text because a QJsonObject would write the Markdown in its own form, and the
        // chosen escapes would be lost.
        const QByteArray json = R"({"url":"https://example.com/a","title":"Same","markdown":")" + markdown + R"("})";
        const std::optional<QJsonObject> whole = parseMessageObject(json);
        ASSERT_TRUE(whole.has_value()) << json.toStdString();
        auto page = checkMessage(*whole);
        ASSERT_TRUE(bool(page)) << json.toStdString();
        // The title and id are worked out before the next statement moves the checked page into
        // the article.
        const QString title = bridgeTitle(*whole, *page);
        const QString id = bridgeId(bridgeIdPrefix(title, clock.now()), clock.now());
        // The expected bytes come from the same clock and title as the host's, so the Markdown's
        // path is what can differ.
        const QByteArray expected
            = writeArticleFileUtf8(bridgeArticle(*whole, std::move(page).value(), title, id, clock.now()));

        const QList<QJsonObject> replies = serve(frame(json));
        ASSERT_EQ(replies.size(), 1);
        EXPECT_EQ(replies[0].value(QStringLiteral("ok")), QJsonValue(true)) << json.toStdString();
        QFile saved(inbox() + "/" + id + ".md");
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << json.toStdString();
        EXPECT_EQ(saved.readAll(), expected) << json.toStdString();
        // Each case has the same title and time, and so the same id. A file left behind would push
        // the next article to a name ending in "-2.md", and the check would read the old one.
        saved.remove();
    }
}

// The real program, as a browser runs it.
class HostProgram : public BridgeFolders {};

// Sends a good page and a refused one, then ends the conversation in a different way each time.
// Two replies and status 0 are expected whatever the ending.
TEST_F(HostProgram, AnswersThroughAPipeAndEndsWithStatusZero)
{
    // The length of 0 is followed by a good page, which must be neither answered nor saved: a
    // third reply or a sixth file would show that the host read on.
    const std::vector<std::pair<const char*, QByteArray>> endings = {
        {"end of input", {}},
        {"a length of 0", lengthOnly(0) + frame(pageMessage())},
        {"a length over the limit", lengthOnly(kMaxMessageLength + 1)},
        {"a truncated length", lengthOnly(9).left(2)},
        {"a body that is not JSON", frame("{not json")},
    };
    for (const auto& [name, ending] : endings) {
        QProcess host;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The rest of the environment is passed on as it is; this entry points the child at the
        // test's own container.
        environment.insert(QStringLiteral("QUILLMAR_GROUP_CONTAINER"), groupContainer());
        host.setProcessEnvironment(environment);
        host.start(QStringLiteral(QUILLMAR_HOST_PROGRAM), {});
        ASSERT_TRUE(host.waitForStarted()) << name;
        host.write(frame(pageMessage()) + frame(QJsonObject{{"markdown", "x"}}) + ending);
        // Gives the child its end of input. Without it, a host still waiting for bytes, as after
        // the truncated length, would run into the 30 seconds below.
        host.closeWriteChannel();
        ASSERT_TRUE(host.waitForFinished(30000)) << name;
        EXPECT_EQ(host.exitStatus(), QProcess::NormalExit) << name;
        EXPECT_EQ(host.exitCode(), 0) << name;
        const QList<QJsonObject> replies = repliesIn(host.readAllStandardOutput());
        ASSERT_EQ(replies.size(), 2) << name;
        EXPECT_EQ(replies[0].value(QStringLiteral("ok")), QJsonValue(true)) << name;
        EXPECT_EQ(replies[1].value(QStringLiteral("error")).toString(), QStringLiteral("No page address")) << name;
    }
    // One article for each of the five runs. They send the same page into one Inbox, so the count
    // also shows that no run replaced the file of another.
    EXPECT_EQ(namesIn(inbox()).size(), qsizetype(endings.size()));
}

// Writing to a pipe without a reader raises SIGPIPE, which ends a process by default. The host has
// to outlive that, save both pages and exit normally.
TEST_F(HostProgram, ABrowserThatClosedTheOutputStillGetsTheFileAndStatusZero)
{
    const int in = inputHolding(frame(pageMessage()) + frame(pageMessage(QStringLiteral("https://example.org/"))));
    int output[2];
    // The read end is closed before the fork, so the child does not inherit it. If any copy stayed
    // open, the writes would succeed and the test would prove nothing.
    ASSERT_EQ(::pipe(output), 0);
    ::close(output[0]); // nobody will read the replies
    // Both texts are turned into bytes before the fork, so the child has just C calls to make
    // before the program replaces it.
    const QByteArray program = QUILLMAR_HOST_PROGRAM;
    const QByteArray container = groupContainer().toUtf8();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child must not return into the test runner, so it leaves through _exit if execl fails.
    // Status 127 then fails the check for 0 in the parent.
    if (child == 0) {
        ::dup2(in, STDIN_FILENO);
        ::dup2(output[1], STDOUT_FILENO);
        ::setenv("QUILLMAR_GROUP_CONTAINER", container.constData(), 1);
        ::execl(program.constData(), program.constData(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(output[1]);
    ::close(in);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Checked before the exit status, which means nothing for a process ended by a signal; the
    // message then names the signal.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The second page counts most: it is read after the first reply could not be delivered.
    EXPECT_EQ(namesIn(inbox()).size(), 2);
}

} // namespace
