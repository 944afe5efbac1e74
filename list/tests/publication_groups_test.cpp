/*
 * Checks how articles are gathered into groups by publication and how a run is reordered to match.
 * Each case builds a small library, passes references to its articles to groupedBySource or
 * inPublicationOrder, and compares the names or ids that come back, so order counts as much as
 * content. The last test covers lineSet and toggledLine, the helpers for names kept one to a line
 * in a text.
 */
#include "list/publication_groups.h"
#include "list/tests/support/articles.h"

#include <gtest/gtest.h>

using namespace quillmar;
using quillmar::testing::ArticleMaker;
using quillmar::testing::libraryOf;

namespace {

QStringList groupNames(const QList<PublicationGroup>& groups)
{
    QStringList names;
    for (const PublicationGroup& group : groups)
        names.append(group.name);
    return names;
}

// Makes a library file. The site Scans appears in no expected group name: these articles are
// gathered under PDFs because of their address, whatever site they carry.
ArticleMaker pdf(const QString& id)
{
    return ArticleMaker(id).url(QStringLiteral("quillmar-file:Originals/") + id + QStringLiteral(".pdf")).site(QStringLiteral("Scans"));
}

} // namespace

TEST(PublicationGroups, NamesDifferingInCaseShareOneGroupNamedByTheFirst)
{
    const QList<Article> library = libraryOf({ArticleMaker("1").site("Blog A"), ArticleMaker("2").site("News"),
                                              ArticleMaker("3").site("blog a")});
    const QList<PublicationGroup> groups = groupedBySource(refsTo(library), {});
    // Stops the test here when the count is wrong, because the lines below index into the list.
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].name, "Blog A");
    EXPECT_EQ(idsOf(groups[0].articles), QStringList({"1", "3"}));
    EXPECT_EQ(groups[1].name, "News");
}

TEST(PublicationGroups, ArrangedOrderFirstThenFirstAppearanceWithLibraryFilesLast)
{
    // The file stands first in the library, so its last place in the results comes from the rule
    // for files and not from order of appearance.
    const QList<Article> library =
        libraryOf({pdf("p"), ArticleMaker("a1").site("a"), ArticleMaker("b1").site("b"), ArticleMaker("c1").site("c")});
    struct Case {
        const char* name;
        QStringList order;
        QStringList groups;
    };
    // Order entries are compared with lower-cased group names, which is why "pdfs" moves the group
    // shown as PDFs. With {"c", "a", "c"} the result starts c, a; the second c adds nothing, b
    // follows as the first unplaced group, and PDFs ends the list.
    const Case cases[] = {
        {"no arranged order", {}, {"a", "b", "c", "PDFs"}},
        {"files placed first by the user", {"pdfs", "b"}, {"PDFs", "b", "a", "c"}},
        {"one placed publication", {"b"}, {"b", "a", "c", "PDFs"}},
        {"order naming absent publications", {"gone", "c", "elsewhere"}, {"c", "a", "b", "PDFs"}},
        {"names not lower-case never match", {"B", "C"}, {"a", "b", "c", "PDFs"}},
        {"a publication named twice keeps its first place", {"c", "a", "c"}, {"c", "a", "b", "PDFs"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(groupNames(groupedBySource(refsTo(library), c.order)), c.groups) << c.name;
}

TEST(PublicationGroups, RunInPublicationOrderDropsFoldedAndPutsFilesAfter)
{
    const QList<Article> library = libraryOf({ArticleMaker("blog1").site("Blog"), pdf("p"),
                                              ArticleMaker("news1").site("News"), ArticleMaker("blog2").site("Blog")});
    const ArticleRefs run = refsTo(library);

    EXPECT_EQ(idsOf(inPublicationOrder(run, false, {}, "blog")), QStringList({"blog1", "p", "news1", "blog2"}))
        << "without grouping the run is unchanged";
    EXPECT_EQ(idsOf(inPublicationOrder(run, true, {}, "")), QStringList({"blog1", "blog2", "news1", "p"}));
    // Folding "blog" drops both blog1 and blog2, and the rest keeps its grouped order.
    EXPECT_EQ(idsOf(inPublicationOrder(run, true, {}, "blog")), QStringList({"news1", "p"}));
    EXPECT_EQ(idsOf(inPublicationOrder(run, true, {"news"}, "")), QStringList({"news1", "blog1", "blog2", "p"}));
    EXPECT_EQ(idsOf(inPublicationOrder(run, true, {}, "pdfs")), QStringList({"blog1", "blog2", "news1", "p"}))
        << "library files are never folded in a run";
}

TEST(PublicationGroups, LinesAndToggledLines)
{
    EXPECT_EQ(lineSet("\nblog\n\nnews\n"), QSet<QString>({"blog", "news"}));
    EXPECT_EQ(lineSet("a\r\nb"), QSet<QString>({"a\r", "b"})) << "a carriage return is not a separator";
    EXPECT_TRUE(lineSet("").isEmpty());

    struct Case {
        const char* name;
        QString text;
        QString result;
    };
    // Toggling lower-cases the name, removes it if the text has it and adds it if not, then joins
    // the sorted names without blank lines. In the last case a QString holds U+1F600 as surrogates
    // from 0xD83D up, below 0xFFxx, so comparing 16-bit units would put it first.
    const Case cases[] = {
        {"Blog", "", "blog"},
        {"blog", "blog", ""},
        {"alpha", "zeta", "alpha\nzeta"},
        {"News", "\nzeta\n\nalpha\n", "alpha\nnews\nzeta"},
        // Scalar order: a character beyond the first plane sorts after U+FFxx.
        {"\U0001F600", QString::fromUtf8("\xef\xbd\x81"), QString::fromUtf8("\xef\xbd\x81\n\xf0\x9f\x98\x80")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(toggledLine(QString::fromUtf8(c.name), c.text), c.result) << c.name;
}
