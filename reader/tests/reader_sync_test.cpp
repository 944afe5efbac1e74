/*
 * Drives ReaderSync with successive ReaderInputs and compares the script calls it returns, with no
 * web page involved. Each sync() is judged against what the same object has already sent, so most
 * tests make a first sync() as a baseline, then alter one shared ReaderInputs step by step.
 * Nothing is returned until pageReady() has been called, and calling it again makes the next
 * sync() send the full set. The room for the buttons goes through placeButtons(), which likewise
 * holds back until the page is ready and skips repeats.
 */
#include "reader/reader_sync.h"

#include <gtest/gtest.h>

using namespace quillmar;

namespace {

// Apart from the id and title the values are fixed, so two separate calls with the same arguments
// count as unchanged input to sync().
Article article(const QString& id, const QString& title = "Title")
{
    Article a;
    a.id = id;
    a.title = title;
    a.url = QUrl("https://example.com/" + id);
    a.body = "Body";
    a.wordCount = 100;
    return a;
}

// Keeps the text before the first parenthesis, in order: vorrel.find({"q":""}) becomes
// vorrel.find. Tests that care about arguments compare the raw calls instead.
QStringList names(const QStringList& calls)
{
    QStringList result;
    for (const QString& c : calls)
        result << c.section('(', 0, 0);
    return result;
}

ReaderInputs showing(const std::optional<Article>& a)
{
    ReaderInputs inputs;
    inputs.article = a;
    return inputs;
}

} // namespace

TEST(ReaderSync, NothingBeforeReadyThenEverything)
{
    ReaderSync sync;
    // The article offered here must not be remembered as sent, or the sync after pageReady() would
    // leave out vorrel.show.
    EXPECT_TRUE(sync.sync(showing(article("a"))).isEmpty());
    sync.pageReady();
    EXPECT_EQ(names(sync.sync(showing(article("a")))),
              (QStringList{"vorrel.theme", "vorrel.size", "vorrel.mode", "vorrel.show"}));
    EXPECT_TRUE(sync.sync(showing(article("a"))).isEmpty()) << "unchanged inputs call nothing";
    sync.pageReady();
    EXPECT_EQ(names(sync.sync(showing(article("a")))).size(), 4) << "a new page gets everything again";
}

TEST(ReaderSync, ChangesOfTheShownArticle)
{
    ReaderSync sync;
    sync.pageReady();
    ReaderInputs inputs = showing(article("a"));
    sync.sync(inputs);

    struct Case { const char* what; std::function<void(ReaderInputs&)> change; QStringList expected; };
    // The rows build on each other, because every change is applied to the same inputs. "search
    // emptied" goes from "q" to an empty string and "search gone" from that to no value, and both
    // still send a find. "another article" replaces the whole article, dropping its tags and dates
    // too, yet gives a single show. Rows that write through i.article have to stay above
    // "deselected", which empties the optional.
    const std::vector<Case> cases = {
        {"renamed", [](ReaderInputs& i) { i.article->title = "New"; }, {"vorrel.show"}},
        {"fetched again", [](ReaderInputs& i) { i.article->wordCount = 101; }, {"vorrel.show"}},
        {"marked read", [](ReaderInputs& i) { i.article->readAt = QDateTime::currentDateTimeUtc(); }, {"vorrel.update"}},
        {"archived", [](ReaderInputs& i) { i.article->archivedAt = QDateTime::currentDateTimeUtc(); }, {"vorrel.update"}},
        {"next title", [](ReaderInputs& i) { i.context.nextTitle = "B"; }, {"vorrel.update"}},
        {"tag added", [](ReaderInputs& i) { i.article->tags << "x"; }, {"vorrel.update"}},
        {"suggestion", [](ReaderInputs& i) { i.context.suggest << "y"; }, {"vorrel.update"}},
        {"suggestion taken", [](ReaderInputs& i) { i.article->tags << "y"; i.context.suggest.clear(); }, {"vorrel.update"}},
        {"search text", [](ReaderInputs& i) { i.context.find = "q"; }, {"vorrel.find"}},
        {"search emptied", [](ReaderInputs& i) { i.context.find = ""; }, {"vorrel.find"}},
        {"search gone", [](ReaderInputs& i) { i.context.find.reset(); }, {"vorrel.find"}},
        {"passage found", [](ReaderInputs& i) { i.context.find = "passage"; }, {"vorrel.find"}},
        {"passage asked again", [](ReaderInputs& i) { ++i.findAgain; }, {"vorrel.find"}},
        {"passage not asked again", [](ReaderInputs&) {}, {}},
        {"praised", [](ReaderInputs& i) { i.context.praised = true; }, {"vorrel.show"}},
        {"praise taken back", [](ReaderInputs& i) { i.context.praised = false; }, {"vorrel.show"}},
        {"bigger text", [](ReaderInputs& i) { i.fontSize = 19.5; }, {"vorrel.size"}},
        {"dark", [](ReaderInputs& i) { i.dark = true; }, {"vorrel.theme"}},
        {"pages", [](ReaderInputs& i) { i.mode.mode = "pages"; }, {"vorrel.mode"}},
        {"progress only", [](ReaderInputs& i) { i.article->progress = 0.5; }, {}},
        {"another article", [](ReaderInputs& i) { i.article = article("b"); }, {"vorrel.show"}},
        {"deselected", [](ReaderInputs& i) { i.article.reset(); }, {"vorrel.clear"}},
        {"still nothing", [](ReaderInputs&) {}, {}},
    };
    for (const Case& c : cases) {
        c.change(inputs);
        EXPECT_EQ(names(sync.sync(inputs)), c.expected) << c.what;
    }
    EXPECT_EQ(sync.sync(inputs), QStringList{}) << "a clear goes out once";
}

