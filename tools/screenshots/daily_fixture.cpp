#include "tools/screenshots/daily_fixture.h"

#include "platform/files.h"
#include "store/article.h"
#include "store/article_file.h"
#include "suggestions/daily_previews.h"
#include "suggestions/state/daily.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace quillmar::screenshots {
namespace {

struct Suggestion {
    const char* url;
    const char* title;
    const char* site;
    const char* summary;
    const char* why;
};

const Suggestion kSuggestions[] = {
    {"https://www.lighthouse-keepers.example/last-keeper", "The last keeper of the northern light",
     "Lighthouse Keepers", "Forty years on a rock, and what the automatic lamp cannot do.",
     "Because you read about harbours"},
    {"https://tides.example/notes/spring-tides", "Why spring tides have nothing to do with spring",
     "Tide Notes", "The moon, the sun and a word that meant something else.", "Via Tide Notes"},
    {"https://www.fishmarkets.example/dawn", "Dawn at the fish market", "Fish Markets Weekly",
     "Who buys first, and why the gulls always know.", "Because you read about fish markets"},
};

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
    QList<QUrl> urls;
    DailyState state;
    state.day = dailyDay();
    for (const Suggestion& s : kSuggestions) {
        DailyRead read;
        read.url = QUrl(QString::fromUtf8(s.url));
        read.title = QString::fromUtf8(s.title);
        read.site = QString::fromUtf8(s.site);
        read.summary = QString::fromUtf8(s.summary);
        read.why = QString::fromUtf8(s.why);
        read.score = 0.42;
        state.items.append(read);
        state.seen.append(articleURLKey(read.url));
        urls.append(read.url);

        Article preview;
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
    }
    state.praisedURLs = QStringList{articleURLKey(urls.at(1))};
    state.praised = QStringList{state.items.at(1).title + QStringLiteral(". ") + state.items.at(1).summary};
    const QString file = folder + QStringLiteral("/daily.json");
    if (!QFileInfo::exists(file))
        writeFileAtomically(file, dailyStateJSON(state));
    return urls;
}

} // namespace quillmar::screenshots
