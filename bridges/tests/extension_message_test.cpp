// The Quillmar button's own steps, run from the built extension's message.js:
// the message made from what the page script answered for a page, handed to
// the host as a browser hands it over, and what the button then shows.
#include "bridges/host/native_messaging.h"
#include "platform/resources.h"
#include "store/article_file.h"
#include "support/bridge_fixture.h"

#include <QFile>
#include <QJSEngine>
#include <QJsonDocument>
#include <QStringList>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace quillmar;
using namespace quillmar::bridge;
using namespace quillmar::bridge::testing;

namespace {

// The macro must expand to a string literal, because QStringLiteral joins it with the folder name
// while compiling.
const QString kExtension = QStringLiteral(QUILLMAR_RESOURCE_DIR "/dist/chrome");

// Returns a value, so it checks with EXPECT: an ASSERT would need a void function. A file that
// cannot be opened is recorded as a failure and gives an empty string, and the test goes on.
QString readAll(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return QString::fromUtf8(file.readAll());
}

// What extract-page.js answers in Chromium for the page in
// fixtures/marsh.html served at http://127.0.0.1:8080/marsh.html: the page
// the browser test presses the button on.
const QString kPageAnswer = QStringLiteral(
    R"({"title":"A Quiet Morning on the Marsh","byline":"Ada Fenwick","excerpt":"The herons stood in the shallows.",)"
    R"("siteName":"Marsh Notes","lang":"en","publishedTime":"2024-03-02T07:15:00Z","length":409,"markdown":"The )"
    R"(herons stood in the shallows long before the first light, waiting for the tide to turn and the fish to come )"
    R"(in with it.\n\n## The walk\n\nThe reeds leaned with the wind, the mud gave under every step, and the only )"
    R"(sounds were the curlews calling over the water; see [the map](http://127.0.0.1:8080/map).\n\nBy the time )"
    R"(the sun was up the birds had gone, and the boardwalk creaked under the first of the day's walkers, who never )"
    R"(saw them at all.","url":"http://127.0.0.1:8080/marsh.html"})");

// GoogleTest makes a new fixture object for each test, so each one evaluates message.js into a new
// engine. The script's functions are looked up as properties of the global object, so they have to
// stay plain global functions.
class ExtensionMessage : public BridgeFolders {
protected:
    void SetUp() override
    {
        // This override replaces the base SetUp, so the folders have to be prepared by an explicit
        // call.
        BridgeFolders::SetUp();
        // evaluate() throws nothing in C++: a script error comes back as an error value, which the
        // next line checks. The second argument is the file name the engine puts in its error
        // reports.
        const QJSValue loaded = m_engine.evaluate(readAll(kExtension + "/message.js"), kExtension + "/message.js");
        ASSERT_FALSE(loaded.isError()) << loaded.toString().toStdString();
    }

    // Calls one of message.js's functions; answers its result as JSON.
    QJsonObject call(const QString& function, const QJSValueList& arguments)
    {
        // Calling a property that is no function gives undefined, not an error. A renamed function
        // therefore passes the next check and comes out of here as an empty object, which fails in
        // the caller's comparisons.
        const QJSValue result = m_engine.globalObject().property(function).call(arguments);
        EXPECT_FALSE(result.isError()) << result.toString().toStdString();
        // Going through JSON text turns the engine's value into a QJsonObject. Properties that are
        // undefined drop out, and a result that is not an object ends as an empty one.
        const QJSValue text = m_engine.evaluate(QStringLiteral("JSON.stringify")).call({result});
        return QJsonDocument::fromJson(text.toString().toUtf8()).object();
    }

    // The host's answer to one message, sent in one frame as the browser does.
    QJsonObject hostReply(const QJsonObject& message)
    {
        // The whole input is in place before the host starts, so one thread can do both sides:
        // serveMessages meets the end of input after the single frame and returns.
        const int in = inputHolding(frame(message));
        const int out = inputHolding({});
        serveMessages(in, out, Durability::Unsynced);
        const QList<QJsonObject> replies = repliesIn(contentsOf(out));
        ::close(in);
        ::close(out);
        EXPECT_EQ(replies.size(), 1);
        // value(0) gives an empty object when there is no reply, so a silent host fails the checks
        // without an index out of range.
        return replies.value(0);
    }

