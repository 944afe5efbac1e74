/*
 * Holds the daily suggestions and their history in memory, keeps them in daily.json and publishes
 * the list to show. Data goes from the file through parseDailyState into m_state, and from there
 * through publish into m_items, which change only when the shown list differs. load comes before
 * save: it records which file the state came from and whether that file was unreadable, and save
 * relies on both to avoid overwriting a history it could not read.
 */
#include "suggestions/state/daily.h"

#include "platform/clock.h"
#include "platform/defaults.h"
#include "platform/setting_keys.h"
#include "platform/files.h"
#include "platform/json_values.h"
#include "platform/log.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <cerrno>

namespace quillmar {
namespace {

// A missing key and a value of another type both give none, while an empty string is a value and
// passes.
std::optional<QString> string(const QJsonObject& object, QStringView key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// Every field is required with its exact type. One bad field rejects the read, and with it the
// whole file in parseDailyState.
std::optional<DailyRead> parseRead(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    auto url = string(object, u"url");
    auto title = string(object, u"title");
    auto site = string(object, u"site");
    auto summary = string(object, u"summary");
    auto why = string(object, u"why");
    const QJsonValue paywalled = object.value(u"paywalled");
    const QJsonValue score = object.value(u"score");
    if (!url || !title || !site || !summary || !why || !paywalled.isBool() || !score.isDouble())
        return std::nullopt;
    DailyRead read;
    // Strict mode rejects a malformed address, where the default tolerant mode would try to repair
    // it.
    read.url = QUrl(*url, QUrl::StrictMode);
    if (!read.url.isValid() || read.url.isEmpty())
        return std::nullopt;
    read.title = *title;
    read.site = *site;
    read.summary = *summary;
    read.why = *why;
    read.paywalled = paywalled.toBool();
    read.score = score.toDouble();
    return read;
}

// "praised" and "praisedURLs" may be missing or null; any other type fails.
bool optionalArray(const QJsonObject& object, QStringView key, std::optional<QStringList>* out)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull()) {
        *out = std::nullopt;
        return true;
    }
    *out = jsonStringArray(value);
    return out->has_value();
}

QJsonObject readObject(const DailyRead& read)
{
    QJsonObject object;
    // Written fully percent-encoded so that the strict parsing in parseRead accepts it again on
    // the next load.
    object.insert(u"url", read.url.toString(QUrl::FullyEncoded));
    object.insert(u"title", read.title);
    object.insert(u"site", read.site);
    object.insert(u"summary", read.summary);
    object.insert(u"why", read.why);
    object.insert(u"paywalled", read.paywalled);
    object.insert(u"score", read.score);
    return object;
}

} // namespace

// Equal reads must give equal hashes, so a field hashed here must also take part in the comparison
// of two reads.
size_t qHash(const DailyRead& read, size_t seed)
{
    return qHashMulti(seed, read.url, read.title, read.site, read.summary, read.why, read.paywalled, read.score);
}

