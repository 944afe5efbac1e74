/*
 * Supplies the saving tests with a scripted page source, ready-made records, articles and
 * pictures, and a bounded wait. The fake source stands in for real extraction: a test fills its
 * tables first, then reads back which addresses were asked for.
 */
#include "saving/tests/support/saving_fixtures.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QImageWriter>
#include <QThread>

#include <QCoro/QCoroTimer>

#include <chrono>

namespace quillmar::testing {

QCoro::Task<ExtractResult> FakePageSource::extract(QUrl address)
{
    // Noted before the wait, so a test can see the request while the answer is still pending.
    asked.append(address);
    if (delayMs > 0)
        co_await QCoro::sleepFor(std::chrono::milliseconds(delayMs));
    const QString key = address.toString();
    if (m_pages.contains(key))
        co_return m_pages.value(key);
    // A page in the table wins over a failure for the same address. failureText is read after the
    // wait, so a change made meanwhile takes effect.
    co_return ExtractError{m_failures.value(key, failureText)};
}

Extracted page(const QString& title, const QString& markdown)
{
    Extracted record;
    record.title = title;
    record.markdown = markdown;
    return record;
}

QString words(int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << QStringLiteral("word");
    return list.join(QLatin1Char(' '));
}

QByteArray pictureBytes(int width, int height, const char* format, QColor fill)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(fill);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.write(image);
    return buffer.buffer();
}

Article webArticle(const QString& id, const QUrl& url, const QString& body, int wordCount)
{
    Article article;
    article.id = id;
    article.title = QStringLiteral("A title");
    article.url = url;
    article.savedAt = QDateTime(QDate(2025, 5, 1), QTime(9, 0), Qt::UTC);
    article.body = body;
    article.wordCount = wordCount;
    return article;
}

bool waitUntil(const std::function<bool()>& done, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Gives up the processor briefly between rounds, since processEvents returns at once when
        // nothing is pending.
        QThread::msleep(1);
    }
    return true;
}

} // namespace quillmar::testing
