#include "bridges/safari-extension/safari_handler.h"

#include "bridges/save/bridge_save.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "store/article_file.h"

#include <QDir>
#include <QJsonObject>

namespace quillmar::extension {

namespace {

// The cloud library folder: "Documents" in the cloud container, when the user
// has one and it can be made. Anything else quietly means no cloud folder.
std::optional<QString> cloudFolder()
{
    const QString container = folders::cloudContainer();
    if (container.isEmpty())
        return std::nullopt;
    const QString documents = container + QStringLiteral("/Documents");
    if (!QDir().mkpath(documents))
        return std::nullopt;
    return documents;
}

// True when the cloud folder already holds this page, saved on the same day
// under the same title: only files whose names start with that date and slug
// are read, so a large library costs one listing.
bool savedThereToday(const QString& folder, const QString& prefix, const QUrl& url)
{
    const QString key = articleURLKey(url);
    const QStringList names = QDir(folder).entryList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::NoSort);
    for (const QString& name : names) {
        if (!name.startsWith(prefix) || !name.endsWith(QLatin1String(".md")))
            continue;
        QString text;
        if (!readUtf8File(folder + QLatin1Char('/') + name, &text))
            continue;
        const std::optional<Article> article = readArticleFile(text, name.chopped(3));
        if (article && articleURLKey(article->url) == key)
            return true;
    }
    return false;
}

std::optional<QJsonObject> dictionary(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::QVariantMap:
        return QJsonObject::fromVariantMap(value.toMap());
    case QMetaType::QVariantHash:
        return QJsonObject::fromVariantHash(value.toHash());
    case QMetaType::QJsonObject:
        return value.toJsonObject();
    default:
        return std::nullopt;
    }
}

} // namespace

bridge::BridgeReply saveFromSafari(const QJsonObject& message, bridge::Durability durability)
{
    using bridge::BridgeReply;
    const auto page = bridge::checkMessage(message);
    if (!page)
        return page.error();

    const std::optional<QString> cloud = cloudFolder();
    // Without the group container's Inbox there is nowhere to fall back to,
    // so even a reachable cloud folder is not used.
    const QString inbox = folders::inboxFolder();
    if (inbox.isEmpty())
        return BridgeReply::refused(bridge::kNoSharedFolder);

    const QDateTime moment = Clock::now();
    const QString title = bridge::bridgeTitle(message, *page);
    const QString prefix = bridge::bridgeIdPrefix(title, moment);
    if (cloud && savedThereToday(*cloud, prefix, page->url))
        return BridgeReply::alreadySaved(title);

    const QString id = bridge::bridgeId(prefix, moment);
    Article article = bridge::bridgeArticle(message, *page, title, id, moment);
    if (cloud) {
        article.arrival = QStringLiteral("safari");
        if (bridge::placeArticleFile(*cloud, id, writeArticleFile(article).toUtf8(), durability))
            return BridgeReply::saved(title);
        // The cloud copy failed; the Inbox still gets the page to the library.
        article.arrival.reset();
    }
    const auto placed = bridge::placeArticleFile(inbox, id, writeArticleFile(article).toUtf8(), durability);
    if (!placed)
        return BridgeReply::refused(placed.error().text);
    return BridgeReply::saved(title);
}

QJsonObject requestMessage(const QVariantList& inputItems)
{
    if (inputItems.isEmpty() || inputItems.first().metaType() != QMetaType::fromType<ExtensionItem>())
        return {};
    const ExtensionItem item = inputItems.first().value<ExtensionItem>();
    if (!item.userInfo)
        return {};
    return dictionary(item.userInfo->value(kMessageKey)).value_or(QJsonObject());
}

void SafariWebExtensionHandler::beginRequest(ExtensionContext& context)
{
    const bridge::BridgeReply reply = saveFromSafari(requestMessage(context.inputItems()));
    ExtensionItem answer;
    answer.userInfo = QVariantMap{{kMessageKey, reply.toJson().toVariantMap()}};
    context.completeRequest({answer});
}

} // namespace quillmar::extension

quillmar::extension::RequestHandling* quillmar_extension_principal()
{
    return new quillmar::extension::SafariWebExtensionHandler;
}
