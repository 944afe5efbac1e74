/*
 * Converts follow states to and from JSON and keeps two side files in step with memory. load()
 * takes the file's states over those in memory, while save() lays memory over a fresh reading of
 * the file, so keys added on disk in between survive. Unfollowing goes through drop(), which
 * records the keys so that this merge cannot bring them back. setState() and removeState() change
 * memory alone; a caller that wants the change on disk calls save() afterwards.
 */
#include "follows/state/follows.h"

#include "platform/files.h"
#include "platform/json_values.h"
#include "platform/log.h"
#include "platform/stored_date.h"
#include "store/article.h"
#include "store/article_file.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>

namespace quillmar {
namespace {

std::optional<QUrl> absoluteUrl(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    QUrl url(value.toString(), QUrl::StrictMode);
    if (!url.isValid() || url.isEmpty())
        return std::nullopt;
    return url;
}

// Needs `source` and `seen`. A wrong type in a member read here refuses the whole state, and
// parseFollowsJSON() then refuses the whole file. Members with other names are ignored, so the
// next save() does not write them back.
std::optional<FollowState> parseState(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    FollowState state;
    auto source = absoluteUrl(object.value(u"source"));
    auto seen = jsonStringArray(object.value(u"seen"));
    if (!source || !seen)
        return std::nullopt;
    state.source = *source;
    state.seen = *seen;

    // Optional members may be missing or null; present with another type fails.
    auto present = [&](QStringView key) {
        const QJsonValue v = object.value(key);
        return !v.isUndefined() && !v.isNull();
    };
    if (present(u"checked")) {
        const QJsonValue v = object.value(u"checked");
        if (!v.isString())
            return std::nullopt;
        state.checked = readStoredDate(v.toString());
        if (!state.checked)
            return std::nullopt;
    }
    if (present(u"feed")) {
        state.feed = absoluteUrl(object.value(u"feed"));
        if (!state.feed)
            return std::nullopt;
    }
    if (present(u"name")) {
        const QJsonValue v = object.value(u"name");
        if (!v.isString())
            return std::nullopt;
        state.name = v.toString();
    }
    if (present(u"tries")) {
        const QJsonValue v = object.value(u"tries");
        if (!v.isObject())
            return std::nullopt;
        QHash<QString, int> tries;
        const QJsonObject triesObject = v.toObject();
        for (auto it = triesObject.begin(); it != triesObject.end(); ++it) {
            // A count must be a whole number: 3 passes, 2.5 fails because int gives 2, and a
            // string is refused by isDouble() before its default of -0.5 is compared.
            const double n = it.value().toDouble(-0.5);
            if (!it.value().isDouble() || n != double(int(n)))
                return std::nullopt;
            tries.insert(it.key(), int(n));
        }
        state.tries = tries;
    }
    if (present(u"blocked")) {
        const QJsonValue v = object.value(u"blocked");
        if (!v.isBool())
            return std::nullopt;
        state.blocked = v.toBool();
    }
    return state;
}

QJsonObject stateObject(const FollowState& state)
{
    QJsonObject object;
    object.insert(u"source", state.source.toString(QUrl::FullyEncoded));
    object.insert(u"seen", QJsonArray::fromStringList(state.seen));
    if (state.checked)
        object.insert(u"checked", formatHeaderDate(*state.checked));
    if (state.feed)
        object.insert(u"feed", state.feed->toString(QUrl::FullyEncoded));
    if (state.name)
        object.insert(u"name", *state.name);
    if (state.tries) {
        QJsonObject tries;
        for (auto it = state.tries->begin(); it != state.tries->end(); ++it)
            tries.insert(it.key(), it.value());
        object.insert(u"tries", tries);
    }
    // Tests for presence, not for truth: a stored false is written as false, and none writes
    // nothing.
    if (state.blocked)
        object.insert(u"blocked", *state.blocked);
    return object;
}

// Missing and broken must stay apart: a missing file stands for an empty one, while a broken one
// says nothing about its contents and must neither empty memory nor be written over without a
// copy.
enum class FileRead { missing, broken, read };

FileRead readFile(const QString& path, QByteArray* bytes)
{
    if (!QFileInfo::exists(path))
        return FileRead::missing;
    std::optional<QByteArray> read = readRegularFile(path, SideFileLimit);
    if (!read)
        return FileRead::broken;
    *bytes = std::move(*read);
    return FileRead::read;
}

// Equal sizes plus every key of `a` found in `b` mean the same set of keys. Of the states just
// `checked` is compared, so tables that differ in `seen` or `tries` count as the same.
bool sameChecks(const FollowTable& a, const FollowTable& b)
{
    if (a.size() != b.size())
        return false;
    for (auto it = a.begin(); it != a.end(); ++it) {
        auto other = b.constFind(it.key());
        if (other == b.constEnd() || other->checked != it->checked)
            return false;
    }
    return true;
}

FollowTable withoutUnchecked(FollowTable table)
{
    table.removeIf([](const auto& entry) { return !entry.value().checked; });
    return table;
}

// Keeps a side file that cannot be decoded under a new name beside it before
// it is written over: it may be a cloud placeholder or another version's
// file, and the follows in it are the user's. Never replaces a file; false
// when no copy could be made, and then the caller writes nothing.
bool keepAside(const QString& path)
{
    const QFileInfo info(path);
    const QString stem = info.completeBaseName();
    // For follows.json the names run follows.unreadable.json, follows.unreadable-2.json and so on
    // to -999; with all of them taken the loop ends and nothing is kept.
    for (int n = 1; n < 1000; ++n) {
        const QString name = n == 1 ? stem + QStringLiteral(".unreadable.json")
                                    : stem + QStringLiteral(".unreadable-%1.json").arg(n);
        const QString target = info.dir().filePath(name);
        if (QFileInfo::exists(target))
            continue;
        const int failure = copyFileWithoutReplacing(path, target);
        const bool kept = failure == 0;
        if (kept) {
            logLine(QStringLiteral("follows"),
                    QStringLiteral("%1 could not be read; kept it as %2").arg(info.fileName(), name));
            return true;
        }
        // EEXIST means a file took the name after the check above, so the next number is tried;
        // another error ends the search.
        if (failure != EEXIST)
            break;
    }
    logLine(QStringLiteral("follows"), QStringLiteral("%1 could not be read nor kept aside; not written").arg(info.fileName()));
    return false;
}

} // namespace

QByteArray followsJSON(const FollowTable& table)
{
    // QJsonObject keeps its members sorted by name, as the file wants.
    QJsonObject root;
    for (auto it = table.begin(); it != table.end(); ++it)
        root.insert(it.key(), stateObject(it.value()));
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// One malformed state refuses them all. Were it skipped instead, save() would take the rest as the
// file's full contents and write over the bad entry without keeping a copy.
std::optional<FollowTable> parseFollowsJSON(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    FollowTable table;
    const QJsonObject root = document.object();
    for (auto it = root.begin(); it != root.end(); ++it) {
        auto state = parseState(it.value());
        if (!state)
            return std::nullopt;
        table.insert(it.key(), *state);
    }
    return table;
}

std::optional<QSet<QString>> parseDismissedJSON(const QByteArray& bytes)
{
    auto list = parseJsonStringArray(bytes);
    if (!list)
        return std::nullopt;
    return QSet<QString>(list->begin(), list->end());
}

std::optional<QStringList> parseDismissedList(const QByteArray& bytes)
{
    auto list = parseJsonStringArray(bytes);
    if (!list)
        return std::nullopt;
    list->removeDuplicates();
    return list;
}

// followSuggestions() lower-cases site names by itself to look them up in this table, so a change
// to the key's form must be made there too.
QString followKey(const QString& name)
{
    return name.toLower();
}

QString sectionFollowName(const QString& paperName, const QString& sectionName)
{
    return paperName + QStringLiteral(" \u203A ") + sectionName;
}

Follows::Follows(std::function<QString()> folder, QObject* parent)
    : QObject(parent), m_folder(std::move(folder))
{
    load();
}

// The two files are taken independently, so changed() may come twice. A state with `checked` that
// is in memory but not in the file is lost in the merge, so it has to be saved before the next
// load.
void Follows::load()
{
    const QDir folder(m_folder());

    QByteArray bytes;
    std::optional<FollowTable> onDisk;
    switch (readFile(folder.filePath(QStringLiteral("follows.json")), &bytes)) {
    case FileRead::missing:
        onDisk = FollowTable();
        break;
    case FileRead::read:
        onDisk = parseFollowsJSON(bytes);
        break;
    case FileRead::broken:
        break;
    }
    if (onDisk) {
        // A follow still being set up (no `checked`) is not in the file yet;
        // keep it. Every other state follows the file.
        FollowTable merged = withoutUnchecked(*onDisk);
        for (auto it = m_states.begin(); it != m_states.end(); ++it) {
            if (!it->checked && !merged.contains(it.key()))
                merged.insert(it.key(), it.value());
        }
        // Only a new key or a new check date counts as a change worth showing.
        if (!sameChecks(merged, m_states)) {
            m_states = std::move(merged);
            emit changed();
        }
    }

    bytes.clear();
    std::optional<QStringList> dismissed;
    switch (readFile(folder.filePath(QStringLiteral("dismissed.json")), &bytes)) {
    case FileRead::missing:
        dismissed = QStringList();
        break;
    case FileRead::read:
        dismissed = parseDismissedList(bytes);
        break;
    case FileRead::broken:
        break;
    }
    if (dismissed) {
        // Built before the list is moved from. Sets ignore order, so a file with the same keys in
        // another order leaves the order in memory as it is.
        QSet<QString> set(dismissed->begin(), dismissed->end());
        if (set != m_dismissed) {
            m_dismissed = std::move(set);
            m_dismissedOrder = std::move(*dismissed);
            emit changed();
        }
    }
}

// Layers three sources in a fixed order: the file's states, memory's over them, then the dropped
// keys taken out. Memory takes on the merged keys even if the write then fails.
void Follows::save()
{
    const QString path = QDir(m_folder()).filePath(QStringLiteral("follows.json"));
    QByteArray bytes;
    FollowTable table;
    switch (readFile(path, &bytes)) {
    case FileRead::missing:
        break;
    case FileRead::read:
        if (std::optional<FollowTable> onDisk = parseFollowsJSON(bytes)) {
            table = withoutUnchecked(*onDisk);
            break;
        }
        [[fallthrough]];
    case FileRead::broken:
        if (!keepAside(path))
            return;
        break;
    }
    for (auto it = m_states.begin(); it != m_states.end(); ++it) {
        if (it->checked)
            table.insert(it.key(), it.value());
    }
    // Comes last, so a dropped key goes whether it came from disk or from memory. A key followed
    // again therefore needs undrop() before save(), or its checked state is removed from the file
    // and from memory too.
    for (const QString& key : std::as_const(m_dropped))
        table.remove(key);

    // Follows another Mac wrote come in; follows being set up stay in memory.
    FollowTable live = table;
    for (auto it = m_states.begin(); it != m_states.end(); ++it) {
        if (!it->checked)
            live.insert(it.key(), it.value());
    }
    // Comparing keys is enough: `live` holds memory's own value for each key the two share, so
    // they can differ just in which keys they have.
    if (live.keys() != m_states.keys()) {
        m_states = std::move(live);
        emit changed();
    }
    if (!writeFileDurably(path, followsJSON(table)))
        logLine(QStringLiteral("follows"), QStringLiteral("could not write %1").arg(path));
}

void Follows::setState(const QString& key, FollowState state)
{
    m_states.insert(key, std::move(state));
    emit changed();
}

// Leaves no trace in m_dropped, so a key that is also in the file comes back with the next save();
// drop() is the way to take out a stored follow.
void Follows::removeState(const QString& key)
{
    if (m_states.remove(key))
        emit changed();
}

// Records a key even when memory does not have it, because it may have been added on disk since
// the last load and save() would merge it in.
void Follows::drop(const QStringList& keys)
{
    bool removed = false;
    for (const QString& key : keys) {
        // remove() stands to the left of || so that it runs for each key; the other way round, the
        // first hit would skip the removals after it.
        removed = m_states.remove(key) > 0 || removed;
        m_dropped.insert(key);
    }
    if (removed)
        emit changed();
    save();
}

void Follows::unfollowSource(const QString& name)
{
    drop({followKey(name)});
}

void Follows::unfollowKey(const QString& key)
{
    drop({key});
}

// Keys are collected first because drop() changes the table being walked. The section's own key is
// added even if no state has it, so that it is recorded as dropped.
void Follows::unfollowSection(const QString& paperName, const QString& sectionName, const QUrl& feed)
{
    QStringList keys;
    for (auto it = m_states.begin(); it != m_states.end(); ++it) {
        if (it->feed == feed)
            keys << it.key();
    }
    const QString own = followKey(sectionFollowName(paperName, sectionName));
    if (!keys.contains(own))
        keys << own;
    drop(keys);
}

void Follows::dismiss(const QUrl& url)
{
    const QString key = articleURLKey(url);
    if (!m_dismissed.contains(key)) {
        m_dismissed.insert(key);
        m_dismissedOrder.append(key);
    }
    emit changed();
    writeDismissed();
}

// The file is parsed just to decide whether it must be kept aside; what is written comes from
// memory. With 405 keys mid(5) leaves out the oldest 5, and with 3 the start is held at 0. Memory
// itself is not trimmed.
void Follows::writeDismissed()
{
    const QString path = QDir(m_folder()).filePath(QStringLiteral("dismissed.json"));
    QByteArray bytes;
    switch (readFile(path, &bytes)) {
    case FileRead::missing:
        break;
    case FileRead::read:
        if (parseDismissedList(bytes))
            break;
        [[fallthrough]];
    case FileRead::broken:
        if (!keepAside(path))
            return;
        break;
    }
    // The newest keys, oldest first, as a load takes them back.
    const QStringList kept = m_dismissedOrder.mid(std::max<qsizetype>(0, m_dismissedOrder.size() - MaxDismissedInFile));
    const QByteArray json = QJsonDocument(QJsonArray::fromStringList(kept)).toJson(QJsonDocument::Compact);
    if (!writeFileAtomically(path, json))
        logLine(QStringLiteral("follows"), QStringLiteral("could not write %1").arg(path));
}

} // namespace quillmar
