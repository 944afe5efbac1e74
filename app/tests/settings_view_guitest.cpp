/*
 * Drives the real settings, shortcuts and following windows through their widgets and checks what
 * the person sees, what is stored and what happens to the library. Tests on the fixture start from
 * cleared settings and a temporary library of four articles. They find a widget by its setting's
 * key, click it or emit the signal of a choice, then read the widget, Defaults and the library
 * back. Defaults and TagSense are shared by the whole process, so what a test puts there stays
 * until something resets it. Several tests need a desktop that really shows and activates windows.
 */
#include "app/views/menu_bar_view.h"
#include "app/views/settings_view.h"
#include "follows/views/following_window.h"
#include "app/views/shortcuts_view.h"
#include "listening/voice_rules.h"
#include "listening/voice_speakers.h"
#include "platform/defaults.h"
#include "platform/look/appearance.h"
#include "platform/testing/icon_ink.h"
#include "store/library.h"
#include "suggestions/tag_sense.h"
#include "suggestions/text_vectors.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QCheckBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace quillmar;

namespace {

// Builds an article dated back from now, so the tests do not age. An archived one gets its saving
// date as its archiving date too: article("old", 40, true) counts as archived 40 days ago.
Article article(const QString& id, int daysAgo, bool archived, const QString& via = {})
{
    Article a;
    a.id = id;
    a.title = QStringLiteral("Title of ") + id;
    a.url = QUrl(QStringLiteral("https://example.com/") + id);
    a.wordCount = 500;
    a.savedAt = QDateTime::currentDateTimeUtc().addDays(-daysAgo);
    if (archived)
        a.archivedAt = a.savedAt;
    if (!via.isEmpty())
        a.via = via;
    return a;
}

// Lists the ids on one side of the archive, told by whether an archiving date is set. They are
// sorted so that the expected lists do not depend on the library's own order.
QStringList ids(const Library& library, bool archived)
{
    QStringList out;
    for (const Article& a : library.articles())
        if (a.archivedAt.has_value() == archived)
            out << a.id;
    out.sort();
    return out;
}

class SettingsViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Settings left by an earlier test in this process would otherwise decide what the pickers
        // show.
        Defaults::shared().resetForTesting();
        // The ages are chosen around the limits used below: 14 days parts "old" from "recent".
        // "arrival" and "mine" are equally old and differ only in how they came, so a rule meant
        // for followed articles must leave "mine" alone.
        library.add(article("old", 40, true));
        library.add(article("recent", 2, true));
        library.add(article("arrival", 10, false, QStringLiteral("follow")));
        library.add(article("mine", 10, false));
    }
    // The directory must be declared before the library, which takes its path on construction.
    // Members are destroyed in reverse, so the library is gone before its folder is removed.
    QTemporaryDir dir;
    Library library{dir.path()};
};

// Sends one notch of the wheel, 120 units, turned towards the user, which would move an ordinary
// combo box to its next entry. It goes straight to the widget, wherever the real pointer is.
void turnWheel(QWidget* over)
{
    const QPointF at(over->width() / 2.0, over->height() / 2.0);
    QWheelEvent wheel(at, over->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(over, &wheel);
}

// Delivers the key press directly to the widget, so it arrives even when the widget has no focus.
void press(QWidget* over, int key)
{
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(over, &down);
}

} // namespace

