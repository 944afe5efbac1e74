// Renders the main window over a fixture library into PNG files, one process
// for every picture: light and dark, paper and open, wide and compact, and
// the add-link error, the search row, the drop outline and a failed save,
// each tab, a chosen tag, the empty states, the footer's forms, the
// highlights hint, the column's menus and the tag editor, the daily shelf and
// its previews; then the Follows window, the section menu and the latest-items
// popup, grabbed on their own.
// Usage: quillmar-screenshots [OUTPUT-FOLDER] [--only TEXT]...  (default
// build/screenshots); --only keeps the pictures whose names hold TEXT.
// A picture that stays blank, or is not written, fails the run.
#include "app/views/screenshot.h"
#include "app/views/services.h"
#include "app/views/app_wiring.h"
#include "follows/state/follows.h"
#include "follows/views/latest_popup.h"
#include "platform/defaults.h"
#include "platform/look/appearance.h"
#include "platform/look/fonts.h"
#include "platform/web_engine.h"
#include "store/library.h"
#include "suggestions/daily_previews.h"
#include "suggestions/state/daily.h"
#include "tools/screenshots/daily_fixture.h"
#include "tools/screenshots/fixture_library.h"
#include "tools/screenshots/follows_shots.h"
#include "tools/screenshots/page_server.h"
#include "window/content_view.h"
#include "window/views/list_view.h"
#include "window/views/main_window.h"
#include "window/views/publication_menus.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <QCoroTask>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace quillmar;

