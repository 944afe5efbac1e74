/*
 * Checks the follow views as a user meets them: how they look when drawn into an image, and what
 * clicks, keys and menu choices do to the library's follows. Each test fills a library, builds a
 * view on it with fake services, lets the event loop run, and then looks at child widgets by
 * object name or at pixels. The views follow changes of the library by themselves, so widgets
 * found before a change may be gone after it and have to be looked up again. The drawing tests run
 * once for each pair of appearance and look.
 */
#include "follows/state/follows.h"
#include "follows/tests/support/follow_fakes.h"
#include "follows/views/follow_look.h"
#include "follows/views/following_window.h"
#include "follows/views/latest_popup.h"
#include "follows/views/section_menu.h"
#include "platform/clock.h"
#include "platform/defaults.h"
#include "platform/look/accent_palette.h"
#include "store/tests/support/library_fixtures.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QContextMenuEvent>
#include <QTimer>
#include <QMenu>

#include <gtest/gtest.h>

namespace quillmar {
namespace {

using testing::FakeFeeds;
using testing::feedItem;

const QDateTime kNow(QDate(2025, 5, 10), QTime(12, 0), Qt::UTC);

// Saved one day before the fixed time. Without a site the article carries no publication name,
// which one test below relies on to get no button.
Article articleAt(const QString& id, const QString& url, std::optional<QString> site = {})
{
    Article article = testing::plainArticle(id, kNow.addDays(-1));
    article.url = QUrl(url);
    article.site = std::move(site);
    return article;
}

// The window colour is what makes the appearance light or dark to the views, so it is set together
// with a text colour that contrasts with it.
QPalette paletteFor(Appearance appearance)
{
    QPalette palette;
    const QColor window = appearance == Appearance::dark ? QColor("#1C1612") : QColor("#E6E7EA");
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::Base, window);
    palette.setColor(QPalette::WindowText, appearance == Appearance::dark ? Qt::white : Qt::black);
    return palette;
}

// Wants one pixel of exactly this colour, alpha left out. This suits flat areas such as a
// background.
bool hasColor(const QImage& image, const QColor& color)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).rgb() == color.rgb())
                return true;
    return false;
}

// For text, whose edges are blended with the background. The differences of the three channels are
// added up: 13 in each gives 39 and matches, 20 in two of them gives 40 and does not.
bool hasColorNear(const QImage& image, const QColor& color)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.red() - color.red()) + qAbs(c.green() - color.green()) + qAbs(c.blue() - color.blue()) < 40)
                return true;
        }
    return false;
}

// Looks at every second pixel both ways, about a quarter of the image. It is enough to tell a
// drawn view from a blank one.
int distinctColors(const QImage& image)
{
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            seen.insert(image.pixel(x, y));
    return int(seen.size());
}

// Leaves the picture beside the test program for a person to look at. No test reads it back, and a
// later run writes over it.
void keep(const QImage& image, const QString& name)
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/follow-shots");
    QDir().mkpath(folder);
    image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Handling one event can post others, such as a rebuild followed by a new layout, so one pass may
// not be enough.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// SetUp opens the library, and a test that needs content calls fill() itself. The services and the
// views borrow from these members, so a view has to be gone before the fixture is.
class FollowFixture : public ::testing::Test {
protected:
    void SetUp() override { library = folder.open(); }
    FollowingServices services()
    {
        FollowingServices out;
        out.reads = feeds.reads_();
        // Names a site by its host, so a follow made from the address field gets a key the test
        // can foresee. The address is taken by value because a coroutine keeps its own copy of
        // such a parameter.
        out.siteName = [](QUrl url) -> QCoro::Task<QString> { co_return url.host(); };
        return out;
    }
    // Two follows (one waiting), a paper with a section followed and open,
    // and a site saved from three times.
    void fill()
    {
        FollowState fine{QUrl("https://aeon.co")};
        fine.checked = kNow;
        fine.name = QStringLiteral("Aeon");
        library->follows().setState(QStringLiteral("aeon"), fine);
        FollowState late{QUrl("https://late.example")};
        // Three days without a check make this the one follow shown as waiting; the others were
        // checked at the current time.
        late.checked = kNow.addDays(-3);
        // Holds both an ampersand and markup, to show that a name from outside is drawn letter for
        // letter.
        late.name = QStringLiteral("Late & Co <b>bold</b>");
        library->follows().setState(QStringLiteral("late & co"), late);
        for (int i = 0; i < 3; ++i)
            library->add(articleAt(QString::number(i), QStringLiteral("https://often.example/%1").arg(i),
                                   QStringLiteral("Often Saved")));
        const Paper economist = allPapers().first();
        // The section gets its feed as source and as feed, and its key in lower case, the same
        // form that following a section produces. The tests below count on index 1 being the
        // followed one.
        FollowState section{economist.sections[1].feed};
        section.checked = kNow;
        section.feed = economist.sections[1].feed;
        library->follows().setState(sectionFollowName(economist.name, economist.sections[1].name).toLower(),
                                    section);
    }

