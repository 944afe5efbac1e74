#pragma once

#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace quillmar {

// A request to open the sign-in browser, for an article or at an address.
struct SignInRequest {
    QUuid id;
    std::optional<QString> articleID;
    std::optional<QUrl> start;

    bool operator==(const SignInRequest&) const = default;
};

} // namespace quillmar
