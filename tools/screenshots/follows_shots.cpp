#include "tools/screenshots/follows_shots.h"

#include "app/views/screenshot.h"
#include "follows/papers.h"
#include "follows/state/follows.h"
#include "follows/views/following_window.h"
#include "follows/views/latest_popup.h"
#include "follows/views/section_menu.h"
#include "platform/defaults.h"
#include "platform/look/appearance.h"
#include "store/library.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace quillmar::screenshots {
namespace {

// Nothing here reaches the network: every read answers nothing at once.
FollowingServices offline()
{
    FollowingServices services;
    services.reads.discover = [](QUrl, std::chrono::milliseconds) -> QCoro::Task<FeedItems> { co_return FeedItems{}; };
    services.reads.fetch = [](QUrl, std::chrono::milliseconds) -> QCoro::Task<FeedItems> { co_return FeedItems{}; };
    services.siteName = [](QUrl url) -> QCoro::Task<QString> { co_return url.host(); };
    return services;
}

// Makes an article saved `hoursAgo` hours before now: 20 gives a time 72,000 seconds back. The
// word count of 1 agrees with the one-word body.
Article saved(const QString& id, const QString& url, const QString& site, int hoursAgo)
{
    Article article;
    article.id = id;
    article.title = QStringLiteral("Saved from %1").arg(site);
    article.url = QUrl(url);
    article.site = site;
    article.savedAt = QDateTime::currentDateTimeUtc().addSecs(-hoursAgo * 3600);
    article.body = QStringLiteral("Text.");
    article.wordCount = 1;
    return article;
}

// Two follows (one not reached for days), a section of the first paper
// followed, and a site saved from three times (a suggestion).
void fill(Library& library)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    FollowState fine{QUrl(QStringLiteral("https://harbourlog.example"))};
    fine.checked = now.addSecs(-3600);
    fine.name = QStringLiteral("Harbour Log");
    // The key is the name in lower case; the spelling with capitals is kept in the state's `name`.
    library.follows().setState(QStringLiteral("harbour log"), fine);
    FollowState late{QUrl(QStringLiteral("https://tides-and-times.example"))};
    late.checked = now.addDays(-4);
    late.name = QStringLiteral("Tides & Times");
    library.follows().setState(QStringLiteral("tides & times"), late);
    // Ids often-0 to often-2, saved 20, 21 and 22 hours ago. The ids and addresses differ while
    // the site stays the same, so they count as three saves from one place.
    for (int i = 0; i < 3; ++i)
        library.add(saved(QStringLiteral("often-%1").arg(i), QStringLiteral("https://lighthouses.example/%1").arg(i),
                          QStringLiteral("Lighthouse Digest"), 20 + i));
    library.add(saved(QStringLiteral("paper-1"), QStringLiteral("https://www.economist.com/leaders/2025/a-leader"),
                      QStringLiteral("The Economist"), 30));
    const Paper paper = allPapers().first();
    // Index 1 is the second section, so the first paper must have at least two.
    FollowState section{paper.sections[1].feed};
    section.checked = now.addSecs(-7200);
    section.feed = paper.sections[1].feed;
    library.follows().setState(sectionFollowName(paper.name, paper.sections[1].name).toLower(), section);
}

// The lists are made again a turn after each change, and the old ones go
// at the next deferred deletion.
void settle()
{
    // Deleting an object can post further events, and those can ask for more rebuilding, hence
    // several rounds. Outside a running event loop processEvents() leaves deferred deletions
    // waiting, so they are sent by hand.
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

bool write(const QImage& image, const QString& output, const QString& name)
{
    // The checks run in order: a null or blank image is never saved, and a failed save counts like
    // a blank picture.
    const bool ok = !image.isNull() && showsText(image) &&
                    image.save(QDir(output).filePath(name + QStringLiteral(".png")));
    std::printf("%-30s %s\n", qPrintable(name), ok ? "ok  " : "FAIL");
    std::fflush(stdout);
    return ok;
}

} // namespace

