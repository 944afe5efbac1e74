#pragma once

#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "store/article.h"
#include "suggestions/daily_pick.h"
#include "suggestions/daily_previews.h"

namespace quillmar {

class Library;


// Runs the pick at most once a day (unless forced) while the shelf is on,
// stores it and publishes. Returns when a started pick has been stored.
using DailyPicker = std::function<QCoro::Task<DailyPickResult>(DailyPickInput)>;
QCoro::Task<> refreshDaily(Library& library, bool force, DailyPicker pick);

// Toggles the praise of a suggestion (by URL key); the suggestion stays.
void praiseDaily(Library& library, const QUrl& url);
// Drops the suggestion with exactly this address and remembers its text.
void declineDaily(Library& library, const DailyRead& read);
// Drops every suggestion with the URL key of `url`; writes nothing when none.
void removeDaily(Library& library, const QUrl& url);

inline constexpr int dailySeenLimit = 600;
inline constexpr int dailyDeclinedLimit = 60;
inline constexpr int dailyPraisedLimit = 60;
inline constexpr int dailyPraisedURLLimit = 120;

} // namespace quillmar
