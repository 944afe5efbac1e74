/*
 * Checks the Markdown text of exported highlights, the file names made from titles, and the folder
 * the files are written to. The text and name tests work on articles built in memory, while the
 * folder tests write real files into a temporary directory. Those take their expected content from
 * highlightsMarkdown itself, so the exact wording is pinned down only by the first test.
 */
#include "reader/highlights_export.h"

#include "platform/defaults.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quillmar {
namespace {

Article highlighted(const QString& id, const QString& title, QList<Highlight> highlights)
{
    Article article;
    article.id = id;
    article.title = title;
    article.url = QUrl(QStringLiteral("https://www.example.org/a"));
    article.highlights = std::move(highlights);
    return article;
}

// A file that cannot be opened reads as empty text, which fails the comparisons below because the
// expected Markdown is not empty.
QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(HighlightsMarkdown, QuotesNotesSourcesAndBlankLines)
{
    // The title goes into the heading as it is, outer blanks and asterisks included. The
    // highlights cover a blank line inside a quote, a note whose line feed becomes a space, and a
    // null note, which adds no note line.
    Article first = highlighted(QStringLiteral("a"), QStringLiteral("  Tides: a *story* "),
                                {{QStringLiteral("one\n\ntwo"), 1, std::nullopt},
                                 {QStringLiteral("three"), 2, QStringLiteral("my\nnote")},
                                 {QStringLiteral("crlf\r\nstays"), 3, QString()}});
    first.site = QStringLiteral("The Coast");
    first.byline = QStringLiteral("Ada");
    // An article without highlights gets no section, not even a heading.
    Article none = highlighted(QStringLiteral("b"), QStringLiteral("Nothing"), {});
    Article pdf = highlighted(QStringLiteral("c"), QStringLiteral("Report"), {{QStringLiteral("x"), 0, std::nullopt}});
    // With this address the source line is PDFs alone, without an Original link.
    pdf.url = QUrl(QStringLiteral("quillmar-file:Originals/c.pdf"));
    pdf.byline = QString(); // an empty byline adds no separator

    EXPECT_EQ(highlightsMarkdown({first, none, pdf}),
              QStringLiteral("##   Tides: a *story* \n\n"
                             "The Coast \u00B7 Ada \u00B7 [Original](https://www.example.org/a)\n\n"
                             "> one\n> \n> two\n\n"
                             "> three\n>\n> *my note*\n\n"
                             "> crlf\r\nstays\n\n"
                             "## Report\n\n"
                             "PDFs\n\n"
                             "> x\n"));
    // With nothing to export the text is still a single line feed.
    EXPECT_EQ(highlightsMarkdown({}), QStringLiteral("\n"));
    EXPECT_EQ(highlightsMarkdown({none}), QStringLiteral("\n"));
    // No site is set, so the host stands in; an empty quote still gets its marker.
    EXPECT_EQ(highlightsMarkdown({highlighted(QStringLiteral("d"), QStringLiteral("E"), {{QString(), 0, std::nullopt}})}),
              QStringLiteral("## E\n\nexample.org \u00B7 [Original](https://www.example.org/a)\n\n> \n"));
}

TEST(HighlightsFileName, ReplacesTrimsAndCutsBetweenCharacters)
{
    // 100 characters in all: the cut to 80 keeps the 79 letters and the space, which shows that
    // trimming comes before the cut.
    const QString hundred = QString(79, u'a') + QStringLiteral(" ") + QString(20, u'b');
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"); // 18 bytes, one character
    struct Case {
        const char* name;
        QString title;
        QString expected;
    };
    // Each replaced character becomes a space of its own, so a colon before a space leaves two. An
    // accented e here is two code units and 3 bytes: 80 of them make 240 bytes, so the character
    // limit decides. A family takes 18 bytes, so the byte limit does, at 14 * 18 = 252.
    const std::vector<Case> cases = {
        {"replaced characters, runs kept", QStringLiteral("a/b\\c:d?e*f\"g<h>i|j\nk\u2028l: m"),
         QStringLiteral("a b c d e f g h i j k l  m")},
        {"blanks trimmed, not newlines turned blank", QStringLiteral(" \t\u00A0Title\t "), QStringLiteral("Title")},
        {"only replaced characters gives the id", QStringLiteral(" /// "), QStringLiteral("the-id")},
        {"80 characters, ending in a space", hundred, QString(79, u'a') + u' '},
        {"80 characters counted as the reader sees them", QString(85, u'e').replace(u'e', QStringLiteral("e\u0301")),
         QString(80, u'e').replace(u'e', QStringLiteral("e\u0301"))},
        // 80 family emoji would be 1,440 bytes: only whole ones that fit 252 bytes stay.
        {"long in bytes, cut at a character", family.repeated(80), family.repeated(14)},
    };
    for (const Case& c : cases) {
        Article article = highlighted(QStringLiteral("the-id"), c.title, {});
        const QString name = highlightsFileName(article);
        EXPECT_EQ(name, c.expected) << c.name;
        // The 3 bytes are for the .md ending; 255 bytes is the usual limit of a file name.
        EXPECT_LE(name.toUtf8().size() + 3, 255) << c.name;
    }
}

// The chosen folder is kept in settings shared by the whole process, so it is cleared before and
// after each test to keep one from seeing another's folder.
class HighlightsFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Defaults::shared().resetForTesting();
        clearHighlightsFolder();
    }
    void TearDown() override
    {
        clearHighlightsFolder();
        Defaults::shared().resetForTesting();
    }
    QTemporaryDir dir;
};

