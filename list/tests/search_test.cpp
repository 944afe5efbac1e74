#include "list/byte_search.h"
#include "list/list_rules.h"
#include "list/search_index.h"
#include "list/search_snippets.h"
#include "list/search_text.h"
#include "list/tests/support/articles.h"
#include "platform/background_work.h"
#include "platform/testing/held_workers.h"
#include "platform/testing/ci.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QThreadPool>

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

using namespace quillmar;
using quillmar::testing::ArticleMaker;
using quillmar::testing::libraryOf;

namespace {

const QString ellipsis = QString(QChar(0x2026));

Article withBody(const QString& body, const QString& title = QStringLiteral("Plain title"))
{
    return ArticleMaker("a").title(title).excerpt("Short excerpt").body(body);
}

QString filler(qsizetype count, char16_t c = u'x')
{
    return QString(count, QChar(c));
}

// The ids of the articles a search lists, by the index the list keeps and
// by the plain rule: they must agree.
void expectFound(const QList<Article>& library, const SearchIndex& index, const char* query, const QStringList& ids)
{
    QStringList byIndex;
    for (qsizetype i : index.find(query).indexes())
        byIndex << library.at(i).id;
    QStringList byRule;
    for (const Article& article : library)
        if (articleMatches(article, query))
            byRule << article.id;
    EXPECT_EQ(byIndex, ids) << query;
    EXPECT_EQ(byRule, ids) << query;
}

} // namespace

TEST(SearchSnippet, CutsAroundTheFirstMatchWithEllipses)
{
    const QString body500 = filler(10) + "needle" + filler(484);
    std::optional<QString> snippet = searchSnippet(withBody(body500), "needle");
    ASSERT_TRUE(snippet);
    EXPECT_EQ(*snippet, filler(10) + "needle" + filler(90) + ellipsis) << "no leading ellipsis near the start";

    const QString deep = filler(200) + "NEEDLE" + filler(30);
    snippet = searchSnippet(withBody(deep), "needle");
    ASSERT_TRUE(snippet);
    EXPECT_EQ(*snippet, ellipsis + filler(70) + "NEEDLE" + filler(30)) << "no trailing ellipsis near the end";

    EXPECT_EQ(searchSnippet(withBody("just the needle"), "needle"), "just the needle");
}

TEST(SearchSnippet, NoneWhenTitleOrExcerptShowTheMatchOrTheBodyLacksIt)
{
    EXPECT_FALSE(searchSnippet(withBody("a needle here", "Needle work"), "needle"));
    EXPECT_FALSE(searchSnippet(withBody("a needle here"), "EXCERPT"));
    EXPECT_FALSE(searchSnippet(withBody("nothing here"), "needle"));
    EXPECT_FALSE(searchSnippet(withBody("a needle here"), " \t ")) << "no search";
}

TEST(SearchSnippet, IgnoresAccentsAndCountsCharactersAsTheReaderSees)
{
    // Found in the body as "crème brûlée" for a search without accents.
    std::optional<QString> snippet =
        searchSnippet(withBody(QString::fromUtf8("We ordered the crème brûlée twice.")), "CREME BRULEE");
    EXPECT_EQ(snippet, QString::fromUtf8("We ordered the crème brûlée twice."));

    // A decomposed accent in the body, a composed one in the search.
    snippet = searchSnippet(withBody(QString::fromUtf8("cafe\xcc\x81 noir")), QString::fromUtf8("café"));
    EXPECT_EQ(snippet, QString::fromUtf8("cafe\xcc\x81 noir"));

    // 75 flags (two code points each) before the match: 70 of them are kept.
    const QString flag = QString::fromUtf8("\xf0\x9f\x87\xab\xf0\x9f\x87\xb7");
    QString flags;
    for (int i = 0; i < 75; ++i)
        flags += flag;
    snippet = searchSnippet(withBody(flags + "needle"), "needle");
    ASSERT_TRUE(snippet);
    EXPECT_EQ(*snippet, ellipsis + flags.right(70 * flag.size()) + "needle");
}

