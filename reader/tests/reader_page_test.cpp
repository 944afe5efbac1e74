/*
 * Checks the conversions between a stored article and the reader page, in both directions, without
 * loading a page. Outward, an Article and a ShowContext become a JSON object, which then becomes
 * the argument of a script call given as text. Inward, values from the page's messages become
 * places, highlights and headings, or nothing when they are malformed. The tests mostly build
 * their own input and share no state; the last one changes the shared Defaults and resets them
 * before and after.
 */
#include "platform/defaults.h"
#include "reader/reader_page.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <limits>

using namespace quillmar;

namespace {

// The smallest useful article: site, byline, language, place, highlights and reading date stay
// unset, so a test sees just the optional keys it asks for.
Article plainArticle()
{
    Article article;
    article.id = QStringLiteral("2024-05-01-a-title");
    article.title = QStringLiteral("A title");
    article.url = QUrl(QStringLiteral("https://example.com/a"));
    article.body = QStringLiteral("Some *text*.");
    article.wordCount = 460;
    article.savedAt = QDateTime::currentDateTimeUtc();
    return article;
}

QStringList sortedKeys(const QJsonObject& object)
{
    QStringList keys = object.keys();
    // The expected list is sorted in the same way, so the comparison ignores order but still fails
    // on a missing or an extra key.
    keys.sort();
    return keys;
}

} // namespace

TEST(ArticleObject, PlainArticleHasExactlyTheAlwaysKeys)
{
    const QJsonObject object = articleObject(plainArticle(), ShowContext{});
    // "suggest" is sent even though the context suggests nothing, so the page can count on it.
    // Keys such as "site", "place" or "highlights" must be absent here, not null or empty.
    QStringList expected = {"id", "title", "url", "markdown", "minutes", "progress", "archived",
                            "read", "foreign", "tags", "suggest"};
    expected.sort();
    EXPECT_EQ(sortedKeys(object), expected);
    // From the 460 words of plainArticle.
    EXPECT_EQ(object.value("minutes").toInt(), 2);
    EXPECT_EQ(object.value("url").toString(), "https://example.com/a");
}

TEST(ArticleObject, OptionalKeysAppearWithTheirValues)
{
    Article article = plainArticle();
    article.site = "Site";
    article.byline = "Ann";
    article.lang = "fr-CA";
    // The 450 milliseconds are there to be dropped: the page gets whole seconds, with "Z" for UTC.
    article.publishedAt = QDateTime(QDate(2024, 5, 1), QTime(8, 30, 0, 450), Qt::UTC);
    // Stored as one text but sent as an object, here with block 12 and offset 0.345.
    article.place = "12:0.345";
    article.highlights = {{"one", 1, std::nullopt}, {"two", 2, QString("a note")}};
    article.readAt = QDateTime::currentDateTimeUtc();
    ShowContext context;
    context.nextTitle = "Next one";
    context.find = "needle";
    context.suggest = {"science"};
    const QJsonObject object = articleObject(article, context);
    EXPECT_EQ(object.value("published").toString(), "2024-05-01T08:30:00Z");
    EXPECT_EQ(object.value("place").toObject().value("block").toInt(), 12);
    EXPECT_DOUBLE_EQ(object.value("place").toObject().value("offset").toDouble(), 0.345);
    EXPECT_TRUE(object.value("foreign").toBool());
    EXPECT_TRUE(object.value("read").toBool());
    EXPECT_EQ(object.value("next").toString(), "Next one");
    EXPECT_EQ(object.value("find").toString(), "needle");
    EXPECT_EQ(object.value("suggest").toArray().size(), 1);
    const QJsonArray highlights = object.value("highlights").toArray();
    ASSERT_EQ(highlights.size(), 2);
    // A highlight without a note has no "note" key at all, rather than a null one.
    EXPECT_FALSE(highlights[0].toObject().contains("note"));
    EXPECT_EQ(highlights[1].toObject().value("note").toString(), "a note");
    EXPECT_FALSE(object.contains("preview"));

    context.find = QString();
    EXPECT_FALSE(articleObject(article, context).contains("find")) << "an empty search text sends no find";
}

TEST(ArticleObject, PreviewIsMarkedAndGetsNoSuggestions)
{
    Article article = plainArticle();
    // The id's prefix is all that makes this article a preview; nothing else differs from the
    // plain one.
    article.id = "preview-abc";
    ShowContext context;
    // A real suggestion is given, so the empty lists below show that it was held back and not that
    // there was none.
    context.suggest = {"science"};
    context.praised = true;
    const QJsonObject object = articleObject(article, context);
    EXPECT_TRUE(object.value("preview").toBool());
    EXPECT_TRUE(object.value("praised").toBool());
    EXPECT_TRUE(object.value("suggest").toArray().isEmpty());
    EXPECT_TRUE(updateObject(article, context).value("suggest").toArray().isEmpty());
    EXPECT_TRUE(updateObject(article, context).value("preview").toBool());
}