TEST_F(HighlightsFolderTest, WritesRewritesAndRemovesOneFilePerArticle)
{
    const QString folder = dir.filePath(QStringLiteral("notes/highlights"));
    Article article = highlighted(QStringLiteral("a"), QStringLiteral("Why: tides"),
                                  {{QStringLiteral("one"), 1, std::nullopt}, {QStringLiteral("two"), 2, std::nullopt}});
    writeHighlightsFile(article); // no folder chosen: nothing
    EXPECT_FALSE(QDir(folder).exists());

    setHighlightsFolder(folder);
    EXPECT_EQ(highlightsFolderPath(), folder);
    EXPECT_FALSE(highlightsFolderNeedsChoosing());
    EXPECT_EQ(highlightsFolderURL(), folder);

    // Choosing writes every highlighted article and leaves other files alone.
    QDir().mkpath(folder);
    // Stands for a file of the user's own, which must outlast both the writing and the clearing
    // below.
    QFile other(folder + QStringLiteral("/mine.txt"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    Article plain = highlighted(QStringLiteral("b"), QStringLiteral("Plain"), {});
    writeHighlightsFiles({article, plain});
    // The colon becomes a space beside the one already there, hence two.
    const QString file = folder + QStringLiteral("/Why  tides.md");
    EXPECT_EQ(readText(file), highlightsMarkdown({article}));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/Plain.md")));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/mine.txt")));

    article.highlights.removeLast();
    writeHighlightsFile(article);
    EXPECT_EQ(readText(file), highlightsMarkdown({article}));
    // Losing the last highlight removes the file instead of leaving an empty one.
    article.highlights.clear();
    writeHighlightsFile(article);
    EXPECT_FALSE(QFile::exists(file));

    // Clearing forgets the folder but does not empty it.
    clearHighlightsFolder();
    EXPECT_EQ(highlightsFolderPath(), std::nullopt);
    EXPECT_EQ(highlightsFolderURL(), std::nullopt);
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/mine.txt")));
}

TEST_F(HighlightsFolderTest, APathWithoutReferenceMustBeChosenAgain)
{
    // The older setting kept only the path.
    Defaults::shared().setValue(QStringLiteral("highlightsFolder"), dir.path());
    // Stored without setHighlightsFolder, the path alone does not count as a chosen folder, so the
    // write below creates no file.
    EXPECT_TRUE(highlightsFolderNeedsChoosing());
    EXPECT_EQ(highlightsFolderURL(), std::nullopt);
    writeHighlightsFile(highlighted(QStringLiteral("a"), QStringLiteral("T"), {{QStringLiteral("x"), 0, std::nullopt}}));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("T.md"))));
}

} // namespace
} // namespace quillmar
