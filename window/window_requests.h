#pragma once

// Two records the window holds while a sheet is open. They belong with the
// sheets that show them (quote cards, the sign-in browser); they live here
// until those arrive, and move there without change.

#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace quillmar {

// A quote being shared: a fresh id per share, so each share opens a new sheet.
struct SharedQuote {
    QUuid id;
    QString text;   // the selection, line feeds made spaces
    QString before; // page text just before it
    QString after;  // and just after
    QString title;
    QString site;
    std::optional<QString> byline;
    QUrl url;

    bool operator==(const SharedQuote&) const = default;
};

// A request to open the sign-in browser, for an article or at an address.
struct SignInRequest {
    QUuid id;
    std::optional<QString> articleID;
    std::optional<QUrl> start;

    bool operator==(const SignInRequest&) const = default;
};

} // namespace quillmar
