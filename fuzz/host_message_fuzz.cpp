// What a browser extension sends the native-messaging host: frames on its
// standard input, each read and checked before anything is saved.
#include "bridges/host/message_json.h"
#include "bridges/host/native_messaging.h"
#include "bridges/save/bridge_save.h"

#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace quillmar::bridge;
    // The body alone, as the JSON reader sees it, and as the host reads it
    // with the page's Markdown held apart: both must be the same message.
    const QByteArrayView body(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto message = parseMessageObject(body);
    const auto held = parseMessageHolding(body, QLatin1StringView("markdown"));
    // The host's own reading, the held text decoded as UTF-8 in place.
    const auto bytes = parseMessageHoldingUtf8(body.toByteArray(), QLatin1StringView("markdown"));
    if (message.has_value() != held.has_value() || held.has_value() != bytes.has_value())
        std::abort();
    if (message) {
        QJsonObject rebuilt = held->object;
        if (held->held)
            rebuilt.insert(QStringLiteral("markdown"), *held->held);
        if (rebuilt != *message || bytes->object != held->object)
            std::abort();
        if (bytes->held.has_value() != held->held.has_value() || (held->held && *bytes->held != held->held->toUtf8()))
            std::abort();
        const auto page = checkMessage(*message);
        (void)page;
    }
    // The same bytes as the host's input stream: frames read one after
    // another until one cannot be taken.
    const int fd = ::memfd_create("fuzz-frames", MFD_CLOEXEC);
    if (fd < 0)
        return 0;
    if (size > 0 && ::write(fd, data, size) != ssize_t(size)) {
        ::close(fd);
        return 0;
    }
    ::lseek(fd, 0, SEEK_SET);
    for (int frames = 0; frames < 64; ++frames) {
        if (!readHeldMessage(fd))
            break;
    }
    ::close(fd);
    return 0;
}