TEST(ReaderSync, FindAfterShowCarriesItsText)
{
    ReaderSync sync;
    sync.pageReady();
    ReaderInputs inputs = showing(article("a"));
    inputs.context.find = "needle";
    const QStringList calls = sync.sync(inputs);
    // The first sync ends with vorrel.show, so the search text travels inside that call and no
    // separate vorrel.find follows it.
    EXPECT_TRUE(calls.last().contains("\"find\":\"needle\""));
    inputs.context.find = "";
    EXPECT_EQ(sync.sync(inputs), QStringList{"vorrel.find({\"q\":\"\"})"});
}

// Text typed in the search is only shown; Return in the search (the find
// asked for again) and a highlight chosen make the passage the place.
TEST(ReaderSync, AFindTheReaderAskedForIsSentAsAPassage)
{
    ReaderSync sync;
    sync.pageReady();
    ReaderInputs inputs = showing(article("a"));
    sync.sync(inputs);
    struct Case { const char* what; std::function<void(ReaderInputs&)> change; QString expected; };
    // Calls are compared as whole strings, so the key order inside the braces matters. A raised
    // findAgain adds passage to one call: "typed again" leaves the counter alone and goes out
    // plain. In "closed over it" the text returns to the highlight sent two rows before, and the
    // expected call clears the find; raising findAgain then sends that highlight as a passage.
    const std::vector<Case> cases = {
        {"typed", [](ReaderInputs& i) { i.context.find = "ne"; }, R"(vorrel.find({"q":"ne"}))"},
        {"typed on", [](ReaderInputs& i) { i.context.find = "needle"; }, R"(vorrel.find({"q":"needle"}))"},
        {"Return", [](ReaderInputs& i) { ++i.findAgain; }, R"(vorrel.find({"passage":true,"q":"needle"}))"},
        {"typed again", [](ReaderInputs& i) { i.context.find = "needles"; }, R"(vorrel.find({"q":"needles"}))"},
        {"closed", [](ReaderInputs& i) { i.context.find.reset(); }, R"(vorrel.find({"q":""}))"},
        {"highlight chosen", [](ReaderInputs& i) { i.context.find = "a passage"; i.findChosen = true; },
         R"(vorrel.find({"passage":true,"q":"a passage"}))"},
        {"typed over it", [](ReaderInputs& i) { i.context.find = "tide"; i.findChosen = false; }, R"(vorrel.find({"q":"tide"}))"},
        {"closed over it", [](ReaderInputs& i) { i.context.find = "a passage"; i.findChosen = true; }, R"(vorrel.find({"q":""}))"},
        {"chosen again", [](ReaderInputs& i) { ++i.findAgain; }, R"(vorrel.find({"passage":true,"q":"a passage"}))"},
    };
    for (const Case& c : cases) {
        c.change(inputs);
        // The one-element list also fails the row if a second call comes along.
        EXPECT_EQ(sync.sync(inputs), QStringList{c.expected}) << c.what;
    }
}

