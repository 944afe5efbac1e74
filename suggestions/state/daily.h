#pragma once

// What the daily shelf remembers: the suggestions of the day and the lists
// the pick reads, kept in the library folder's daily.json.

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

namespace quillmar {

// One suggestion.
struct DailyRead {
    QUrl url;
    QString title;
    QString site;
    QString summary;
    QString why;
    bool paywalled = false;
    double score = 0;

    bool operator==(const DailyRead&) const = default;
};

size_t qHash(const DailyRead& read, size_t seed = 0);

// The stored state. Lists are oldest first.
struct DailyState {
    QString day; // "yyyy-MM-dd" of the last pick; empty in a fresh state
    QList<DailyRead> items;
    QStringList seen;
    QStringList declined;
    std::optional<QStringList> praised;
    std::optional<QStringList> praisedURLs;
    QStringList sources;

    bool operator==(const DailyState&) const = default;
};

// daily.json: pretty-printed, keys sorted, slashes unescaped; an absent
// `praised` or `praisedURLs` is left out.
QByteArray dailyStateJSON(const DailyState& state);
// The whole file or nothing: none when a required key is missing, of the
// wrong type, or an item's address does not parse.
std::optional<DailyState> parseDailyState(const QByteArray& bytes);

// Today's local calendar day, "yyyy-MM-dd".
QString dailyDay();

// Main thread only. Made by the library on first use; `folder` answers the
// library folder at the moment of each call.
class Daily final : public QObject {
    Q_OBJECT
public:
    explicit Daily(std::function<QString()> folder, QObject* parent = nullptr);

    const QList<DailyRead>& items() const { return m_items; }
    bool working() const { return m_working; }
    bool preparing() const { return m_preparing; }
    const DailyState& state() const { return m_state; }

    // For the shelf's operations. Changing the items announces `changed`;
    // the others announce nothing of their own.
    void setItems(QList<DailyRead> items);
    void setWorking(bool working) { m_working = working; }
    void setPreparing(bool preparing) { m_preparing = preparing; }
    void setState(DailyState state) { m_state = std::move(state); }
    // Tells the views that read the praise from `state` to redraw; the
    // library's own signal is not sent.
    void announceState() { emit stateChanged(); }

    // Starts the preparation of the shown items' previews; it calls
    // setPreparing(false) when it ends. Set once by the application.
    using Preparation = std::function<void(QList<QUrl> addresses)>;
    void setPreparation(Preparation preparation) { m_preparation = std::move(preparation); }

    // Reads daily.json when the folder changed since the last load (always the
    // first time), then publishes.
    void load();
    // Writes the state to the current folder's daily.json.
    void save();
    // Shows today's stored items when the shelf is on ("dailyReadsTry").
    void publish();

signals:
    // `items` changed; the library passes this on to its own signal.
    void changed();
    // Only `state` changed (a praise); not passed on to the library.
    void stateChanged();

private:
    QString filePath() const;

    std::function<QString()> m_folder;
    QList<DailyRead> m_items;
    bool m_working = false;
    DailyState m_state;
    std::optional<QString> m_loadedFrom;
    bool m_preparing = false;
    Preparation m_preparation;
    // The file read last existed but did not decode: kept aside before the
    // first save writes over it.
    bool m_unreadable = false;
};

} // namespace quillmar
