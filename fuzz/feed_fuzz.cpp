// A feed body from any site the user follows.
#include "follows/feed_reader.h"

#include <QByteArray>
#include <QUrl>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const QUrl base(QStringLiteral("https://example.com/feed"));
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto items = quillmar::readFeedBody(bytes, base);
    (void)items;
    return 0;
}
