/*
 * Checks what a publication's header shows and offers, and where such headers stand in the list.
 * Most tests fill a PublicationHeaderRow or a group of articles by hand and compare the answers of
 * the helper functions for the trailing item, second line, menu, count, drops and delete alert.
 * The last test goes the whole way: articles and state go into a ListModel, listRows turns them
 * into rows, and the headers are read from those rows.
 */
#include "list/list_model.h"
#include "list/list_rows.h"
#include "list/publication_header.h"
#include "list/tests/support/articles.h"
#include "platform/defaults.h"

#include <gtest/gtest.h>

using namespace quillmar;
using quillmar::testing::ArticleMaker;
using quillmar::testing::libraryOf;

TEST(PublicationHeader, TrailingItemSecondLineAndHelp)
{
    const Article newest = ArticleMaker("n").title("Tides").words(2300);
    const Article begun = ArticleMaker("b").title("Begun").words(2300).progress(0.5);
    const QUrl source("https://harbour.example/a");
    // Latest needs an open header, a source and pacing together; the second and third cases each
    // take one away and get nothing. A folded header shows its count instead, unless that is 0.
    // The second line appears while folded and needs a newest article.
    const struct {
        const char* name;
        bool open;
        int count;
        std::optional<QUrl> source;
        bool paced;
        const Article* newest;
        HeaderTrailing trailing;
        std::optional<QString> line;
        const char* help;
    } cases[] = {
        {"open and paced", true, 3, source, true, &newest, HeaderTrailing::latest, {}, "Hide Harbour"},
        {"open, not yet paced", true, 3, source, false, &newest, HeaderTrailing::nothing, {}, "Hide Harbour"},
        {"open, fast (no source)", true, 3, {}, true, &newest, HeaderTrailing::nothing, {}, "Hide Harbour"},
        {"folded with 1", false, 1, source, true, &newest, HeaderTrailing::count, "Tides · 10 min", "Show Harbour"},
        {"folded with 0", false, 0, source, true, &newest, HeaderTrailing::nothing, "Tides · 10 min", "Show Harbour"},
        {"folded, part-read", false, 2, {}, false, &begun, HeaderTrailing::count, "Begun · 5 min", "Show Harbour"},
        {"folded, empty", false, 0, {}, false, nullptr, HeaderTrailing::nothing, {}, "Show Harbour"},
    };
    for (const auto& c : cases) {
        PublicationHeaderRow header;
        header.name = "Harbour";
        header.open = c.open;
        header.count = c.count;
        header.source = c.source;
        header.paced = c.paced;
        // A null pointer stands for a publication without a newest article, so the field then
        // keeps its initial state.
        if (c.newest)
            header.newest = *c.newest;
        EXPECT_EQ(headerTrailing(header), c.trailing) << c.name;
        // With 0 passed here the times come out as at 230 words a minute: 2,300 words take 10
        // minutes, and the half-read article has 5 left.
        EXPECT_EQ(headerSecondLine(header, 0), c.line) << c.name;
        EXPECT_EQ(headerHelp(header), c.help) << c.name;
    }

    // Open, with a source and paced, this header matches the first case above that gave Latest, so
    // hasLibrary alone accounts for the different answer. It also keeps the follow mark away
    // although followed is set.
    PublicationHeaderRow shelf;
    shelf.open = true;
    shelf.source = source;
    shelf.paced = true;
    shelf.hasLibrary = false;
    shelf.followed = true;
    EXPECT_EQ(headerTrailing(shelf), HeaderTrailing::nothing) << "the shelf has no library: no Latest";
    EXPECT_FALSE(showsFollowMark(shelf));
}