// Another article shown during a search: walked to (the selection moved
// alone), its match is only shown; opened with Return or a click on its row
// (the find asked for with the same change), or for a highlight chosen, the
// passage is the place.
TEST(ReaderSync, AnArticleShownForAPassageAskedForCarriesIt)
{
    ReaderSync sync;
    sync.pageReady();
    ReaderInputs inputs = showing(article("a"));
    inputs.context.find = "needle";
    sync.sync(inputs);
    struct Case { const char* what; const char* id; std::function<void(ReaderInputs&)> change; bool passage; };
    // Each id differs from the one before it, so every row must produce a show. findAgain is never
    // reset: it is still 1 at "walked on", which expects no passage, so what counts is a rise
    // since the last sync, not a value above zero. Article b appears both ways, which ties the
    // flag to the change and not to the article.
    const std::vector<Case> cases = {
        {"walked to", "b", [](ReaderInputs&) {}, false},
        {"opened with Return", "c", [](ReaderInputs& i) { ++i.findAgain; }, true},
        {"walked on", "d", [](ReaderInputs&) {}, false},
        {"its row clicked", "b", [](ReaderInputs& i) { ++i.findAgain; }, true},
        {"a highlight chosen", "e", [](ReaderInputs& i) { i.context.find = "a passage"; i.findChosen = true; }, true},
        {"walked on from it", "d", [](ReaderInputs& i) { i.context.find = "needle"; i.findChosen = false; }, false},
    };
    for (const Case& c : cases) {
        inputs.article = article(c.id);
        c.change(inputs);
        const QStringList calls = sync.sync(inputs);
        // Stops here on an empty list, since last() needs at least one element.
        ASSERT_FALSE(calls.isEmpty()) << c.what;
        EXPECT_TRUE(calls.last().startsWith("vorrel.show(")) << c.what;
        EXPECT_TRUE(calls.last().contains("\"find\":")) << c.what;
        EXPECT_EQ(calls.last().contains("\"passage\":true"), c.passage) << c.what;
    }
}

TEST(ReaderSync, ButtonRoomIsSentOnlyWhenItChanges)
{
    ReaderSync sync;
    EXPECT_FALSE(sync.placeButtons({}, {}));
    sync.pageReady();
    // With two trailing items the second number is 0 + 12 + 44 = 56, while a leading width of 0
    // stays 0. The top of 7.26 goes out as 7.5.
    EXPECT_EQ(sync.placeButtons({0, 0, 7.26, 2}, {}), QString("vorrel.buttons(0.0, 56.0, 7.5)"));
    EXPECT_FALSE(sync.placeButtons({0, 0, 7.26, 2}, {}));
    // Here 30 + 12 = 42 and 100 + 12 = 112.
    EXPECT_EQ(sync.placeButtons({30, 100, 0, 5}, {}), QString("vorrel.buttons(42.0, 112.0, 0.0)"))
        << "five trailing items add no 44";
    // One item fewer brings the extra 44 back: 100 + 12 + 44 = 156.
    EXPECT_EQ(sync.placeButtons({30, 100, 0, 4}, {}), QString("vorrel.buttons(42.0, 156.0, 0.0)"));
    EXPECT_EQ(sync.placeButtons({30, 100, 0, 4}, "none"), QString("vorrel.buttons(42.0, 112.0, 0.0)"))
        << "four are too many without a voice";
    // The fifth value adds a fourth argument, 36.4 going out as 36.0. The call is sent although
    // the other three numbers are unchanged.
    EXPECT_EQ(sync.placeButtons({30, 100, 0, 4, 36.4}, "none"), QString("vorrel.buttons(42.0, 112.0, 0.0, 36.0)"))
        << "the row's bottom goes along once it is measured";
    EXPECT_FALSE(sync.placeButtons({30, 100, 0, 4, 36.4}, "none"));
}
