#pragma once

// The three things other programs may ask of a running Quillmar: save a
// link, open the newest unread article to listen to it, and tell how much is
// waiting. Each answers with the sentence the desktop shows. Main thread only.

#include "store/article.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace quillmar {

class Library;

struct IntentAnswer {
    QString dialog;
    int count = 0; // the unread count; 0 for the other intents
};

inline const QString kNotReadyDialog = QStringLiteral("Quillmar is not ready yet.");
inline const QString kNotSavedDialog = QStringLiteral("That page could not be saved.");
inline const QString kNothingUnreadDialog = QStringLiteral("You have nothing unread.");

// Any program of the session can ask: an address longer than this is
// refused without being looked at further.
constexpr int kMaxIntentAddressLength = 8192;

// Minutes of reading left in one article at `wordsPerMinute` (below 80
// counts as 230): at least 1.
int readingMinutes(const Article& article, double wordsPerMinute);
// "45 minutes", "1 hour 5 minutes", "2 hours 0 minutes", "1 minute".
QString readingTimeText(int minutes);
// The count's answer over the unarchived articles, newest first.
IntentAnswer unreadCountAnswer(const QList<Article>& unarchived, double wordsPerMinute);
// The article to read: the newest never read and not arriving, else the
// newest not arriving; none when there is neither.
std::optional<Article> latestToRead(const QList<Article>& unarchived);

// The intents over a library (none: not ready yet). `saveLink` saves an
// address as asked; tests give a stand-in.
class Intents {
public:
    using SaveLink = std::function<QCoro::Task<std::optional<Article>>(Library&, QUrl)>;
    explicit Intents(std::function<Library*()> library, SaveLink saveLink = {});

    // Only a web address the add-link row would take is saved.
    QCoro::Task<IntentAnswer> saveLink(QString address);
    // Stores "readOnOpen" and posts "quillmar.readOnOpen" for the window.
    QCoro::Task<IntentAnswer> readLatest();
    QCoro::Task<IntentAnswer> unreadCount();

private:
    std::function<Library*()> m_library;
    SaveLink m_saveLink;
};

} // namespace quillmar