TEST_F(SettingsViewTest, KeepDaysPickersActOnlyOnAChoice)
{
    // Stored before the window is built: "old" is 40 days in the archive and well past 14, so a
    // picker that acted on merely loading its value would delete it at once.
    Defaults::shared().setValue(QStringLiteral("archiveKeepDays"), 14);
    SettingsView view(library);
    view.showTab(QStringLiteral("Library"));
    view.show();
    EXPECT_EQ(ids(library, true), (QStringList{"old", "recent"})) << "showing the window purges nothing";

    auto* keep = view.control<ChoicePicker>(QStringLiteral("archiveKeepDays"));
    auto* arrived = view.control<ChoicePicker>(QStringLiteral("arrivedKeepDays"));
    ASSERT_TRUE(keep && arrived);
    // Set behind the window's back; the open picker has to follow by itself.
    Defaults::shared().setValue(QStringLiteral("archiveKeepDays"), 0);
    EXPECT_EQ(keep->currentText(), "Forever");
    // Wheel, arrow, End and typing a digit can each change a closed combo box without its list
    // being opened. Here a stray scroll could delete articles, so none of them may count as a
    // choice, nor may closing the list.
    for (QWidget* picker : {static_cast<QWidget*>(keep), static_cast<QWidget*>(arrived)}) {
        turnWheel(picker);
        press(picker, Qt::Key_Down);
        press(picker, Qt::Key_End);
        press(picker, Qt::Key_9);
        static_cast<QComboBox*>(picker)->hidePopup();
    }
    EXPECT_EQ(keep->currentText(), "Forever");
    EXPECT_EQ(arrived->currentText(), "Archived after two weeks");
    // The fallback of -1 tells a missing value from the stored 0. The other picker was never given
    // a value, so its key must still be absent: showing a default does not write it.
    EXPECT_EQ(Defaults::shared().integer(QStringLiteral("archiveKeepDays"), -1), 0);
    EXPECT_FALSE(Defaults::shared().contains(QStringLiteral("arrivedKeepDays")));
    EXPECT_EQ(ids(library, true), (QStringList{"old", "recent"}));
    EXPECT_EQ(ids(library, false), (QStringList{"arrival", "mine"}));

    // Choices, as the open list reports them.
    emit arrived->activated(0); // "Stay until read"
    EXPECT_EQ(ids(library, false), (QStringList{"arrival", "mine"}));
    // The choice acts at once: "arrival" is 10 days old, past the 7 now allowed, and moves to the
    // archive. "mine" is just as old but was not brought by a follow, so it stays.
    emit arrived->activated(1); // a week
    EXPECT_EQ(Defaults::shared().integer(QStringLiteral("arrivedKeepDays")), 7);
    EXPECT_EQ(ids(library, false), (QStringList{"mine"}));
    emit keep->activated(0); // "Forever"
    EXPECT_EQ(library.articles().size(), 4);
    // Only "old", 40 days archived, is over 14 and leaves. "recent" with 2 days and the newly
    // archived "arrival" remain.
    emit keep->activated(1); // 14 days
    EXPECT_EQ(Defaults::shared().integer(QStringLiteral("archiveKeepDays")), 14);
    EXPECT_EQ(ids(library, true), (QStringList{"arrival", "recent"}));
    EXPECT_EQ(view.control<QLabel>(QStringLiteral("archiveKeepDays.help"))->text(),
              "Archived articles go to the Bin 14 days after they are archived. Articles that are not archived are "
              "never deleted.");
}

