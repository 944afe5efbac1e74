#include "list/list_model.h"
#include "list/runs.h"
#include "list/tests/support/articles.h"
#include "platform/defaults.h"
#include "platform/testing/held_workers.h"
#include "store/library.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace quillmar;
using quillmar::testing::ArticleMaker;
using quillmar::testing::libraryOf;

namespace {

class ListModelTest : public ::testing::Test {
protected:
    void SetUp() override { Defaults::shared().resetForTesting(); }
};

} // namespace

TEST_F(ListModelTest, RecomputesOnStateArticlesAndTheSettingsItReads)
{
    ListModel model;
    QSignalSpy changed(&model, &ListModel::changed);
    model.setArticles(libraryOf({ArticleMaker("a").title("Apple").progress(0.5), ArticleMaker("b").title("Berry"),
                                 ArticleMaker("c").title("Cherry").progress(0.4)}),
                      {});
    EXPECT_EQ(idsOf(model.listOrder()), QStringList({"a", "c", "b"}));

    model.setState({.query = "rr"});
    EXPECT_EQ(idsOf(model.listOrder()), QStringList({"b", "c"}));
    EXPECT_TRUE(model.isNarrowed());
    EXPECT_FALSE(model.runs());
    model.setState({.query = "rry"});
    EXPECT_EQ(idsOf(model.listOrder()), QStringList({"b", "c"}));
    model.setState({.query = "erry"});
    EXPECT_EQ(idsOf(model.listOrder()), QStringList({"b", "c"}));
    model.setState({.query = "herry"});
    EXPECT_EQ(idsOf(model.listOrder()), QStringList({"c"}));

    model.setState({});
    const int before = int(changed.count());
    Defaults::shared().setValue("recentlyOpened", QStringList{"c"});
    EXPECT_GT(changed.count(), before);
    EXPECT_EQ(idsOf(model.runs()->carry), QStringList({"c", "a"}));

    model.setState({.budget = 2});
    EXPECT_EQ(idsOf(model.visibleArticles()), QStringList({"a"}));
    Defaults::shared().setValue("wordsPerMinute", 1000.0);
    EXPECT_EQ(idsOf(model.visibleArticles()), QStringList({"a", "b", "c"})) << "the reading speed is read again";
}

TEST_F(ListModelTest, SelectionOnlyMovesTheNextTitle)
{
    ListModel model;
    model.setArticles(libraryOf({ArticleMaker("a").title("A"), ArticleMaker("b").title("B")}), {});
    const ArticleRefs& order = model.listOrder();
    const Article* first = order.first();
    model.setState({.selection = QString("a")});
    EXPECT_EQ(model.nextArticleTitle(), "B");
    EXPECT_EQ(model.listOrder().first(), first) << "the order was kept, not worked out again";
    model.setState({.selection = QString("b")});
    EXPECT_FALSE(model.nextArticleTitle());
}

TEST_F(ListModelTest, GroupsFollowTheVisibleArticlesAndTheOrder)
{
    ListModel model;
    model.setArticles(libraryOf({ArticleMaker("1").site("Alpha"), ArticleMaker("2").site("Beta"),
                                 ArticleMaker("3").site("alpha")}),
                      {"beta"});
    model.setState({.oneList = true, .groupByPublication = true});
    const QList<PublicationGroup>& groups = model.publicationGroups();
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].name, "Beta");
    EXPECT_EQ(groups[1].name, "Alpha");
    EXPECT_EQ(idsOf(model.listOrder()), QStringList({"2", "1", "3"}));
}

TEST_F(ListModelTest, FollowsTheLibrary)
{
    QTemporaryDir folder;
    Library library(folder.path());
    ListModel model;
    model.observe(&library);
    EXPECT_TRUE(model.listOrder().isEmpty());

    QSignalSpy changed(&model, &ListModel::changed);
    library.add(ArticleMaker("2026-03-10-hello").title("Hello").savedAt(QDateTime::currentDateTimeUtc()));
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(idsOf(model.listOrder()), QStringList({"2026-03-10-hello"}));

    model.setState({.query = "hel"});
    EXPECT_EQ(model.listOrder().size(), 1);
    library.add(ArticleMaker("2026-03-10-help").title("Help").savedAt(QDateTime::currentDateTimeUtc()));
    EXPECT_EQ(model.listOrder().size(), 2) << "a new article is searched too";
}

