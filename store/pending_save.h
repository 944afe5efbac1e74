#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace quillmar {

// A link being saved, shown as a row of its own until the article exists.
// `error` holds the failure text once the save has failed; none while saving.
struct PendingSave {
    QString id;
    QUrl url;
    std::optional<QString> error;

    bool operator==(const PendingSave&) const = default;
};

// Progress of the running import queue.
struct ImportProgress {
    int done = 0;
    int total = 0;

    bool operator==(const ImportProgress&) const = default;
};

} // namespace quillmar