TEST_F(SettingsViewTest, ChooseAndStopTheHighlightsFolder)
{
    QTemporaryDir notes;
    // The fixture's articles have no highlights, so this is the one article that can produce a
    // file in the folder.
    Article marked = article("marked", 1, false);
    marked.highlights = {Highlight{QStringLiteral("A passage"), 1, std::nullopt}};
    library.add(marked);
    std::optional<QString> answer;
    int asked = 0;
    SettingsView::Services services;
    services.chooseFolder = [&](QWidget*) {
        ++asked;
        return answer;
    };
    SettingsView view(library, services);
    // A widget on a hidden tab is never visible to Qt, so the visibility checks below need this
    // tab in front and the window shown.
    view.showTab(QStringLiteral("Library"));
    view.show();
    auto* folder = view.control<QLabel>(QStringLiteral("highlightsFolder"));
    auto* choose = view.control<QPushButton>(QStringLiteral("highlightsFolder.choose"));
    auto* stop = view.control<QPushButton>(QStringLiteral("highlightsFolder.stop"));
    ASSERT_TRUE(folder && choose && stop);
    EXPECT_EQ(folder->text(), "None");
    EXPECT_FALSE(stop->isVisible());

    choose->click(); // cancelled
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Defaults::shared().string(QStringLiteral("highlightsFolder")), QString());

    answer = notes.path();
    choose->click();
    EXPECT_EQ(Defaults::shared().string(QStringLiteral("highlightsFolder")), notes.path());
    // The path is stored together with a reference to the folder. The help text at the end of this
    // test depends on both being there.
    EXPECT_TRUE(Defaults::shared().contains(QStringLiteral("highlightsFolderBookmark")));
    EXPECT_TRUE(stop->isVisible());
    EXPECT_EQ(folder->toolTip(), notes.path());
    // The file must already exist when the click returns, without waiting, and it takes its name
    // from the article's title.
    const QStringList written = QDir(notes.path()).entryList({QStringLiteral("*.md")});
    EXPECT_EQ(written, QStringList{"Title of marked.md"});
    EXPECT_TRUE(view.control<QLabel>(QStringLiteral("highlightsFolder.help"))->text().startsWith("One Markdown file"));

    stop->click();
    EXPECT_EQ(folder->text(), "None");
    EXPECT_FALSE(stop->isVisible());
    EXPECT_EQ(Defaults::shared().string(QStringLiteral("highlightsFolder")), QString());
    EXPECT_EQ(QDir(notes.path()).entryList({QStringLiteral("*.md")}), written) << "files written stay";

    // A path with no stored reference, as a hand-edited file leaves it.
    Defaults::shared().setValue(QStringLiteral("highlightsFolder"), notes.path());
    EXPECT_TRUE(view.control<QLabel>(QStringLiteral("highlightsFolder.help"))->text().startsWith("Choose this folder again"));
}

TEST_F(SettingsViewTest, ListenSwitchAndVoicePicker)
{
    Defaults::shared().setValue(QStringLiteral("voiceEngine"), QStringLiteral("system"));
    {
        // The block destroys this window before the relaunch below, so the second window can learn
        // the state only from what is stored.
        SettingsView view(library);
        view.showTab(QStringLiteral("Listening"));
        view.show();
        auto* listen = view.control<QCheckBox>(QStringLiteral("listen"));
        auto* voice = view.control<ChoicePicker>(QStringLiteral("voice"));
        ASSERT_TRUE(listen && voice);
        EXPECT_TRUE(listen->isChecked());
        EXPECT_EQ(voice->currentText(), "System voice") << "the system's voices are offered beside the speakers";

        // One choice in the picker sets two settings, the engine and the speaker. The system
        // voice, chosen next, changes the engine and leaves the speaker as it was.
        emit voice->activated(0); // Ada
        EXPECT_EQ(Defaults::shared().string(QStringLiteral("voiceEngine")), "quillmar");
        EXPECT_EQ(Defaults::shared().integer(QStringLiteral("voiceSpeaker")), 0);
        EXPECT_TRUE(usesOwnVoice(QStringLiteral("en")));

        // The system voice for English, without the download.
        const int system = voice->findText(QStringLiteral("System voice"));
        // An assertion, because the index is used right after it and findText gives -1 when the
        // entry is missing.
        ASSERT_EQ(system, voice->count() - 1);
        emit voice->activated(system);
        EXPECT_EQ(Defaults::shared().string(QStringLiteral("voiceEngine")), "system");
        EXPECT_EQ(Defaults::shared().integer(QStringLiteral("voiceSpeaker")), 0) << "the speaker is kept";
        EXPECT_FALSE(usesOwnVoice(QStringLiteral("en")));
        emit voice->activated(0);

        // The switch has no setting of its own: off is stored as the engine "none", and the voice
        // picker disappears with it.
        listen->click();
        EXPECT_EQ(Defaults::shared().string(QStringLiteral("voiceEngine")), "none");
        EXPECT_FALSE(voice->isVisible());
        EXPECT_TRUE(view.control<QLabel>(QStringLiteral("voiceEngine.help"))->text().startsWith("Quillmar is a reader alone"));

        // The speaker changes while the switch is off, so turning it on must read the setting
        // afresh. The number is the speaker's and not the row's: speaker 3 is the third entry,
        // index 2.
        Defaults::shared().setValue(QStringLiteral("voiceSpeaker"), 3);
        listen->click();
        EXPECT_EQ(Defaults::shared().string(QStringLiteral("voiceEngine")), "quillmar");
        EXPECT_EQ(voice->currentText(), "Nell");
        EXPECT_TRUE(voice->isVisible());
        // Off once more, so that "none" is what the next window finds.
        listen->click();
    }
    // A relaunch: the voice settling keeps the switch off.
    settleVoiceDefaults();
    SettingsView again(library);
    again.showTab(QStringLiteral("Listening"));
    again.show();
    EXPECT_FALSE(again.control<QCheckBox>(QStringLiteral("listen"))->isChecked());
    EXPECT_FALSE(again.control<ChoicePicker>(QStringLiteral("voice"))->isVisible());
}