namespace {

struct Shot {
    const char* name;
    QStringList settings; // "-key value" pairs of this picture
    ScreenshotRequest request;
    bool empty = false;   // over a library with no articles
    // Tags this picture needs, set on the library before it and put back after;
    // it may also pick the selected article.
    std::function<void(Library&, ScreenshotRequest&)> prepare = {};
};

// One picture in each appearance, named "<name>-light" and "<name>-dark".
void appendInBothAppearances(QList<Shot>& out, const char* name, const QStringList& settings,
                             const ScreenshotRequest& request, bool empty = false,
                             std::function<void(Library&, ScreenshotRequest&)> prepare = {})
{
    // Shot names are kept C strings: their bytes live as long as the run.
    static QList<QByteArray> names;
    for (const char* appearance : {"light", "dark"}) {
        names.append(QByteArray(name) + '-' + appearance);
        QStringList arguments{QStringLiteral("-appearance"), QString::fromLatin1(appearance)};
        arguments += settings;
        out.append({names.last().constData(), arguments, request, empty, prepare});
    }
}

// The id of the first article whose title starts with `title`.
QString articleTitled(const Library& library, const QString& title)
{
    for (const Article& article : library.articles()) {
        if (article.title.startsWith(title))
            return article.id;
    }
    return QString();
}

// The tag editor over the window, light and dark, paper and open. The
// fixture's dispatches share their words, so with the stand-in embedding the
// first is offered the tags its two neighbours carry.
QList<Shot> tagShots()
{
    const auto tagged = [](Library& library, ScreenshotRequest& r) {
        const QString d14 = articleTitled(library, QStringLiteral("Dispatch from the coast, no. 14"));
        library.setTags(d14, {QStringLiteral("sea")});
        for (const char* other : {"Dispatch from the coast, no. 13", "Dispatch from the coast, no. 12"})
            library.setTags(articleTitled(library, QString::fromLatin1(other)), {QStringLiteral("coast"), QStringLiteral("letters")});
        library.setTags(articleTitled(library, QStringLiteral("Fish markets")), {QStringLiteral("food"), QStringLiteral("recipes")});
        library.setTags(articleTitled(library, QStringLiteral("Winter storms")), {QStringLiteral("weather"), QStringLiteral("records")});
        r.select = d14;
    };
    struct Form {
        const char* name;
        std::function<void(Library&, ScreenshotRequest&)> prepare;
    };
    const Form forms[] = {
        {"tags-suggested", tagged},
        {"tags-typed", [tagged](Library& library, ScreenshotRequest& r) { tagged(library, r); r.typed = QStringLiteral("re"); }},
        {"tags-none", [tagged](Library& library, ScreenshotRequest& r) {
             tagged(library, r);
             r.select = articleTitled(library, QStringLiteral("How lighthouses"));
         }},
        {"tags-long-title", [tagged](Library& library, ScreenshotRequest& r) {
             tagged(library, r);
             library.rename(*r.select, QStringLiteral("Dispatch from the coast, no. 14: how the harbour towns of the "
                                                      "northern shore kept their boats, bridges and lights through a "
                                                      "hundred years of winter gales"));
         }},
        {"tags-deleted", [tagged](Library& library, ScreenshotRequest& r) { tagged(library, r); r.select = QStringLiteral("gone"); }},
        {"tags-thirty", [tagged](Library& library, ScreenshotRequest& r) {
             tagged(library, r);
             QStringList thirty;
             for (int i = 1; i <= 30; ++i)
                 thirty.append(QStringLiteral("tag number %1").arg(i));
             library.setTags(*r.select, thirty);
         }},
    };
    static QList<QByteArray> names;
    QList<Shot> out;
    for (const Form& form : forms) {
        for (const char* appearance : {"light", "dark"}) {
            for (const char* look : {"paper", "open"}) {
                names.append(QByteArray(form.name) + '-' + appearance + '-' + look);
                ScreenshotRequest request;
                request.sheet = QStringLiteral("tags");
                request.testEmbedding = true;
                out.append({names.last().constData(),
                            {QStringLiteral("-appearance"), QString::fromLatin1(appearance), QStringLiteral("-look"),
                             QString::fromLatin1(look)},
                            request,
                            false,
                            form.prepare});
            }
        }
    }
    return out;
}

QList<Shot> shots(const QString& selected, const QString& starred, const QString& pdf)
{
    auto request = [&](auto change) {
        ScreenshotRequest r;
        r.select = selected;
        change(r);
        return r;
    };
    auto plain = request([](ScreenshotRequest&) {});
    return {
        {"light-paper", {"-appearance", "light", "-look", "paper"}, plain},
        {"dark-paper", {"-appearance", "dark", "-look", "paper"}, plain},
        {"light-open", {"-appearance", "light", "-look", "open", "-accent", "teal"}, plain},
        {"dark-open", {"-appearance", "dark", "-look", "open", "-accent", "teal"}, plain},
        {"light-compact", {"-appearance", "light", "-compactList", "true"}, plain},
        {"dark-narrow", {"-appearance", "dark", "-sidebarWidth", "250"}, plain},
        // The smallest window the main window allows.
        {"smallest-light", {"-appearance", "light"}, request([](ScreenshotRequest& r) { r.size = QSize(720, 480); })},
        {"smallest-dark", {"-appearance", "dark"}, request([](ScreenshotRequest& r) { r.size = QSize(720, 480); })},
        {"smallest-wide-list", {"-appearance", "light", "-sidebarWidth", "460"},
         request([](ScreenshotRequest& r) { r.size = QSize(720, 480); })},
        {"add-link-error", {"-appearance", "light"},
         request([](ScreenshotRequest& r) {
             r.addLink = QStringLiteral("not a link");
             r.submit = true;
         })},
        {"search", {"-appearance", "light"}, request([](ScreenshotRequest& r) { r.search = QStringLiteral("harbour"); })},
        {"search-dark", {"-appearance", "dark"}, request([](ScreenshotRequest& r) { r.search = QStringLiteral("tide"); })},
        {"dropping", {"-appearance", "light"}, request([](ScreenshotRequest& r) { r.dropping = true; })},
        {"failed-save", {"-appearance", "dark"},
         request([](ScreenshotRequest& r) { r.failedSave = QStringLiteral("https://news.example/a-story"); })},
        // The toolbar, its popovers and menus, the menu bar, the sheets and alerts.
        {"toolbar-starred", {"-appearance", "light"}, request([&](ScreenshotRequest& r) { r.select = starred; })},
        {"no-listening", {"-appearance", "light", "-voiceEngine", "none"}, plain},
        {"popover-contents", {"-appearance", "light"}, request([](ScreenshotRequest& r) { r.popover = "contents"; })},
        {"popover-text", {"-appearance", "dark"}, request([](ScreenshotRequest& r) { r.popover = "text"; })},
        {"popover-listen", {"-appearance", "light"}, request([](ScreenshotRequest& r) { r.popover = "listen"; })},
        {"popover-listen-dark", {"-appearance", "dark"}, request([](ScreenshotRequest& r) { r.popover = "listen"; })},
        {"voice-sheet", {"-appearance", "light"}, request([](ScreenshotRequest& r) { r.sheet = "voice"; })},
        {"voice-sheet-dark", {"-appearance", "dark"}, request([](ScreenshotRequest& r) { r.sheet = "voice"; })},
        {"more-web", {"-appearance", "light"}, request([](ScreenshotRequest& r) { r.menu = "more"; })},
        {"more-pdf", {"-appearance", "light"}, request([&](ScreenshotRequest& r) {
             r.select = pdf;
             r.menu = "more";
         })},
        {"row-menu", {"-appearance", "light"}, request([](ScreenshotRequest& r) { r.menu = "row"; })},
        {"menu-file", {"-appearance", "light"}, request([](ScreenshotRequest& r) { r.menu = "File"; })},
        {"menu-edit", {"-appearance", "light"}, request([](ScreenshotRequest& r) { r.menu = "Edit"; })},
        {"menu-view", {"-appearance", "light"}, request([](ScreenshotRequest& r) { r.menu = "View"; })},
        {"menu-article", {"-appearance", "light"}, request([](ScreenshotRequest& r) { r.menu = "Article"; })},
        {"menu-help", {"-appearance", "light"}, request([](ScreenshotRequest& r) { r.menu = "Help"; })},
        {"rename-alert", {"-appearance", "light"}, request([](ScreenshotRequest& r) { r.command = "rename"; })},
        {"import-alert", {"-appearance", "light"}, request([](ScreenshotRequest& r) { r.sheet = "import"; })},
        {"share-sheet", {"-appearance", "light"}, request([](ScreenshotRequest& r) { r.sheet = "share"; })},
        {"sign-in-sheet", {"-appearance", "light"}, request([](ScreenshotRequest& r) { r.command = "signIn"; })},
        {"acknowledgements", {"-appearance", "light"},
         request([](ScreenshotRequest& r) { r.sheet = "acknowledgements"; })},
    };
}

// The reader's widgets, light and dark: the contents at three levels with a
// hovered heading, the text panel in pages and open look and with a reading
// mode it does not know, quote cards short and of 101 words with the copy
// note, the sign-in sheet empty, on a local page and in each saving state,
// and the tool bars faded while reading.
QList<Shot> readerShots(const QString& selected, const QString& shortQuote, const QString& longQuote, const QUrl& page)
{
    auto shot = [&](auto change) {
        ScreenshotRequest r;
        r.select = selected;
        change(r);
        return r;
    };
    auto card = [&](const QString& quote, bool copied) {
        return shot([&](ScreenshotRequest& r) {
            r.sheet = QStringLiteral("share");
            r.quoteFile = quote;
            r.copied = copied;
        });
    };
    auto signIn = [&](const char* saving) {
        return shot([&](ScreenshotRequest& r) {
            r.sheet = QStringLiteral("sign-in");
            r.signIn = page.toString();
            if (saving)
                r.saving = QString::fromLatin1(saving);
        });
    };
    struct Form {
        const char* name;
        QStringList settings;
        ScreenshotRequest request;
    };
    const Form forms[] = {
        {"contents-levels", {}, shot([](ScreenshotRequest& r) {
             r.popover = QStringLiteral("contents");
             r.hoverHeading = 3;
         })},
        {"text-pages-open", {"-readerSize", "18", "-readingMode", "pages", "-look", "open"},
         shot([](ScreenshotRequest& r) { r.popover = QStringLiteral("text"); })},
        {"text-stray-mode", {"-readingMode", "sideways"}, shot([](ScreenshotRequest& r) { r.popover = QStringLiteral("text"); })},
        {"card-short", {}, card(shortQuote, false)},
        {"card-101-words", {}, card(longQuote, false)},
        {"card-copied", {}, card(shortQuote, true)},
        {"sign-in-empty", {}, shot([](ScreenshotRequest& r) { r.sheet = QStringLiteral("sign-in"); })},
        {"sign-in-page", {}, signIn(nullptr)},
        {"sign-in-working", {}, signIn("working")},
        {"sign-in-saved", {}, signIn("saved")},
        {"sign-in-failed", {}, signIn("failed")},
        {"chrome-away", {}, shot([](ScreenshotRequest& r) { r.chromeAway = true; })},
    };
    QList<Shot> out;
    for (const Form& form : forms)
        appendInBothAppearances(out, form.name, form.settings, form.request);
    return out;
}

// The browser nudge, light and dark, for a browser of the table and one
// outside it: the default browser comes from a mimeapps.list of the picture's
// own configuration folder.
QList<Shot> nudgeShots(const QString& selected)
{
    static QTemporaryDir config;
    const auto browser = [](const char* desktopId) {
        return [desktopId](Library&, ScreenshotRequest&) {
            const QString folder = config.filePath(QString::fromLatin1(desktopId));
            QDir().mkpath(folder);
            QFile list(QDir(folder).filePath(QStringLiteral("mimeapps.list")));
            if (list.open(QIODevice::WriteOnly))
                list.write(QByteArray("[Default Applications]\nx-scheme-handler/https=") + desktopId + ".desktop\n");
            qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder));
        };
    };
    const struct {
        const char* name;
        const char* desktopId;
        std::optional<QSize> size;
    } forms[] = {{"nudge-chrome", "google-chrome", {}},
                 {"nudge-other", "midori", {}},
                 {"nudge-other-smallest", "midori", QSize(720, 480)}};
    static QList<QByteArray> names;
    QList<Shot> out;
    for (const auto& form : forms) {
        for (const char* appearance : {"light", "dark"}) {
            names.append(QByteArray(form.name) + '-' + appearance);
            ScreenshotRequest request{{}, selected};
            request.size = form.size;
            out.append({names.last().constData(),
                        {QStringLiteral("-appearance"), QString::fromLatin1(appearance), QStringLiteral("-browserNudgeClosed"),
                         QStringLiteral("false"), QStringLiteral("-highlightsHintClosed"), QStringLiteral("true")},
                        request,
                        false,
                        browser(form.desktopId)});
        }
    }
    return out;
}

