#include "list/list_model.h"
#include "list/runs.h"
#include "list/search_text.h"
#include "list/tests/support/articles.h"
#include "platform/background_work.h"
#include "platform/defaults.h"
#include "platform/testing/ci.h"
#include "platform/testing/held_workers.h"
#include "store/library.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <functional>

using namespace quillmar;
using quillmar::testing::ArticleMaker;
using quillmar::testing::libraryOf;
using quillmar::testing::testNow;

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

// On a machine of one core the pool has a single worker, which the fold
// itself takes: the fold still ends and the search is prepared.
TEST_F(ListModelTest, TheFoldEndsWithASingleWorker)
{
    QThreadPool* pool = &backgroundPool();
    // The one worker is the fold's alone: what earlier tests left running
    // ends first.
    ASSERT_TRUE(pool->waitForDone(30000));
    const int workers = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    ListModel model;
    QList<ArticleMaker> makers;
    for (int i = 0; i < 40; ++i)
        makers.append(ArticleMaker(QString::number(i)).body(i % 2 ? "Wild strawberry" : "plum"));
    model.setArticles(libraryOf(makers), {});
    model.prepareSearch();
    QDeadlineTimer deadline(10000);
    while (!model.isSearchPrepared() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    pool->setMaxThreadCount(workers);
    ASSERT_TRUE(model.isSearchPrepared());
    model.setState({.query = "straw"});
    EXPECT_EQ(model.listOrder().size(), 20);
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

// The fold runs on the program's own workers, never the toolkit's shared
// pool: the main thread waits for that pool while it paints (a large fill
// is shared out over it), so a fold there would stop the window. With every
// worker of the shared pool taken, a search of a library too large to fold
// at once still answers in full.
TEST_F(ListModelTest, TheFoldNeedsNoWorkerOfTheToolkitsPool)
{
    const QString filler = QStringLiteral("Plain words about harbours and tides. ").repeated(6000);
    ListModel model;
    model.setArticles(libraryOf({ArticleMaker("a").body(filler + "wild strawberry"), ArticleMaker("b").body(filler),
                                 ArticleMaker("c").title("Strawberry jam")}),
                      {});
    quillmar::testing::HeldWorkers toolkit(QThreadPool::globalInstance());
    model.prepareSearch();
    model.setState({.query = "strawberry"});
    QDeadlineTimer deadline(quillmar::testing::testDeadlineMs(20000));
    while (model.searching() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(model.isSearchPrepared());
    QStringList ids = idsOf(model.listOrder());
    ids.sort();
    EXPECT_EQ(ids, QStringList({"a", "c"}));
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

namespace {

// What a search over `library` made afresh lists, and the articles the plain
// rule finds there.
struct FreshSearch {
    QStringList order;
    QStringList visible;
    QStringList matching;
};

FreshSearch freshSearch(const QList<Article>& library, const ListState& state)
{
    ListModel fresh;
    fresh.setArticles(library, {});
    fresh.setState(state);
    FreshSearch search{idsOf(fresh.listOrder()), idsOf(fresh.visibleArticles()), {}};
    for (const Article& article : library) {
        if (articleMatches(article, *trimmedQuery(state.query)))
            search.matching << article.id;
    }
    return search;
}

} // namespace

// While a search is shown the library changes from outside, one article or
// many at once: added, removed, moved, retitled, its body, address, site,
// tags, reading or archiving changed, or read again unchanged. After each
// change, and each query typed on top of one, the list is what a search over
// the changed library made afresh lists.
TEST_F(ListModelTest, AfterAnyOutsideChangeASearchListsWhatAFreshSearchLists)
{
    const QStringList words = {"harbour", "harb", "tide", "TIDES", "Straße", "strasse", "café",
                               "cafe", "map", "mapping", "ample", "example", "*map*"};
    const QStringList hosts = {"www.harbour.example", "maps.example", "tide.example", "example.org"};
    const QStringList queries = {"harb", "tide", "strasse", "café", "map", "ample", "example", "map tide", "#harb"};
    for (const unsigned seed : quillmar::testing::testSeeds({1, 2, 3, 20261216})) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        QRandomGenerator random(seed);
        const auto pick = [&random](const QStringList& from) { return from.at(random.bounded(int(from.size()))); };
        const auto text = [&](int count) {
            QStringList picked;
            for (int i = 0; i < count; ++i)
                picked << pick(words);
            return picked.join(u' ');
        };
        int made = 0;
        const auto newArticle = [&]() -> Article {
            ArticleMaker maker(QStringLiteral("article-%1").arg(made++));
            // Few words apiece, so that one field changed often changes a match.
            maker.title(text(1)).excerpt(text(random.bounded(0, 2))).body(text(random.bounded(0, 6)));
            maker.url(QStringLiteral("https://%1/%2").arg(pick(hosts)).arg(made));
            if (random.bounded(3) == 0)
                maker.site(text(1));
            if (random.bounded(3) == 0)
                maker.byline(text(1));
            if (random.bounded(3) == 0)
                maker.tags({pick(words).toLower()});
            if (random.bounded(4) == 0)
                maker.archivedMinutesAgo(random.bounded(1, 1000));
            return maker.savedMinutesAgo(made);
        };
        QList<Article> library;
        for (int i = 0; i < 40; ++i)
            library.prepend(newArticle());

        // A copy with strings of its own, as a file read again unchanged.
        const auto own = [](const QString& text) { return QString(text.constData(), text.size()); };
        const std::function<void(Article&)> changes[] = {
            [&](Article& a) { a.title = text(1); },
            [&](Article& a) { a.body = text(random.bounded(0, 6)); },
            [&](Article& a) { a.body += QStringLiteral(" ") + text(1); },
            [&](Article& a) { a.excerpt = text(random.bounded(0, 2)); },
            [&](Article& a) { a.site = random.bounded(2) ? std::optional(text(1)) : std::nullopt; },
            [&](Article& a) { a.byline = random.bounded(2) ? std::optional(text(1)) : std::nullopt; },
            [&](Article& a) { a.url = QUrl(QStringLiteral("https://%1/moved").arg(pick(hosts))); },
            [&](Article& a) { a.tags = random.bounded(2) ? QStringList{pick(words).toLower()} : QStringList{}; },
            [&](Article& a) { a.progress = random.generateDouble(); },
            [&](Article& a) {
                a.archivedAt = a.archivedAt ? std::nullopt : std::optional(testNow());
            },
            [&](Article& a) { a.starred = !a.starred; },
            [&](Article& a) {
                a.title = own(a.title);
                a.body = own(a.body);
                a.excerpt = own(a.excerpt);
                a.url = QUrl(a.url.toString());
            },
        };

        ListModel model;
        model.setArticles(library, {});
        ListState state{.query = pick(queries)};
        model.setState(state);
        for (int step = 0; step < 40; ++step) {
            // One change, or many at once.
            const int count = random.bounded(4) == 0 ? random.bounded(2, 10) : 1;
            for (int c = 0; c < count && !library.isEmpty(); ++c) {
                switch (random.bounded(16)) {
                case 0:
                    library.insert(random.bounded(int(library.size()) + 1), newArticle());
                    break;
                case 1:
                    library.removeAt(random.bounded(int(library.size())));
                    break;
                case 2:
                    library.prepend(library.takeAt(random.bounded(int(library.size()))));
                    break;
                default:
                    changes[random.bounded(int(std::size(changes)))](library[random.bounded(int(library.size()))]);
                }
            }
            model.setArticles(library, {});
            // Sometimes a character typed or taken back, or another search.
            switch (random.bounded(6)) {
            case 0:
                state.query += pick({"e", "a", "p", " "});
                break;
            case 1:
                state.query.chop(1);
                if (!trimmedQuery(state.query))
                    state.query = pick(queries);
                break;
            case 2:
                state.query = pick(queries);
                break;
            case 3:
                state.groupByPublication = !state.groupByPublication;
                break;
            }
            model.setState(state);
            SCOPED_TRACE(::testing::Message() << "step " << step << ", query \"" << state.query.toStdString() << "\"");
            const FreshSearch fresh = freshSearch(library, state);
            ASSERT_EQ(idsOf(model.listOrder()), fresh.order);
            ASSERT_EQ(idsOf(model.visibleArticles()), fresh.visible);
            if (!state.query.startsWith(u'#')) {
                ASSERT_EQ(fresh.visible, fresh.matching);
            }
        }
    }
}