    testing::LibraryFolder folder;
    std::unique_ptr<Library> library;
    FakeFeeds feeds;
    FakeClock clock{kNow};
};

class FollowViews : public FollowFixture,
                    public ::testing::WithParamInterface<std::pair<Appearance, QString>> {
protected:
    void SetUp() override
    {
        // Overriding SetUp replaces the fixture's own, so it has to be called or there is no
        // library. The look and the palette are set here because the test body builds its view
        // right afterwards.
        FollowFixture::SetUp();
        Defaults::shared().setValue(QStringLiteral("look"), GetParam().second);
        // The views take light or dark from the application's palette.
        saved = QApplication::palette();
        QApplication::setPalette(paletteFor(GetParam().first));
    }
    // The palette belongs to the whole application and would carry over into later tests.
    void TearDown() override { QApplication::setPalette(saved); }
    QPalette saved;
};

// Puts both parameters into the name, for example following-dark-paper, so that the four runs do
// not write over each other's pictures.
QString shotName(const QString& what, const std::pair<Appearance, QString>& param)
{
    return what + (param.first == Appearance::dark ? QStringLiteral("-dark-") : QStringLiteral("-light-")) +
           param.second;
}

TEST_P(FollowViews, TheFollowsWindowShowsItsListsInTheirColours)
{
    fill();
    FollowingWindow window(*library, services());
    // A closed paper shows no section toggles, so it is opened before the picture and the count
    // below.
    window.view().setOpen(allPapers().first().name, true);
    settle();
    window.resize(FollowingWindow::defaultSize);
    const QImage image = window.grab().toImage();
    keep(image, shotName(QStringLiteral("following"), GetParam()));

    // The image is measured in device pixels: at a ratio of 2 it is 1040 by 1280.
    EXPECT_EQ(image.size(), QSize(520, 640) * image.devicePixelRatio());
    EXPECT_GT(distinctColors(image), 20);
    EXPECT_TRUE(hasColor(image, colors::windowBackground.resolve(GetParam().first)));
    const auto waiting = window.findChildren<QLabel*>(QStringLiteral("waiting"));
    ASSERT_EQ(waiting.size(), 1);
    EXPECT_TRUE(waiting.first()->text().startsWith(QStringLiteral("not reached since ")));
    EXPECT_TRUE(hasColorNear(waiting.first()->grab().toImage(), warningColor.resolve(GetParam().first)));
    // Outside names are text: no markup read.
    bool plain = false;
    for (QLabel* label : window.findChildren<QLabel*>()) {
        // Holds for each label, not just the one with markup, so a new label that leaves the text
        // format at its default fails here.
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        plain = plain || label->text().contains(QStringLiteral("<b>bold</b>"));
    }
    EXPECT_TRUE(plain);
    // The open paper shows its toggles, one of them on.
    const auto toggles = window.findChildren<QCheckBox*>();
    EXPECT_EQ(toggles.size(), allPapers().first().sections.size());
    // The one checked toggle is the section that fill() follows.
    EXPECT_EQ(std::count_if(toggles.cbegin(), toggles.cend(), [](QCheckBox* box) { return box->isChecked(); }), 1);
    const auto browse = window.findChild<QPushButton*>(QStringLiteral("browseMore"));
    ASSERT_TRUE(browse);
    EXPECT_TRUE(hasColorNear(browse->grab().toImage(), accentColor(currentAccentName()).resolve(GetParam().first)));
}

