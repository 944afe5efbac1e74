/*
 * Checks how pictures and headings in a book's chapters are rewritten on import. Links are
 * resolved against the chapter's folder, looked up in a zip archive built in memory, and replaced
 * by numbered names whose bytes collect in a map that carries over from one rewrite to the next.
 * Headings are tested apart from this, by the markdown and title they produce. The last two tests
 * feed seeded random text to the tag scanners and demand the same offsets as a regular expression,
 * which therefore defines what the scanners must find.
 */
#include "imports/epub_pictures.h"
#include "imports/tests/support/zip_writer.h"
#include "platform/testing/ci.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <random>

namespace quillmar {
namespace {

using testing::makeZip;

TEST(EPUBPath, ResolvesLinksInsideTheBook)
{
    struct Case {
        QString base, href, expected;
    };
    // A ".." with nothing left to climb is dropped, so no result leaves the book: "Text/" with
    // "../../../x" gives "x". A leading slash does not restart at the root but continues from the
    // base. Valid escapes are decoded, "%zz" stays as written, and a fragment is kept.
    const QList<Case> cases = {
        {"OEBPS/Text/", "../Images/a%20b.PNG", "OEBPS/Images/a b.PNG"},
        {"", "../../cover.jpg", "cover.jpg"},
        {"OEBPS/", "./Text//ch1.xhtml#note-2", "OEBPS/Text/ch1.xhtml#note-2"},
        {"OEBPS/", "/etc/passwd", "OEBPS/etc/passwd"},
        {"", "a%zzb.png", "a%zzb.png"},
        {"Text/", "../../../x", "x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resolveEPUBPath(c.base, c.href), c.expected) << qPrintable(c.href);
}

TEST(EPUBPath, KeepsOnlyPictureExtensionsInFileNames)
{
    // The extension comes back in lower case, and whatever is not a known picture type falls back
    // to "jpg". A dot in a folder name does not count, as "x.d/pic" shows, and a query after the
    // name spoils the match.
    const QList<std::pair<QString, QString>> cases = {
        {"OEBPS/Images/a b.PNG", "png"}, {"x/photo.JPEG", "jpeg"}, {"x/noext", "jpg"},
        {"x/evil.sh", "jpg"},             {"x.d/pic", "jpg"},      {"x/p.png?x=1", "jpg"},
        {"x/v.svg", "svg"},               {"x/a.tiff", "tiff"},    {"x/a.png/../b", "jpg"},
    };
    for (const auto& [path, ext] : cases)
        EXPECT_EQ(pictureExtension(path), ext) << qPrintable(path);
}

// GoogleTest builds a new fixture object for each test, so the map and budget start fresh and
// numbering begins at 1, while the archive is shared and must stay unchanged.
class ChapterPictures : public ::testing::Test {
protected:
    // Made once: deflating the oversized picture takes a while.
    static const ZipArchive& bookArchive()
    {
        // The sizes sit at the edges: 600 bytes is still too small, 601 is enough, and the huge
        // picture is one byte over the limit. The last field is the zip method, 8 for deflated and
        // 0 for stored, so both ways of reading are used.
        static const ZipArchive archive = *readZipDirectory(makeZip({
            {"OEBPS/Images/a b.PNG", QByteArray(700, 'a'), 8},
            {"OEBPS/Images/small.gif", QByteArray(600, 's'), 0},
            {"OEBPS/Images/just.gif", QByteArray(601, 'j'), 0},
            {"OEBPS/Images/cover", QByteArray(900, 'c'), 8},
            {"OEBPS/Images/huge.png", QByteArray(EPUBPictureLimit + 1, '\0'), 8},
        }));
        return archive;
    }

    // The base is fixed, so "../Images/x" means "OEBPS/Images/x". Repeated calls within a test act
    // like successive chapters, since they add to the same map and budget.
    QString rewrite(const QString& html)
    {
        return rewriteEPUBImages(html, QStringLiteral("OEBPS/Text/"), archive, pictures, budget);
    }

    const ZipArchive& archive = bookArchive();
    EPUBPictures pictures;
    ZipBudget budget;
};

TEST_F(ChapterPictures, TakesPicturesLargerThan600BytesAndEmptiesTheOthers)
{
    const QString html = rewrite(QStringLiteral(
        "<p><img alt=\"x\" src=\"../Images/a%20b.PNG\"/><IMG class=c SRC='../Images/small.gif'>"
        "<img src=\"../Images/just.gif\"><img src=\"../Images/missing.png\">"
        "<img src=\"https://example.org/p.png\"><img src=\"../Images/huge.png\"><img src=\"../../../../etc/passwd\"></p>"));
    // Only a picture that is taken uses up a number: small.gif is emptied in between, yet just.gif
    // becomes 2. The web address stays untouched, while missing, oversized and out-of-book sources
    // become empty with their tags and quotes kept.
    EXPECT_EQ(html, QStringLiteral("<p><img alt=\"x\" src=\"quillmar-epub-1\"/><IMG class=c SRC=''>"
                                   "<img src=\"quillmar-epub-2\"><img src=\"\">"
                                   "<img src=\"https://example.org/p.png\"><img src=\"\"><img src=\"\"></p>"));
    ASSERT_EQ(pictures.byName.size(), 2);
    // The entry was deflated, so equal bytes show that the map holds the unpacked picture.
    EXPECT_EQ(pictures.byName.value("quillmar-epub-1"), (EPUBPicture{QByteArray(700, 'a'), "png"}));
    EXPECT_EQ(pictures.byName.value("quillmar-epub-2").ext, QStringLiteral("gif"));
    // Refusing one oversized picture must not use up the budget for the pictures after it.
    EXPECT_FALSE(budget.spent);
}

TEST_F(ChapterPictures, NumbersEveryOccurrenceAcrossChaptersAndUnwrapsSVGCovers)
{
    // The result is ignored; this call is here to take number 1, so that the next one has to
    // continue at 2.
    rewrite(QStringLiteral("<img src=\"../Images/cover\"/>"));
    const QString html = rewrite(QStringLiteral(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 600 800\">\n  <image width=\"600\" "
        "xlink:href=\"../Images/cover\"></image>\n</svg><img src=\"../Images/cover\">"));
    // The same cover is stored again for each use, three times in all. The svg element is replaced
    // from its opening to its closing tag by a plain img with an empty alt.
    EXPECT_EQ(html, QStringLiteral("<img src=\"quillmar-epub-2\" alt=\"\"/><img src=\"quillmar-epub-3\">"));
    EXPECT_EQ(pictures.byName.size(), 3);
    EXPECT_EQ(pictures.byName.value("quillmar-epub-3").ext, QStringLiteral("jpg"));
}

TEST_F(ChapterPictures, StopsTakingPicturesAtTheBooksCount)
{
    const QString many = QStringLiteral("<img src=\"../Images/just.gif\">").repeated(EPUBPictureCountLimit + 1);
    const QString html = rewrite(many);
    EXPECT_EQ(pictures.byName.size(), EPUBPictureCountLimit);
    // The number is spelled out here, so a change to EPUBPictureCountLimit must be made in this
    // string too.
    EXPECT_TRUE(html.endsWith(QStringLiteral("<img src=\"quillmar-epub-5000\"><img src=\"\">")));
}

TEST(ChapterHeadings, AnchorsTheFirstHeadingAndMovesTheOthersBeneathIt)
{
    struct Case {
        const char* what;
        QString markdown;
        std::optional<QString> contentsTitle;
        QString expected;
        std::optional<QString> title;
    };
    // The first heading becomes level 2 and later ones move by the same difference: after "####"
    // the shift is -2, so "#####" becomes "###". Level 6 is the floor, so "######" stays put under
    // a shift of 1. The title is plain text, while the anchored heading is HTML and needs its "&"
    // and "<" escaped. A contents title stands in when there is no heading, and an empty one
    // counts as none.
    const QList<Case> cases = {
        {"levels 1, 2, 3", "# One\n\ntext\n\n# Again\n\n## Two\n\n### Three", std::nullopt,
         "<h2 id=\"ch-1\">One</h2>\n\ntext\n\n## Again\n\n### Two\n\n#### Three", "One"},
        {"levels 4 and 5", "#### Four\n\n#### Four again\n\n##### Five", std::nullopt,
         "<h2 id=\"ch-1\">Four</h2>\n\n## Four again\n\n### Five", "Four"},
        {"level 6 with shift 1", "# A\n\n###### Six", std::nullopt, "<h2 id=\"ch-1\">A</h2>\n\n###### Six", "A"},
        {"marks and an ampersand", "## *Tom* \\& _Jerry_ <3", std::nullopt,
         "<h2 id=\"ch-1\">Tom &amp; Jerry &lt;3</h2>", "Tom & Jerry <3"},
        {"spaces collapse", "#   Wide    title  \n##  Sub   part", std::nullopt,
         "<h2 id=\"ch-1\">Wide title</h2>\n### Sub part", "Wide title"},
        {"not headings", "#hashtag\n####### seven\ntext", "From contents & more",
         "<h2 id=\"ch-1\">From contents &amp; more</h2>\n\n#hashtag\n####### seven\ntext", "From contents & more"},
        {"no heading, no title", "just text", std::nullopt, "just text", std::nullopt},
        {"no heading, empty title", "just text", QString(), "just text", std::nullopt},
    };
    for (const Case& c : cases) {
        const AnchoredChapter chapter = anchorChapterHeadings(c.markdown, QStringLiteral("ch-1"), c.contentsTitle);
        EXPECT_EQ(chapter.markdown, c.expected) << c.what;
        EXPECT_EQ(chapter.title, c.title) << c.what;
    }
}

// The hand scanner finds what the regular expression it replaces finds, on
// texts made of the pattern's own pieces and their near misses: Unicode
// spaces, the long s that folds to "s", quotes of both kinds, unclosed tags.
TEST(PictureSources, ScannerMatchesTheRegularExpression)
{
    // The greedy "[^>]*" makes the last usable "src=" in a tag win, and the two quotes need not be
    // of the same kind.
    static const QRegularExpression pattern(QStringLiteral("(<img[^>]*\\ssrc=[\"'])([^\"']+)([\"'])"),
                                            QRegularExpression::CaseInsensitiveOption
                                                | QRegularExpression::UseUnicodePropertiesOption);
    const QStringList pieces = {
        "<img", "<IMG", "<iMg", "<im", "<", ">", " src=", " SRC=", "\tsrc=", "\u00A0src=", "\u180Esrc=", "\u200Bsrc=",
        " \u017Frc=", "src=", " src ", "\"", "'", "x", "a.png", " ", "\n", "\u0130", "\u0131", "\U0001F600", "=",
    };
    // The trace puts the seed into each failure message, so that a failing run can be repeated.
    for (const unsigned seed : quillmar::testing::testSeeds({2026u})) {
        SCOPED_TRACE("QUILLMAR_TEST_SEED=" + std::to_string(seed));
        std::mt19937 random(seed);
        for (int round = 0; round < 20000; ++round) {
            QString text;
            // Plain remainders are used because mt19937 yields the same numbers everywhere,
            // whereas the standard distributions may differ between libraries. The text has 0 to
            // 23 pieces, so it can be empty.
            for (int i = int(random() % 24); i > 0; --i)
                text += pieces[int(random() % pieces.size())];
            QList<detail::PictureSource> expected;
            for (auto it = pattern.globalMatch(text); it.hasNext();) {
                const auto match = it.next();
                // In "<img src='x'" the start is 0 and the source runs from 10 up to, but not
                // including, 11. Offsets count UTF-16 units, so the emoji piece moves later ones
                // by two.
                expected.append({match.capturedStart(1), match.capturedStart(2), match.capturedEnd(2)});
            }
            const QList<detail::PictureSource> found = detail::pictureSources(text);
            // This must stop the test, because the loop below indexes both lists by the same
            // number.
            ASSERT_EQ(found.size(), expected.size()) << qPrintable(text);
            for (qsizetype i = 0; i < found.size(); ++i) {
                EXPECT_EQ(found[i].start, expected[i].start) << qPrintable(text);
                EXPECT_EQ(found[i].sourceStart, expected[i].sourceStart) << qPrintable(text);
                EXPECT_EQ(found[i].sourceEnd, expected[i].sourceEnd) << qPrintable(text);
            }
        }
    }
}

// The same for the SVG covers, whose matches may also span tags: the source
// may hold a ">", and an image tag may offer several "href=" to fall back on.
TEST(PictureSources, SVGScannerMatchesTheRegularExpression)
{
    // If the last "href=" cannot complete a match, an earlier one is tried: in "<image href="x"
    // href="">" the second source is empty, so "x" is found. Text before "href=" is free, which is
    // why a misspelt "xlink:" prefix still matches.
    static const QRegularExpression pattern(
        QStringLiteral("<svg[^>]*>\\s*<image[^>]*(?:xlink:)?href=[\"']([^\"']+)[\"'][^>]*/?>\\s*(?:</image>\\s*)?</svg>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    // Each part of a match, its proper form first, then near misses; between
    // parts now and then a piece that may break or begin a match.
    const QList<QStringList> parts = {
        {"<svg", "<SVG", "<\u017Fvg", "<sv", "<svg a=b", "<svg '>'"},
        {">", "/>", "", "> x"},
        {"", " ", "\n\u00A0", "\u180E", "\u200B"},
        {"<image", "<IMAGE", "<imag", "<image a='>'", "<image\u0130"},
        {" ", "", " a=b ", " href=", "/"},
        {"href=", "HREF=", "xlink:href=", "\u212Alink:href=", "href =", "href=\"x\" "},
        {"\"", "'", ""},
        {"a.png", "", "a>b", "x\"y", "<svg>"},
        {"\"", "'", ""},
        {"", " c=d", "/", " href='z'"},
        {">", "/>", "", " >"},
        {"", " ", "\n", "\u2028"},
        {"", "</image>", "</IMAGE> ", "</image", "<image>"},
        {"</svg>", "</\u017Fvg>", "</SVG>", "</sv", "", "<svg>"},
    };
    const QStringList pieces = {"<svg>", "<image ", "href='a'", ">", "\"", "'", " ", "x", "</svg>", "</image>"};
    for (const unsigned seed : quillmar::testing::testSeeds({2026u})) {
        SCOPED_TRACE("QUILLMAR_TEST_SEED=" + std::to_string(seed));
        std::mt19937 random(seed);
        for (int round = 0; round < 20000; ++round) {
            QString text;
            // Several copies in a row test where the search resumes, both after a match and after
            // a broken start.
            for (int copies = 1 + int(random() % 3); copies > 0; --copies) {
                // With six forms, the proper one comes up 7 times in 12: half the time outright,
                // and in a sixth of the rest.
                for (const QStringList& part : parts) {
                    // The first form half the time, so that many texts match.
                    text += part[random() % 2 ? 0 : int(random() % part.size())];
                    if (random() % 8 == 0)
                        text += pieces[int(random() % pieces.size())];
                }
            }
            QList<detail::SVGPicture> expected;
            for (auto it = pattern.globalMatch(text); it.hasNext();) {
                const auto match = it.next();
                // Here the outer offsets cover the element as a whole: "<svg><image
                // href='a'></svg>" gives 0 to 27, with the source at 18 to 19.
                expected.append(
                    {match.capturedStart(0), match.capturedEnd(0), match.capturedStart(1), match.capturedEnd(1)});
            }
            const QList<detail::SVGPicture> found = detail::svgPictures(text);
            ASSERT_EQ(found.size(), expected.size()) << qPrintable(text);
            for (qsizetype i = 0; i < found.size(); ++i) {
                EXPECT_EQ(found[i].start, expected[i].start) << qPrintable(text);
                EXPECT_EQ(found[i].end, expected[i].end) << qPrintable(text);
                EXPECT_EQ(found[i].sourceStart, expected[i].sourceStart) << qPrintable(text);
                EXPECT_EQ(found[i].sourceEnd, expected[i].sourceEnd) << qPrintable(text);
            }
        }
    }
}

} // namespace
} // namespace quillmar
