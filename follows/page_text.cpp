#include "follows/page_text.h"

#include "follows/feed_fetch.h"
#include "platform/http.h"

#include <QStringDecoder>

namespace quillmar {
namespace detail {
namespace {

// How many bytes at the end form the start of a UTF-8 sequence that the cut
// left incomplete (0 when the end is whole).
qsizetype cutOffTail(const QByteArray& bytes)
{
    const qsizetype n = bytes.size();
    for (qsizetype back = 1; back <= 3 && back <= n; ++back) {
        const uchar c = uchar(bytes[n - back]);
        if ((c & 0xC0) == 0x80)
            continue; // a continuation byte: look further back for the lead
        const int length = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
        return length > back ? back : 0;
    }
    return 0;
}

} // namespace

QString decodePageText(const QByteArray& bytes, bool cut)
{
    const QByteArray whole = cut ? bytes.left(bytes.size() - cutOffTail(bytes)) : bytes;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(whole);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes);
}

} // namespace detail

QCoro::Task<std::optional<QString>> fetchPageText(QUrl url, std::chrono::milliseconds timeout, AddressTest allowed)
{
    co_return (co_await fetchPageTextAnswering(std::move(url), timeout, std::move(allowed))).text;
}

QCoro::Task<FetchedPage> fetchPageTextAnswering(QUrl url, std::chrono::milliseconds timeout, AddressTest allowed)
{
    HttpRequest request{std::move(url), browserUserAgent()};
    request.allowed = std::move(allowed);
    request.timeoutMs = int(timeout.count());
    request.maxBytes = MaxPageTextBytes;
    request.keepHead = true;
    const auto answer = co_await fetch(std::move(request));
    if (!answer.ok())
        co_return FetchedPage{std::nullopt, answeredDespite(answer.error())};
    if (answer->status != 200)
        co_return FetchedPage{std::nullopt, true};
    co_return FetchedPage{detail::decodePageText(answer->body, answer->truncated), true};
}

} // namespace quillmar