TEST_P(FollowViews, ThePopupListsItsItemsWithTheirMarks)
{
    const QList<FeedItem> items = {feedItem(QStringLiteral("one"), 5), feedItem(QStringLiteral("two"), 4),
                                   feedItem(QStringLiteral("three"), 3)};
    // Gives each row a different state: the first item is in the library, the second is pending,
    // and the third is neither, so only the third is still there to be asked for.
    library->add(articleAt(QStringLiteral("s"), items[0].url.toString()));
    library->setPending({{QStringLiteral("p"), items[1].url, std::nullopt}});
    LatestServices services;
    services.discover = [items](QUrl, std::chrono::milliseconds,
                                std::function<bool()>) -> QCoro::Task<std::optional<QList<FeedItem>>> {
        // A lambda's captures live in the lambda object and not in the coroutine's frame. The copy
        // is therefore made before anything could suspend; after an await the captured list might
        // be gone.
        std::optional<QList<FeedItem>> copy = items;
        co_return copy;
    };
    QList<QUrl> saved;
    services.save = [&saved](QUrl url) -> QCoro::Task<> {
        saved << url;
        co_return;
    };
    auto* popup = new LatestPopup(QStringLiteral("Aeon"), QUrl("https://aeon.co/x"), *library, services);
    popup->setWindowFlags(Qt::Widget); // grabbed, not shown as a popup
    QTest::qWait(0);
    settle();
    popup->adjustSize();
    const QImage image = popup->grab().toImage();
    keep(image, shotName(QStringLiteral("latest"), GetParam()));

    EXPECT_EQ(popup->width(), 340);
    EXPECT_EQ(popup->listHeight(), 168);
    EXPECT_GT(distinctColors(image), 10);
    EXPECT_TRUE(hasColor(image, DynamicColor{{"E6E7EA", "1C1612"}, HexPair{"FFFFFF", "272019"}}.resolve(
                                    GetParam().first)));
    EXPECT_TRUE(popup->findChild<QWidget*>(QStringLiteral("saved")));
    EXPECT_TRUE(popup->findChild<QWidget*>(QStringLiteral("saving")));

    // A click on the third row asks for it.
    const auto rows = popup->findChildren<QWidget*>(QStringLiteral("latestRow"));
    ASSERT_EQ(rows.size(), 3);
    // Rows stand in the order of the items, so this is the unsaved one.
    QTest::mouseClick(rows[2], Qt::LeftButton);
    EXPECT_EQ(saved, QList<QUrl>{items[2].url});
    // The popup has no parent to delete it. It goes before `saved` and the library, which it still
    // refers to.
    delete popup;
}

// Two appearances times two looks: each drawing test runs four times.
INSTANTIATE_TEST_SUITE_P(Looks, FollowViews,
                         ::testing::Values(std::pair{Appearance::light, QStringLiteral("paper")},
                                           std::pair{Appearance::dark, QStringLiteral("paper")},
                                           std::pair{Appearance::light, QStringLiteral("open")},
                                           std::pair{Appearance::dark, QStringLiteral("open")}));

using FollowInteractions = FollowFixture;

