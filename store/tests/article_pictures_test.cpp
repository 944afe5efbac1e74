/*
 * Checks how an article's pictures move between web addresses and files kept in the library's
 * Originals folder. A kept picture is a body link such as quillmar-file:Originals/a-i1.jpg with
 * the web address in its title; the file name joins the article id, -i and a number. The tests
 * take this form from several sides: telling web links from kept ones, naming new files, restoring
 * links, deleting files, and deciding whether a finished run may still replace the body. Tests
 * that touch files build their own folder.
 */
#include "store/article_pictures.h"

#include "store/tests/support/article_fixtures.h"
#include "store/tests/support/library_fixtures.h"

#include <gtest/gtest.h>

namespace quillmar {
namespace {

using testing::LibraryFolder;
using testing::onMayDay;
using testing::plainArticle;

QString original(const QString& name)
{
    return QStringLiteral("Originals/") + name;
}

Article withBody(const QString& id, const QString& body)
{
    Article article = plainArticle(id, onMayDay(1));
    article.body = body;
    return article;
}

// The cases share one folder and run in order. The one that deletes a-i1.jpg comes last, because
// the first expects that file to be there still.
TEST(ArticlePictures, RestoreGivesBackWebLinksAndRemovesOnlyItsOwnFiles)
{
    LibraryFolder folder;
    folder.putBytes(original("a-i1.jpg"), "one");
    folder.putBytes(original("b-i1.jpg"), "other article");
    folder.putBytes(QStringLiteral("keep.md"), "outside Originals");

    struct Case {
        const char* name;
        QString body;
        // Nothing means the body held no kept link to put back, which differs from a returned body
        // equal to the old one.
        std::optional<QString> restored;
        QStringList gone;
        QStringList left;
    };
    const std::vector<Case> cases = {
        {"no kept links", QStringLiteral("![x](https://example.org/x.jpg) text"), std::nullopt, {},
         {original("a-i1.jpg"), original("b-i1.jpg")}},
        {"a path out of Originals is never deleted",
         QStringLiteral("![y](quillmar-file:Originals/../keep.md \"https://example.org/y.png\")"),
         QStringLiteral("![y](https://example.org/y.png)"), {}, {QStringLiteral("keep.md")}},
        {"another article's picture keeps its file",
         QStringLiteral("![z](quillmar-file:Originals/b-i1.jpg \"https://example.org/z.jpg\")"),
         QStringLiteral("![z](https://example.org/z.jpg)"), {}, {original("b-i1.jpg")}},
        {"one kept link", QStringLiteral("A\n![cap](quillmar-file:Originals/a-i1.jpg \"https://example.org/a.jpg?s=1\")\nB"),
         QStringLiteral("A\n![cap](https://example.org/a.jpg?s=1)\nB"), {original("a-i1.jpg")}, {original("b-i1.jpg")}},
    };
    for (const Case& c : cases) {
        // The call returns the new body and deletes files as it goes, so the folder is checked
        // after it. The id is a throughout, which makes b-i1.jpg another article's file.
        EXPECT_EQ(restorePictureLinks(withBody(QStringLiteral("a"), c.body), folder.path()), c.restored) << c.name;
        for (const QString& name : c.gone)
            EXPECT_FALSE(folder.has(name)) << c.name << " " << name.toStdString();
        for (const QString& name : c.left)
            EXPECT_TRUE(folder.has(name)) << c.name << " " << name.toStdString();
    }
}

TEST(ArticlePictures, DeleteKeptPicturesRemovesOnlyThatArticlesPictures)
{
    LibraryFolder folder;
    // Near misses for id a: a-b-i1.jpg also starts with a-, ab-i1.jpg has a longer id,
    // a-i1.jpg.txt goes on after the extension, and a-cover.jpg and a-i.jpg have no number.
    const QStringList names = {"a-i1.jpg", "a-i12.jpg", "a-b-i1.jpg", "ab-i1.jpg", "a-i1.jpg.txt", "a-cover.jpg", "a-i.jpg"};
    for (const QString& name : names)
        folder.putBytes(original(name), "x");
    deleteKeptPictures(QStringLiteral("a"), folder.path());
    for (const QString& name : names) {
        const bool own = name == u"a-i1.jpg" || name == u"a-i12.jpg";
        EXPECT_EQ(folder.has(original(name)), !own) << name.toStdString();
    }
    deleteKeptPictures(QStringLiteral("a"), folder.file(QStringLiteral("no such folder"))); // quietly nothing
}

TEST(ArticlePictures, ANewRunNeverNamesAFileTheBodyLinks)
{
    // Positions 1 and 3 are linked already; position 2 is free.
    const QString body = QStringLiteral("![](quillmar-file:Originals/a-i1.jpg \"https://example.org/1.jpg\")\n"
                                        "![](https://example.org/2.jpg)\n"
                                        "![](quillmar-file:Originals/a-i30.jpg \"https://example.org/3.jpg\")\n"
                                        "![](quillmar-file:Originals/a-i3.jpg)");
    // The linked numbers 1, 30 and 3 come from the file names, not from where the pictures stand:
    // the third picture links a-i30.jpg. The last link counts although it has no web address.
    KeptPictureNames names(QStringLiteral("a"), body, 24);
    EXPECT_EQ(names.take(2), QStringLiteral("a-i2.jpg"));
    EXPECT_EQ(names.take(1), QStringLiteral("a-i31.jpg")); // past the run and every linked number
    // The fourth picture links a-i3.jpg, so 3 is refused, and 31 has just been handed out, which
    // leaves 32.
    EXPECT_EQ(names.take(3), QStringLiteral("a-i32.jpg"));
    EXPECT_EQ(names.take(4), QStringLiteral("a-i4.jpg"));
}

TEST(KeptPicturesResult, AppliesOnlyOverTheBodyItStartedFrom)
{
    Article started = withBody(QStringLiteral("a"), QStringLiteral("old body"));
    Article starredSince = started;
    starredSince.starred = true;
    Article refetched = started;
    refetched.body = "newer body";
    // Its body still equals the one the run started from, yet the answer must keep the old body:
    // the arriving flag decides here.
    Article arriving = started;
    arriving.arriving = true;

    struct Case {
        const char* name;
        std::optional<Article> current;
        std::optional<QString> body; // of the answered article; nothing: dropped
    };
    const std::vector<Case> cases = {
        {"article gone", std::nullopt, std::nullopt},
        {"unchanged", started, QStringLiteral("kept body")},
        {"other fields changed", starredSince, QStringLiteral("kept body")},
        {"body replaced meanwhile", refetched, std::nullopt},
        {"arriving", arriving, QStringLiteral("old body")},
    };
    for (const Case& c : cases) {
        const auto result = keptPicturesResult(c.current, started, QStringLiteral("kept body"));
        ASSERT_EQ(result.has_value(), c.body.has_value()) << c.name;
        if (result) {
            EXPECT_EQ(result->body, *c.body) << c.name;
            // For starredSince the star was set after the run started, so the answer has to build
            // on the current article and not on started.
            EXPECT_EQ(result->starred, c.current->starred) << c.name;
        }
    }
}

} // namespace
} // namespace quillmar

