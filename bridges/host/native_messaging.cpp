#include "bridges/host/native_messaging.h"

#include "bridges/host/message_json.h"
#include "bridges/save/bridge_save.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "store/article_file.h"

#include <QJsonDocument>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace quillmar::bridge {
namespace {

// A lying length must not make us reserve 64 MiB before a byte arrives: each
// read asks for at most this much, and the buffer doubles as bytes come.
constexpr qsizetype kReadChunk = 1 << 20;

// Reads until `size` bytes have come or the input ends; answers the count.
qsizetype readFully(int fd, char* data, qsizetype size)
{
    qsizetype got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, data + got, size_t(size - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    return got;
}

// One frame's body; none at the end of input and for a length of 0 or over
// the limit.
std::optional<QByteArray> readFrame(int fd)
{
    std::uint32_t length = 0;
    if (readFully(fd, reinterpret_cast<char*>(&length), sizeof length) != sizeof length)
        return std::nullopt;
    if (length == 0 || length > kMaxMessageLength)
        return std::nullopt;

    QByteArray body;
    while (body.size() < qsizetype(length)) {
        const qsizetype offset = body.size();
        const qsizetype wanted = std::min<qsizetype>(qsizetype(length) - offset, kReadChunk);
        if (body.capacity() < offset + wanted)
            body.reserve(std::min<qsizetype>(length, std::max(2 * body.capacity(), offset + wanted)));
        body.resize(offset + wanted);
        const qsizetype got = readFully(fd, body.data() + offset, wanted);
        body.resize(offset + got);
        if (got < wanted)
            break;
    }
    return body;
}

} // namespace

std::optional<QJsonObject> readMessage(int fd)
{
    const std::optional<QByteArray> body = readFrame(fd);
    return body ? parseMessageObject(*body) : std::nullopt;
}

std::optional<HeldMessage> readHeldMessage(int fd)
{
    const std::optional<QByteArray> body = readFrame(fd);
    return body ? parseMessageHolding(*body, QLatin1StringView("markdown")) : std::nullopt;
}

bool writeReply(int fd, const QJsonObject& reply)
{
    const QByteArray json = QJsonDocument(reply).toJson(QJsonDocument::Compact);
    const std::uint32_t length = std::uint32_t(json.size());
    return writeAll(fd, QByteArrayView(reinterpret_cast<const char*>(&length), sizeof length))
        && writeAll(fd, json);
}

BridgeReply saveFromHost(HeldMessage held, Durability durability)
{
    const QJsonObject& message = held.object;
    auto page = checkMessage(message, std::move(held.held));
    if (!page)
        return page.error();
    // The lookup the application drains from: none when the Inbox cannot be had.
    const QString inbox = folders::inboxFolder();
    if (inbox.isEmpty())
        return BridgeReply::refused(kNoSharedFolder);

    const QDateTime moment = Clock::now();
    const QString title = bridgeTitle(message, *page);
    const QString id = bridgeId(bridgeIdPrefix(title, moment), moment);
    const Article article = bridgeArticle(message, std::move(page).value(), title, id, moment);
    const auto placed = placeArticleFile(inbox, id, writeArticleFileUtf8(article), durability);
    if (!placed)
        return BridgeReply::refused(placed.error().text);
    return BridgeReply::saved(title);
}

void serveMessages(int in, int out, Durability durability)
{
    while (std::optional<HeldMessage> message = readHeldMessage(in)) {
        // A browser that stopped listening only loses this reply; the next
        // read tells whether it is still sending.
        (void)writeReply(out, saveFromHost(std::move(*message), durability).toJson());
    }
}

int hostMain()
{
    // The browser may close our output before we answer; that must end the
    // program through the next read, not through a signal.
    std::signal(SIGPIPE, SIG_IGN);
    serveMessages(STDIN_FILENO, STDOUT_FILENO);
    return 0;
}

} // namespace quillmar::bridge
