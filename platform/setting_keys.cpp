/*
 * Keeps one table of settings rows and answers lookups from it. A typed read goes from key to row
 * to fallback, converts the fallback to the type asked for and hands it with the key to
 * Defaults::shared(). A key outside the table still reads: its missing row only means that an
 * empty string, false or 0 is handed on as the default. Per-item keys have no row each; they are
 * joined from a prefix and an item, and found again by that prefix.
 */
#include "platform/setting_keys.h"

#include "platform/defaults.h"

namespace quillmar {

namespace {

using T = SettingType;
using O = SettingOrigin;

// The key's last character decides whether the row is a prefix: "audioPos:" and "seeded-" are,
// "accent" is not. An exact key must therefore not end in ':' or '-', or it would match every key
// that begins with it.
SettingKey row(const char* key, T type, QVariant fallback, O origin, const char* users, bool carried = false,
               bool registered = false)
{
    QString name = QString::fromLatin1(key);
    const bool prefix = name.endsWith(u':') || name.endsWith(u'-');
    // The fields are filled by position. SettingKey has registered before carried, the reverse of
    // this function's arguments, and both are bool, so a swap would compile unnoticed.
    return SettingKey{std::move(name), prefix, type, std::move(fallback), origin, registered, carried,
                      QString::fromUtf8(users)};
}

// Exact keys win wherever they stand, but of two prefixes that both fit a key the later row would
// win. No prefix here begins another: "starters-" and "startersLeft-" part at the ninth character.
QList<SettingKey> makeTable()
{
    // An invalid QVariant, which says the key has no default. It differs from the empty string
    // below, which is a valid value.
    const QVariant none;
    const QString empty;
    return {
        // Window, list and menus.
        row("appearance", T::Text, QStringLiteral("system"), O::Control, "10 writes, 11 applies", true),
        row("readerSize", T::Double, 17.0, O::Control, "10", true),
        row("sidebarWidth", T::Double, 310.0, O::Control, "10", true),
        row("showSidebar", T::Bool, true, O::Control, "10", true),
        row("lastOpen", T::Text, empty, O::Stored, "10", true),
        row("compactList", T::Bool, false, O::Control, "9, 10, 11", true),
        row("oneList", T::Bool, false, O::Control, "9, 10, 11"),
        row("groupByPublication", T::Bool, false, O::Control, "9, 10, 11"),
        row("archiveShowing", T::Bool, false, O::Stored, "10 writes, 11 reads"),
        row("closedPublications", T::Text, empty, O::Stored, "9, 10"),
        row("foldedRuns", T::Text, empty, O::Stored, "9, 10"),
        row("dailyFolded", T::Bool, false, O::Control, "9, 10"),
        row("recentlyOpened", T::TextList, QStringList(), O::Stored, "9"),
        row("listSeenAt", T::Date, none, O::Stored, "9"),
        row("accent", T::Text, QStringLiteral("seal"), O::Control, "3, 4, 5, 7, 9, 10, 11"),
        row("look", T::Text, QStringLiteral("paper"), O::Control, "3, 10"),
        row("highlightsOpened", T::Bool, false, O::Stored, "9, 10"),
        row("highlightsHintClosed", T::Bool, false, O::Control, "9"),
        row("browserSaveSeen", T::Bool, false, O::Stored, "1 writes, 11 reads"),
        row("browserNudgeClosed", T::Bool, false, O::Control, "11"),
        // No Linux source: the list's scale answers 1.0 without it.
        row("NSTableViewDefaultSizeMode", T::Int, none, O::ReadOnly, "10"),
        // Reading.
        row("readingMode", T::Text, QStringLiteral("scroll"), O::Control, "3, 10, 11"),
        row("pageTurn", T::Text, QStringLiteral("slide"), O::Control, "3, 10, 11"),
        row("justify", T::Bool, false, O::Control, "3, 10, 11"),
        row("wideReading", T::Bool, false, O::Control, "3, 10"),
        row("readerEnlarged", T::Bool, false, O::ReadOnly, "3"),
        row("translateInto", T::Text, empty, O::Control, "3, 11"),
        row("wordsPerMinute", T::Double, 230.0, O::Control, "1, 9, 10, 11"),
        row("highlightsFolder", T::Text, empty, O::Control, "3, 11"),
        row("highlightsFolderBookmark", T::Data, none, O::Stored, "3"),
        // Runs a script in the reader's page: honoured from the command line only.
        row("readerJS", T::Text, none, O::LaunchOption, "3"),
        row("logReader", T::Bool, false, O::ReadOnly, "3"),
        // Listening.
        row("voiceEngine", T::Text, QStringLiteral("quillmar"), O::Control, "2, 3, 5, 9, 10, 11"),
        row("voiceSpeaker", T::Int, 6, O::Control, "5, 11", false, true),
        row("voiceSpeed", T::Double, 1.0, O::Control, "5, 11"),
        row("speechVolume", T::Float, none, O::ReadOnly, "5"),
        row("anyVoice", T::Bool, false, O::ReadOnly, "5"),
        row("audioKeeping", T::Text, QStringLiteral("listen"), O::Control, "1, 2, 7, 11"),
        row("audioPos:", T::Double, none, O::Stored, "5"),
        // Library and housekeeping.
        row("archiveKeepDays", T::Int, 0, O::Control, "1, 10, 11", true),
        row("arrivedKeepDays", T::Int, 14, O::Control, "1, 10, 11"),
        row("libraryPath", T::Text, none, O::ReadOnly, "1"),
        row("seeded-", T::Bool, false, O::Stored, "1"),
        row("starters-", T::Bool, false, O::Stored, "1"),
        // The starter links not saved yet: links, offer date, tries.
        row("startersLeft-", T::Any, none, O::Stored, "1, 10"),
        row("followArrivalsMarked2", T::Bool, false, O::Stored, "1"),
        row("dailyReadsTry", T::Bool, false, O::ReadOnly, "7, 9"),
        row("suggestTags", T::Bool, true, O::Control, "7, 11", false, true),
        row("declinedTags", T::TextListMap, QVariantMap(), O::Stored, "7"),
        row("tagReport", T::Text, none, O::ReadOnly, "7"),
        row("readOnOpen", T::Text, none, O::Stored, "11 writes, 10 reads"),
        // The folder the import panel starts in: that of the last file imported.
        row("importFolder", T::Text, none, O::Stored, "10"),
        // Saving and follows.
        row("signedIn", T::TextList, QStringList(), O::Stored, "2"),
        row("signedInHosts", T::TextList, QStringList(), O::Stored, "2"),
        row("substackHosts", T::TextList, QStringList(), O::Stored, "1, 2"),
        row("substackSession", T::Bool, false, O::Stored, "2"),
        row("fastPublishers", T::TextList, QStringList(), O::Stored, "4"),
        row("pacedPublishers", T::TextList, QStringList(), O::Stored, "4"),
        // Launch options.
        row("add", T::Text, none, O::LaunchOption, "10"),
        row("addPDF", T::Text, none, O::LaunchOption, "10"),
        row("importFile", T::Text, none, O::LaunchOption, "10"),
        row("listenOnOpen", T::Bool, false, O::LaunchOption, "10"),
        row("makeAudioOnOpen", T::Bool, false, O::LaunchOption, "10"),
        // One-time carry-over.
        row("carriedFromVorrel", T::Bool, false, O::CarryOver, "11"),
        row("speechRate", T::Any, none, O::CarryOver, "11", true),
    };
}

} // namespace

const QList<SettingKey>& settingKeys()
{
    // Built once, on the first call, and never changed afterwards, so the row pointers that
    // settingKey() gives out stay good for the rest of the run.
    static const QList<SettingKey> table = makeTable();
    return table;
}

const SettingKey* settingKey(QStringView key)
{
    const SettingKey* byPrefix = nullptr;
    // A prefix match is only remembered while the loop goes on, since an exact row further down
    // must still win. "seeded-abc" meets no exact row and ends with the "seeded-" one; "accent"
    // returns as soon as its row is reached.
    for (const SettingKey& row : settingKeys()) {
        if (!row.prefix && row.key == key)
            return &row;
        if (row.prefix && key.startsWith(row.key))
            byPrefix = &row;
    }
    return byPrefix;
}

// An unknown key and a known key without a fallback both give an invalid QVariant; call
// settingKey() to tell them apart.
QVariant settingDefault(QStringView key)
{
    const SettingKey* row = settingKey(key);
    return row ? row->fallback : QVariant();
}

// The row's type is not compared with the reader used: the fallback is simply converted, so asking
// for "wordsPerMinute" here hands on 230.0 as text.
QString settingText(const QString& key)
{
    return Defaults::shared().string(key, settingDefault(key).toString());
}

bool settingBool(const QString& key)
{
    return Defaults::shared().boolean(key, settingDefault(key).toBool());
}

double settingDouble(const QString& key)
{
    // A row without a fallback, such as "speechVolume", hands on 0 here, so a caller for whom
    // absent and 0 differ needs another way to ask.
    return Defaults::shared().number(key, settingDefault(key).toDouble());
}

qint64 settingInt(const QString& key)
{
    // The table's int fallbacks are widened to 64 bits: "arrivedKeepDays" hands on 14.
    return Defaults::shared().integer(key, settingDefault(key).toLongLong());
}

// Adds no separator, because the prefix ends in its own: "audioPos:" and "42" give "audioPos:42",
// which settingKey() leads back to the "audioPos:" row.
QString perItemKey(QStringView prefix, QStringView item)
{
    return prefix.toString() + item.toString();
}

} // namespace quillmar