// The daily shelf with its previews, and a preview in the reader, praised
// and not, light and dark.
QList<Shot> dailyShots(const QList<QUrl>& daily)
{
    struct Form {
        const char* name;
        std::optional<QUrl> select;
    };
    const Form forms[] = {
        {"daily-shelf", std::nullopt},
        {"preview", daily.value(0)},
        {"preview-praised", daily.value(1)},
    };
    static QList<QByteArray> names;
    QList<Shot> out;
    for (const Form& form : forms) {
        for (const char* appearance : {"light", "dark"}) {
            names.append(QByteArray(form.name) + '-' + appearance);
            const std::optional<QUrl> select = form.select;
            const QList<QUrl> addresses = daily;
            out.append({names.last().constData(),
                        {QStringLiteral("-appearance"), QString::fromLatin1(appearance), QStringLiteral("-dailyReadsTry"),
                         QStringLiteral("true")},
                        ScreenshotRequest{},
                        false,
                        [select, addresses](Library& library, ScreenshotRequest& r) {
                            // The shelf's state, with its praise, and every preview
                            // from the cache: this ends without waiting.
                            library.daily().load();
                            loadPreviews(library, addresses);
                            if (select)
                                r.select = previewID(*select);
                        }});
        }
    }
    return out;
}

// The publication headers and the Daily shelf under the pointer, light and
// dark: "Latest" on hover and its popover over a followed, paced
// publication, the drop line, the header's menu with and without a follow
// toggle, both alerts, and the Daily menu for a saved and an unsaved
// suggestion.
QList<Shot> pointerShots()
{
    const auto request = [](auto change) {
        ScreenshotRequest r;
        change(r);
        return r;
    };
    const QStringList grouped{"-groupByPublication", "true", "-pacedPublishers", "coast-letters.example"};
    const QStringList shelf{"-dailyReadsTry", "true", "-dailyFolded", "false"};
    struct Form {
        const char* name;
        QStringList settings;
        ScreenshotRequest request;
    };
    const Form forms[] = {
        {"pub-hover", grouped, request([](ScreenshotRequest& r) { r.hover = QStringLiteral("Coast Letters"); })},
        {"pub-latest", grouped, request([](ScreenshotRequest& r) {
             r.hover = QStringLiteral("Coast Letters");
             r.popover = QStringLiteral("latest");
         })},
        {"pub-drop-line", grouped, request([](ScreenshotRequest& r) {
             r.hover = QStringLiteral("Bird Notes");
             r.dropTarget = QStringLiteral("Bird Notes");
         })},
        {"pub-menu-follow", grouped, request([](ScreenshotRequest& r) {
             r.hover = QStringLiteral("Coast Letters");
             r.menu = QStringLiteral("publication");
         })},
        // A fast publisher has no source to follow.
        {"pub-menu-plain", grouped + QStringList{"-fastPublishers", "bird-notes.example"}, request([](ScreenshotRequest& r) {
             r.hover = QStringLiteral("Bird Notes");
             r.menu = QStringLiteral("publication");
         })},
        {"pub-alert-cannot-follow", grouped, request([](ScreenshotRequest& r) {
             r.hover = QStringLiteral("Food & Place");
             r.alert = QStringLiteral("cannot-follow");
         })},
        {"pub-alert-delete", grouped, request([](ScreenshotRequest& r) {
             r.hover = QStringLiteral("Coast Letters");
             r.alert = QStringLiteral("delete-publication");
         })},
        {"daily-menu-saved", shelf, request([](ScreenshotRequest& r) { r.menu = QStringLiteral("daily"); })},
        {"daily-menu-unsaved", shelf, request([](ScreenshotRequest& r) {
             r.hover = QStringLiteral("The salt marsh is moving inland");
             r.menu = QStringLiteral("daily");
         })},
    };
    // Coast Letters and Walking Magazine are followed in these pictures,
    // from their first: the mark shows on the second, outside the
    // Following run.
    const auto follow = [](Library& library, ScreenshotRequest&) {
        for (const char* name : {"coast letters", "walking magazine"}) {
            const QString key = QString::fromLatin1(name);
            QString host = key;
            library.follows().setState(key, FollowState{QUrl(QStringLiteral("https://www.%1.example/").arg(host.replace(u' ', u'-')))});
        }
    };
    QList<Shot> out;
    for (const Form& form : forms)
        appendInBothAppearances(out, form.name, form.settings, form.request, false, follow);
    return out;
}