    QJSEngine m_engine;
};

TEST_F(ExtensionMessage, APageBecomesTheArticleTheHostSaves)
{
    // The tab's address ends in #top and the page's own answer does not. The article's address is
    // checked below without the fragment.
    const QJsonObject built = call("bridgeMessage", {kPageAnswer, QStringLiteral("http://127.0.0.1:8080/marsh.html#top")});
    ASSERT_TRUE(built.contains("message")) << QJsonDocument(built).toJson().toStdString();
    const QJsonObject message = built.value("message").toObject();
    // Only the keys of the bridge message, each a text.
    EXPECT_EQ(message.keys(), (QStringList{"byline", "excerpt", "lang", "markdown", "publishedTime", "siteName",
                                           "title", "url"}));

    const QJsonObject reply = hostReply(message);
    EXPECT_EQ(reply, QJsonObject({{"ok", true}, {"title", "A Quiet Morning on the Marsh"}}));
    const QStringList files = namesIn(inbox());
    ASSERT_EQ(files.size(), 1);
    // chopped(3) cuts ".md" from the file name, which leaves the id that readArticleFile takes
    // beside the text.
    const std::optional<Article> article = readArticleFile(readText(inbox() + "/" + files[0]), files[0].chopped(3));
    ASSERT_TRUE(article.has_value());
    EXPECT_EQ(article->title, "A Quiet Morning on the Marsh");
    EXPECT_EQ(article->url, QUrl("http://127.0.0.1:8080/marsh.html"));
    EXPECT_EQ(article->byline, "Ada Fenwick");
    EXPECT_EQ(article->site, "Marsh Notes");
    EXPECT_EQ(article->lang, "en");
    EXPECT_EQ(article->excerpt, "The herons stood in the shallows.");
    EXPECT_EQ(article->publishedAt, QDateTime(QDate(2024, 3, 2), QTime(7, 15), Qt::UTC));
    EXPECT_TRUE(article->body.startsWith("The herons stood in the shallows long before the first light"))
        << article->body.toStdString();
    // The \n\n in kPageAnswer is a JSON escape inside a raw literal. It becomes real line breaks
    // when message.js parses the answer, and those must survive the host and the article file.
    EXPECT_TRUE(article->body.contains("\n\n## The walk\n\n")) << article->body.toStdString();
    EXPECT_TRUE(article->body.contains("[the map](http://127.0.0.1:8080/map)")) << article->body.toStdString();

    // The host's own reply goes on to replyLook as a script object, so a renamed key on either
    // side shows up here.
    EXPECT_EQ(call("replyLook", {m_engine.toScriptValue(reply.toVariantMap())}),
              QJsonObject({{"badge", "\u2713"}, {"color", "#2e7d32"},
                           {"title", "Saved to Quillmar: A Quiet Morning on the Marsh"}}));
}

