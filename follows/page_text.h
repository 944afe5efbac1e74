#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include "platform/http.h"

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

namespace quillmar {

// Only the head of a page is read as text: enough for its link tags, title
// and metadata.
inline constexpr qsizetype MaxPageTextBytes = 400000;

// The first 400,000 bytes of the page at `url` (HTTP 200 only, under the
// browser identity) as text, or nothing. Reading stops at the cap; the bytes
// read are used. `allowed` guards the address and each redirect.
QCoro::Task<std::optional<QString>> fetchPageText(QUrl url, std::chrono::milliseconds timeout,
                                                  AddressTest allowed = {});

// The same, and whether an HTTP answer came at all (any status).
struct FetchedPage {
    std::optional<QString> text;
    bool answered = false;
};
QCoro::Task<FetchedPage> fetchPageTextAnswering(QUrl url, std::chrono::milliseconds timeout,
                                                AddressTest allowed = {});

namespace detail {

// UTF-8 when the bytes are UTF-8, else ISO Latin 1 (which always succeeds).
// When the cap cut the page (`cut`), a character left incomplete at the very
// end does not count against UTF-8: a page would otherwise turn to Latin 1
// whenever the cap fell inside a character.
QString decodePageText(const QByteArray& bytes, bool cut);

} // namespace detail
} // namespace quillmar