TEST_F(ListModelTest, SearchTextsFoldedAheadServeTheFirstCharacter)
{
    ListModel model;
    QList<Article> library = libraryOf({ArticleMaker("a").body("Wild STRAWBERRY"), ArticleMaker("b").body("plum")});
    model.setArticles(library, {});
    model.prepareSearch();
    model.prepareSearch(); // a second call while folding does nothing more
    QDeadlineTimer deadline(10000);
    while (!model.isSearchPrepared() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(model.isSearchPrepared());
    model.setState({.query = "s"});
    EXPECT_EQ(idsOf(model.listOrder()), QStringList({"a"}));

    // Texts folded for a list that changed meanwhile: searches before and
    // after they arrive both see the change.
    model.setState({});
    library[1].body = "strawberry plum";
    model.setArticles(library, {});
    model.prepareSearch();
    library[0].body = "Wild cherry";
    model.setArticles(library, {});
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    model.setState({.query = "straw"});
    EXPECT_EQ(idsOf(model.listOrder()), QStringList({"b"}));
    model.setState({.query = "cherry"});
    EXPECT_EQ(idsOf(model.listOrder()), QStringList({"a"}));
}

// A search typed before the library is folded answers at once with the
// articles folded so far, none at first, folding nothing here but a few
// changed articles, and answers again with `changed` once the rest are in.
TEST_F(ListModelTest, ASearchTypedBeforeTheLibraryIsFoldedAnswersAtOnceAndAgainOnceItIsIn)
{
    ListModel model;
    // More text than a search folds before it answers.
    const QString filler = QStringLiteral("Plain words about harbours and tides. ").repeated(6000);
    QList<Article> library = libraryOf({ArticleMaker("a").body(filler + "wild strawberry"),
                                        ArticleMaker("b").body(filler + "plum"),
                                        ArticleMaker("c").body("strawberry jam")});
    model.setArticles(library, {});
    const auto found = [&model] {
        QStringList ids = idsOf(model.listOrder());
        ids.sort();
        return ids;
    };
    // What a worker folds comes in through the event loop.
    model.prepareSearch();
    model.setState({.query = "straw"});
    EXPECT_EQ(found(), QStringList()) << "answered before folding";
    model.setState({.query = "strawberry"});
    EXPECT_EQ(found(), QStringList());
    QSignalSpy changed(&model, &ListModel::changed);
    ASSERT_TRUE(changed.wait(10000));
    EXPECT_TRUE(model.isSearchPrepared());
    EXPECT_EQ(found(), QStringList({"a", "c"}));
    model.setState({.query = "strawberry j"});
    EXPECT_EQ(found(), QStringList({"c"})) << "narrowed from the complete answer";

    // One small article changed meanwhile is folded here, whatever the
    // workers are doing: the answer has it.
    library[1].body = "plum and strawberry";
    model.setArticles(library, {});
    {
        quillmar::testing::HeldWorkers held;
        model.setState({.query = "strawberry"});
        EXPECT_EQ(found(), QStringList({"a", "b", "c"}));
    }
}

// Opening an article notes it first in "Carry on reading"; while only the
// selection moves, the run stays as it was when the walk began, and catches
// up once the walk ends: a step past the one that left the run, or one of
// the cases below.
TEST_F(ListModelTest, TheCarryOnRunHoldsStillWhileOnlyTheSelectionMoves)
{
    const auto open = [](ListModel& model, const QString& id) {
        ListState state = model.state();
        state.selection = id;
        model.setState(state);
        noteRecentlyOpened(id);
    };
    struct Case {
        const char* name;
        std::function<void(ListModel&)> end;
    };
    const Case cases[] = {
        {"the window calls catchUp", [](ListModel& model) { EXPECT_TRUE(model.catchUp()); }},
        {"nothing selected", [](ListModel& model) { model.setState({}); }},
        {"another tab and back", [](ListModel& model) {
             model.setState({.showStarred = true, .selection = QString("b")});
             model.setState({.selection = QString("b")});
         }},
    };
    for (const Case& c : cases) {
        Defaults::shared().resetForTesting();
        ListModel model;
        model.setArticles(libraryOf({ArticleMaker("a").progress(0.5), ArticleMaker("b").progress(0.5),
                                     ArticleMaker("c").progress(0.5), ArticleMaker("d").progress(0.5),
                                     ArticleMaker("e")}),
                          {});
        EXPECT_EQ(idsOf(model.runs()->carry), QStringList({"a", "b", "c"})) << c.name;
        open(model, "c");
        // Leaving the run holds it one step more, so a step back finds the
        // row it came from where it was.
        open(model, "d");
        EXPECT_EQ(idsOf(model.runs()->carry), QStringList({"a", "b", "c"})) << c.name;
        // Reading on in an article not open starts it.
        model.setArticles(libraryOf({ArticleMaker("a").progress(0.5), ArticleMaker("b").progress(0.5),
                                     ArticleMaker("c").progress(0.5), ArticleMaker("d").progress(0.5),
                                     ArticleMaker("e").progress(0.3)}),
                          {});
        // Moving on ends the walk: the run catches up as it stood before
        // the step, and holds again.
        open(model, "e");
        EXPECT_EQ(idsOf(model.runs()->carry), QStringList({"d", "c", "a"})) << c.name;
        open(model, "b");
        EXPECT_TRUE(model.isCarryHeld()) << c.name;
        EXPECT_EQ(idsOf(model.runs()->carry), QStringList({"d", "c", "a"})) << c.name;
        EXPECT_EQ(idsOf(model.listOrder()), QStringList({"d", "c", "a", "b", "e"})) << c.name;
        c.end(model);
        EXPECT_FALSE(model.isCarryHeld()) << c.name;
        EXPECT_EQ(idsOf(model.runs()->carry), QStringList({"b", "e", "d"})) << c.name;
    }
}
