/*
 * Keeps the daily shelf's stored state in step with the day and with what the user does to its
 * items. refreshDaily has the given picker choose new reads, while praise and refusals store the
 * texts that steer later picks. A change copies the DailyState, edits the copy and hands it to
 * setState before save, so the new state is what gets saved. The list on show, daily.items(), is
 * separate from the stored items, so removals edit both.
 */
#include "suggestions/daily_shelf.h"

#include "platform/defaults.h"
#include "platform/setting_keys.h"
#include "store/library.h"
#include "suggestions/state/daily.h"

namespace quillmar {
namespace {

bool shelfOn()
{
    return settingBool(QStringLiteral("dailyReadsTry"));
}

// The newest `limit` entries.
QStringList newest(QStringList list, int limit)
{
    // New entries are appended, so the oldest stand in front: five entries with a limit of 3 lose
    // the first two.
    if (list.size() > limit)
        list.remove(0, list.size() - limit);
    return list;
}

QList<DailyRead> withoutKey(const QList<DailyRead>& reads, const QString& key)
{
    QList<DailyRead> kept;
    for (const DailyRead& read : reads)
        if (articleURLKey(read.url) != key)
            kept.append(read);
    return kept;
}

} // namespace

QCoro::Task<> refreshDaily(Library& library, bool force, DailyPicker pick)
{
    Daily& daily = library.daily();
    if (!shelfOn()) {
        // Only the list on show is emptied; the stored state, with its seen and declined lists,
        // stays as it is.
        daily.setItems({});
        co_return;
    }
    daily.load();
    // Needs the loaded state for its day. `force` overrides the day but not a run already under
    // way.
    if ((daily.state().day == dailyDay() && !force) || daily.working()) {
        daily.publish();
        co_return;
    }
    // Set before the first wait, so that a second call during the pick ends in the branch above.
    daily.setWorking(true);
    DailyPickInput input;
    input.articles = library.articles();
    for (const Article& article : input.articles)
        input.libraryKeys.insert(articleURLKey(article.url));
    input.seenKeys = QSet<QString>(daily.state().seen.begin(), daily.state().seen.end());
    input.declined = daily.state().declined;
    input.praised = daily.state().praised.value_or(QStringList());
    input.count = 3;
    auto picking = pick(input);
    const DailyPickResult result = co_await picking;

    // Read again after the wait, so praise or a refusal given during the pick is not overwritten.
    DailyState state = daily.state();
    state.day = dailyDay(); // after the pick: a pick across midnight belongs to the new day
    state.items = result.picks;
    state.sources = result.sources;
    // Picks count as seen at once, so later runs leave them out until they fall off the end of the
    // limit.
    for (const DailyRead& read : result.picks)
        state.seen.append(articleURLKey(read.url));
    state.seen = newest(state.seen, dailySeenLimit);
    daily.setState(state);
    daily.save();
    daily.publish();
    daily.setWorking(false);
}

void praiseDaily(Library& library, const QUrl& url)
{
    Daily& daily = library.daily();
    const QString key = articleURLKey(url);
    std::optional<QString> text;
    for (const DailyRead& read : daily.state().items) {
        if (articleURLKey(read.url) == key) {
            text = read.title + QStringLiteral(". ") + read.summary;
            break;
        }
    }
    // An item that has left the shelf can still get its text from its preview.
    if (!text)
        if (const std::optional<Article> preview = findPreview(library, url))
            text = preview->title + QStringLiteral(". ") + preview->excerpt;

    DailyState state = daily.state();
    QStringList keys = state.praisedURLs.value_or(QStringList());
    QStringList texts = state.praised.value_or(QStringList());
    // Works as a switch: praising the same address again takes the praise back. Without a text
    // only the key changes.
    if (keys.contains(key)) {
        keys.removeOne(key);
        if (text)
            texts.removeAll(*text);
    } else {
        keys.append(key);
        if (text)
            texts.append(*text);
    }
    state.praisedURLs = newest(keys, dailyPraisedURLLimit);
    state.praised = newest(texts, dailyPraisedLimit);
    daily.setState(state);
    daily.save();
    daily.announceState();
}

void declineDaily(Library& library, const DailyRead& read)
{
    Daily& daily = library.daily();
    QList<DailyRead> shown = daily.items();
    // Compares whole addresses, where removeDaily compares URL keys.
    shown.removeIf([&](const DailyRead& r) { return r.url == read.url; });
    daily.setItems(shown);
    DailyState state = daily.state();
    state.items.removeIf([&](const DailyRead& r) { return r.url == read.url; });
    // Title, ". " and summary, the same form a feed candidate's text has, so the two are compared
    // like for like.
    state.declined.append(read.title + QStringLiteral(". ") + read.summary);
    state.declined = newest(state.declined, dailyDeclinedLimit);
    daily.setState(state);
    daily.save();
}

void removeDaily(Library& library, const QUrl& url)
{
    Daily& daily = library.daily();
    const QString key = articleURLKey(url);
    const QList<DailyRead> kept = withoutKey(daily.state().items, key);
    // Nothing matched, so nothing is written. keepFromReader relies on this when it asks for two
    // addresses that may be the same.
    if (kept.size() == daily.state().items.size())
        return;
    daily.setItems(withoutKey(daily.items(), key));
    DailyState state = daily.state();
    state.items = kept;
    daily.setState(state);
    daily.save();
}

} // namespace quillmar