TEST_F(ExtensionMessage, WhatTheButtonSaysForEachAnswer)
{
    struct Case {
        const char* name;
        // Either the JSON text the page script answered or undefined. Both are plain values bound
        // to no engine, so the table can build them without m_engine.
        QJSValue answer;
        QString shown; // the button's title at the end
        // Also chooses the expected badge below: a tick when it is not 0, "!" when it is 0.
        int files;     // articles in the Inbox
    };
    const QString tab = QStringLiteral("https://example.com/story");
    // The refusals come by two ways. Empty Markdown with an "error" shows that error's text, while
    // empty Markdown with an address and no error ends in the host's "No article text".
    const QList<Case> cases = {
        {"a page the script gave no address for is saved under the tab's",
         QJSValue(R"({"title":"Story","markdown":"Words."})"), "Saved to Quillmar: Story", 1},
        {"details the script left empty are left out, and the host names it after the page's host",
         QJSValue(R"({"title":null,"byline":null,"markdown":"Words.","url":"https://example.com/a"})"),
         "Saved to Quillmar: example.com", 1},
        {"a page Readability found nothing in", QJSValue(R"({"markdown":"","error":"The page was empty"})"),
         "Not saved: The page was empty", 0},
        {"a page the script could not run in", QJSValue(QJSValue::UndefinedValue), "Not saved: The page was empty", 0},
        {"an answer that is not JSON", QJSValue("{"), "Not saved: The article could not be read", 0},
        {"an answer with no Markdown", QJSValue(R"({"title":"x"})"), "Not saved: The article could not be read", 0},
        {"an empty article goes to the host, which refuses it", QJSValue(R"({"markdown":"","url":"https://a.example/"})"),
         "Not saved: No article text", 0},
        {"a page that is no web page", QJSValue(R"({"markdown":"Words.","url":"file:///etc/passwd"})"),
         "Not saved: No page address", 0},
    };
    for (const Case& c : cases) {
        // The cases share one Inbox. Without this, the article of the first case would still be
        // there in the second, which would count 2 files where it expects 1.
        for (const QString& name : namesIn(inbox()))
            QFile::remove(inbox() + "/" + name);
        const QJsonObject built = call("bridgeMessage", {c.answer, tab});
        // When no message was built the host is not run. The refusal is given the same "ok" and
        // "error" keys as a host reply, so replyLook takes one form for both.
        QJsonObject reply = built.contains("message") ? hostReply(built.value("message").toObject())
                                                      : QJsonObject{{"ok", false}, {"error", built.value("error")}};
        const QJsonObject look = call("replyLook", {m_engine.toScriptValue(reply.toVariantMap())});
        EXPECT_EQ(look.value("title").toString(), c.shown) << c.name;
        EXPECT_EQ(look.value("badge").toString(), c.files ? "\u2713" : "!") << c.name;
        EXPECT_EQ(namesIn(inbox()).size(), c.files) << c.name;
    }
    // Undefined stands for a host that sent nothing back, which still has to give the button a
    // title.
    EXPECT_EQ(call("replyLook", {QJSValue(QJSValue::UndefinedValue)}).value("title").toString(),
              "Not saved: Quillmar gave no answer");
}

// The extension reads a page with the very script the application evaluates:
// the same five files, joined the same way, taken from their sources.
TEST(ExtensionFolders, ThePageScriptIsTheApplicationsExtractionScript)
{
    // The order counts, since the parts are compared as one joined text.
    QStringList parts;
    for (const char* name : {"readability.js", "turndown.js", "turndown-plugin-gfm.js", "markup-text.js", "extract.js"})
        parts << readAll(QStringLiteral(QUILLMAR_RESOURCE_DIR "/web/") + QLatin1String(name));
    for (const char* browser : {"chrome", "firefox"}) {
        const QString folder = QStringLiteral(QUILLMAR_RESOURCE_DIR "/dist/") + QLatin1String(browser);
        // join() puts one line break between parts and none after the last, so a build that ends
        // the script with an extra one fails here.
        EXPECT_EQ(readAll(folder + "/extract-page.js"), parts.join('\n')) << browser;
        for (const char* file : {"background.js", "message.js", "manifest.json", "icons/quillmar-16.png",
                                 "icons/quillmar-48.png", "icons/quillmar-128.png"})
            EXPECT_TRUE(QFile::exists(folder + "/" + file)) << browser << " " << file;
    }
    // Ties the first part to the installed npm package. Any text starts with an empty one, so a
    // missing package file is caught by the check inside readAll, not by startsWith.
    EXPECT_TRUE(readAll(QStringLiteral(QUILLMAR_RESOURCE_DIR "/dist/chrome/extract-page.js"))
                    .startsWith(readAll(QStringLiteral(QUILLMAR_SOURCE_DIR "/node_modules/@mozilla/readability/Readability.js"))));
}

} // namespace