TEST_F(FollowInteractions, ReturnUnfollowSectionToggleAndBrowse)
{
    fill();
    // The answer is set for the https address although only the host is typed below, so the test
    // also covers the scheme being added.
    feeds.answer(QUrl("https://new.example"), {feedItem(QStringLiteral("n"), 3)});
    FollowingWindow window(*library, services());
    window.show();
    settle();

    auto* field = window.findChild<QLineEdit*>();
    ASSERT_EQ(field->accessibleName(), QStringLiteral("Address"));
    QTest::keyClicks(field, QStringLiteral("new.example"));
    QTest::keyClick(field, Qt::Key_Return);
    settle();
    EXPECT_TRUE(library->follows().isFollowing(QStringLiteral("new.example")));
    EXPECT_TRUE(field->text().isEmpty());

    const auto unfollowFirst = [&] {
        for (QPushButton* button : window.findChildren<QPushButton*>()) {
            if (button->text() == u"Unfollow") {
                // Returns after the first click, because the click changes the follows and the
                // other buttons in the list may no longer exist.
                button->click();
                return;
            }
        }
    };
    // Four at this point: three from fill() and the site just typed in.
    const auto before = library->follows().states().size();
    unfollowFirst();
    settle();
    EXPECT_EQ(library->follows().states().size(), before - 1);

    auto* browse = window.findChild<QPushButton*>(QStringLiteral("browseMore"));
    ASSERT_TRUE(browse);
    browse->click();
    settle();
    EXPECT_TRUE(window.view().showMore());
    EXPECT_FALSE(window.findChild<QPushButton*>(QStringLiteral("browseMore")));

    // Open the first paper and turn its first section off and on.
    window.view().setOpen(allPapers().first().name, true);
    settle();
    const Paper economist = allPapers().first();
    // Looked up only after the paper is open and the events have run, since the toggles do not
    // exist before that. Index 1 relies on the toggles coming in the order of the sections.
    auto toggles = window.findChildren<QCheckBox*>();
    ASSERT_FALSE(toggles.isEmpty());
    toggles[1]->click(); // the followed one, off
    settle();
    EXPECT_FALSE(isSectionFollowed(economist.name, economist.sections[1], library->follows()));
}

TEST_F(FollowInteractions, ALibraryChangeWhileARowsMenuIsOpenLeavesTheMenuWorking)
{
    const QList<FeedItem> items = {feedItem(QStringLiteral("one"), 5), feedItem(QStringLiteral("two"), 4),
                                   feedItem(QStringLiteral("three"), 3)};
    LatestServices services;
    services.discover = [items](QUrl, std::chrono::milliseconds,
                                std::function<bool()>) -> QCoro::Task<std::optional<QList<FeedItem>>> {
        std::optional<QList<FeedItem>> copy = items;
        co_return copy;
    };
    // Saves nothing, so the library changes only where the test changes it by hand.
    services.save = [](QUrl) -> QCoro::Task<> { co_return; };
    auto* popup = new LatestPopup(QStringLiteral("Aeon"), QUrl("https://aeon.co/x"), *library, services);
    popup->setWindowFlags(Qt::Widget);
    popup->show();
    settle();
    const auto rows = popup->findChildren<QWidget*>(QStringLiteral("latestRow"));
    ASSERT_EQ(rows.size(), 3);

    // While the second row's menu is open, the save of the first finishes:
    // the library changes and the rows are made again. Then "Not for Me".
    bool chosen = false;
    // Queued before the menu is opened, because opening it may run an event loop of its own and
    // return only when the menu closes. The steps then run from inside that loop.
    QTimer::singleShot(0, popup, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // A failed assertion here leaves only the lambda. `chosen` then stays false, and the
        // assertion on it after the wait ends the test.
        ASSERT_TRUE(menu);
        library->add(articleAt(QStringLiteral("s"), items[0].url.toString()));
        // Carries out pending deletions at once, while the menu is open, so that a menu depending
        // on its old row would be caught here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (QAction* action : menu->actions()) {
            if (action->text() == u"Not for Me")
                action->trigger();
        }
        menu->close();
        chosen = true;
    });
    const QPoint at = rows[1]->rect().center();
    // Sent straight to the row, since a simulated right click does not by itself produce a context
    // menu event.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, rows[1]->mapToGlobal(at));
    QApplication::sendEvent(rows[1], &event);
    // Waits up to about a second (200 times 5 ms), for the case where opening the menu returned
    // before the timer fired.
    for (int i = 0; i < 200 && !chosen; ++i)
        QTest::qWait(5);
    settle();
    ASSERT_TRUE(chosen);
    // The choice applies to the item the menu was opened on, even though its row has been replaced
    // since.
    EXPECT_TRUE(library->follows().dismissed().contains(articleURLKey(items[1].url)));
    const auto after = popup->findChildren<QWidget*>(QStringLiteral("latestRow"));
    // Three rows less the dismissed one. The saved item keeps its row and gains its mark.
    EXPECT_EQ(after.size(), 2);
    EXPECT_TRUE(popup->findChild<QWidget*>(QStringLiteral("saved")));
    // The closed menu must not stay behind as a child of the popup, or one more would pile up with
    // each use.
    EXPECT_FALSE(popup->findChild<QMenu*>());
    delete popup;
}