// The latest items a header's popover shows here: three made-up posts, as
// the pictures never reach a publisher.
LatestServices offlineLatest(const QUrl& source)
{
    QList<FeedItem> items;
    const char* titles[] = {"Notes from the spring tides", "A winter on the breakwater", "The ferry timetable, read aloud"};
    for (int i = 0; i < 3; ++i) {
        FeedItem item;
        item.title = QString::fromLatin1(titles[i]);
        item.url = source.resolved(QUrl(QStringLiteral("posts/%1").arg(i + 1)));
        item.date = QDateTime::currentDateTimeUtc().addDays(-i - 1);
        items.append(item);
    }
    return screenshots::latestAnswering(std::move(items));
}

// The list column's states, each in light and dark.
QList<Shot> columnShots(const QString& selected)
{
    auto shot = [&](auto change) {
        ScreenshotRequest r;
        r.select = selected;
        change(r);
        return r;
    };
    auto tab = [&](const char* name) { return shot([&](ScreenshotRequest& r) { r.tab = QString::fromLatin1(name); r.select.reset(); }); };
    auto fresh = [](auto change) {
        ScreenshotRequest r;
        change(r);
        return r;
    };
    const ScreenshotRequest plain = shot([](ScreenshotRequest&) {});
    struct Form {
        const char* name;
        QStringList settings;
        ScreenshotRequest request;
        bool empty = false;
    };
    const Form forms[] = {
        {"tab-starred", {}, tab("Starred")},
        {"tab-highlights", {}, tab("Highlights")},
        {"tab-archive", {"-archiveKeepDays", "30"}, tab("Archive")},
        {"tag", {}, shot([](ScreenshotRequest& r) { r.tag = QStringLiteral("travel"); r.select.reset(); })},
        {"empty-reading", {}, fresh([](ScreenshotRequest&) {}), true},
        {"empty-highlights", {}, fresh([](ScreenshotRequest& r) { r.tab = QStringLiteral("Highlights"); }), true},
        {"empty-archive", {}, fresh([](ScreenshotRequest& r) { r.tab = QStringLiteral("Archive"); }), true},
        {"empty-search", {}, fresh([](ScreenshotRequest& r) { r.search = QStringLiteral("zzzz"); r.budget = 30; })},
        {"empty-budget", {}, fresh([](ScreenshotRequest& r) { r.budget = 1; })},
        {"footer-short", {"-oneList", "true"}, plain},
        {"footer-long", {"-oneList", "true", "-sidebarWidth", "400"}, plain},
        {"footer-budget-compact", {"-sidebarWidth", "260"}, shot([](ScreenshotRequest& r) { r.budget = 30; })},
        {"footer-budget-full", {}, shot([](ScreenshotRequest& r) { r.budget = 30; })},
        {"search-highlights", {}, shot([](ScreenshotRequest& r) { r.search = QStringLiteral("harbour"); })},
        // Opening the Highlights tab in an earlier picture put the hint away
        // for good: this picture's settings bring it back.
        {"hint", {"-oneList", "true", "-highlightsOpened", "false", "-highlightsHintClosed", "false"}, plain},
        // Publications: open and folded headers with their counts and
        // second lines, inside the runs and on the Archive tab.
        {"grouped", {"-groupByPublication", "true", "-closedPublications", "signal weekly\nwalking magazine"}, plain},
        {"grouped-archive", {"-groupByPublication", "true", "-closedPublications", "weather archive"}, tab("Archive")},
        // The Daily shelf: open with every mark, folded, and a selected card.
        {"daily", {"-dailyReadsTry", "true", "-dailyFolded", "false"}, fresh([](ScreenshotRequest&) {})},
        {"daily-folded", {"-dailyReadsTry", "true", "-dailyFolded", "true"}, fresh([](ScreenshotRequest&) {})},
        {"daily-selected", {"-dailyReadsTry", "true", "-dailyFolded", "false"}, plain},
        {"menu-list-options", {"-groupByPublication", "true"}, shot([](ScreenshotRequest& r) { r.menu = QStringLiteral("list-options"); })},
        {"menu-tags", {}, shot([](ScreenshotRequest& r) { r.menu = QStringLiteral("tags"); })},
        {"menu-highlight", {}, shot([](ScreenshotRequest& r) { r.tab = QStringLiteral("Highlights"); r.select.reset(); r.menu = QStringLiteral("highlight"); })},
    };
    // Each form's light and dark pictures keep their names apart.
    QList<Shot> out;
    for (const Form& form : forms)
        appendInBothAppearances(out, form.name, form.settings, form.request, form.empty);
    return out;
}

