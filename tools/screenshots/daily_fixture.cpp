/*
 * Fills a daily shelf for screenshots and gives its items preview articles. A shelf that can be
 * read from daily.json is used unchanged; otherwise one is built from the table of suggestions and
 * saved. Either way the same loop then writes a preview for each item and picks up to two
 * addresses, one unpraised and one praised, for the caller.
 */
#include "tools/screenshots/daily_fixture.h"

#include "platform/files.h"
#include "store/article.h"
#include "store/article_file.h"
#include "suggestions/daily_previews.h"
#include "suggestions/state/daily.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>

namespace quillmar::screenshots {
namespace {

struct Suggestion {
    const char* url;
    const char* title;
    const char* site;
    const char* summary;
    const char* why;
};

// The order matters: the entry at index 1 becomes the praised one, so the table needs at least two
// entries.
const Suggestion kSuggestions[] = {
    {"https://www.lighthouse-keepers.example/last-keeper", "The last keeper of the northern light",
     "Lighthouse Keepers", "Forty years on a rock, and what the automatic lamp cannot do.",
     "Because you read about harbours"},
    {"https://tides.example/notes/spring-tides", "Why spring tides have nothing to do with spring",
     "Tide Notes", "The moon, the sun and a word that meant something else.", "Via Tide Notes"},
    {"https://www.fishmarkets.example/dawn", "Dawn at the fish market", "Fish Markets Weekly",
     "Who buys first, and why the gulls always know.", "Because you read about fish markets"},
};

// One text serves each preview; only title, address, site and excerpt differ between them.
const char* const kPreviewBody =
    "The light at the end of the northern breakwater was kept by hand until the spring of 1989.\n\n"
    "## The rock\n\n"
    "A keeper's year ran on the tides: the boat came at the top of the flood, and missed it, did not come "
    "at all. The oil, the wicks and the brass all wanted daily care.\n\n"
    "> The lamp never once went out on my watch.\n\n"
    "When the lamp was made automatic the keeper stayed a month longer, to show the engineers the things "
    "no drawing had on it.\n";

} // namespace

QList<QUrl> writeDailyFixture(const QString& folder)
{
    // The fixture library may already hold today's shelf; its items then get
    // the previews, else the three suggestions above are written.
    const QString file = folder + QStringLiteral("/daily.json");
    // Stays empty both when the file cannot be opened and when its contents do not parse, so an
    // unreadable shelf is replaced by a new one.
    std::optional<DailyState> state;
    if (QFile stored(file); stored.open(QIODevice::ReadOnly))
        state = parseDailyState(stored.readAll());
    if (!state) {
        state = DailyState{};
        state->day = dailyDay();
        for (const Suggestion& s : kSuggestions) {
            DailyRead read;
            read.url = QUrl(QString::fromUtf8(s.url));
            read.title = QString::fromUtf8(s.title);
            read.site = QString::fromUtf8(s.site);
            read.summary = QString::fromUtf8(s.summary);
            read.why = QString::fromUtf8(s.why);
            read.score = 0.42;
            state->items.append(read);
            state->seen.append(articleURLKey(read.url));
        }
        // Taken after the loop, because appending to the list could move its items and leave the
        // reference dangling.
        const DailyRead& praised = state->items.at(1);
        state->praisedURLs = QStringList{articleURLKey(praised.url)};
        // The praised text is title and summary joined, here "Why spring tides have nothing to do
        // with spring. The moon, the sun and a word that meant something else."
        state->praised = QStringList{praised.title + QStringLiteral(". ") + praised.summary};
        writeFileAtomically(file, dailyStateJSON(*state));
    }

    std::optional<QUrl> plain;
    std::optional<QUrl> praised;
    // A stored shelf may carry no praised list; then each item counts as unpraised.
    const QStringList praisedKeys = state->praisedURLs.value_or(QStringList());
    for (const DailyRead& read : std::as_const(state->items)) {
        Article preview;
        // The id depends on the address alone, so a second run gives an item the same preview id.
        preview.id = previewID(read.url);
        preview.title = read.title;
        preview.url = read.url;
        preview.site = read.site;
        preview.byline = QStringLiteral("Ada Lanthorn");
        preview.excerpt = read.summary;
        preview.lang = QStringLiteral("en");
        preview.body = QString::fromUtf8(kPreviewBody);
        preview.wordCount = countWords(preview.body);
        preview.savedAt = QDateTime::currentDateTimeUtc();
        writePreviewFile(preview);
        // Compares keys, the form in which praisedURLs is filled, not raw addresses. The first
        // praised item is kept, while plain is overwritten by each later match. With the table
        // above, plain ends as the fish market and praised as the spring tides.
        if (praisedKeys.contains(articleURLKey(read.url))) {
            if (!praised)
                praised = read.url;
        } else if (!read.summary.isEmpty()) {
            plain = read.url;
        }
    }
    // A shelf item already saved shows its article, not a preview: the last
    // unpraised item with a summary is the fixture's plain preview.
    QList<QUrl> urls;
    // Either address may be missing, for example when no item is praised, so the list holds from
    // zero to two entries. Check its length before indexing.
    if (plain)
        urls.append(*plain);
    if (praised)
        urls.append(*praised);
    return urls;
}

} // namespace quillmar::screenshots