TEST(PublicationHeader, SourceCountAndMenu)
{
    const QList<Article> articles = libraryOf({
        ArticleMaker("welcome").url("https://quillmar.example/welcome"),
        ArticleMaker("fast").url("https://www.bignews.example/x"),
        ArticleMaker("web").url("https://blog.example/post").read(),
        ArticleMaker("pdf").url("quillmar-file:files/a.pdf"),
        ArticleMaker("paper").url("https://paper.example/world/x"),
    });
    const auto isFast = [](const QUrl& url) { return url.host().endsWith(u"bignews.example"); };
    // Returns a group of one, or an empty group for an unknown id. The loop variable must be a
    // reference: the group stores the address of the element in articles, and a copy would be gone
    // after the loop.
    const auto first = [&](const char* id) {
        for (const Article& a : articles) {
            if (a.id == QLatin1String(id))
                return ArticleRefs{&a};
        }
        return ArticleRefs{};
    };
    // The welcome article and a fast publisher offer no follow toggle, but
    // a paper's sections still show; PDFs offer neither.
    const struct {
        const char* first;
        bool sections;
        QStringList titles;
    } cases[] = {
        {"welcome", true, {"[sections]", "-", "Delete Harbour…", "-", "[options]"}},
        {"fast", false, {"Delete Harbour…", "-", "[options]"}},
        {"web", false, {"Follow Harbour", "-", "Delete Harbour…", "-", "[options]"}},
        {"paper", true, {"Follow Harbour", "[sections]", "-", "Delete Harbour…", "-", "[options]"}},
        {"pdf", false, {"Delete Harbour…", "-", "[options]"}},
    };
    for (const auto& c : cases) {
        const ArticleRefs group = first(c.first);
        const std::optional<QUrl> source = publicationSource(group, isFast);
        // Sections depend on a web address and not on a followable source, so the two are asked
        // for separately. The welcome article shows why: it has no source, hence no Follow entry,
        // yet its web address lets "[sections]" lead the menu.
        const bool sections = c.sections && publicationWebAddress(group).has_value();
        EXPECT_EQ(publicationMenuTitles(publicationMenu("Harbour", source.has_value(), false, sections)), c.titles)
            << c.first;
    }
    // The third argument turns the entry from "Follow A & B" into "Following". The ampersand comes
    // through single in these titles, though Qt menus read one as a shortcut marker.
    EXPECT_EQ(publicationMenuTitles(publicationMenu("A & B", true, true, false)),
              (QStringList{"Following", "-", "Delete A & B…", "-", "[options]"}));

    ArticleRefs all;
    for (const Article& a : articles)
        all.append(&a);
    // Of the five articles "web" is marked read, which leaves four.
    EXPECT_EQ(publicationCount(all, false), 4) << "unread only";
    EXPECT_EQ(publicationCount(all, true), 5) << "Archive and Starred count every one";
}

TEST(PublicationHeader, DropsAndDropTarget)
{
    const QStringList shown{"Harbour", "Tides", "PDFs"};
    const struct {
        QStringList items;
        std::optional<QString> dragged;
    } drops[] = {
        {{}, {}},
        {{"Tides"}, "Tides"},
        {{"tides"}, {}},                        // exact text only
        {{"https://harbour.example/"}, {}},     // a link is no publication
        {{"Nowhere", "Tides"}, {}},             // the first item decides
        {{"Harbour"}, "Harbour"},               // onto itself: the library moves nothing
    };
    // The items are joined merely to label a failure.
    for (const auto& d : drops)
        EXPECT_EQ(droppedPublication(d.items, shown), d.dragged) << d.items.join('|').toStdString();

    // A drag from A to B: B's enter may come before A's leave.
    std::optional<QString> target;
    // Entering sets the target, while leaving clears it if the name left is still the target. Here
    // the target goes A, B, and A's late leave changes nothing; clearing on every leave would lose
    // B while the drag is still over it.
    target = dropTargetAfter(target, "A", true);
    target = dropTargetAfter(target, "B", true);
    target = dropTargetAfter(target, "A", false);
    EXPECT_EQ(target, "B");
    target = dropTargetAfter(target, "B", false);
    EXPECT_FALSE(target);
}

