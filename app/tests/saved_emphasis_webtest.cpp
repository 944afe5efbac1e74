// Pages saved through the real extractor from a local server and read in
// the real reader page: the reader shows the words the page showed, with
// the page's bold and italics read back as bold and italics, never as
// asterisks.
#include "platform/testing/ci.h"
#include "platform/testing/local_http_server.h"
#include "reader/views/reader_view.h"
#include "saving/extractor.h"
#include "saving/save_link.h"
#include "store/library.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace quillmar {
namespace {

using testing::LocalHttpServer;

// The task is taken by value so that it lives in the coroutine's own frame, while both pointers
// refer to the caller's variables, which must stay alive until it finishes. The result is stored
// before the flag is raised, so a caller that sees the flag can read the article.
QCoro::Task<> savedEmphasisInto(QCoro::Task<std::optional<Article>> task, std::optional<Article>* into, bool* finished)
{
    *into = co_await task;
    *finished = true;
}

// Each test runs the same path: essayPage builds the HTML, save serves it and stores it in the
// library, and show loads the article into the reader view and reads back what was rendered.
// GoogleTest makes a new fixture for each test, but the extractor is shared between them, so its
// timings have to be put back afterwards.
class SavedEmphasis : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        Extractor::Timings timings;
        timings.settleMs = 150;
        Extractor::shared().setTimingsForTesting(timings);
        library = std::make_unique<Library>(folder.path());
        // Picture keeping is replaced by a function that does nothing, so a save here involves
        // only the text.
        library->hooks().keepPictures = [](const QList<Article>&, const QString&, const Library::KeptBody&) {};
    }
    void TearDown() override { Extractor::shared().setTimingsForTesting({}); }

    // The article saved from `html`, served as a page of its own.
    std::optional<Article> save(const QByteArray& html)
    {
        // Counting up gives each save an address of its own, /essay-1 and then /essay-2, even when
        // one test saves several pages.
        const QString path = QStringLiteral("/essay-%1").arg(++pages);
        server.route(path, LocalHttpServer::Response::html(html));
        std::optional<Article> saved;
        bool finished = false;
        // The task is held in a local while qWaitFor runs the event loop. If the deadline passes,
        // the expectation fails and the returned optional is empty, so callers have to check it
        // before use.
        auto waiting = savedEmphasisInto(saveLink(*library, server.url(path)), &saved, &finished);
        EXPECT_TRUE(QTest::qWaitFor([&] { return finished; }, quillmar::testing::testDeadlineMs(60000)));
        return saved;
    }

    // What the reader page shows of the article's body, one block a line,
    // and the words it sets in bold and in italics ("b:" and "i:" lines).
    struct Shown {
        QStringList lines;
        QStringList emphasis;
    };
    // Gives nullopt if the reader page does not become ready, or if the script has no text to
    // report before the deadline.
    std::optional<Shown> show(const Article& article)
    {
        view.resize(900, 700);
        view.show();
        if (!QTest::qWaitFor([&] { return view.isPageReady(); }, quillmar::testing::testDeadlineMs(30000)))
            return std::nullopt;
        view.setInputs({article, 17, std::nullopt, std::nullopt});
        // The title is written as a one-element JSON array, which is also a JavaScript array
        // literal, so quotes and backslashes in it arrive escaped and apply() can spread it into
        // the argument. For the title In print the script ends in apply(null, ["In print"]).
        const QString title =
            QString::fromUtf8(QJsonDocument(QJsonArray{article.title.simplified()}).toJson(QJsonDocument::Compact));
        // Returns null until the article is visible and its heading matches the title. innerText
        // depends on layout, so every block is first made visible and offsetHeight is read to
        // force that layout, or blocks off screen could be missing from the text. The emphasis
        // elements come in document order, an outer one before those inside it.
        const QString script = QStringLiteral(
            "(function (title) {"
            " var a = document.getElementById('article');"
            " if (!a || a.hidden) return null;"
            " if (document.getElementById('title').innerText.replace(/\\s+/g, ' ').trim() !== title) return null;"
            " var b = document.getElementById('body');"
            " for (var i = 0; i < b.children.length; ++i)"
            "  b.children[i].style.setProperty('content-visibility', 'visible', 'important');"
            " void b.offsetHeight;"
            " var looks = [];"
            " b.querySelectorAll('strong, b, em, i').forEach(function (e) {"
            "  looks.push((/^(STRONG|B)$/.test(e.tagName) ? 'b:' : 'i:') + e.textContent.replace(/\\s+/g, ' ').trim()); });"
            " return JSON.stringify({ text: b.innerText, looks: looks }); }).apply(null, %1)")
                                   .arg(title);
        std::optional<QString> answer;
        const bool answered = QTest::qWaitFor(
            [&] {
                // The callback may run after the two-second wait below has given up, so it shares
                // ownership of the storage instead of referring to a local. The optional tells no
                // reply yet apart from a reply of null.
                auto reply = std::make_shared<std::optional<QVariant>>();
                view.page()->runJavaScript(script, [reply](const QVariant& value) { *reply = value; });
                (void)QTest::qWaitFor([&] { return reply->has_value(); }, 2000);
                // A null from the script is not a string, so the answer stays empty and the outer
                // wait runs the script again.
                if (reply->has_value() && (*reply)->typeId() == QMetaType::QString)
                    answer = (*reply)->toString();
                return answer.has_value();
            },
            quillmar::testing::testDeadlineMs(30000));
        if (!answered)
            return std::nullopt;
        const QJsonObject object = QJsonDocument::fromJson(answer->toUtf8()).object();
        Shown shown;
        // innerText puts blank lines between paragraphs; these are dropped, and runs of whitespace
        // become one space. Expected lines must be simplified in the same way to compare equal.
        for (const QString& line : object.value(QStringLiteral("text")).toString().split(u'\n')) {
            // The page's own heading, where the saver kept it, is the title.
            if (!line.simplified().isEmpty() && line.simplified() != article.title.simplified())
                shown.lines << line.simplified();
        }
        for (const QJsonValue& look : object.value(QStringLiteral("looks")).toArray())
            shown.emphasis << look.toString();
        return shown;
    }

    // Members are destroyed in reverse order, so the folder, declared first, outlasts the library
    // that was opened on its path.
    QTemporaryDir folder;
    std::unique_ptr<Library> library;
    LocalHttpServer server;
    ReaderView view;
    int pages = 0;
};

