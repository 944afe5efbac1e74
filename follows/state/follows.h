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

// Main thread only. Made by the library on first use; `folder` answers the
// library folder at the moment of each call.
class Follows final : public QObject {
    Q_OBJECT
public:
    explicit Follows(std::function<QString()> folder, QObject* parent = nullptr);

    const FollowTable& states() const { return m_states; }
    const QSet<QString>& dismissed() const { return m_dismissed; }

    // Reads both files again and merges them into memory. A missing file
    // counts as empty; a file that cannot be read or decoded leaves memory as
    // it is, so a half-synced or damaged file never wipes the follows.
    void load();

signals:
    void changed();

private:
    std::function<QString()> m_folder;
    FollowTable m_states;
    QSet<QString> m_dismissed;
};

} // namespace quillmar
