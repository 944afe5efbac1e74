#pragma once

// The memory of what the user follows, kept in the library folder's
// follows.json and dismissed.json so it travels with the library.

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

namespace quillmar {

// One followed source: a site or newsletter, or a section of a paper.
struct FollowState {
    QUrl source;
    QStringList seen;                 // URL keys of feed items already dealt with
    std::optional<QDateTime> checked; // none while the follow is being set up
    std::optional<QUrl> feed;         // paper sections only
    std::optional<QString> name;
    std::optional<QHash<QString, int>> tries;
    std::optional<bool> blocked;

    bool operator==(const FollowState&) const = default;
};

// Keyed by the lower-cased name (for a section: "paper › section").
using FollowTable = QMap<QString, FollowState>;

// follows.json: pretty-printed, members sorted, dates as UTC internet
// date-times without fractions. `source` and `seen` always; the rest only
// when present.
QByteArray followsJSON(const FollowTable& table);
// The whole file or nothing: none when any state is malformed.
std::optional<FollowTable> parseFollowsJSON(const QByteArray& bytes);
// dismissed.json: a JSON array of URL keys; none when it is not one.
std::optional<QSet<QString>> parseDismissedJSON(const QByteArray& bytes);
// The same file's keys in its own order (oldest first), duplicates dropped.
std::optional<QStringList> parseDismissedList(const QByteArray& bytes);

// The most turned-down keys dismissed.json keeps: the newest ones.
inline constexpr qsizetype MaxDismissedInFile = 400;

// The key of a followed site or newsletter, and of a paper's section.
QString followKey(const QString& name);
QString sectionFollowName(const QString& paperName, const QString& sectionName);

// Main thread only. Made by the library on first use; `folder` answers the
// library folder at the moment of each call.
class Follows final : public QObject {
    Q_OBJECT
public:
    explicit Follows(std::function<QString()> folder, QObject* parent = nullptr);

    const FollowTable& states() const { return m_states; }
    const QSet<QString>& dismissed() const { return m_dismissed; }
    // The turned-down keys in the order they were turned down (a load takes
    // the file's order).
    const QStringList& dismissedOrder() const { return m_dismissedOrder; }
    // Keys unfollowed since this object was made; never stored.
    const QSet<QString>& dropped() const { return m_dropped; }
    // A follow check is running.
    bool sweeping() const { return m_sweeping; }
    void setSweeping(bool sweeping) { m_sweeping = sweeping; }

    // Reads both files again and merges them into memory. A missing file
    // counts as empty; a file that cannot be read or decoded leaves memory as
    // it is, so a half-synced or damaged file never wipes the follows. A state
    // in the file without `checked` is not taken: only this program's own
    // follows being set up lack it, and they live in memory alone.
    void load();
    // Writes follows.json merged with what is on disk: memory wins, keys only
    // on disk stay, dropped keys go. Follows still being set up are never
    // written. A file that is there but cannot be decoded is first kept
    // beside it under a new name, so nothing in it is lost to this write.
    void save();

    bool isFollowing(const QString& name) const { return m_states.contains(followKey(name)); }

    // Each removes its keys, records them as dropped and saves.
    void unfollowSource(const QString& name);
    void unfollowKey(const QString& key);
    // The section's own key and every state reading its feed.
    void unfollowSection(const QString& paperName, const QString& sectionName, const QUrl& feed);

    // Turns an item down for good and writes the newest 400 keys.
    void dismiss(const QUrl& url);

    // The follow operations over this table (follows/follow.h, the check).
    // Each announces the change.
    void setState(const QString& key, FollowState state);
    void removeState(const QString& key);
    // Following a key again takes it out of `dropped`.
    void undrop(const QString& key) { m_dropped.remove(key); }

signals:
    void changed();

private:
    void drop(const QStringList& keys);
    void writeDismissed();

    std::function<QString()> m_folder;
    FollowTable m_states;
    QSet<QString> m_dismissed;
    QStringList m_dismissedOrder;
    QSet<QString> m_dropped;
    bool m_sweeping = false;
};

} // namespace quillmar