QByteArray dailyStateJSON(const DailyState& state)
{
    // QJsonObject keeps its members sorted by name and never escapes "/".
    QJsonObject root;
    root.insert(u"day", state.day);
    QJsonArray items;
    for (const DailyRead& read : state.items)
        items.append(readObject(read));
    root.insert(u"items", items);
    root.insert(u"seen", QJsonArray::fromStringList(state.seen));
    root.insert(u"declined", QJsonArray::fromStringList(state.declined));
    // An unset list is left out rather than written as an empty array, which keeps "unset" and
    // "empty" apart across a save and a load.
    if (state.praised)
        root.insert(u"praised", QJsonArray::fromStringList(*state.praised));
    if (state.praisedURLs)
        root.insert(u"praisedURLs", QJsonArray::fromStringList(*state.praisedURLs));
    root.insert(u"sources", QJsonArray::fromStringList(state.sources));
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// All or nothing: one missing list, wrong type or bad item gives none instead of a partial state.
// A partial one would pass as a good read in load, and the next save would then write it over the
// fuller file. Any newly required key makes existing files unreadable, so additions should be
// optional as "praised" is.
std::optional<DailyState> parseDailyState(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject root = document.object();

    DailyState state;
    auto day = string(root, u"day");
    auto seen = jsonStringArray(root.value(u"seen"));
    auto declined = jsonStringArray(root.value(u"declined"));
    auto sources = jsonStringArray(root.value(u"sources"));
    const QJsonValue items = root.value(u"items");
    if (!day || !seen || !declined || !sources || !items.isArray())
        return std::nullopt;
    if (!optionalArray(root, u"praised", &state.praised) || !optionalArray(root, u"praisedURLs", &state.praisedURLs))
        return std::nullopt;
    for (const QJsonValue& value : items.toArray()) {
        auto read = parseRead(value);
        if (!read)
            return std::nullopt;
        state.items.append(*read);
    }
    state.day = *day;
    state.seen = *seen;
    state.declined = *declined;
    state.sources = *sources;
    return state;
}

// The user's local date, so the day turns at local midnight. The C locale keeps the text the same
// under any system language, as it is stored and later compared as a string.
QString dailyDay()
{
    return QLocale::c().toString(Clock::now().toLocalTime().date(), QStringLiteral("yyyy-MM-dd"));
}

namespace {

// Keeps an undecodable daily.json under a new name beside it, never
// replacing a file; false when no copy could be made.
bool keepAside(const QString& path)
{
    const QFileInfo info(path);
    // The first copy has no number, the next is daily.unreadable-2.json, and the last name tried
    // ends in 999.
    for (int n = 1; n < 1000; ++n) {
        const QString name = n == 1 ? QStringLiteral("daily.unreadable.json")
                                    : QStringLiteral("daily.unreadable-%1.json").arg(n);
        const int failure = copyFileWithoutReplacing(path, info.dir().filePath(name));
        if (failure == 0) {
            logLine(QStringLiteral("suggestions"),
                    QStringLiteral("%1 could not be read; kept it as %2").arg(info.fileName(), name));
            return true;
        }
        // Only a name already taken is worth another try; any other failure ends the search.
        if (failure != EEXIST)
            break;
    }
    logLine(QStringLiteral("suggestions"),
            QStringLiteral("%1 could not be read nor kept aside; not written").arg(info.fileName()));
    return false;
}

} // namespace

// The folder is a function because it can change while the program runs: each filePath call asks
// again, and load compares the answer with the path it last read.
Daily::Daily(std::function<QString()> folder, QObject* parent)
    : QObject(parent), m_folder(std::move(folder))
{
}

QString Daily::filePath() const
{
    return QDir(m_folder()).filePath(QStringLiteral("daily.json"));
}

void Daily::load()
{
    const QString target = filePath();
    // The same path is neither read again nor published again, so calling load repeatedly is cheap
    // and keeps unsaved changes in memory.
    if (m_loadedFrom == target)
        return;
    m_loadedFrom = target;

    std::optional<DailyState> read;
    const bool exists = QFileInfo::exists(target);
    if (const std::optional<QByteArray> bytes = readRegularFile(target, SideFileLimit))
        read = parseDailyState(*bytes);
    // A file that does not exist is a normal fresh start; one that exists but could not be read or
    // parsed is marked, so that save keeps a copy before writing.
    m_unreadable = exists && !read;
    // Whatever was in memory is dropped: the state belongs to this folder's file.
    m_state = read.value_or(DailyState());
    publish();
}

void Daily::save()
{
    const QString path = filePath();
    // The copy is made once: clearing the flag lets later saves replace the file directly. If no
    // copy could be made, nothing is written and the flag stays set, so the next save tries again.
    // A file deleted in the meantime needs no copy.
    if (m_unreadable && m_loadedFrom == path) {
        // The seen, declined and praised history in it are the user's.
        if (QFileInfo::exists(path) && !keepAside(path))
            return;
        m_unreadable = false;
    }
    writeFileAtomically(path, dailyStateJSON(m_state));
}

// An equal list emits nothing, so publish can be called freely. The new list is in place before
// the signal, so a directly connected receiver already sees it.
void Daily::setItems(QList<DailyRead> items)
{
    if (items == m_items)
        return;
    m_items = std::move(items);
    emit changed();
}

void Daily::publish()
{
    QList<DailyRead> shown;
    // With the setting off or the day past, an empty list is shown but m_state is left alone.
    // Items stored for 2024-05-03 vanish from view at the first publish on the 4th, while the
    // history stays.
    if (settingBool(QStringLiteral("dailyReadsTry")) && m_state.day == dailyDay())
        shown = m_state.items;
    setItems(shown);
    // At most one preparation at a time; publish does not wait for it. Items
    // shown meanwhile are prepared by the first publish after it, or fetched
    // when opened.
    if (!shown.isEmpty() && !m_preparing && m_preparation) {
        // Set before the call, so that a publish made from inside the preparation does not start a
        // second one.
        m_preparing = true;
        QList<QUrl> addresses;
        for (const DailyRead& read : shown)
            addresses.append(read.url);
        m_preparation(addresses);
    }
}

} // namespace quillmar
