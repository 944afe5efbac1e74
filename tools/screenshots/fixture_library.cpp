/*
 * Writes a small library of sample articles into a folder, along with a daily shelf that refers to
 * some of them. Each article starts from a common template and is then changed to show one state,
 * such as starred, part-read, archived or still arriving. Dates are counted back from the moment
 * of the run, so the library looks recent whenever it is made. The shelf and the article files are
 * written at the end, and the id of the first article is returned.
 */
#include "tools/screenshots/fixture_library.h"

#include "suggestions/state/daily.h"

#include "store/article.h"
#include "store/article_file.h"

#include <QDir>
#include <QFile>

namespace quillmar::screenshots {
namespace {

// Shared by all the articles. It has headings of levels two to four and a quotation, and the
// highlights below quote its sentences, so change the two together.
const char* const kBody =
    "The harbour wakes before the town does. By five the first boats are moving, their lights low on the "
    "water, and the gulls have already found the fish market.\n\n"
    "## The tide tables\n\n"
    "Nobody who lives here reads the tables any more. The water tells you: a line of weed on the stones, "
    "the way the moored boats turn, the smell that comes in with the flood.\n\n"
    "> A harbour is a clock that runs on the moon.\n\n"
    "Walk out along the breakwater at low water and the whole floor of the bay lies open, ribbed with sand "
    "and cut by the channels the boats must keep to. Two hours later it is gone.\n\n"
    "## The bridges\n\n"
    "Three bridges cross the river where it meets the harbour. The oldest is stone, the newest steel, and "
    "the one between them swings open twice a day for the masts of the yachts.\n\n"
    "### The swing bridge\n\n"
    "It turns on a single pier in the middle of the stream, pushed round by a motor that replaced four men.\n\n"
    "#### When it opens\n\n"
    "An hour either side of high water, when a bell rings from the keeper's hut.\n";

// Builds an unread, untagged article that callers then adjust. The word count is the number passed
// in, not a count of the body, so articles can differ in length while sharing one text.
Article make(const QString& title, const QString& site, int daysAgo, int words)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    Article a;
    a.title = title;
    // The extra hour keeps an article of zero days ago in the past.
    a.savedAt = now.addDays(-daysAgo).addSecs(-3600);
    // The date is that of savedAt in UTC, so a run at 00:30 UTC gives an article of zero days ago
    // yesterday's date. The id also names the file: a second run on the same day replaces files,
    // while one on a later day adds new ones beside them.
    a.id = a.savedAt.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('-') + titleSlug(title);
    a.url = QUrl(QStringLiteral("https://www.%1.example/%2").arg(titleSlug(site), titleSlug(title)));
    a.site = site;
    a.byline = QStringLiteral("Ines Harbour");
    a.excerpt = QStringLiteral("What the tide tables do not tell you about living beside the sea.");
    a.lang = QStringLiteral("en");
    a.body = QString::fromUtf8(kBody);
    a.wordCount = words;
    return a;
}

} // namespace