TEST(PublicationHeader, DeleteAlertCountsArticles)
{
    EXPECT_EQ(deletePublicationAlertTitle("Harbour"), "Delete Harbour?");
    // The comma after "1 article" matters: startsWith would accept the plural "articles" for the
    // bare words as well.
    for (const auto& [n, text] : {std::pair<int, const char*>{0, "Its 0 articles"}, {1, "Its 1 article,"},
                                  {2, "Its 2 articles"}})
        EXPECT_TRUE(deletePublicationAlertMessage(n).startsWith(QString::fromUtf8(text))) << n;
    EXPECT_TRUE(deletePublicationAlertMessage(1).endsWith(", including archived and starred ones, will go to the Bin."));
}

namespace {

// Holds the model for a test and turns the rows it yields into short strings, so that a whole list
// can be compared at once.
class GroupedRowsTest : public ::testing::Test {
protected:
    // The defaults are shared by the whole process, so values left by an earlier test could
    // otherwise change the rows. GoogleTest builds the fixture, and with it the model, before it
    // calls SetUp.
    void SetUp() override { Defaults::shared().resetForTesting(); }
    QStringList keys(const ListRowInputs& in)
    {
        QStringList keys;
        // A row inside a run gets the run's name in front, as in "saved>a1". Run headers and rows
        // outside runs keep their bare key.
        for (const ListRow& row : listRows(model, in).rows)
            keys << (row.run && row.kind != ListRowKind::runHeader ? *row.run + u'>' + row.key() : row.key());
        return keys;
    }
    ListModel model;
};

} // namespace

TEST_F(GroupedRowsTest, PublicationSectionsInTheListAndInsideRuns)
{
    // a1 and f1 share a publication but land in different runs, because f1 came by way of
    // "follow". b1 is read, so Tides has an article but nothing unread.
    model.setArticles(libraryOf({ArticleMaker("a1").site("Harbour").url("https://harbour.example/1"),
                                 ArticleMaker("f1").site("Harbour").via("follow").url("https://harbour.example/2"),
                                 ArticleMaker("b1").site("Tides").url("https://tides.example/1").read(),
                                 ArticleMaker("pdf").url("quillmar-file:files/x.pdf")}),
                      {});
    ListRowInputs in;
    in.isFollowing = [](const QString& name) { return name.toLower() == u"harbour"; };
    in.isPacedPublisher = [](const QUrl& url) { return url.host() == u"harbour.example"; };
    in.isFastPublisher = [](const QUrl&) { return false; };

    // closedPublications holds lower-cased names, one to a line, so "tides" folds the group shown
    // as Tides and b1 is missing from the rows below.
    model.setState({.groupByPublication = true, .closedPublications = "tides"});
    EXPECT_EQ(keys(in), (QStringList{"run:saved", "saved>publication:saved:Harbour", "saved>a1",
                                     "saved>publication:saved:Tides", "saved>pdf", "run:follow",
                                     "follow>publication:follow:Harbour", "follow>f1"}))
        << "files after the groups as plain rows; a fold in one run folds the other";
    // The list needs a name of its own because saved and tides refer into it. The indexes follow
    // the order checked above: 1 is Harbour among the saved, 3 is Tides and 6 is Harbour among the
    // arrivals.
    const QList<ListRow> rows = listRows(model, in).rows;
    const PublicationHeaderRow& saved = *rows[1].publication;
    EXPECT_TRUE(saved.followed);
    EXPECT_TRUE(saved.paced);
    EXPECT_EQ(headerTrailing(saved), HeaderTrailing::latest);
    // isFollowing answers yes for Harbour in both runs, so the difference comes from the run the
    // header stands in.
    EXPECT_FALSE(rows[6].publication->followed) << "arrivals show no followed mark";
    const PublicationHeaderRow& tides = *rows[3].publication;
    EXPECT_FALSE(tides.open);
    EXPECT_EQ(tides.count, 0) << "its one article is read";
    EXPECT_EQ(headerTrailing(tides), HeaderTrailing::nothing);

    // A search opens every publication.
    model.setState({.query = "1", .groupByPublication = true, .closedPublications = "tides\nharbour"});
    // These keys have no run in front: the search result is not divided into runs, so one Harbour
    // group now holds a1 and f1. b1 shows although it is read and Tides is listed as closed.
    EXPECT_EQ(keys(in), (QStringList{"publication:Harbour", "a1", "f1", "publication:Tides", "b1"}));
}