TEST(ArticleObject, TranslationTargetMakesEveryArticleForeign)
{
    ShowContext context;
    // The plain article names no language, which alone would not count as foreign, so the true
    // value comes from this switch.
    context.translateInto = true;
    EXPECT_TRUE(articleObject(plainArticle(), context).value("foreign").toBool());
}

TEST(JsonArgument, UnwritableNumberSendsEmptyObject)
{
    Article article = plainArticle();
    // JSON has no way to write NaN. One such value costs the whole object, but the call stays
    // valid script.
    article.progress = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(call::show(article, ShowContext{}), "vorrel.show({})");
    // A search for nothing still sends "q" as an empty string, unlike "find" in the show object,
    // which is left out when empty.
    EXPECT_EQ(call::find(std::nullopt), "vorrel.find({\"q\":\"\"})");
}

// The show call carries the article's text as the JSON writer writes it,
// whatever characters it holds.
TEST(Calls, ShowCarriesTheTextAsWritten)
{
    const QList<QString> texts = {
        QString(),
        QStringLiteral("Plain words.\n\nA second paragraph."),
        QStringLiteral("Quotes \" and \\ back\\slashes \\\" at once, a tab\tand a return\r\n"),
        QStringLiteral("Controls \x01\x08\x0c\x1f and \x7f, a line separator \u2028 and a paragraph one \u2029"),
        QStringLiteral("Beyond the plane: \U0001F600 and </script> as words"),
        QStringLiteral("A lone high ") + QChar(0xD83D) + QStringLiteral(" surrogate, a lone low ") + QChar(0xDE00)
            + QStringLiteral(" one, and at the end ") + QChar(0xD83D),
    };
    for (const QString& text : texts) {
        Article article = plainArticle();
        article.body = text;
        const QString call = call::show(article, ShowContext{});
        ASSERT_TRUE(call.startsWith("vorrel.show(") && call.endsWith(")")) << call.toStdString();
        // "vorrel.show(" is 12 characters and the closing bracket one more. For "vorrel.show({})",
        // 15 long, this takes 2 characters from position 12: "{}".
        const QString argument = call.mid(12, call.size() - 13);
        QJsonParseError error;
        const QJsonDocument parsed = QJsonDocument::fromJson(argument.toUtf8(), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << ": " << argument.toStdString();
        // The expected object takes the same way through UTF-8 and the parser. UTF-8 cannot hold a
        // lone surrogate, so comparing with the original text would fail on the last case; here
        // both sides are changed alike.
        const QJsonObject expected = QJsonDocument::fromJson(jsonArgument(articleObject(article, ShowContext{})).toUtf8()).object();
        EXPECT_EQ(parsed.object(), expected) << argument.toStdString();
    }
}

TEST(Calls, NumbersAreWrittenAsDecimals)
{
    // Sizes and distances are written with a decimal part even when whole, while indexes, as in
    // speaking and goToHeading below, stay whole numbers.
    EXPECT_EQ(call::size(17), "vorrel.size(17.0)");
    EXPECT_EQ(call::size(14.5), "vorrel.size(14.5)");
    EXPECT_EQ(call::buttons(0, 56, 7.5), "vorrel.buttons(0.0, 56.0, 7.5)");
    EXPECT_EQ(call::theme(true), "vorrel.theme('dark')");
    EXPECT_EQ(call::speaking(-1), "vorrel.speaking(-1)");
    EXPECT_EQ(call::goToHeading(3), "vorrel.goToHeading(3)");
    // Pins the default mode as well as the order of the parts in its key.
    EXPECT_EQ(ReaderMode{}.key(), "scroll|slide|paper|seal|false|false");
}

TEST(Place, StoredTextReadsBackOnlyWhenWellFormed)
{
    EXPECT_EQ(placeFromText(QString("12:0.345")), (ReaderPlace{12, 0.345}));
    EXPECT_EQ(placeFromText(QString("-3:1")), (ReaderPlace{-3, 1}));
    // Both parts must be there and be numbers, and a space is refused even where the rest would
    // read well. A negative block, as above, is accepted.
    for (const char* text : {"12", ":0.5", "x:0.5", "12:", "12:abc", "1 2:0.5", "12: 0.5"})
        EXPECT_FALSE(placeFromText(QString(text))) << text;
    EXPECT_FALSE(placeFromText(std::nullopt));
}

TEST(Place, ProgressMessageMakesThreeDecimalText)
{
    const auto place = [](const char* json) {
        // QJsonDocument parses only an object or an array at the top level, so the value is
        // wrapped in brackets and taken out again; otherwise the bare "3" below could not be
        // tested.
        return placeTextFromMessage(QJsonDocument::fromJson(QByteArray("[") + json + "]").array().at(0));
    };
    EXPECT_EQ(place(R"({"block":4,"offset":0.1234})"), QString("4:0.123"));
    EXPECT_EQ(place(R"({"block":12,"offset":0.34567})"), QString("12:0.346"));
    EXPECT_EQ(place(R"({"block":4})"), QString("4:0.000"));
    // An offset that is missing or not a number falls back to 0, but the block has no fallback:
    // without a whole number there is no place, and 2.5 is not rounded.
    EXPECT_EQ(place(R"({"block":4,"offset":"x"})"), QString("4:0.000"));
    EXPECT_FALSE(place(R"({"offset":0.5})"));
    EXPECT_FALSE(place(R"({"block":2.5,"offset":0.5})"));
    EXPECT_FALSE(place(R"({"block":"2"})"));
    EXPECT_FALSE(place("3"));
}

TEST(Highlights, MessageListKeepsElementsWithText)
{
    const QJsonValue list = QJsonDocument::fromJson(R"([{"t":"a","note":""},{"n":3},{"t":"b","n":2,"note":"x"}])").array();
    const auto highlights = highlightsFromMessage(list);
    ASSERT_TRUE(highlights);
    ASSERT_EQ(highlights->size(), 2);
    // The missing "n" reads as 0 and the empty note as no note. The element {"n":3} has no text
    // and is skipped without spoiling the rest.
    EXPECT_EQ(highlights->at(0), (Highlight{"a", 0, std::nullopt}));
    EXPECT_EQ(highlights->at(1), (Highlight{"b", 2, QString("x")}));
    EXPECT_TRUE(highlightsFromMessage(QJsonArray())->isEmpty()) << "the last highlight removed";
    // A list with nothing usable in it gives no result, which keeps it apart from the empty list
    // above: that one is a real change and clears the highlights.
    EXPECT_FALSE(highlightsFromMessage(QJsonArray{1, 2}));
    EXPECT_FALSE(highlightsFromMessage(QJsonValue("x")));
}

TEST(Headings, MessageGivesNumberedHeadings)
{
    const auto headings = headingsFromMessage(
        QJsonDocument::fromJson(R"([{"text":"One","level":1},{},{"text":"One","level":"3"}])").array());
    ASSERT_EQ(headings.size(), 3);
    EXPECT_EQ(headings[0], (Heading{0, "One", 1}));
    // An empty object still takes a number, so the numbers match positions in the page's list and
    // tell the two headings "One" apart. A level that is missing or not a number becomes 2.
    EXPECT_EQ(headings[1], (Heading{1, "", 2}));
    EXPECT_EQ(headings[2], (Heading{2, "One", 2}));
    // One element that is not an object voids the whole list, although {} by itself would count as
    // a heading.
    EXPECT_TRUE(headingsFromMessage(QJsonArray{QJsonObject{}, 3}).isEmpty());
    EXPECT_TRUE(headingsFromMessage(QJsonValue()).isEmpty());
}

TEST(ForeignLanguage, OnlyTheFirstTwoLettersCount)
{
    struct Case { std::optional<QString> lang; const char* user; bool foreign; };
    // An unknown or empty language is not foreign. Case does not matter, and "eng" matches "en"
    // because both begin with the same two letters.
    const std::vector<Case> cases = {
        {std::nullopt, "en", false}, {QString(""), "en", false}, {QString("EN-GB"), "en", false},
        {QString("eng"), "en", false}, {QString("fr"), "en", true}, {QString("de"), "fil", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isForeignLanguage(c.lang, c.user), c.foreign) << c.lang.value_or("<none>").toStdString();
}

TEST(ReaderScript, OnlyALaunchOptionNamesTheExtraScript)
{
    Defaults& defaults = Defaults::shared();
    defaults.resetForTesting();
    // Stored only to be ignored: a script kept in the settings must not run in the page.
    defaults.setValue(QStringLiteral("readerJS"), QStringLiteral("document.title = 'stored'"));
    EXPECT_EQ(readerExtraScript(), QString());
    // The first argument is the program's name; the option's value is the argument after
    // "-readerJS".
    defaults.setArguments({QStringLiteral("quillmar"), QStringLiteral("-readerJS"), QStringLiteral("1 + 1")});
    EXPECT_EQ(readerExtraScript(), QStringLiteral("1 + 1"));
    defaults.resetForTesting();
}
