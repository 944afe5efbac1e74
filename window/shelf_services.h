#pragma once

// What the list's publication headers and the Daily shelf reach outside
// the window: the follow service and the publishers' pace, and the shelf's
// operations on suggestions. The window sets them; tests give fakes. Main
// thread only.

#include "store/article.h"
#include "suggestions/state/daily.h"

#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace quillmar {

struct PublicationServices {
    std::function<bool(const QString& name)> isFollowing;
    // True when a feed was found and the publication is followed.
    std::function<QCoro::Task<bool>(QString name, QUrl source)> followSource;
    std::function<void(const QString& name)> unfollowSource;
    // The publishers' pace as the settings hold it now: read once for each
    // frame, as a frame asks about every publication it shows.
    struct Pace {
        std::function<bool(const QUrl&)> isFast;
        std::function<bool(const QUrl&)> isPaced;
    };
    std::function<Pace()> readPace;
    // Looks at the publisher's feed once and records its pace.
    std::function<QCoro::Task<>(QUrl source)> learnPace;
    // The address belongs to a known paper with sections.
    std::function<bool(const QUrl&)> offersSections;
};

struct DailyShelfOperations {
    // The library article or a preview for a suggestion's address; none
    // when it cannot be fetched.
    std::function<QCoro::Task<std::optional<Article>>(QUrl)> fetchPreview;
    // Turns the suggestion's preview into a saved article and drops it from
    // the shelf; none when there is no preview.
    std::function<std::optional<Article>(const DailyRead&)> keep;
    std::function<void(const QUrl&)> praise;
    std::function<void(const DailyRead&)> decline;
    std::function<void(const QUrl&)> remove;
    // The preview with the address's URL key, if any.
    std::function<std::optional<Article>(const QUrl&)> findPreview;
};

} // namespace quillmar