// The Settings window's tabs and states, and the shortcuts window, light and dark.
QList<Shot> windowShots()
{
    const auto settings = [](const char* tab) {
        ScreenshotRequest r;
        r.window = QStringLiteral("settings");
        r.settingsTab = QString::fromLatin1(tab);
        return r;
    };
    ScreenshotRequest shortcuts;
    shortcuts.window = QStringLiteral("shortcuts");
    const QString folder = QDir::homePath() + QStringLiteral("/Notes/Highlights");
    const struct {
        const char* name;
        QStringList settings;
        ScreenshotRequest request;
    } forms[] = {
        {"settings-general", {}, settings("General")},
        {"settings-reading", {}, settings("Reading")},
        {"settings-reading-pages", {"-readingMode", "pages"}, settings("Reading")},
        {"settings-translation", {"-translateInto", "de"}, settings("Reading")},
        {"settings-listening", {"-voiceEngine", "quillmar"}, settings("Listening")},
        {"settings-listening-off", {"-voiceEngine", "none"}, settings("Listening")},
        {"settings-library", {}, settings("Library")},
        {"settings-library-folder",
         {"-highlightsFolder", folder, "-highlightsFolderBookmark", folder, "-archiveKeepDays", "30"},
         settings("Library")},
        {"settings-about", {}, settings("About")},
        {"shortcuts", {}, shortcuts},
    };
    QList<Shot> out;
    for (const auto& form : forms)
        appendInBothAppearances(out, form.name, form.settings, form.request);
    return out;
}

