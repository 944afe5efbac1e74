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
#include <utility>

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

// Where `utf8` lies once trimmed as QString::trimmed() trims: white space
// code points off both ends.
std::pair<qsizetype, qsizetype> trimmedRange(QByteArrayView utf8)
{
    const auto* const data = reinterpret_cast<const unsigned char*>(utf8.data());
    qsizetype from = 0;
    qsizetype to = utf8.size();
    // The length of the sequence that `lead` opens; white space is only ever
    // one, two or three bytes, and the text is well-formed UTF-8.
    const auto sequenceLength = [](unsigned char lead) {
        return lead < 0xE0 ? (lead < 0xC0 ? 1 : 2) : (lead < 0xF0 ? 3 : 4);
    };
    const auto codePoint = [&](qsizetype at, int length) {
        char32_t c = length == 1 ? data[at] : data[at] & (0x7F >> length);
        for (int i = 1; i < length; ++i)
            c = (c << 6) | (data[at + i] & 0x3F);
        return c;
    };
    while (from < to) {
        const int length = int(std::min<qsizetype>(sequenceLength(data[from]), to - from));
        if (!QChar::isSpace(codePoint(from, length)))
            break;
        from += length;
    }
    while (to > from) {
        qsizetype start = to - 1;
        while (start > from && (data[start] & 0xC0) == 0x80)
            --start;
        if (!QChar::isSpace(codePoint(start, int(to - start))))
            break;
        to = start;
    }
    return {from, to - from};
}

} // namespace

std::optional<QJsonObject> readMessage(int fd)
{
    const std::optional<QByteArray> body = readFrame(fd);
    return body ? parseMessageObject(*body) : std::nullopt;
}

std::optional<HeldUtf8Message> readHeldMessage(int fd)
{
    std::optional<QByteArray> body = readFrame(fd);
    return body ? parseMessageHoldingUtf8(std::move(*body), QLatin1StringView("markdown")) : std::nullopt;
}

bool writeReply(int fd, const QJsonObject& reply)
{
    const QByteArray json = QJsonDocument(reply).toJson(QJsonDocument::Compact);
    const std::uint32_t length = std::uint32_t(json.size());
    return writeAll(fd, QByteArrayView(reinterpret_cast<const char*>(&length), sizeof length))
        && writeAll(fd, json);
}

BridgeReply saveFromHost(HeldUtf8Message held, Durability durability)
{
    const QJsonObject& message = held.object;
    auto page = checkMessage(message, held.held);
    if (!page)
        return page.error();
    // The lookup the application drains from: none when the Inbox cannot be had.
    const QString inbox = folders::inboxFolder();
    if (inbox.isEmpty())
        return BridgeReply::refused(kNoSharedFolder);

    const QDateTime moment = Clock::now();
    const QString title = bridgeTitle(message, *page);
    const QString id = bridgeId(bridgeIdPrefix(title, moment), moment);
    Article article = bridgeArticle(message, std::move(page).value(), title, id, moment);
    QByteArray markdown = std::move(*held.held);
    article.wordCount = countWordsUtf8(markdown);
    const auto [from, length] = trimmedRange(markdown);
    const auto placed = placeArticleFile(inbox, id, writeArticleFileUtf8(article, std::move(markdown), from, length),
                                         durability);
    if (!placed)
        return BridgeReply::refused(placed.error().text);
    return BridgeReply::saved(title);
}

void serveMessages(int in, int out, Durability durability)
{
    while (std::optional<HeldUtf8Message> message = readHeldMessage(in)) {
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
