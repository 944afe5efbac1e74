#pragma once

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

} // namespace quillmar