// What the reader's pictures need: two quotes and a local article page.
struct ReaderFixtures {
    QString shortQuote;
    QString longQuote;
    QUrl page;
};

// One part of the pictures, "K/N": every Nth picture from the Kth, so the
// parts take about as long; the following pictures go with the last part.
struct Part {
    int index = 0;
    int count = 1;

    static Part parse(const QString& text)
    {
        const QStringList numbers = text.split(u'/');
        bool indexOk = false;
        bool countOk = false;
        const Part part{numbers.value(0).toInt(&indexOk), numbers.value(1).toInt(&countOk)};
        if (numbers.size() != 2 || !indexOk || !countOk || part.count < 1 || part.index < 0 || part.index >= part.count)
            return Part{0, 0};
        return part;
    }
};

QCoro::Task<int> run(Library& library, Library& empty, QString output, QString selected, QStringList only,
                     ReaderFixtures fixtures, QList<QUrl> daily, Part part)
{
    co_await library.start();
    QString starred;
    QString pdf;
    for (const Article& article : library.articles()) {
        if (article.starred && starred.isEmpty())
            starred = article.id;
        if (article.url.path().endsWith(u".pdf"))
            pdf = article.id;
    }
    int failures = 0;
    const QByteArray configHome = qgetenv("XDG_CONFIG_HOME");
    int shotNumber = 0;
    for (const Shot& shot : shots(selected, starred, pdf) + columnShots(selected) + tagShots() + windowShots() +
                                nudgeShots(selected) +
                                readerShots(selected, fixtures.shortQuote, fixtures.longQuote, fixtures.page) +
                                dailyShots(daily) + pointerShots()) {
        const QString name = QString::fromLatin1(shot.name);
        if (!only.isEmpty() && std::none_of(only.cbegin(), only.cend(), [&](const QString& part) { return name.contains(part); }))
            continue;
        if (shotNumber++ % part.count != part.index)
            continue;
        QElapsedTimer clock;
        clock.start();
        // The browser nudge shows only in its own pictures.
        QStringList arguments{QStringLiteral("quillmar-screenshots"), QStringLiteral("-libraryPath"), library.folder(),
                              QStringLiteral("-browserNudgeClosed"), QStringLiteral("true")};
        arguments += shot.settings;
        Defaults::shared().setArguments(arguments);
        applyAppearance(Defaults::shared().string(QStringLiteral("appearance")));
        // The shelf shows today's suggestions only while it is switched on:
        // published again under this picture's settings.
        library.daily().load();
        library.daily().publish();
        ScreenshotRequest request = shot.request;
        QHash<QString, QStringList> tagsBefore;
        QHash<QString, QString> titlesBefore;
        if (shot.prepare) {
            for (const Article& article : library.articles()) {
                tagsBefore.insert(article.id, article.tags);
                titlesBefore.insert(article.id, article.title);
            }
            shot.prepare(library, request);
        }
        request.file = QDir(output).filePath(QString::fromLatin1(shot.name) + QStringLiteral(".png"));
        int status = 1;
        {
            MainWindow window(shot.empty ? &empty : &library);
            wireMainWindow(window, shot.empty ? empty : library);
            // The headers on screen would measure their publishers' pace
            // over the network: pictures never leave this machine.
            PublicationServices follows = publicationServices(shot.empty ? empty : library);
            follows.learnPace = [](QUrl) -> QCoro::Task<> { co_return; };
            window.content().setPublicationServices(follows);
            Library& shown = shot.empty ? empty : library;
            window.list()->openLatest = [&window, &shown](const PublicationHeaderRow& header, const QRect& button) -> QWidget* {
                if (!header.source)
                    return nullptr;
                auto* popup = new LatestPopup(header.name, *header.source, shown, offlineLatest(*header.source), &window);
                popup->placeBy(button);
                popup->show();
                return popup;
            };
            window.show();
            status = co_await takeScreenshot(window, request, false);
        }
        library.setPending({});
        qputenv("XDG_CONFIG_HOME", configHome);
        for (auto before = tagsBefore.cbegin(); before != tagsBefore.cend(); ++before)
            library.setTags(before.key(), before.value());
        for (auto before = titlesBefore.cbegin(); before != titlesBefore.cend(); ++before) {
            if (const std::optional<Article> now = library.article(before.key()); now && now->title != before.value())
                library.rename(before.key(), before.value());
        }
        std::printf("%-30s %s  %lld ms\n", shot.name, status == 0 ? "ok  " : "FAIL", qint64(clock.elapsed()));
        std::fflush(stdout);
        failures += status != 0;
    }
    const auto followShotsWanted = [&] {
        return only.isEmpty() || std::any_of(only.cbegin(), only.cend(), [](const QString& part) {
                   return QStringLiteral("following follow-sections latest").contains(part);
               });
    };
    if (part.index == part.count - 1 && followShotsWanted())
        failures += screenshots::takeFollowShots(output);
    co_return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    WebEngineArguments engine(argc, argv);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(engine.argc(), engine.argv());
    QApplication::setApplicationName(QStringLiteral("Quillmar"));
    QApplication::setOrganizationName(QStringLiteral("Quillmar"));
    const QStringList arguments = QCoreApplication::arguments();
    const QString output = arguments.size() > 1 && !arguments.at(1).startsWith(QLatin1Char('-'))
                               ? arguments.at(1)
                               : QStringLiteral("build/screenshots");
    QDir().mkpath(output);
    QStringList only;
    Part part;
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i) {
        if (arguments.at(i) == QLatin1String("--only"))
            only.append(arguments.at(++i));
        else if (arguments.at(i) == QLatin1String("--part") && !(part = Part::parse(arguments.at(++i))).count) {
            std::fprintf(stderr, "quillmar-screenshots: --part takes K/N, 0 <= K < N\n");
            return 2;
        }
    }

    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "quillmar-screenshots: no temporary folder\n");
        return 1;
    }
    const QString libraryFolder = folder.filePath(QStringLiteral("Library"));
    const QString selected = screenshots::writeFixtureLibrary(libraryFolder);
    const QList<QUrl> daily = screenshots::writeDailyFixture(libraryFolder);
    Defaults::shared().setArguments({QStringLiteral("quillmar-screenshots"), QStringLiteral("-libraryPath"), libraryFolder});
    loadBundledFonts();
    Library library(libraryFolder);
    connectServices(library);
    // Never started: it stays without articles (no welcome, no arrivals).
    const QString emptyFolder = folder.filePath(QStringLiteral("Empty"));
    QDir().mkpath(emptyFolder);
    Library empty(emptyFolder);

    ReaderFixtures fixtures;
    const auto writeQuote = [&](const char* name, const QString& text) {
        const QString path = folder.filePath(QString::fromLatin1(name));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(text.toUtf8());
        return path;
    };
    fixtures.shortQuote = writeQuote("short-quote.txt", QStringLiteral("A harbour is a clock that runs on the moon."));
    QStringList words;
    const QStringList source = QStringLiteral(
        "Nobody who lives here reads the tables any more. The water tells you: a line of weed on the stones, the way "
        "the moored boats turn, the smell that comes in with the flood.").split(u' ');
    while (words.size() < 101)
        words.append(source.at(words.size() % source.size()));
    fixtures.longQuote = writeQuote("long-quote.txt", words.join(u' '));
    screenshots::PageServer server(
        "<!doctype html><html><head><title>Notes from the harbour</title></head><body><article>"
        "<h1>Notes from the harbour</h1><p>The harbour wakes before the town does. By five the first boats are moving, "
        "their lights low on the water, and the gulls have already found the fish market.</p></article></body></html>");
    fixtures.page = server.articleURL();

    int status = 1;
    [](Library& library, Library& empty, QString output, QString selected, QStringList only, ReaderFixtures fixtures,
       QList<QUrl> daily, Part part, int& status) -> QCoro::Task<> {
        auto shots = run(library, empty, output, selected, only, fixtures, daily, part);
        status = co_await shots;
        QCoreApplication::exit(status);
    }(library, empty, output, selected, only, fixtures, daily, part, status);
    return app.exec();
}