int takeFollowShots(const QString& output)
{
    // Declared before the library, so the folder is removed only after the library is destroyed.
    QTemporaryDir folder;
    if (!folder.isValid())
        return 1;
    Library library(folder.path());
    fill(library);

    const Paper paper = allPapers().first();
    int failures = 0;
    for (const char* appearance : {"light", "dark"}) {
        for (const char* look : {"paper", "open"}) {
            // Set before any widget of this round is built, so that each is made under its own
            // appearance and look. The first entry stands for the program name.
            Defaults::shared().setArguments({QStringLiteral("quillmar-screenshots"), QStringLiteral("-appearance"),
                                             QString::fromLatin1(appearance), QStringLiteral("-look"),
                                             QString::fromLatin1(look)});
            applyAppearance(QString::fromLatin1(appearance));
            const QString suffix = QStringLiteral("-%1-%2").arg(QString::fromLatin1(appearance), QString::fromLatin1(look));
            {
                FollowingWindow window(library, offline());
                window.view().setOpen(paper.name, true);
                window.resize(FollowingWindow::defaultSize);
                settle();
                // A failed write adds one: `!write(...)` is 1 for false and 0 for true.
                failures += !write(window.grab().toImage(), output, QStringLiteral("following") + suffix);
                window.view().browseMore();
                settle();
                failures += !write(window.grab().toImage(), output, QStringLiteral("following-more") + suffix);
            }
            {
                std::unique_ptr<SectionMenu> menu(SectionMenu::make(
                    paper.name, QUrl(QStringLiteral("https://www.economist.com/leaders/x")), library, {}));
                if (menu) {
                    menu->adjustSize();
                    settle();
                    failures += !write(menu->grab().toImage(), output, QStringLiteral("follow-sections") + suffix);
                } else {
                    // With no menu there is nothing to grab, yet the picture still counts as
                    // failed.
                    ++failures;
                }
            }
            {
                // Three items: the first saved, the second being saved.
                QList<FeedItem> items;
                for (int i = 0; i < 3; ++i) {
                    FeedItem item;
                    item.title = QStringList{QStringLiteral("The night the light failed"),
                                             QStringLiteral("Counting seals from the lantern room"),
                                             QStringLiteral("A keeper's almanac for the new year")}
                                     .at(i);
                    item.url = QUrl(QStringLiteral("https://harbourlog.example/posts/%1").arg(i));
                    // Newest first: one, two and three days ago.
                    item.date = QDateTime::currentDateTimeUtc().addDays(-i - 1);
                    items.append(item);
                }
                // The saved article and the pending entry take the addresses of items 0 and 1,
                // which ties them to the popup's rows; item 2 stays untouched.
                library.add(saved(QStringLiteral("latest-0"), items[0].url.toString(), QStringLiteral("Harbour Log"), 2));
                library.setPending({{QStringLiteral("latest-1"), items[1].url, std::nullopt}});
                const LatestServices services = latestAnswering(items);
                auto* popup = new LatestPopup(QStringLiteral("Harbour Log"),
                                              QUrl(QStringLiteral("https://harbourlog.example/")), library, services);
                popup->setWindowFlags(Qt::Widget); // grabbed, not shown as a popup
                settle();
                // Sized after settling, once the items have had their turns to arrive, so the grab
                // fits the filled list.
                popup->adjustSize();
                failures += !write(popup->grab().toImage(), output, QStringLiteral("latest") + suffix);
                // The popup has no parent, so it is deleted here, before the pending list it was
                // shown with is emptied for the next round.
                delete popup;
                library.setPending({});
            }
        }
    }
    // At most 16: four pictures in each of four rounds.
    return failures;
}

LatestServices latestAnswering(QList<FeedItem> items)
{
    LatestServices services;
    // The closure owns the list and answers with a copy, so it can be asked again. The address,
    // the time limit and the callback are ignored.
    services.discover = [items = std::move(items)](QUrl, std::chrono::milliseconds,
                                                   std::function<bool()>) -> QCoro::Task<std::optional<QList<FeedItem>>> {
        std::optional<QList<FeedItem>> copy = items;
        co_return copy;
    };
    services.save = [](QUrl) -> QCoro::Task<> { co_return; };
    services.noteFast = [](const QList<FeedItem>&, const QUrl&) { return false; };
    return services;
}

} // namespace quillmar::screenshots