TEST_F(SettingsViewTest, AnEmptySettingsFileShowsTheDefaults)
{
    SettingsView view(library);
    view.show();
    EXPECT_EQ(view.tabNames(), (QStringList{"General", "Reading", "Listening", "Library", "About"}));
    EXPECT_EQ(view.width(), 500);
    // Each row names a tab, the key of a picker on it and the entry shown when nothing is stored.
    // A changed default has to be changed here as well.
    const struct {
        const char* tab;
        const char* picker;
        const char* shown;
    } cases[] = {
        {"General", "compactList", "Titles and summaries"},
        {"General", "oneList", "In parts"},
        {"Reading", "readingMode", "Scrolling"},
        {"Reading", "justify", "Left"},
        {"Reading", "wordsPerMinute", "230 words a minute"},
        {"Reading", "translateInto", "None"},
        {"Listening", "voice", "Hugh"},
        {"Listening", "voiceSpeed", "1×"},
        {"Listening", "audioKeeping", "When I listen"},
        {"Library", "arrivedKeepDays", "Archived after two weeks"},
        {"Library", "archiveKeepDays", "Forever"},
    };
    for (const auto& c : cases) {
        view.showTab(QString::fromLatin1(c.tab));
        auto* picker = view.control<ChoicePicker>(QString::fromLatin1(c.picker));
        ASSERT_TRUE(picker) << c.picker;
        EXPECT_EQ(picker->currentText(), QString::fromUtf8(c.shown)) << c.picker;
        EXPECT_TRUE(picker->isVisible()) << c.picker;
    }
    view.showTab(QStringLiteral("General"));
    // This build has no sentence embedding: the switch shows that no tag is
    // suggested, as its text says, and cannot be turned on.
    auto* suggest = view.control<QCheckBox>(QStringLiteral("suggestTags"));
    EXPECT_FALSE(suggest->isChecked());
    EXPECT_FALSE(suggest->isEnabled());
    EXPECT_TRUE(view.control<QLabel>(QStringLiteral("suggestTags.help"))->text().contains("no tags are suggested"));

    view.showTab(QStringLiteral("Reading"));
    auto* pageTurn = view.control<ChoicePicker>(QStringLiteral("pageTurn"));
    EXPECT_FALSE(pageTurn->isVisible());
    // Measured before the mode changes, because paged reading reveals the page turn picker and the
    // window has to make room for it.
    const int scrollingHeight = view.height();
    emit view.control<ChoicePicker>(QStringLiteral("readingMode"))->activated(1);
    EXPECT_TRUE(pageTurn->isVisible());
    EXPECT_GT(view.height(), scrollingHeight) << "the window grows with its content";
    EXPECT_TRUE(view.control<QLabel>(QStringLiteral("readingMode.help"))->text().startsWith("← and → turn the page"));

    // A value no picker offers stays stored and chooses nothing.
    Defaults::shared().setValue(QStringLiteral("wordsPerMinute"), 250);
    // Index -1 is a combo box with nothing chosen. Clearing the picker must not write anything
    // back, or the 250 would be lost just by being displayed.
    EXPECT_EQ(view.control<ChoicePicker>(QStringLiteral("wordsPerMinute"))->currentIndex(), -1);
    EXPECT_EQ(Defaults::shared().number(QStringLiteral("wordsPerMinute")), 250);
}

