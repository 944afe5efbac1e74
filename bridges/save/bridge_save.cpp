#include "bridges/save/bridge_save.h"

#include "platform/address.h"
#include "store/article_file.h"

#include <QJsonValue>
#include <QRegularExpression>

namespace quillmar::bridge {
namespace {

// The host exactly as the extension wrote it: QUrl lower-cases hosts, but the
// fallback title keeps the page's own spelling.
QString writtenHost(const QString& urlText)
{
    static const QRegularExpression authority(
        QStringLiteral(R"(^[A-Za-z][A-Za-z0-9+.\-]*://(?:[^/?#@]*@)?(\[[^\]/?#]*\]|[^/?#:]*))"));
    const QRegularExpressionMatch match = authority.match(urlText);
    return match.hasMatch() ? match.captured(1) : QString();
}

} // namespace

Result<BridgePage, BridgeReply> checkMessage(const QJsonObject& message)
{
    const QJsonValue markdown = message.value(QLatin1StringView("markdown"));
    return checkMessage(message, markdown.isString() ? std::optional<QString>(markdown.toString()) : std::nullopt);
}

namespace {

// The address test, once the message has passed the text test.
Result<BridgePage, BridgeReply> checkAddress(const QJsonObject& message, QString markdown)
{
    const QJsonValue urlValue = message.value(QLatin1StringView("url"));
    if (!urlValue.isString())
        return BridgeReply::refused(kNoPageAddress);
    const QString urlText = urlValue.toString();
    // Tolerant parsing, as browsers leave some characters unescaped in the
    // addresses they hand out (braces, bars in a query).
    const QUrl url(urlText, QUrl::TolerantMode);
    if (!isWebAddress(url))
        return BridgeReply::refused(kNoPageAddress);

    return BridgePage{std::move(markdown), url, urlText};
}

} // namespace

Result<BridgePage, BridgeReply> checkMessage(const QJsonObject& message, std::optional<QString> markdown)
{
    if (!markdown || markdown->isEmpty())
        return BridgeReply::refused(kNoArticleText);
    return checkAddress(message, std::move(*markdown));
}

Result<BridgePage, BridgeReply> checkMessage(const QJsonObject& message, const std::optional<QByteArray>& markdown)
{
    if (!markdown || markdown->isEmpty())
        return BridgeReply::refused(kNoArticleText);
    return checkAddress(message, QString());
}

QString bridgeTitle(const QJsonObject& message, const BridgePage& page)
{
    if (auto title = messageString(message, QLatin1StringView("title")))
        return *title;
    QString host = writtenHost(page.urlText);
    if (host.isEmpty())
        host = page.url.host();
    return host.isEmpty() ? QStringLiteral("Untitled") : host;
}

QString bridgeIdPrefix(const QString& title, const QDateTime& moment)
{
    // QDateTime::toString with a format writes digits only, in any locale.
    return moment.toLocalTime().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('-') + titleSlug(title);
}

QString bridgeId(const QString& prefix, const QDateTime& moment)
{
    // Whole seconds, cut toward zero, kept in 0...99999 even for a clock
    // set before 1970.
    const qint64 seconds = moment.toMSecsSinceEpoch() / 1000;
    const qint64 number = ((seconds % 100000) + 100000) % 100000;
    return prefix + QLatin1Char('-') + QString::number(number);
}

Article bridgeArticle(const QJsonObject& message, BridgePage page,
                      const QString& title, const QString& id, const QDateTime& moment)
{
    Article article;
    article.id = id;
    article.title = title;
    article.url = page.url;
    article.site = messageString(message, QLatin1StringView("siteName"));
    article.byline = messageString(message, QLatin1StringView("byline"));
    article.excerpt = messageString(message, QLatin1StringView("excerpt")).value_or(QString());
    article.lang = messageString(message, QLatin1StringView("lang"));
    article.wordCount = countWords(page.markdown);
    article.savedAt = moment;
    article.publishedAt = parseHeaderDate(messageString(message, QLatin1StringView("publishedTime")));
    article.body = std::move(page.markdown).trimmed();
    return article;
}

} // namespace quillmar::bridge