TEST_F(FollowInteractions, EscapeAndCtrlWCloseTheWindow)
{
    const std::pair<Qt::Key, Qt::KeyboardModifiers> closing[] = {{Qt::Key_Escape, Qt::NoModifier},
                                                             {Qt::Key_W, Qt::ControlModifier}};
    for (const auto& [key, modifiers] : closing) {
        // A new window for each key, since the first key closes the one it is sent to.
        FollowingWindow window(*library, services());
        window.show();
        window.activateWindow();
        // Qt matches window shortcuts only in the active window, so a key sent earlier could be
        // lost.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // From the address field, where the keys usually are.
        auto* field = window.findChild<QLineEdit*>();
        field->setFocus();
        // Sent to the field and not to the window, so the test fails if the field keeps the key to
        // itself.
        QTest::keyClick(field, key, modifiers);
        EXPECT_FALSE(window.isVisible()) << key;
    }
}

TEST_F(FollowInteractions, SectionMenuAndButton)
{
    // A publication with no sections to follow gets no menu at all, so callers have to expect
    // null.
    EXPECT_FALSE(SectionMenu::make(QStringLiteral("Bits"), QUrl("https://bits.example/x"), *library, {}));
    std::unique_ptr<SectionMenu> menu(SectionMenu::make(QStringLiteral("The Economist"),
                                                        QUrl("https://www.economist.com/leaders/x"), *library, {}));
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->title(), QStringLiteral("Follow Sections"));
    ASSERT_EQ(menu->actions().size(), 19);
    // "&" is doubled so it is no shortcut mark.
    bool doubled = false;
    for (QAction* action : menu->actions())
        doubled = doubled || action->text() == QStringLiteral("Middle East && Africa");
    EXPECT_TRUE(doubled);

    // A change of the follow state shows in the open menu.
    const Paper economist = allPapers().first();
    FollowState section{economist.sections[1].feed};
    section.checked = kNow;
    // Set on the library and not through the menu, which was built before and has to pick the
    // change up.
    library->follows().setState(sectionFollowName(economist.name, economist.sections[1].name).toLower(), section);
    EXPECT_TRUE(menu->actions()[1]->isChecked());


    QObject owner;
    QAction* button = ThisSectionButton::make(
        articleAt(QStringLiteral("w"), QStringLiteral("https://www.economist.com/the-world-this-week/2025/x"),
                  QStringLiteral("The Economist")),
        *library, {}, &owner);
    ASSERT_TRUE(button);
    // Only sections[1] is followed at this point, so the word Stop shows that the article's
    // address was matched to that same section.
    EXPECT_EQ(button->text(), QStringLiteral("Stop Following The Economist’s The World This Week"));
    EXPECT_FALSE(ThisSectionButton::make(articleAt(QStringLiteral("v"), QStringLiteral("https://bits.example/x")),
                                         *library, {}, &owner));

    // Its own action turns the section off: the change reaches the menu while
    // the action is being triggered, and the action stays the menu's.
    QAction* leaders = menu->actions()[1];
    leaders->trigger();
    EXPECT_FALSE(isSectionFollowed(economist.name, economist.sections[1], library->follows()));
    ASSERT_EQ(menu->actions().size(), 19);
    EXPECT_EQ(menu->actions()[1], leaders);
    EXPECT_FALSE(leaders->isChecked());
}

} // namespace
} // namespace quillmar