QString writeFixtureLibrary(const QString& folder)
{
    QDir().mkpath(folder);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<Article> articles;

    // The shelf below reuses this article's address and title, and its id is the return value.
    Article first = make(QStringLiteral("Notes from the harbour: tides, bridges and cafés"),
                         QStringLiteral("The Coastal Review"), 0, 2400);
    first.tags = {QStringLiteral("travel"), QStringLiteral("sea")};
    first.highlights = {{QStringLiteral("Nobody who lives here reads the tables any more.\nThe water tells you."), 1, {}},
                        {QStringLiteral("A harbour is a clock that runs on the moon."), 2,
                         QStringLiteral("Use this as the epigraph.")}};
    // The list takes a copy, so each article must be complete before it is added; later changes to
    // the variable would not reach the file.
    articles << first;

    // Also on the shelf below, where it stands for a suggestion that is saved and partly read.
    Article partRead = make(QStringLiteral("How lighthouses learned to blink"), QStringLiteral("Signal Weekly"), 1, 3100);
    partRead.progress = 0.42;
    partRead.place = QStringLiteral("3:0.500");
    articles << partRead;

    Article starred = make(QStringLiteral("The long walk around the bay, in twelve stops"),
                           QStringLiteral("Walking Magazine"), 2, 5200);
    starred.starred = true;
    starred.tags = {QStringLiteral("walks")};
    articles << starred;

    Article read = make(QStringLiteral("A short history of the swing bridge"), QStringLiteral("Engineering Today"), 3, 900);
    // Read one day ago, after being saved three days ago; keep readAt later than savedAt when
    // changing the ages.
    read.readAt = now.addDays(-1);
    read.progress = 1.0;
    articles << read;

    Article highlighted = make(QStringLiteral("Fish markets at dawn"), QStringLiteral("Food & Place"), 4, 1800);
    highlighted.highlights = {{QStringLiteral("The harbour wakes before the town does."), 0,
                               QStringLiteral("A good first line.")}};
    articles << highlighted;

    Article note = make(QStringLiteral("My notes on tide pools"), QStringLiteral("Notes"), 5, 600);
    // Replaces the web address that make built, and the site is cleared with it, since this
    // article comes from a file. The id keeps the slug of the title.
    note.url = QUrl(QStringLiteral("quillmar-file:notes/tide-pools.md"));
    note.site.reset();
    articles << note;

    Article pdf = make(QStringLiteral("Harbour Authority Annual Report"), QStringLiteral("PDFs"), 6, 8200);
    pdf.url = QUrl(QStringLiteral("quillmar-file:files/annual-report.pdf"));
    pdf.site.reset();
    articles << pdf;

    Article arriving = make(QStringLiteral("Why the gulls came inland"), QStringLiteral("Bird Notes"), 0, 1500);
    arriving.arriving = true;
    articles << arriving;

    // Gives numbers 14, 13 and 12, saved 0, 1 and 2 days ago with 1200, 1500 and 1800 words, so
    // the highest number is the newest. The number in the title also keeps the titles distinct.
    for (int i = 0; i < 3; ++i) {
        Article follow = make(QStringLiteral("Dispatch from the coast, no. %1").arg(14 - i),
                              QStringLiteral("Coast Letters"), i, 1200 + 300 * i);
        follow.via = QStringLiteral("follow");
        articles << follow;
    }

    Article archived = make(QStringLiteral("Winter storms of the last century"), QStringLiteral("Weather Archive"), 9, 4000);
    // Saved nine days ago, then read and archived at the same moment two days ago.
    archived.archivedAt = now.addDays(-2);
    archived.readAt = now.addDays(-2);
    archived.progress = 1.0;
    articles << archived;

    // Today's suggestions, as the shelf shows only today's: one saved and
    // part-read, one saved and untouched, one praised, one behind a
    // paywall and one without a summary.
    const auto suggestion = [](const QUrl& url, const QString& title, const QString& site, const QString& summary) {
        // Fields not set here, such as why and score, keep their defaults.
        DailyRead read;
        read.url = url;
        read.title = title;
        read.site = site;
        read.summary = summary;
        return read;
    };
    DailyState daily;
    daily.day = dailyDay();
    // The order counts: the lines after the list mark items by index, 2 as praised and 3 as
    // paywalled. The first two take address and title from the articles above, so that they match
    // saved ones. If writeDailyFixture later reads this shelf, it returns the ports item, the last
    // unpraised one with a summary, and then the salt marsh.
    daily.items = {
        suggestion(partRead.url, partRead.title, QStringLiteral("Signal Weekly"),
                   QStringLiteral("Fresnel lenses, clockwork and the keepers who wound them every four hours.")),
        suggestion(first.url, first.title, QStringLiteral("The Coastal Review"),
                   QStringLiteral("A week of walking the quays with the tide tables in one pocket.")),
        suggestion(QUrl(QStringLiteral("https://tidewater.example/salt-marsh")),
                   QStringLiteral("The salt marsh is moving inland"), QStringLiteral("Tidewater"),
                   QStringLiteral("Every spring tide takes a little more of the pasture, and the farmers have "
                                  "started to let it.")),
        suggestion(QUrl(QStringLiteral("https://ledger.example/ports")), QStringLiteral("What ports earn from cruise ships"),
                   QStringLiteral("The Ledger"), QStringLiteral("Harbour fees, berths and the arithmetic of a day visit.")),
        suggestion(QUrl(QStringLiteral("https://gullwatch.example/count")), QStringLiteral("The winter gull count"),
                   QStringLiteral("Gull Watch"), QString()),
    };
    daily.items[3].paywalled = true;
    // Stored as a key from articleURLKey, the same form writeDailyFixture looks up.
    daily.praisedURLs = QStringList{articleURLKey(daily.items[2].url)};
    QFile dailyFile(QDir(folder).filePath(QStringLiteral("daily.json")));
    // Truncates, so a shelf already in the folder is replaced, unlike in writeDailyFixture, which
    // keeps one it can parse.
    if (dailyFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
        dailyFile.write(dailyStateJSON(daily));

    for (const Article& article : articles) {
        // The file name is the id, so two articles with the same date and title slug would
        // overwrite each other. Give a new sample its own title.
        QFile file(QDir(folder).filePath(article.id + QStringLiteral(".md")));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(writeArticleFile(article).toUtf8());
    }
    return first.id;
}

} // namespace quillmar::screenshots