// Both arguments go into the markup as they are, so callers must escape them first. The title
// appears in the head and again as the h1, which is why show() leaves out a body line equal to it.
QByteArray essayPage(const QByteArray& title, const QByteArray& paragraphs)
{
    return "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + title +
           "</title></head><body><article><h1>" + title + "</h1>" + paragraphs + "</article></body></html>";
}

// A long essay sets its punctuation, and the spaces after it, in bold or
// italics with the words.
TEST_F(SavedEmphasis, BoldAroundPunctuationReadsAsBoldNotAsAsterisks)
{
    const QByteArray prose = " The afternoon went on like that, one remark at a time, and nobody in the room "
                             "seemed to mind that the tea had gone cold long before the argument was over.";
    const auto saved = save(essayPage(
        "In print",
        "<p>“I would never put that in print<strong>,” </strong>she said, and laughed." + prose + "</p>\n"
        "<p>He called it <em>“a triumph.” </em>Nobody agreed with him." + prose + "</p>\n"
        "<p><b>Note: </b>the <i>(very) </i>last word<strong>!</strong> came from <b><i>her</i>,</b> not him." + prose +
            "</p>\n"));
    ASSERT_TRUE(saved);
    const auto shown = show(*saved);
    ASSERT_TRUE(shown);
    // The prose opens with a space, which simplified() removes, so the expected sentences below
    // end with their own.
    const QString tail = QString::fromUtf8(prose).simplified();
    EXPECT_EQ(shown->lines, (QStringList{
                                QStringLiteral("“I would never put that in print,” she said, and laughed. ") + tail,
                                QStringLiteral("He called it “a triumph.” Nobody agreed with him. ") + tail,
                                QStringLiteral("Note: the (very) last word! came from her, not him. ") + tail,
                            }))
        << saved->body.toStdString();
    // Emphasis is expected on words only: the bold comma with its quote and the bold exclamation
    // mark have no entry, and “a triumph.” loses its quotes and full stop. The word her is listed
    // twice, italics first, because the italic element encloses the bold one, the reverse of the
    // page's nesting.
    EXPECT_EQ(shown->emphasis, (QStringList{QStringLiteral("i:a triumph"), QStringLiteral("b:Note"), QStringLiteral("i:very"),
                                            QStringLiteral("i:her"), QStringLiteral("b:her")}))
        << saved->body.toStdString();
}