// Where tags can be suggested (a stand-in embedding here) the switch is on
// by default, says what it does, and a click turns suggestions off.
TEST_F(SettingsViewTest, SuggestTagsIsOnWhereTagsCanBeSuggested)
{
    // Set before the window is built, so the switch finds an embedding from the start.
    TagSense::shared().setSense(std::make_shared<WordCountEmbedding>());
    SettingsView view(library);
    view.show();
    view.showTab(QStringLiteral("General"));
    auto* suggest = view.control<QCheckBox>(QStringLiteral("suggestTags"));
    EXPECT_TRUE(suggest->isEnabled());
    EXPECT_TRUE(suggest->isChecked());
    const QString help = view.control<QLabel>(QStringLiteral("suggestTags.help"))->text();
    EXPECT_FALSE(help.contains("no tags are suggested")) << help.toStdString();
    EXPECT_TRUE(help.contains("never makes up a tag")) << help.toStdString();
    // A check box reacts only on its box and label. The click goes 8 pixels from the left edge,
    // since the middle of a wide widget may lie beside the text.
    QTest::mouseClick(suggest, Qt::LeftButton, {}, QPoint(8, suggest->height() / 2));
    // With true as the fallback, false can only come from a value the click stored.
    EXPECT_FALSE(Defaults::shared().boolean(QStringLiteral("suggestTags"), true));
    EXPECT_FALSE(suggest->isChecked());
    // Puts the build's own embedding back for later tests. The checks above are all EXPECTs, which
    // carry on after a failure, so this line is still reached.
    TagSense::shared().setSense(englishSentenceEmbedding());
}

TEST_F(SettingsViewTest, ChoosingTheItemTwiceRaisesTheSameWindow)
{
    SettingsView& first = SettingsView::open(library);
    EXPECT_EQ(&SettingsView::open(library), &first);
    EXPECT_EQ(SettingsView::current(), &first);
    // Deleted by hand, because the window was opened on the fixture's library, which ends with
    // this test. Afterwards current() must give null and not a dangling pointer.
    delete &first;
    EXPECT_EQ(SettingsView::current(), nullptr);
}

TEST_F(SettingsViewTest, TabIconsFollowTheAppearanceWhileTheWindowIsOpen)
{
    SystemAppearance::shared();
    Defaults::shared().setValue(QStringLiteral("appearance"), QStringLiteral("light"));
    SettingsView view(library);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    auto* tabs = view.findChild<QTabBar*>(QStringLiteral("tabs"));
    ASSERT_TRUE(tabs);
    // Collects the tabs whose icon ink is in the darker half of the lightness scale, which runs
    // from 0 to 255. Returning the indexes shows which tabs lag behind, not just how many.
    const auto darkIcons = [tabs] {
        QList<int> dark;
        for (int i = 0; i < tabs->count(); ++i)
            if (quillmar::testing::iconInk(tabs->tabIcon(i), 16).lightness() < 128)
                dark << i;
        return dark;
    };
    EXPECT_EQ(darkIcons().size(), tabs->count()) << "dark ink on the light window";

    // The window starts light, so each step is a real change, and the second "dark" catches icons
    // that follow only the first time.
    for (const char* look : {"dark", "light", "dark"}) {
        SCOPED_TRACE(look);
        // Compared as a std::string, since == on two char pointers would compare addresses.
        const bool dark = look == std::string("dark");
        Defaults::shared().setValue(QStringLiteral("appearance"), QString::fromLatin1(look));
        // The tab bar takes the new palette from a posted event; the icons
        // are drawn in its text colour once it has.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return (tabs->palette().color(QPalette::Window).lightness() < 128) == dark;
        }));
        const QList<int> expected = dark ? QList<int>{} : QList<int>{0, 1, 2, 3, 4};
        EXPECT_TRUE(QTest::qWaitFor([&] { return darkIcons() == expected; })) << "tabs with dark icons: " << darkIcons().size();
        // Beyond light or dark, the ink must be exactly the tab bar's text colour.
        for (int i = 0; i < tabs->count(); ++i)
            EXPECT_EQ(quillmar::testing::iconInk(tabs->tabIcon(i), 16).rgb(), tabs->palette().color(QPalette::WindowText).rgb())
                << tabs->tabText(i).toStdString();
    }
    // The next test does not use the fixture, so nothing would reset the appearance for it.
    Defaults::shared().remove(QStringLiteral("appearance"));
}

