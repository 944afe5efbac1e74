#pragma once

// What the Follows window offers: the sites the user often saves from, and
// the name under which a site typed by its address is followed.

#include "follows/state/follows.h"
#include "store/article.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace quillmar {

class Library;

struct FollowSuggestion {
    QString name;  // the articles' `site`, exactly
    int count = 0; // articles counted for it
    QUrl source;   // the most recently saved article's address

    bool operator==(const FollowSuggestion&) const = default;
};

inline constexpr int SuggestionMinimum = 3;
inline constexpr int SuggestionCount = 5;

// "You often save from": sites with at least three articles, not followed
// yet and not fast publishers, the most saved first, at most five.
QList<FollowSuggestion> followSuggestions(const QList<Article>& articles, const FollowTable& states);
QList<FollowSuggestion> followSuggestions(Library& library);

using PageTextRead = std::function<QCoro::Task<std::optional<QString>>(QUrl, std::chrono::milliseconds)>;
inline constexpr std::chrono::seconds SiteNameWait{8};

// The name the home page declares for sharing, else the first part of its
// title, else the host without "www.". Never fails.
QCoro::Task<QString> siteDisplayName(QUrl url, PageTextRead read = {});

namespace detail {

// The host as written with every "www." removed.
QString siteNameFallback(const QUrl& url);
// The page's usable name, or none (the fallback then serves). One pass over
// the page, whatever it holds.
std::optional<QString> siteNameFromPage(const QString& page);
// The value of the first og:site_name meta tag's content attribute, and the
// text of the first title element, as the page gives them.
std::optional<QString> declaredSiteName(const QString& page);
std::optional<QString> titleText(const QString& page);

} // namespace detail
} // namespace quillmar
