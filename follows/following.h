#pragma once

// The Follows window's state and rules, without widgets: following a site by
// its address, the followed sources with their activity, the papers with
// their sections, and the sites the user often saves from.

#include "follows/follow.h"
#include "follows/papers.h"
#include "follows/state/follows.h"
#include "follows/suggestions.h"
#include "store/article.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace quillmar {

class Library;

namespace following {
struct PaperLists {
    QList<Paper> inUse;
    QList<Paper> more;
};
} // namespace following

// What the window reaches beyond the library: the network and the sign-in
// store. Tests pass fakes; the defaults are the real ones.
struct FollowingServices {
    FeedReads reads = FeedReads::network();
    std::function<QCoro::Task<QString>(QUrl)> siteName;   // siteDisplayName
    std::function<bool(const QUrl&)> isSignedIn;          // no function: never signed in
};

// Main thread only. Lives as long as the window's content.
class FollowingView final : public QObject {
    Q_OBJECT
public:
    struct Row {
        QString key;
        QString name;
        QString activity;
        bool waiting = false;

        bool operator==(const Row&) const = default;
    };

    explicit FollowingView(Library& library, FollowingServices services = {}, QObject* parent = nullptr);

    Library& library() const { return m_library; }

    QString address() const { return m_address; }
    void setAddress(const QString& address);
    bool working() const { return m_working; }
    std::optional<QString> note() const { return m_note; }
    const QSet<QString>& open() const { return m_open; }
    void setOpen(const QString& paperName, bool open);
    bool showMore() const { return m_showMore; }
    void browseMore();

    // The "Follow" button's state: something typed and no follow under way.
    bool canFollow() const;

    // Return in the field and the "Follow" button. Answers when the follow
    // (if one started) has ended.
    QCoro::Task<> followSite();
    QList<Row> rows() const;
    QList<Paper> papersInUse() const;
    QList<Paper> morePapers() const;
    // Both at once, as the window shows them: the articles are read once.
    following::PaperLists paperLists() const;
    QList<FollowSuggestion> suggestions() const;
    bool isFollowed(const Paper& paper, const PaperSection& section) const;
    // "k of n followed" or "n sections".
    QString sectionCount(const Paper& paper) const;
    bool offersSignIn(const Paper& paper) const;
    QCoro::Task<> setSectionFollowed(Paper paper, PaperSection section, bool on);
    void requestSignIn(const Paper& paper);
    QCoro::Task<> followSuggestion(FollowSuggestion suggestion);
    void unfollow(const QString& key);

    // "Following · n", or "Following" with no rows.
    static QString followingHeader(int rows);

signals:
    // Any of the view's own fields changed; the lists change with the library.
    void changed();

private:
    void setNote(std::optional<QString> note);

    Library& m_library;
    FollowingServices m_services;
    QString m_address;
    bool m_working = false;
    std::optional<QString> m_note;
    QSet<QString> m_open;
    bool m_showMore = false;
};

// The rules the window's lists are made of, over plain values.
namespace following {

// The address typed, as a URL to follow: trimmed of spaces and tabs (not line
// breaks), "https://" put in front when it has no scheme. None when it makes
// no URL with a host. Strict parsing, so a space inside is refused.
std::optional<QUrl> typedAddress(const QString& text);
QString trimmedAddress(const QString& text);

// The first paper, in catalogue order, whose host is the URL's host or one it
// lies within.
std::optional<Paper> paperOfHost(const QUrl& url);

QString rowName(const QString& key, const FollowState& state, const QList<Article>& articles);
// (activity, waiting)
std::pair<QString, bool> activity(const FollowState& state, const QList<Article>& articles, const QDateTime& now);
// The date after "not reached since ": "yesterday", "3 days ago".
QString relativeDate(const QDateTime& date, const QDateTime& now);
QList<FollowingView::Row> rows(const QList<Article>& articles, const FollowTable& states, const QDateTime& now);

// Papers in catalogue order that the library's articles come from or that
// have a section followed; the others.
PaperLists paperLists(const QList<Article>& articles, const Follows& follows);
QList<Paper> papersInUse(const QList<Article>& articles, const Follows& follows);
QList<Paper> morePapers(const QList<Article>& articles, const Follows& follows);

} // namespace following
} // namespace quillmar