TEST(SearchSnippet, CleansMarkupOutOfThePiece)
{
    struct Case {
        const char* name;
        const char* body;
        const char* snippet;
    };
    const Case cases[] = {
        {"footnote marks", "the needle<sup>12</sup> shines", "the needle shines"},
        {"tags", "<p>the <em>needle</em></p> here", "the needle here"},
        {"a tag cut off at the end", "a needle <a href", "a needle"},
        {"link targets", "see [the needle](https://example.com/x) now", "see the needle now"},
        {"Markdown marks", "## The *needle* > `code` _x_", "The needle code x"},
        {"runs of white space", "the\n\n  needle\t\tis  here", "the needle is here"},
        {"a plain parenthesis stays", "needle (see above)", "needle (see above)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(searchSnippet(withBody(QString::fromUtf8(c.body)), "needle"), QString::fromUtf8(c.snippet))
            << c.name;
}

// The window is cut from the body as the reader shows it: an address of a
// picture or link beside the match never shows, whole or cut, and escaped
// characters show as themselves.
TEST(SearchSnippet, CutsTheWindowFromTheTextTheReaderSees)
{
    const QString picture = QStringLiteral("![A pin](https://cdn.example.com/wp-content/uploads/2018/08/"
                                           "business-focus-pin-1.jpg?description=What%20separates%20people)");
    std::optional<QString> snippet =
        searchSnippet(withBody("Words before the picture. " + picture + " " + filler(20) + " needle " + filler(100, u'y')),
                      "needle");
    EXPECT_EQ(snippet, "Words before the picture. " + filler(20) + " needle " + filler(89, u'y') + ellipsis)
        << "a picture before the match";

    const QString link = QStringLiteral("[the report](https://example.com/reports/2019/annual-results-with-a-long-name.html)");
    snippet = searchSnippet(withBody(filler(100, u'v') + " needle " + filler(30, u'z') + " " + link + " and " + filler(200, u'w')),
                            "needle");
    EXPECT_EQ(snippet, ellipsis + filler(69, u'v') + " needle " + filler(30, u'z') + " the report and " + filler(43, u'w') + ellipsis)
        << "a link after the match";

    struct Case {
        const char* name;
        const char* body;
        const char* snippet;
    };
    const Case cases[] = {
        {"escapes show what they escape", R"(Rates of 5\* and C\_I\\ rose: needle)", R"(Rates of 5* and C_I\ rose: needle)"},
        {"markup written as text stays text", R"(Text \<b>needle\</b> here)", "Text <b>needle</b> here"},
        {"a match inside an address passes to one the reader sees",
         "![](quillmar-file:Originals/needle.png)\n\nLater the needle shows.", "Later the needle shows."},
        {"a linked picture goes whole", "[![Cover](https://x.org/a.png)](https://x.org/) the needle", "the needle"},
        {"an address with parentheses and a title",
         R"(See [Hamlet](https://en.wikipedia.org/wiki/Hamlet_(play) "The play") for the needle.)",
         "See Hamlet for the needle."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(searchSnippet(withBody(QString::fromUtf8(c.body)), "needle"), QString::fromUtf8(c.snippet)) << c.name;
    EXPECT_EQ(searchSnippet(withBody("in snake_case words"), "snake_case"), "in snakecase words");
    EXPECT_FALSE(searchSnippet(withBody("![](https://x.org/needle.png) nothing else"), "needle"))
        << "the match shows nowhere";
}

// A line break, or the edge of a block, between two words shows as a space,
// as the reader shows the words apart.
TEST(SearchSnippet, ALineBreakShowsAsASpace)
{
    struct Case {
        const char* name;
        const char* body;
        const char* snippet;
    };
    const Case cases[] = {
        {"a tag", "Line alpha<br>beta here", "Line alpha beta here"},
        {"a closed tag in capitals", "Line alpha<BR />beta here", "Line alpha beta here"},
        {"between emphasis", "Line *alpha*<br>**beta** here", "Line alpha beta here"},
        {"Markdown's backslash", "Line alpha\\\nbeta here", "Line alpha beta here"},
        {"Markdown's spaces", "Line alpha  \nbeta here", "Line alpha beta here"},
        {"blocks of markup", "<p>Line alpha</p><p>beta here</p>", "Line alpha beta here"},
        {"a cell", "<td>Line alpha</td><td>beta here</td>", "Line alpha beta here"},
        {"a break opportunity is no space", "Line alpha<wbr>beta here", "Line alphabeta here"},
        {"an inline tag is no space", "Line alpha<b>beta</b> here", "Line alphabeta here"},
        {"a tag whose name only begins alike", "Line alpha<bdi>beta</bdi> here", "Line alphabeta here"},
        {"an escaped tag is text", "Line alpha\\<br>beta here", "Line alpha<br>beta here"},
        {"an escaped backslash is no break", "Line alpha\\\\\nbeta here", "Line alpha\\ beta here"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(searchSnippet(withBody(QString::fromUtf8(c.body)), "alpha"), QString::fromUtf8(c.snippet)) << c.name;

    // Crafted: tags, brackets, pictures and addresses that never close, one
    // paragraph long. Each try stops at the next of its kind or gives up
    // for the rest, so this takes as long as its length.
    EXPECT_EQ(searchSnippet(withBody("alpha " + QString("<br ").repeated(40000)), "alpha"), "alpha");
    for (const char* open : {"(https://x ", "[a](", "![a](", "[", "<sup>", "\\\n"}) {
        const QString body = "alpha " + QString::fromUtf8(open).repeated(40000);
        EXPECT_TRUE(searchSnippet(withBody(body), "alpha").has_value()) << open;
        EXPECT_TRUE(articleMatches(withBody(body), "alpha")) << open;
    }
}

TEST(SearchIndex, TypingMoreGivesTheSameHitsAsAFullSearch)
{
    // Articles with words that share beginnings, in several fields and cases.
    for (const unsigned seed : quillmar::testing::testSeeds({20261216u})) {
        SCOPED_TRACE("QUILLMAR_TEST_SEED=" + std::to_string(seed));
        QRandomGenerator random(seed);
        const QStringList words = {"quantum", "quant", "QUANTA", "quarry", "qu", "Straße", "strasse",
                                   "café", "cafe", "map", "mapping", "ample", "example", "xa"};
        auto sentence = [&](int count) {
            QStringList picked;
            for (int i = 0; i < count; ++i)
                picked.append(words.at(random.bounded(int(words.size()))));
            return picked.join(u' ');
        };
        QList<ArticleMaker> makers;
        for (int i = 0; i < 300; ++i) {
            ArticleMaker maker(QString::number(i));
            maker.title(sentence(2)).excerpt(sentence(3)).body(sentence(40));
            if (i % 3 == 0)
                maker.site(sentence(1));
            if (i % 5 == 0)
                maker.byline(sentence(1));
            makers.append(maker);
        }
        // Bodies whose words read as a phrase only once their marks are gone.
        const QStringList marks = {"*%1*", "**%1**", "[%1](https://example.org/map)", "`%1`", "<b>%1</b>", "_%1_"};
        for (int i = 300; i < 400; ++i) {
            QStringList marked;
            for (const QString& word : sentence(30).split(u' '))
                marked.append(random.bounded(3) == 0 ? marks.at(random.bounded(int(marks.size()))).arg(word) : word);
            makers.append(ArticleMaker(QString::number(i)).title(sentence(2)).body(marked.join(u' ')));
        }
        const QList<Article> library = libraryOf(makers);

        SearchIndex index;
        index.update(library);
        const char* typed[] = {"quantum", "STRASSE",          "mapping",        "example",
                               "café",    "quant quarry map", "example.org/map"};
        for (const char* full : typed) {
            const QString text = QString::fromUtf8(full);
            std::optional<SearchHits> previous;
            for (qsizetype n = 1; n <= text.size(); ++n) {
                const QString query = text.left(n);
                SearchHits hits = index.find(query, previous ? &*previous : nullptr);
                QList<qsizetype> expected;
                for (qsizetype i = 0; i < library.size(); ++i) {
                    if (articleMatches(library.at(i), query))
                        expected.append(i);
                }
                EXPECT_EQ(hits.indexes(), expected) << query.toStdString();
                previous = std::move(hits);
            }
        }
    }
}

TEST(SearchIndex, KeepsUpWithChangedArticlesAndSearchesThemInFull)
{
    QList<Article> library = libraryOf({ArticleMaker("1").body("the red fox"), ArticleMaker("2").body("a red hen")});
    SearchIndex index;
    index.update(library);
    const SearchHits red = index.find("red");
    EXPECT_EQ(red.indexes(), QList<qsizetype>({0, 1}));

    library[1].body = "a red fox";
    index.update(library);
    EXPECT_EQ(index.find("red fox", &red).indexes(), QList<qsizetype>({0, 1}))
        << "the changed article is searched in full";
    EXPECT_EQ(index.find("hen").indexes(), QList<qsizetype>());

    const SearchHits fox = index.find("fox");
    EXPECT_EQ(index.find("ox", &fox).indexes(), QList<qsizetype>({0, 1})) << "a shorter query is a new search";
}

// Folds run on the program's workers and spread over the idle ones: with
// as many folds at once as there are workers (two, as on a two-core
// machine, or one), each folds its library whole and none waits for a
// worker the others hold.
TEST(SearchIndex, AsManyFoldsAsWorkersAllEnd)
{
    QThreadPool& pool = backgroundPool();
    const int workers = pool.maxThreadCount();
    QList<ArticleMaker> makers;
    for (int i = 0; i < 400; ++i)
        makers.append(ArticleMaker(QString::number(i)).body(QStringLiteral("harbour tide number %1").arg(i)));
    const QList<Article> library = libraryOf(makers);
    for (const int size : {1, 2, 3}) {
        SCOPED_TRACE(std::to_string(size) + " workers");
        pool.waitForDone();
        pool.setMaxThreadCount(size);
        std::atomic<int> started{0};
        std::atomic<int> complete{0};
        for (int f = 0; f < size; ++f) {
            pool.start([&] {
                // Every fold holds its worker before any begins.
                ++started;
                while (started.load() < size)
                    std::this_thread::yield();
                const SearchIndex::Texts texts = SearchIndex::fold(library, {});
                if (texts.missing == 0 && texts.entries.size() == size_t(library.size())
                    && std::all_of(texts.entries.begin(), texts.entries.end(), [](const auto& e) { return e != nullptr; }))
                    ++complete;
            });
        }
        // A minute is far past any fold of this size: a pool that never ends
        // is the fault.
        EXPECT_TRUE(pool.waitForDone(60'000)) << "the folds wait for each other";
        EXPECT_EQ(complete.load(), size);
    }
    pool.setMaxThreadCount(workers);
}

TEST(SearchIndex, VisibleArticlesFromHitsEqualThePlainRule)
{
    const QList<Article> library = libraryOf({
        ArticleMaker("long").body("budget needle").words(5000),
        ArticleMaker("short").body("needle").words(200),
        ArticleMaker("archived").body("needle").archivedMinutesAgo(1),
        ArticleMaker("other").body("hay"),
    });
    SearchIndex index;
    index.update(library);
    const ListState states[] = {{.query = "needle"}, {.query = "needle", .budget = 5},
                                {.query = "Needle ", .budget = 5, .showArchive = true}};
    for (const ListState& state : states) {
        ListInputs in;
        in.state = state;
        in.articles = refsTo(library);
        const QList<qsizetype> hits = index.find(*trimmedQuery(state.query)).indexes();
        EXPECT_EQ(idsOf(visibleArticles(in, &hits)), idsOf(visibleArticles(in))) << state.query.toStdString();
    }
}

TEST(SearchIndex, ByteSearchFindsEveryPlaceAPlainSearchFinds)
{
    // Lengths and places on both sides of the 16- and 32-byte steps.
    for (const unsigned seed : quillmar::testing::testSeeds({20261216u})) {
        SCOPED_TRACE("QUILLMAR_TEST_SEED=" + std::to_string(seed));
        QRandomGenerator random(seed);
        for (int round = 0; round < 400; ++round) {
            QByteArray haystack(random.bounded(1, 120), 'a');
            for (char& c : haystack)
                c = char('a' + random.bounded(3));
            const qsizetype k = random.bounded(1, 6);
            const qsizetype at = random.bounded(int(haystack.size()));
            const QByteArray needle = haystack.mid(at, k);
            const qsizetype from = random.bounded(int(haystack.size()) + 1);
            EXPECT_EQ(detail::findBytes(haystack, needle, from), haystack.indexOf(needle, from))
                << haystack.constData() << " / " << needle.constData() << " from " << from;
        }
        EXPECT_EQ(detail::findBytes("abc", "abcd"), -1);
        EXPECT_EQ(detail::findBytes("", "a"), -1);
        EXPECT_EQ(detail::findBytes(QByteArray(40, 'x') + "yz", "yz", 5), 40);
    }
}

// The list's search reads a break written as a tag as the space the reader
// shows, in the index the list keeps and in the plain rule alike.
TEST(SearchIndex, ABreakTagBetweenWordsIsASpace)
{
    const QList<Article> library = libraryOf({
        ArticleMaker("br").body("one<br>two"),
        ArticleMaker("closed").body("one<BR/>two"),
        ArticleMaker("paragraphs").body("<p>one</p>\n<p>two</p>"),
        ArticleMaker("spaced").body("one <br>\n two"),
        ArticleMaker("escaped").body("one\\<br>two"),
        ArticleMaker("inline").body("one<b>two</b>"),
        ArticleMaker("title").title("one<br>two"),
    });
    struct Case {
        const char* query;
        QStringList ids;
    };
    const Case cases[] = {
        {"one two", {"br", "closed", "paragraphs", "spaced"}},
        {"one  two", {}},
        {"two", {"br", "closed", "paragraphs", "spaced", "escaped", "inline", "title"}},
        {"one<br>two", {"escaped", "title"}},
        {"<br>", {"escaped", "title"}},
    };
    SearchIndex index;
    index.update(library);
    for (const Case& c : cases)
        expectFound(library, index, c.query, c.ids);
}

// A phrase read in the reader is found as it reads, across the links,
// emphasis, code and tags between its words, and its snippet shows it; what
// only the Markdown holds (an address, a picture's words) is still found, as
// before, without a snippet.
TEST(SearchIndex, APhraseIsFoundAsTheReaderShowsIt)
{
    const QList<Article> library = libraryOf({
        ArticleMaker("link").body("The [quick fox](https://example.org/fox \"Fox\") jumps."),
        ArticleMaker("emphasis").body("Over the *lazy* dog, and __the__ cat."),
        ArticleMaker("strong").body("Then the **bold** one\\\nfollows `code` too."),
        ArticleMaker("tag").body("Part one<b>two</b> tides."),
        ArticleMaker("escaped").body("An escaped \\*star\\* stays."),
        ArticleMaker("picture").body("Before ![a drawn fox](pic.png) after."),
        ArticleMaker("plain").body("The quick fox jumps."),
        ArticleMaker("blank").body("The grey\u00a0heron rose."),
        ArticleMaker("nbsp").body("Greek tau&nbsp;upsilon phi."),
        ArticleMaker("amp").body("Mix salt &amp; pepper &#38; oil."),
        ArticleMaker("code").body("Call `lambda<br>mu` and ``a `&amp;` b`` here."),
        ArticleMaker("noname").body("Keep &bogus; and & alone."),
    });
    struct Case {
        const char* query;
        QStringList ids;
        const char* snippet; // for the first id
    };
    const Case cases[] = {
        {"quick fox jumps", {"link", "plain"}, "The quick fox jumps."},
        {"the lazy dog", {"emphasis"}, "Over the lazy dog, and the cat."},
        {"and the cat", {"emphasis"}, "Over the lazy dog, and the cat."},
        {"bold one follows code too", {"strong"}, "Then the bold one follows code too."},
        {"onetwo tides", {"tag"}, "Part onetwo tides."},
        {"*star*", {"escaped"}, "An escaped *star* stays."},
        {"before after", {"picture"}, "Before after."},
        {"grey heron rose", {"blank"}, "The grey heron rose."},
        // Only in the Markdown: found, but it shows nowhere.
        {"example.org/fox", {"link"}, nullptr},
        {"drawn fox", {"picture"}, nullptr},
        // Marks typed are marks: found in the Markdown, shown cleaned.
        {"**bold**", {"strong"}, "Then the bold one follows code too."},
        // A character reference shows as its character, but not in code,
        // which shows as written, its tags too.
        {"tau upsilon", {"nbsp"}, "Greek tau upsilon phi."},
        {"salt & pepper & oil", {"amp"}, "Mix salt & pepper & oil."},
        {"lambda<br>mu", {"code"}, "Call lambda<br>mu and a `&amp;` b here."},
        {"a `&amp;` b", {"code"}, "Call lambda<br>mu and a `&amp;` b here."},
        {"&bogus; and & alone", {"noname"}, "Keep &bogus; and & alone."},
        // Near misses: the words must still meet.
        {"lambda mu", {}, nullptr},
        {"a `&` b", {}, nullptr},
        {"quick  fox", {}, nullptr},
        {"lazy cat", {}, nullptr},
        {"fox jumps over", {}, nullptr},
    };
    SearchIndex index;
    index.update(library);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        expectFound(library, index, c.query, c.ids);
        if (c.ids.isEmpty())
            continue;
        const Article& first = *std::find_if(library.begin(), library.end(), [&](const Article& a) { return a.id == c.ids.first(); });
        const std::optional<QString> snippet = searchSnippet(first, c.query);
        if (c.snippet)
            EXPECT_EQ(snippet.value_or("(none)"), QString::fromUtf8(c.snippet));
        else
            EXPECT_EQ(snippet, std::nullopt);
    }
}

// Over bodies of random markup, words and blanks, any phrase of a paragraph
// as the reader shows it is found, the index and the plain rule agree, and
// the snippet shows it.
TEST(SearchIndex, AnyPhraseOfTheShownBodyIsFound)
{
    for (const unsigned seed : quillmar::testing::testSeeds({20261216u, 3162837674u, 4095105609u})) {
        SCOPED_TRACE("QUILLMAR_TEST_SEED=" + std::to_string(seed));
        QRandomGenerator random(seed);
        const QStringList pieces = {"fox", "lazy", "dog", " ", " ", "  ", "\n", "\n\n", "*", "**", "_", "`", "[", "]",
                                    "(", ")", "](https://x.org/a)", "![", "<b>", "</b>", "<br>", "<p>", "\\", "\\*",
                                    "\\<", ">", "#", "<sup>1</sup>", "(https://y.org)", "\"", "é", "ß"};
        QList<Article> library;
        for (int i = 0; i < 400; ++i) {
            QString body;
            for (int n = int(random.bounded(4, 40)); n > 0; --n)
                body += pieces.at(random.bounded(int(pieces.size())));
            library.append(ArticleMaker(QString::number(i)).title("0").excerpt("0").body(body));
        }
        SearchIndex index;
        index.update(library);
        for (qsizetype i = 0; i < library.size(); ++i) {
            const Article& a = library.at(i);
            const QStringList paragraphs = a.body.split(QStringLiteral("\n\n"));
            const QString shown = detail::cleanedSnippet(paragraphs.at(random.bounded(int(paragraphs.size()))));
            if (shown.size() < 3)
                continue;
            const qsizetype from = random.bounded(int(shown.size()) - 2);
            const QString phrase = shown.mid(from, 1 + random.bounded(int(shown.size() - from)));
            if (phrase.trimmed() != phrase || phrase.isEmpty())
                continue;
            const auto visible = [](QString t) { return t.replace(u'\n', QStringLiteral("\\n")).toStdString(); };
            SCOPED_TRACE("body " + visible(a.body) + " shows " + visible(shown) + ", searched " + visible(phrase));
            EXPECT_TRUE(articleMatches(a, phrase));
            EXPECT_TRUE(index.find(phrase).indexes().contains(i));
            EXPECT_TRUE(searchSnippet(a, phrase).has_value());
        }
    }
}

// A search row's snippet of a long body is cut on a worker, never by the
// paint that asks for it first, and kept while the article and the search
// stay: the same article read again, as a library change elsewhere makes
// it, takes the snippet made. A short body's is cut at once.
TEST(SearchSnippets, CutsLongBodiesOnAWorkerAndKeepsThemWhileTheArticleStays)
{
    QString longText;
    while (longText.size() <= SearchSnippets::kCutHereCharacters)
        longText += QStringLiteral("Plain words about harbours and tides.\n\n");
    const Article longOne = ArticleMaker("long").title("Log").body(longText + QStringLiteral("At last the keeper wrote."));
    const Article shortOne = ArticleMaker("short").title("Notes").body(QStringLiteral("Short notes on the keeper."));
    const QString query = QStringLiteral("keeper");
    const std::optional<QString> cut = searchSnippet(longOne, query);
    ASSERT_TRUE(cut && cut->endsWith(QStringLiteral("At last the keeper wrote.")));

    SearchSnippets snippets;
    QSignalSpy made(&snippets, &SearchSnippets::made);
    EXPECT_EQ(snippets.of(shortOne, query), QStringLiteral("Short notes on the keeper."));
    {
        quillmar::testing::HeldWorkers held;
        EXPECT_EQ(snippets.of(longOne, query), std::nullopt);
        EXPECT_EQ(snippets.of(longOne, query), std::nullopt);
        EXPECT_EQ(snippets.pendingCount(), 1) << "asked twice, cut once";
    }
    ASSERT_TRUE(made.wait(10000));
    EXPECT_EQ(made.takeFirst().at(0).toString(), longOne.id);
    EXPECT_EQ(snippets.of(longOne, query), cut);
    const Article readAgain = longOne;
    EXPECT_EQ(snippets.of(readAgain, query), cut);
    EXPECT_EQ(snippets.pendingCount(), 0);

    // Another search, or a changed body, is cut again.
    Article edited = longOne;
    edited.body += QStringLiteral(" The keeper slept.");
    EXPECT_EQ(snippets.of(edited, query), std::nullopt);
    EXPECT_EQ(snippets.of(longOne, QStringLiteral("keeper wrote")), std::nullopt);
    // A cut made for what has since changed is dropped.
    ASSERT_TRUE(made.wait(10000));
    while (snippets.pendingCount() > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(snippets.of(longOne, QStringLiteral("keeper wrote")), searchSnippet(longOne, QStringLiteral("keeper wrote")));
}