// Random paragraphs of words, punctuation and spaces, with bold and
// italics (nested, side by side, around links) opening and closing
// anywhere among them: the reader shows each paragraph's text as the page
// did. QUILLMAR_TEST_SEED picks another run.
TEST_F(SavedEmphasis, AnyEmphasisAmongPunctuationReadsBackAsThePagesText)
{
    for (const unsigned seed : quillmar::testing::testSeeds({1216u})) {
        SCOPED_TRACE("QUILLMAR_TEST_SEED=" + std::to_string(seed));
        // The same seed gives the same page only while the random calls keep their number and
        // order; an added draw or a longer list changes the cases that follow.
        QRandomGenerator random(seed);
        const QStringList words = {"print", "she",  "said",      "tea",  "argument", "cold",    "remark",
                                   "afternoon", "room", "never", "word", "Laughed", "1999", "x"};
        // Asterisks and underscores here are ordinary text of the page and have to come back as
        // themselves.
        const QStringList marks = {",", ".", ";", ":", "!", "?", "“", "”", "‘", "’", "(", ")", "—",
                                   "–", "…", "\"", "'", "*", "_", "-", "/", "$", "%", "#", "+"};
        const QStringList emphasis = {"strong", "b", "em", "i"};
        const auto pick = [&](const QStringList& list) { return list.at(random.bounded(int(list.size()))); };
        const auto space = [&] { return random.bounded(3) == 0 ? QStringLiteral(" ") : QString(); };
        // One piece of running text: its markup and its text.
        std::function<std::pair<QString, QString>(int)> piece = [&](int depth) -> std::pair<QString, QString> {
            // 0 and 1 give a word, 2 and 3 a mark, 4 a space, 5 a link, 6 and 7 emphasis. From
            // depth 2 the draw stops at 4, which ends the recursion, so emphasis nests at most two
            // deep.
            const int kind = random.bounded(depth < 2 ? 8 : 5);
            if (kind < 2) {
                const QString w = pick(words);
                return {w, w};
            }
            if (kind < 4) {
                const QString m = pick(marks);
                // Only the markup is escaped: a double quote becomes &quot; there and stays a
                // plain quote in the expected text.
                return {m.toHtmlEscaped(), m};
            }
            if (kind == 4)
                return {QStringLiteral(" "), QStringLiteral(" ")};
            if (kind == 5) {
                const QString w = pick(words);
                return {QStringLiteral("<a href=\"/elsewhere\">%1</a>").arg(w), w};
            }
            const QString name = pick(emphasis);
            QString markup = QStringLiteral("<%1>").arg(name) + space();
            // The space was drawn at random, so the text looks at what the markup received instead
            // of drawing again. A tag without it ends in >.
            QString text = markup.endsWith(u' ') ? QStringLiteral(" ") : QString();
            const int inner = 1 + random.bounded(3);
            for (int i = 0; i < inner; ++i) {
                const auto [m, t] = piece(depth + 1);
                markup += m;
                text += t;
            }
            // Drawn once and added to both strings, since a second call could give a different
            // result.
            const QString after = space();
            return {markup + after + QStringLiteral("</%1>").arg(name), text + after};
        };
        const QString prose =
            QStringLiteral("The afternoon went on like that, one remark at a time, and nobody seemed to mind.");
        QByteArray paragraphs;
        QStringList expected;
        for (int step = 0; step < 220; ++step) {
            QString markup;
            QString text;
            const int count = 3 + random.bounded(6);
            for (int i = 0; i < count; ++i) {
                const auto [m, t] = piece(0);
                markup += m;
                text += t;
                if (random.bounded(2)) {
                    markup += u' ';
                    text += u' ';
                }
            }
            // Markup and prose are filled in by one arg() call, so a percent sign in the random
            // text is not taken for a placeholder. With chained calls, the mark % followed by the
            // word 1999 would read as %19.
            paragraphs += QStringLiteral("<p>Case %1: %2 %3</p>\n").arg(step).arg(markup, prose).toUtf8();
            expected << QStringLiteral("Case %1: %2 %3").arg(step).arg(text, prose).simplified();
        }
        const auto saved = save(essayPage("Random emphasis", paragraphs));
        ASSERT_TRUE(saved) << "seed " << seed;
        const auto shown = show(*saved);
        ASSERT_TRUE(shown) << "seed " << seed;
        // The loop below pairs the lists by index, so unequal lengths have to stop the test here.
        ASSERT_EQ(shown->lines.size(), expected.size()) << "seed " << seed << " (QUILLMAR_TEST_SEED)";
        for (int i = 0; i < expected.size(); ++i) {
            if (shown->lines.at(i) == expected.at(i))
                continue;
            // Finds the paragraph in the saved body by its label and cuts it at the line's end.
            // The colon keeps Case 1: from matching inside Case 11:.
            const QString line = saved->body.section(QStringLiteral("Case %1:").arg(i), 1, 1).section(u'\n', 0, 0);
            // This failure does not end the loop, so one run reports every paragraph that differs.
            ADD_FAILURE() << "seed " << seed << " (QUILLMAR_TEST_SEED), case " << i << ":\n  page:   "
                          << expected.at(i).toStdString() << "\n  reader: " << shown->lines.at(i).toStdString()
                          << "\n  saved:  " << line.toStdString();
        }
    }
}

} // namespace
} // namespace quillmar
