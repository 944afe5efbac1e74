#include "follows/following.h"

#include "follows/pace.h"
#include "platform/address.h"
#include "platform/clock.h"
#include "platform/notification_center.h"
#include "store/library.h"

#include <QCollator>
#include <QPointer>
#include <QHash>
#include <QLocale>

#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

#include <algorithm>

namespace quillmar {

namespace {

constexpr qint64 NotReachedSeconds = 93'600;
constexpr qint64 WeekSeconds = 604'800;

bool isSpaceOrTab(QChar c)
{
    return c != u'\n' && c != u'\r' && c != QChar(0x2028) && c != QChar(0x2029) && c != u'\v' && c != u'\f' &&
           c.isSpace();
}

QString capitalizedWords(const QString& key)
{
    QString out = key;
    bool start = true;
    for (QChar& c : out) {
        if (c.isSpace()) {
            start = true;
        } else if (start) {
            c = c.toUpper();
            start = false;
        }
    }
    return out;
}

} // namespace

namespace following {

QString trimmedAddress(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isSpaceOrTab(text[begin]))
        ++begin;
    while (end > begin && isSpaceOrTab(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

std::optional<QUrl> typedAddress(const QString& text)
{
    QString trimmed = trimmedAddress(text);
    if (trimmed.isEmpty())
        return std::nullopt;
    if (!trimmed.contains(QStringLiteral("://")))
        trimmed.prepend(QStringLiteral("https://"));
    // The tolerant mode would take "a b.com/x y" by encoding the space.
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

std::optional<Paper> paperOfHost(const QUrl& url)
{
    const QString host = url.host().toLower();
    for (const Paper& paper : allPapers()) {
        // A bare ending ("xnytimes.com") is another site.
        if (hostIsWithin(host, paper.host))
            return paper;
    }
    return std::nullopt;
}

namespace {

// Each lower-cased site with the first article's spelling of it.
using SiteNames = QHash<QString, QString>;

// Stops once every key asked for has its name; all keys when none is given.
SiteNames siteNames(const QList<Article>& articles, const QSet<QString>& wanted = {})
{
    SiteNames names;
    qsizetype found = 0;
    for (const Article& article : articles) {
        if (!wanted.isEmpty() && found == wanted.size())
            break;
        if (!article.site || article.site->isEmpty())
            continue;
        const QString key = article.site->toLower();
        if (names.contains(key))
            continue;
        names.insert(key, *article.site);
        if (wanted.contains(key))
            ++found;
    }
    return names;
}

QString rowNameWith(const QString& key, const FollowState& state, const std::function<const SiteNames&()>& sites)
{
    if (state.name)
        return *state.name;
    if (state.feed) {
        if (const auto found = paperAndSectionForFeed(*state.feed))
            return found->first + QStringLiteral(" › ") + found->second;
    }
    const SiteNames& names = sites();
    if (const auto it = names.constFind(key); it != names.cend())
        return it.value();
    return capitalizedWords(key);
}

} // namespace

QString rowName(const QString& key, const FollowState& state, const QList<Article>& articles)
{
    std::optional<SiteNames> names;
    return rowNameWith(key, state, [&]() -> const SiteNames& {
        if (!names)
            names = siteNames(articles);
        return *names;
    });
}

QString relativeDate(const QDateTime& date, const QDateTime& now)
{
    const qint64 seconds = date.secsTo(now);
    double offset = 0;
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_DAY;
    if (seconds >= 365 * 86'400) {
        offset = seconds / (365 * 86'400);
        unit = UDAT_REL_UNIT_YEAR;
    } else if (seconds >= 30 * 86'400) {
        offset = seconds / (30 * 86'400);
        unit = UDAT_REL_UNIT_MONTH;
    } else if (seconds >= 7 * 86'400) {
        offset = seconds / (7 * 86'400);
        unit = UDAT_REL_UNIT_WEEK;
    } else if (seconds >= 86'400) {
        offset = seconds / 86'400;
    } else {
        offset = seconds / 3600;
        unit = UDAT_REL_UNIT_HOUR;
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale(QLocale().name().toUtf8().constData());
    icu::RelativeDateTimeFormatter formatter(locale, nullptr, UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_NONE, status);
    icu::UnicodeString out;
    // Named: "yesterday" rather than "1 day ago" where the language has a word.
    formatter.format(-offset, unit, out, status);
    if (U_FAILURE(status))
        return QLocale().toString(date.date(), QLocale::ShortFormat);
    return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
}

namespace {

// The URL keys of the week's articles, with how many articles have each.
using KeyCounts = QHash<QString, int>;

KeyCounts weekKeys(const QList<Article>& articles, const QDateTime& now)
{
    const QDateTime since = now.addSecs(-WeekSeconds);
    KeyCounts counts;
    for (const Article& article : articles) {
        if (article.savedAt > since)
            ++counts[articleURLKey(article.url)];
    }
    return counts;
}

std::pair<QString, bool> activityWith(const FollowState& state, const KeyCounts& week, const QDateTime& now)
{
    if (state.checked && *state.checked < now.addSecs(-NotReachedSeconds))
        return {QStringLiteral("not reached since ") + relativeDate(*state.checked, now), true};
    // Items given up keep their count in `tries` until they leave the feed,
    // but nothing waits for them any more.
    const auto n = state.tries ? std::count_if(state.tries->cbegin(), state.tries->cend(),
                                               [](int tried) { return tried < SaveTries; })
                               : 0;
    if (n > 0) {
        return {n == 1 ? QStringLiteral("1 waiting to be fetched")
                       : QString::number(n) + QStringLiteral(" waiting to be fetched"),
                true};
    }
    int count = 0;
    const QSet<QString> seen(state.seen.cbegin(), state.seen.cend());
    for (const QString& key : seen)
        count += week.value(key);
    if (count == 0)
        return {QStringLiteral("nothing new this week"), false};
    return {count == 1 ? QStringLiteral("1 this week") : QString::number(count) + QStringLiteral(" this week"),
            false};
}

} // namespace

std::pair<QString, bool> activity(const FollowState& state, const QList<Article>& articles, const QDateTime& now)
{
    return activityWith(state, weekKeys(articles, now), now);
}

QList<FollowingView::Row> rows(const QList<Article>& articles, const FollowTable& states, const QDateTime& now)
{
    // The week's articles with their keys, worked out once for every source.
    const KeyCounts week = weekKeys(articles, now);
    // Made once, and only as far as the rows named by their articles need.
    QSet<QString> wanted;
    for (auto it = states.cbegin(); it != states.cend(); ++it) {
        if (!it->name && !(it->feed && paperAndSectionForFeed(*it->feed)))
            wanted.insert(it.key());
    }
    std::optional<SiteNames> names;
    const std::function<const SiteNames&()> sites = [&]() -> const SiteNames& {
        if (!names)
            names = siteNames(articles, wanted);
        return *names;
    };
    QList<FollowingView::Row> out;
    out.reserve(states.size());
    for (auto it = states.cbegin(); it != states.cend(); ++it) {
        const auto [text, waiting] = activityWith(it.value(), week, now);
        out.append({it.key(), rowNameWith(it.key(), it.value(), sites), text, waiting});
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(out.begin(), out.end(), [&collator](const auto& a, const auto& b) {
        return collator.compare(a.name, b.name) < 0;
    });
    return out;
}

namespace {

QSet<QString> paperNamesOfArticles(const QList<Article>& articles)
{
    // Most hosts belong to no paper: each distinct host is tested once, and
    // only an article on a paper's host asks for its paper (prefixes differ).
    QHash<QString, bool> onPaperHost;
    QSet<QString> names;
    for (const Article& article : articles) {
        // QUrl keeps hosts lower-cased.
        const QString host = article.url.host();
        if (host.isEmpty())
            continue;
        auto known = onPaperHost.constFind(host);
        if (known == onPaperHost.cend()) {
            bool within = false;
            for (auto it = papersByHost().cbegin(); it != papersByHost().cend() && !within; ++it)
                within = hostIsWithin(host, it.key());
            known = onPaperHost.insert(host, within);
        }
        if (!known.value())
            continue;
        if (const auto paper = paperForURL(article.url))
            names.insert(paper->name);
    }
    return names;
}

bool anySectionFollowed(const Paper& paper, const Follows& follows)
{
    return std::any_of(paper.sections.cbegin(), paper.sections.cend(),
                       [&](const PaperSection& section) { return isSectionFollowed(paper.name, section, follows); });
}

} // namespace

PaperLists paperLists(const QList<Article>& articles, const Follows& follows)
{
    const QSet<QString> fromArticles = paperNamesOfArticles(articles);
    PaperLists out;
    for (const Paper& paper : allPapers()) {
        const bool used = fromArticles.contains(paper.name) || anySectionFollowed(paper, follows);
        (used ? out.inUse : out.more).append(paper);
    }
    return out;
}

QList<Paper> papersInUse(const QList<Article>& articles, const Follows& follows)
{
    return paperLists(articles, follows).inUse;
}

QList<Paper> morePapers(const QList<Article>& articles, const Follows& follows)
{
    return paperLists(articles, follows).more;
}

} // namespace following

FollowingView::FollowingView(Library& library, FollowingServices services, QObject* parent)
    : QObject(parent), m_library(library), m_services(std::move(services))
{
    if (!m_services.siteName)
        m_services.siteName = [](QUrl url) { return siteDisplayName(std::move(url)); };
}

void FollowingView::setAddress(const QString& address)
{
    if (address == m_address)
        return;
    m_address = address;
    emit changed();
}

void FollowingView::setOpen(const QString& paperName, bool open)
{
    if (open == m_open.contains(paperName))
        return;
    if (open)
        m_open.insert(paperName);
    else
        m_open.remove(paperName);
    emit changed();
}

void FollowingView::browseMore()
{
    if (m_showMore)
        return;
    m_showMore = true;
    emit changed();
}

bool FollowingView::canFollow() const
{
    return !m_working && !following::trimmedAddress(m_address).isEmpty();
}

void FollowingView::setNote(std::optional<QString> note)
{
    m_note = std::move(note);
    emit changed();
}

QCoro::Task<> FollowingView::followSite()
{
    if (following::trimmedAddress(m_address).isEmpty())
        co_return;
    const std::optional<QUrl> typed = following::typedAddress(m_address);
    if (!typed) {
        setNote(QStringLiteral("That doesn’t look like a web address."));
        co_return;
    }
    const QUrl url = *typed;
    if (isFastPublisher(url)) {
        if (const auto paper = following::paperOfHost(url)) {
            m_open.insert(paper->name);
            setNote(paper->name + QStringLiteral(" publishes too much to follow whole: choose its sections below."));
            co_return;
        }
    }
    m_working = true;
    setNote(std::nullopt);
    QPointer<FollowingView> self(this);
    auto nameTask = m_services.siteName(url);
    const QString found = co_await nameTask;
    if (!self)
        co_return;
    const FollowName chosen = nameToFollow(found, url, m_library.follows().states());
    const QString name = chosen.name;
    if (chosen.already) {
        m_address.clear();
        m_note = QStringLiteral("You already follow ") + name + u'.';
        m_working = false;
        emit changed();
        co_return;
    }
    auto followTask = followSource(m_library.follows(), name, url, m_services.reads);
    const bool followed = co_await followTask;
    if (!self)
        co_return;
    if (followed) {
        m_address.clear();
        m_note = QStringLiteral("Following ") + name + QStringLiteral(". Its next new article will arrive by itself.");
    } else {
        m_note = name + QStringLiteral(" doesn’t list its new articles anywhere Quillmar can find.");
    }
    m_working = false;
    emit changed();
}

QList<FollowingView::Row> FollowingView::rows() const
{
    return following::rows(m_library.articles(), m_library.follows().states(), Clock::now());
}

QList<Paper> FollowingView::papersInUse() const
{
    return following::papersInUse(m_library.articles(), m_library.follows());
}

QList<Paper> FollowingView::morePapers() const
{
    return following::morePapers(m_library.articles(), m_library.follows());
}

following::PaperLists FollowingView::paperLists() const
{
    return following::paperLists(m_library.articles(), m_library.follows());
}

QList<FollowSuggestion> FollowingView::suggestions() const
{
    return followSuggestions(m_library);
}

bool FollowingView::isFollowed(const Paper& paper, const PaperSection& section) const
{
    return isSectionFollowed(paper.name, section, m_library.follows());
}

QString FollowingView::sectionCount(const Paper& paper) const
{
    const auto n = paper.sections.size();
    const auto k = std::count_if(paper.sections.cbegin(), paper.sections.cend(),
                                 [&](const PaperSection& section) { return isFollowed(paper, section); });
    if (k > 0)
        return QString::number(k) + QStringLiteral(" of ") + QString::number(n) + QStringLiteral(" followed");
    return QString::number(n) + QStringLiteral(" sections");
}

bool FollowingView::offersSignIn(const Paper& paper) const
{
    return paper.paid && !(m_services.isSignedIn && m_services.isSignedIn(paperHomeURL(paper)));
}

QCoro::Task<> FollowingView::setSectionFollowed(Paper paper, PaperSection section, bool on)
{
    if (!on) {
        unfollowSection(m_library.follows(), paper.name, section);
        co_return;
    }
    QPointer<FollowingView> self(this);
    auto task = followSection(m_library.follows(), paper.name, section, m_services.reads);
    const bool followed = co_await task;
    if (self && !followed) {
        setNote(paper.name + QStringLiteral("’s ") + section.name +
                QStringLiteral(" couldn’t be reached just now. Try again later."));
    }
}

void FollowingView::requestSignIn(const Paper& paper)
{
    NotificationCenter::shared().post(QStringLiteral("quillmar.signInTo"), paperHomeURL(paper));
}

QCoro::Task<> FollowingView::followSuggestion(FollowSuggestion suggestion)
{
    QPointer<FollowingView> self(this);
    auto task = followSource(m_library.follows(), suggestion.name, suggestion.source, m_services.reads);
    const bool followed = co_await task;
    if (self && !followed)
        setNote(suggestion.name + QStringLiteral(" doesn’t list its new articles anywhere Quillmar can find."));
}

void FollowingView::unfollow(const QString& key)
{
    m_library.follows().unfollowKey(key);
}

QString FollowingView::followingHeader(int rows)
{
    return rows == 0 ? QStringLiteral("Following") : QStringLiteral("Following · ") + QString::number(rows);
}

} // namespace quillmar
