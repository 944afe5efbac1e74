/*
 * Answers requests from other programs with a sentence to show. Each request asks for the library
 * anew, answers "not ready" when there is none, and waits for its start before using it. Saving
 * then checks the address and runs the save function, while the other two work on the list of
 * unarchived articles through plain functions that need no library. Those functions rely on the
 * order of the list they are given.
 */
#include "app/intents.h"

#include "platform/defaults.h"
#include "platform/notification_center.h"
#include "saving/save_link.h"
#include "store/library.h"
#include "window/web_link.h"

#include <cmath>

namespace quillmar {

namespace {

// The comparison is written so that a speed of 0, a negative one or NaN falls to 230; exactly 80
// is kept.
double speedOf(double wordsPerMinute) { return wordsPerMinute >= 80 ? wordsPerMinute : 230; }

double storedWordsPerMinute() { return Defaults::shared().number(QStringLiteral("wordsPerMinute")); }

bool isUnread(const Article& article) { return !article.arriving && !article.readAt; }

} // namespace

int readingMinutes(const Article& article, double wordsPerMinute)
{
    double words = article.wordCount;
    // Only an article well under way counts by what is left: 1000 words at progress 0.5 and speed
    // 230 make 500 / 230, so 2 minutes. At 0.96 it counts in full again, 4 minutes.
    if (article.progress > 0.02 && article.progress < 0.95)
        words = (1 - article.progress) * article.wordCount;
    const int minutes = static_cast<int>(std::round(words / speedOf(wordsPerMinute)));
    return std::max(minutes, 1);
}

QString readingTimeText(int minutes)
{
    QString text;
    int shown = minutes;
    if (minutes >= 60) {
        const int hours = minutes / 60;
        shown = minutes % 60;
        text = QString::number(hours) + QStringLiteral(" hour") + (hours == 1 ? QString() : QStringLiteral("s")) +
               QLatin1Char(' ');
    }
    return text + QString::number(shown) + QStringLiteral(" minute") + (shown == 1 ? QString() : QStringLiteral("s"));
}

// Each article is rounded before adding, and none counts below a minute: two unread ones of 100
// words give 2 minutes in all, though together they would round to 1.
IntentAnswer unreadCountAnswer(const QList<Article>& unarchived, double wordsPerMinute)
{
    int count = 0;
    int total = 0;
    for (const Article& article : unarchived) {
        if (!isUnread(article))
            continue;
        ++count;
        total += readingMinutes(article, wordsPerMinute);
    }
    if (count == 0)
        return {kNothingUnreadDialog, 0};
    return {QString::number(count) + QStringLiteral(" article") + (count == 1 ? QString() : QStringLiteral("s")) +
                QStringLiteral(" to read, about ") + readingTimeText(total) + QLatin1Char('.'),
            count};
}

std::optional<Article> latestToRead(const QList<Article>& unarchived)
{
    for (const Article& article : unarchived)
        if (isUnread(article))
            return article;
    // Nothing is unread, so one that was read before will do.
    for (const Article& article : unarchived)
        if (!article.arriving)
            return article;
    return std::nullopt;
}

Intents::Intents(std::function<Library*()> library, SaveLink saveLink)
    : m_library(std::move(library)), m_saveLink(std::move(saveLink))
{
    // The qualified name is needed: inside this class plain saveLink would find the member and not
    // the free function.
    if (!m_saveLink)
        m_saveLink = [](Library& library, QUrl address) { return quillmar::saveLink(library, address); };
}

QCoro::Task<IntentAnswer> Intents::saveLink(QString address)
{
    Library* library = m_library();
    if (!library)
        co_return IntentAnswer{kNotReadyDialog};
    auto starting = library->start();
    co_await starting;
    // Every program of the session can ask this: only what the add-link row
    // would take is fetched, never a local file or another scheme.
    if (address.size() > kMaxIntentAddressLength)
        co_return IntentAnswer{kNotSavedDialog};
    // The length was checked first, so an overlong address never gets to the parser.
    const std::optional<QUrl> url = webLinkURL(address);
    if (!url)
        co_return IntentAnswer{kNotSavedDialog};
    auto saving = m_saveLink(*library, *url);
    const std::optional<Article> article = co_await saving;
    if (!article)
        co_return IntentAnswer{kNotSavedDialog};
    co_return IntentAnswer{QStringLiteral("Saved: ") + article->title + QLatin1Char('.')};
}

QCoro::Task<IntentAnswer> Intents::readLatest()
{
    Library* library = m_library();
    if (!library)
        co_return IntentAnswer{kNotReadyDialog};
    auto starting = library->start();
    co_await starting;
    const std::optional<Article> article = latestToRead(library->unarchivedArticles());
    if (!article)
        co_return IntentAnswer{kNothingUnreadDialog};
    // Stored before the notice goes out, so that a listener which reads the setting on hearing it
    // finds this article's id.
    Defaults::shared().setValue(QStringLiteral("readOnOpen"), article->id);
    NotificationCenter::shared().post(QStringLiteral("quillmar.readOnOpen"), article->id);
    co_return IntentAnswer{QStringLiteral("Reading ") + article->title + QLatin1Char('.')};
}

QCoro::Task<IntentAnswer> Intents::unreadCount()
{
    Library* library = m_library();
    if (!library)
        co_return IntentAnswer{kNotReadyDialog, 0};
    auto starting = library->start();
    co_await starting;
    // The speed is read at each request, so a changed setting counts from the next answer on.
    co_return unreadCountAnswer(library->unarchivedArticles(), storedWordsPerMinute());
}

} // namespace quillmar