TEST(ShortcutsWindow, OneWindowOfFixedSize)
{
    ShortcutsView& first = ShortcutsView::open();
    ShortcutsView& second = ShortcutsView::open();
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(first.size(), QSize(460, 560));
    int rows = 0;
    // Counts the rows from the shortcut data itself, so adding a shortcut needs no change here as
    // long as the window shows one "keys" label for it.
    for (const ShortcutGroup& group : keyboardShortcutGroups())
        rows += int(group.rows.size());
    const QList<QLabel*> keys = first.findChildren<QLabel*>(QStringLiteral("keys"));
    EXPECT_EQ(keys.size(), rows);
    for (QLabel* label : keys)
        EXPECT_EQ(label->width(), 150) << label->text().toStdString();
    first.close();
}

TEST_F(SettingsViewTest, EscapeAndCtrlWCloseTheSettingsAndShortcutsWindows)
{
    const std::pair<Qt::Key, Qt::KeyboardModifiers> closing[] = {{Qt::Key_Escape, Qt::NoModifier},
                                                             {Qt::Key_W, Qt::ControlModifier}};
    for (const auto& [key, modifiers] : closing) {
        for (const bool settings : {true, false}) {
            // QPointer turns null when the window is deleted, which the last check of the round
            // relies on. A plain pointer would dangle there.
            QPointer<QWidget> window = settings ? static_cast<QWidget*>(&SettingsView::open(library))
                                                : static_cast<QWidget*>(&ShortcutsView::open());
            ASSERT_TRUE(QTest::qWaitForWindowActive(window));
            // The key goes to the widget that has the focus, as with real typing, so a control
            // that swallowed Escape would be noticed. Without a focused widget the window itself
            // gets it.
            QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window.data();
            QTest::keyClick(target, key, modifiers);
            // Closed, and gone: the next opening makes a fresh window.
            EXPECT_TRUE(!window || !window->isVisible()) << key << (settings ? " settings" : " shortcuts");
            // Deferred deletion waits for the event loop, which this test does not run here, so
            // the pending deletions are delivered by hand.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_FALSE(window);
        }
    }
}

TEST_F(SettingsViewTest, CtrlQQuitsFromEveryWindowOfTheApplication)
{
    QMainWindow main;
    int quits = 0;
    MenuBarActions actions;
    // Counts instead of quitting, so the test survives its own Ctrl+Q and can check that one press
    // asks exactly once.
    actions.quit = [&] { ++quits; };
    actions.showSettings = [this] { SettingsView::open(library); };
    actions.showShortcuts = [] { ShortcutsView::open(); };
    actions.showFollowing = [this] { FollowingWindow::open(library); };
    MenuBarView menus(main, std::move(actions));
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));

    const std::pair<const char*, const char*> opened[] = {
        {"Edit", "Settings…"}, {"Help", "Keyboard Shortcuts"}, {"View", "Following…"}};
    for (const auto& [menu, item] : opened) {
        QAction* action = menus.action(QString::fromUtf8(menu), QString::fromUtf8(item));
        ASSERT_TRUE(action) << item;
        action->trigger();
        QWidget* window = QApplication::activeWindow();
        // Activation arrives from the desktop some time after the menu item is triggered, so the
        // test waits until the active window is another than the main one.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            window = QApplication::activeWindow();
            return window && window != &main;
        })) << item;
        const int before = quits;
        // As the keyboard sends it: through the window, not to one widget.
        QTest::keyClick(window->windowHandle(), Qt::Key_Q, Qt::ControlModifier);
        EXPECT_EQ(quits, before + 1) << "Ctrl+Q in " << item;
        // Closed before the next round, which would otherwise take this window for the one it has
        // just opened.
        window->close();
    }
    const int before = quits;
    // The main window has to be active again first, because shortcuts depend on which window is
    // active.
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    QTest::keyClick(main.windowHandle(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quits, before + 1) << "Ctrl+Q in the main window";
}