namespace quillmar {
namespace {

// A picture counts as web by its target alone: the https address in a kept link's title does not
// make web true. Kept needs that title, so the same link without one gives false for both.
TEST(ArticlePictures, BodiesWithWebOrKeptPictures)
{
    const struct {
        const char* body;
        bool web;
        bool kept;
    } cases[] = {
        {"Plain words and a [link](https://example.org/a).", false, false},
        {"![A harbour](https://example.org/h.jpg)", true, false},
        {"![A harbour](HTTPS://example.org/h.jpg)", false, false},
        {"![](http://example.org/h.jpg \"title\") after", true, false},
        {"! [not a picture](https://example.org/h.jpg)", false, false},
        {"![Kept](quillmar-file:Originals/a-i1.jpg \"https://example.org/h.jpg\")", false, true},
        {"![Kept](quillmar-file:Originals/a-i1.jpg)", false, false},
        {"[x](quillmar-file:Originals/a.pdf) ![y](https://example.org/y.png)", true, false},
        // Exclamations and near misses before the picture, and texts that end
        // part way into what is looked for.
        {"Wow! Really! !! ![y](https://example.org/y.png)", true, false},
        {"See ![", false, false},
        {"A quill: q qu quillmar-file ![K](quillmar-file:Originals/a-i1.jpg \"http://e.org/k.jpg\")", false, true},
        {"Ends in quillmar-file:Originals", false, false},
        {"!", false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(hasRemotePictures(QString::fromUtf8(c.body)), c.web);
        EXPECT_EQ(hasKeptPictures(QString::fromUtf8(c.body)), c.kept);
    }
}

} // namespace
} // namespace quillmar
