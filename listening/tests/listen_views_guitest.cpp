/*
 * Exercises the listening widgets as a user would, with clicks, keys and drawn pixels: the panel
 * with its controls and speed menu, the queue list and the voice sheet. The fixture puts three
 * article files and a queue file in a temporary folder, opens a Library over it and gives the
 * Speaker fake voices that write to one shared log, so a click can be followed through to what
 * would be read aloud. Downloads go to a local server that can stall, fail or vanish. Colours are
 * read from grabbed images, since changed settings must reach widgets that are already open.
 */
#include "listening/audio_maker.h"
#include "listening/audio_player.h"
#include "listening/speaker.h"
#include "listening/state/listen_queue.h"
#include "listening/tests/support/speaker_fakes.h"
#include "listening/tests/support/voice_fixtures.h"
#include "listening/views/listen_panel.h"
#include "listening/views/listen_look.h"
#include "listening/views/voice_sheet.h"
#include "platform/defaults.h"
#include "platform/files.h"
#include "platform/look/appearance.h"
#include "platform/testing/icon_ink.h"
#include "platform/testing/local_http_server.h"
#include "store/article_file.h"
#include "store/library.h"

#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QToolButton>

#include <gtest/gtest.h>

namespace quillmar {
namespace {

using namespace quillmar::testing;

// The fixed site name matters: the queue rows' descriptions begin with "Harbour Times", and tests
// compare them whole.
Article article(const QString& id, const QString& title)
{
    Article a;
    a.id = id;
    a.title = title;
    a.site = QStringLiteral("Harbour Times");
    a.url = QUrl(QStringLiteral("https://example.org/") + id);
    a.savedAt = QDateTime(QDate(2026, 3, 2), QTime(9, 0), QTimeZone::utc());
    a.lang = QStringLiteral("en");
    return a;
}

// A library of three queued articles, a Speaker over fakes and a player
// that never opens a file.
class ListenViews : public ::testing::Test {
protected:
    // The articles and the queue file are on disk before the Library is made, so it opens with
    // "a", "b" and "c" already queued in that order.
    void SetUp() override
    {
        for (const char* id : {"a", "b", "c"}) {
            const Article made = article(QString::fromLatin1(id), QStringLiteral("Title ") + QLatin1String(id));
            ASSERT_TRUE(writeFileDurably(dir.filePath(made.id + QStringLiteral(".md")), writeArticleFile(made).toUtf8()));
        }
        ASSERT_TRUE(writeFileDurably(dir.filePath("queue.json"), R"(["a","b","c"])"));
        library = std::make_unique<Library>(dir.path());
        // A day in milliseconds, 86,400,000, so a delayed queue start can't come in the middle of
        // a test.
        speaker.setQueueStartDelay(24 * 3600 * 1000);
        // Gives the speaker a single block to read from index 0 and ignores marks. Later tests
        // look for that text and index in what the fakes were given.
        speaker.setPage(SpeakerPage{[](auto done) { done({QStringLiteral("One block.")}, 0); }, [](int) {}});
    }
    // Defaults are shared by the whole process, so a speed chosen in one test would otherwise be
    // found by the next.
    void TearDown() override { Defaults::shared().remove(QStringLiteral("voiceSpeed")); }

    // The voice's archive at `server` never finishes arriving, and the
    // speaker waits for the voice to read article "a".
    void waitForAStalledVoice(LocalHttpServer& server)
    {
        // Sends 1000 bytes, the size FetchedVoice declares, yet leaves the response open, so the
        // download stays under way for as long as the test needs.
        LocalHttpServer::Response stalled;
        stalled.body = QByteArray(1000, 'x');
        stalled.neverFinish = true;
        server.route(QStringLiteral("/voice.tar.bz2"), stalled);
        // The article is set before toggle(), because it is what the speaker then waits to read
        // once a voice has been settled on.
        speaker.article = library->article(QStringLiteral("a"));
        speaker.toggle(QStringLiteral("en"));
    }

    QTemporaryDir dir;
    std::unique_ptr<Library> library;
    // The log comes before the two fakes that write to it, and they come before the speaker that
    // is given their addresses, so each is built before it is needed and destroyed after its
    // users.
    SpeakerLog log;
    FakeOwnVoice own{log};
    FakeSystemSpeech system{log};
    Speaker speaker{SpeakerRoutes{{}, nullptr, &own, &system}};
    AudioPlayer player{[] { return std::unique_ptr<PlaybackEngine>(); }};
    QStringList played;
    // Notes the ids it is asked to play instead of playing them, so a test can tell a click that
    // plays from one that doesn't.
    ListenPanel::Play play = [this](const Article& a) { played << a.id; };
};

TEST_F(ListenViews, ControlRowFollowsTheSpeakerState)
{
    ListenPanel panel(*library, speaker, library->article(QStringLiteral("a")), play, player);
    // The steps run in order on one panel and speaker, each starting from the state the last one
    // left: idle, speaking, paused, stopped.
    struct Case {
        const char* step;
        QString title;
        QString help;
        bool stop;
    } cases[] = {
        {"idle", "Listen to this article", "Read aloud from where you are (Ctrl+L)", false},
        {"speaking", "Pause", "Pause (Ctrl+L)", true},
        {"paused", "Carry on", "Read aloud from where you are (Ctrl+L)", true},
        {"stopped", "Listen to this article", "Read aloud from where you are (Ctrl+L)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        if (c.step == std::string("speaking"))
            speaker.playQueueItem(*library->article(QStringLiteral("b")));
        else if (c.step == std::string("paused"))
            panel.mainButton()->click();
        else if (c.step == std::string("stopped"))
            panel.stopButton()->click();
        EXPECT_EQ(panel.mainButton()->text(), c.title);
        EXPECT_EQ(panel.mainButton()->toolTip(), c.help);
        // The panel is never shown in this test, so isVisible() would be false for any child.
        // isHidden() tells whether the button itself was hidden.
        EXPECT_EQ(!panel.stopButton()->isHidden(), c.stop);
    }
}

TEST_F(ListenViews, SpeedLabelAndCheckShowAChosenSpeedAtOnce)
{
    ListenPanel panel(*library, speaker, library->article(QStringLiteral("a")), play, player);
    const auto checkedRows = [&] {
        QStringList rows;
        for (QAction* action : panel.speedMenu()->menu()->actions()) {
            if (action->property("speedChecked").toBool())
                rows << action->text();
        }
        return rows;
    };
    EXPECT_EQ(panel.speedMenu()->text(), QStringLiteral("1×"));
    EXPECT_EQ(checkedRows(), QStringList{"1×"});
    // 1.25 is not one of the menu's rows, so the label shows it but no row is checked.
    Defaults::shared().setValue(QStringLiteral("voiceSpeed"), 1.25);
    EXPECT_EQ(panel.speedMenu()->text(), QStringLiteral("1.25×"));
    EXPECT_EQ(checkedRows(), QStringList{});
    // Rows are found by position, so this depends on 1.5× staying the sixth entry of the menu.
    panel.speedMenu()->menu()->actions().at(5)->trigger(); // 1.5× while nothing plays: only stored
    EXPECT_EQ(panel.speedMenu()->text(), QStringLiteral("1.5×"));
    EXPECT_EQ(checkedRows(), QStringList{"1.5×"});
    EXPECT_EQ(speaker.state(), Speaker::State::idle);
}

TEST_F(ListenViews, TheOpenPanelAndItsSpeedMenuFollowTheAppearance)
{
    SystemAppearance::shared();
    Defaults::shared().setValue(QStringLiteral("appearance"), QStringLiteral("light"));
    ListenPanel panel(*library, speaker, library->article(QStringLiteral("a")), play, player);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    QMenu* speeds = panel.speedMenu()->menu();
    const auto check = [speeds] {
        for (QAction* action : speeds->actions())
            if (action->property("speedChecked").toBool())
                return testing::iconInk(action->icon(), 14);
        return QColor();
    };
    // What the panel shows: its own background and the queue's below it.
    const auto shown = [&] {
        // Grabbing draws the panel afresh into an image. The two samples lie two pixels in from an
        // edge, clear of text: one at the panel's top left, one at the bottom left of the queue.
        const QImage image = panel.grab().toImage();
        const QPoint queue = panel.queueView()->geometry().bottomLeft() + QPoint(2, -2);
        return std::pair{image.pixelColor(2, 2), image.pixelColor(queue)};
    };
    // Lightness runs from 0 to 255, so 128 splits it in the middle.
    const auto isDark = [](const QColor& color) { return color.lightness() < 128; };
    EXPECT_FALSE(isDark(shown().first));
    EXPECT_TRUE(isDark(check()));

    // The panel opens light, so going to dark and back to light makes two real changes and shows
    // that neither direction sticks.
    for (const char* look : {"dark", "light"}) {
        SCOPED_TRACE(look);
        const bool dark = look == std::string("dark");
        Defaults::shared().setValue(QStringLiteral("appearance"), QString::fromLatin1(look));
        EXPECT_TRUE(QTest::qWaitFor([&] {
            const auto [top, queue] = shown();
            return isDark(top) == dark && isDark(queue) == dark;
        })) << "panel " << shown().first.name().toStdString() << ", queue " << shown().second.name().toStdString();
        EXPECT_EQ(isDark(panel.mainButton()->palette().color(QPalette::ButtonText)), !dark);
        EXPECT_EQ(isDark(check()), !dark) << "the speed menu's check";

        // popup() returns at once, where exec() would block until the menu closed and the test
        // could not grab it.
        speeds->popup(panel.speedMenu()->mapToGlobal(QPoint(0, panel.speedMenu()->height())));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(speeds));
        EXPECT_TRUE(QTest::qWaitFor([&] { return isDark(speeds->grab().toImage().pixelColor(4, 4)) == dark; }))
            << "the menu's background";
        speeds->hide();
    }
    // TearDown only clears the speed, so the appearance has to be put back by the test that set
    // it.
    Defaults::shared().remove(QStringLiteral("appearance"));
}

TEST_F(ListenViews, ARowClickPlaysAndTheCrossOnlyRemoves)
{
    QueueView view(*library, library->queue(), speaker, player, std::nullopt, play);
    view.resize(340, 400);
    view.show();
    QueueList& list = view.list();
    ASSERT_EQ(list.model()->rowCount(), 3);

    // Clicks go to the viewport, because visualRect() gives a row's place in viewport coordinates.
    // Row 1 is "b".
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(list.model()->index(1, 0)).center());
    EXPECT_EQ(played, QStringList{"b"});

    // The cross belongs to the row under the pointer, so row 2 has to be hovered before the button
    // is visible. Clicking it then removes "c".
    list.hover(2);
    QToolButton* cross = list.removeButton();
    ASSERT_TRUE(cross->isVisible());
    EXPECT_EQ(cross->accessibleName(), QStringLiteral("Remove from Queue"));
    QTest::mouseClick(cross, Qt::LeftButton);
    EXPECT_EQ(played, QStringList{"b"}) << "the cross does not play";
    EXPECT_EQ(library->queue().ids(), (QStringList{"a", "b"}));
    EXPECT_TRUE(library->article(QStringLiteral("c"))) << "the article stays in the library";
    EXPECT_EQ(list.model()->rowCount(), 2);
}

TEST_F(ListenViews, ADropWritesTheNewOrderAroundThePlayingArticle)
{
    QueueView view(*library, library->queue(), speaker, player, std::nullopt, play);
    speaker.playQueueItem(*library->article(QStringLiteral("b")));
    ASSERT_EQ(view.shown().caption, QStringLiteral("Up next"));
    // While "b" plays it keeps its place in the middle of the queue. Moving "a" to the end puts
    // "c" first, so "a", "b", "c" becomes "c", "b", "a".
    view.moveIds({QStringLiteral("a")}, 2);
    EXPECT_EQ(library->queue().ids(), (QStringList{"c", "b", "a"}));
    QString saved;
    ASSERT_TRUE(readUtf8File(dir.filePath("queue.json"), &saved));
    EXPECT_EQ(saved, QStringLiteral(R"(["c","b","a"])"));
}

// A voice that is not installed, fetched from this machine.
struct FetchedVoice {
    explicit FetchedVoice(const LocalHttpServer& server)
    {
        VoiceSource source;
        source.url = server.url(QStringLiteral("/voice.tar.bz2"));
        source.size = 1000;
        // The test server speaks plain HTTP on this machine, which the source has to allow
        // explicitly.
        source.allowLoopbackHttp = true;
        voice = std::make_unique<QuillmarVoice>(VoicePlaces{folder.filePath("bundle"), folder.filePath("voices")},
                                                source, [](const QString&) {
                                                    // Making an engine always fails, so no test gets a
                                                    // working voice out of the bytes the local server
                                                    // sends.
                                                    return Result<std::unique_ptr<VoiceEngine>, QString>(QStringLiteral("no engine"));
                                                });
    }
    // Declared before the voice, so the voice is destroyed first and its folder is removed only
    // afterwards.
    QTemporaryDir folder;
    std::unique_ptr<QuillmarVoice> voice;
};

TEST_F(ListenViews, WhileTheVoiceIsFetchedEscapeAndReturnDoNothing)
{
    // Held by pointer so that it can be taken away in the middle of the download.
    auto server = std::make_unique<LocalHttpServer>();
    waitForAStalledVoice(*server);
    FetchedVoice fetched(*server);
    ASSERT_TRUE(speaker.wantsVoice());

    VoiceSheet sheet(speaker, *fetched.voice);
    sheet.show();
    sheet.downloadButton()->click();
    // Waits for the request to reach the server as well as for the voice to say it is fetching, so
    // the keys below are pressed with a transfer really under way.
    ASSERT_TRUE(waitUntil([&] {
        return fetched.voice->fetching().has_value() && server->hits(QStringLiteral("/voice.tar.bz2")) == 1;
    }));
    EXPECT_FALSE(sheet.downloadButton()->isEnabled());
    EXPECT_FALSE(sheet.notNowButton()->isEnabled());
    EXPECT_EQ(sheet.statusLabel()->text(), QStringLiteral("Fetching the voice…"));
    QTest::keyClick(&sheet, Qt::Key_Escape);
    QTest::keyClick(&sheet, Qt::Key_Return);
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_TRUE(speaker.wantsVoice());
    // Still one request: Return did not press the download button a second time.
    EXPECT_EQ(server->hits(QStringLiteral("/voice.tar.bz2")), 1);

    // The server goes away: the download fails and the sheet can be used again.
    server.reset();
    ASSERT_TRUE(waitUntil([&] { return !fetched.voice->fetching().has_value(); }));
    EXPECT_TRUE(sheet.downloadButton()->isEnabled());
}

// Closed by its frame or by a quit while the voice is fetched, the sheet
// closes at once: the download ends, its part of the archive goes, the voice
// is not installed, no trouble is shown next time, and the voice is declined
// as by "Not Now".
TEST_F(ListenViews, ClosingTheSheetWhileTheVoiceIsFetchedEndsTheDownloadAndKeepsNothingOfIt)
{
    LocalHttpServer server;
    waitForAStalledVoice(server);
    FetchedVoice fetched(server);
    ASSERT_TRUE(speaker.wantsVoice());

    VoiceSheet sheet(speaker, *fetched.voice);
    sheet.show();
    sheet.downloadButton()->click();
    const QDir voices(fetched.folder.filePath("voices"));
    ASSERT_TRUE(waitUntil([&] {
        return fetched.voice->fetching().has_value() && server.hits(QStringLiteral("/voice.tar.bz2")) == 1;
    }));
    // close() returns true when the widget accepts it. Escape is ignored during a fetch, but
    // closing the window has to work.
    EXPECT_TRUE(sheet.close());
    EXPECT_FALSE(sheet.isVisible());
    // The sheet is gone at once, while the fetch may take a moment longer to wind down, so the
    // folder is looked at only after that.
    ASSERT_TRUE(waitUntil([&] { return !fetched.voice->fetching().has_value(); }));
    // Hidden entries are listed too, so a partial archive under a dotted name would also be found.
    EXPECT_EQ(voices.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    EXPECT_FALSE(fetched.voice->ready());
    EXPECT_FALSE(fetched.voice->trouble().has_value());
    EXPECT_FALSE(speaker.wantsVoice());
}

TEST_F(ListenViews, AFailedDownloadShowsItsTextAndCanBeTriedAgain)
{
    LocalHttpServer server;
    server.route(QStringLiteral("/voice.tar.bz2"), LocalHttpServer::Response::html("gone", 404));
    FetchedVoice fetched(server);
    VoiceSheet sheet(speaker, *fetched.voice);
    sheet.show();
    sheet.downloadButton()->click();
    ASSERT_TRUE(waitUntil([&] { return fetched.voice->trouble().has_value() && sheet.downloadButton()->isEnabled(); }));
    EXPECT_TRUE(sheet.progressBar()->isHidden());
    EXPECT_EQ(sheet.statusLabel()->text(), *fetched.voice->trouble());
    // Plain text shows the trouble's words as they are, even if they hold something that looks
    // like markup.
    EXPECT_EQ(sheet.statusLabel()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(sheet.isVisible());

    // Waiting for a second request shows that the button asks the server again and doesn't just
    // repeat the old trouble.
    sheet.downloadButton()->click();
    ASSERT_TRUE(waitUntil([&] { return server.hits(QStringLiteral("/voice.tar.bz2")) == 2 && sheet.downloadButton()->isEnabled(); }));
}

// Offline, the queue's audio files cannot be made: each row says so, and
// why, instead of "preparing audio", and its "Try Again" asks once more
// (neither playing the article nor leaving the row).
TEST_F(ListenViews, ARowWhoseAudioCouldNotBeMadeSaysWhyAndCanBeTriedAgain)
{
    auto server = std::make_unique<LocalHttpServer>();
    FetchedVoice fetched(*server);
    server.reset(); // nothing answers at the voice's address any more
    AudioMaker maker;
    maker.setVoice(fetched.voice.get());
    int ended = 0;
    // Counts finished jobs whatever their outcome, which gives the test a definite point to wait
    // for: two after the first requests, three after the retry.
    QObject::connect(&maker, &AudioMaker::jobEnded, [&ended] { ++ended; });

    ListenPanel panel(*library, speaker, std::nullopt, play, player, nullptr, &maker);
    panel.resize(340, 600);
    panel.show();
    QueueList& list = panel.queueView()->list();
    ASSERT_EQ(list.model()->rowCount(), 3);
    const auto description = [&](int row) {
        return list.model()->index(row, 0).data(Qt::AccessibleDescriptionRole).toString();
    };
    EXPECT_EQ(description(0), QStringLiteral("Harbour Times · preparing audio"));
    // Height of a row with no trouble to show, kept to prove that the reason and "Try Again" make
    // a row taller.
    const int plainHeight = list.visualRect(list.model()->index(0, 0)).height();

    for (const char* id : {"a", "b"})
        maker.enqueue(*library->article(QString::fromLatin1(id)), dir.path());
    ASSERT_TRUE(waitUntil([&] { return ended == 2; }));
    const QString offline = QStringLiteral("The voice could not be downloaded. Try again when you're online.");
    for (int row : {0, 1}) {
        EXPECT_EQ(description(row), QStringLiteral("Harbour Times · no audio. ") + offline) << row;
        EXPECT_GT(list.visualRect(list.model()->index(row, 0)).height(), plainHeight) << "room for why and Try Again";
    }
    // "c" was never handed to the maker, so its row still waits. The failure shows only on the
    // rows it belongs to.
    EXPECT_EQ(description(2), QStringLiteral("Harbour Times · preparing audio"));

    // What the row shows, drawn: the reason and "Try Again" under the title.
    const QRect second = list.visualRect(list.model()->index(1, 0));
    // The clickable box is worked out from the row's rectangle and its contents, so it has to be
    // asked for after the failure has changed both.
    const QRect retry = QueueRow::retryBox(second, panel.queueView()->shown().rows[1]);
    ASSERT_FALSE(retry.isEmpty());
    ASSERT_TRUE(second.contains(retry));
    const QImage drawn = list.viewport()->grab().toImage();
    // Takes the box's top left pixel as the background and looks for one that differs, which is
    // enough to show that something was drawn there.
    const auto inked = [&](const QRect& box) {
        const QColor ground = drawn.pixelColor(box.left(), box.top());
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                if (drawn.pixelColor(x, y) != ground)
                    return true;
        return false;
    };
    // Cut to the image's bounds, since the box could reach beyond what the viewport shows and
    // pixels outside an image can't be read.
    EXPECT_TRUE(inked(retry.intersected(drawn.rect())));

    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, retry.center());
    EXPECT_TRUE(played.isEmpty()) << "Try Again does not play";
    EXPECT_EQ(description(1), QStringLiteral("Harbour Times · preparing audio")) << "asked again, it waits again";
    ASSERT_TRUE(waitUntil([&] { return ended == 3; }));
    EXPECT_EQ(description(1), QStringLiteral("Harbour Times · no audio. ") + offline);

    // Elsewhere on the row, a click still plays.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(second.center().x(), second.top() + 8));
    // One entry only: the click near the top of the row played "b", and the earlier one on "Try
    // Again" added nothing.
    EXPECT_EQ(played, QStringList{"b"});
}

// The colour that stands out most from a picture's corner: the ink of what
// is written on it.
std::pair<QColor, QColor> groundAndInk(const QImage& image)
{
    // The pixel at (1, 1) has to be background, because each distance is measured from it. On a
    // ground of lightness 240, pixels of 200 and 30 are 40 and 210 away, so 30 is taken as the
    // ink. Smoothed letter edges lie in between and lose. A picture of one colour gives that
    // colour twice.
    const QColor ground = image.pixelColor(1, 1);
    QColor ink = ground;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.lightness() - ground.lightness()) > std::abs(ink.lightness() - ground.lightness()))
                ink = pixel;
        }
    return {ground, ink};
}

TEST_F(ListenViews, TheOpenVoiceSheetFollowsTheAppearance)
{
    SystemAppearance::shared();
    Defaults::shared().setValue(QStringLiteral("appearance"), QStringLiteral("light"));
    FakeVoice installed;
    // The trouble gives the status label some text, so there is ink to measure as well as a
    // background.
    installed.voice->setTrouble(QStringLiteral("The voice could not be unpacked."));
    VoiceSheet sheet(speaker, *installed.voice);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    ASSERT_TRUE(sheet.statusLabel()->isVisible());
    const auto isDark = [](const QColor& color) { return color.lightness() < 128; };
    // What the sheet shows: its own ground, and the trouble text's ground and ink.
    const auto shown = [&] {
        const QImage image = sheet.grab().toImage();
        const QRect status = sheet.statusLabel()->geometry();
        // Only the label's part of the image is searched, so that a button or title elsewhere on
        // the sheet can't be taken for its ink.
        return std::tuple{image.pixelColor(2, 2), groundAndInk(image.copy(status))};
    };
    {
        const auto [ground, text] = shown();
        EXPECT_FALSE(isDark(ground));
        EXPECT_TRUE(isDark(text.second)) << text.second.name().toStdString();
    }
    for (const char* look : {"dark", "light"}) {
        SCOPED_TRACE(look);
        const bool dark = look == std::string("dark");
        Defaults::shared().setValue(QStringLiteral("appearance"), QString::fromLatin1(look));
        // The new look may take a few turns of the event loop to reach the screen, so the sheet is
        // grabbed again until ground and text agree. The ink must be the opposite of its ground,
        // or the text could not be read.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            const auto [ground, text] = shown();
            return isDark(ground) == dark && isDark(text.first) == dark && isDark(text.second) != dark;
        })) << "sheet " << std::get<0>(shown()).name().toStdString() << ", text "
            << std::get<1>(shown()).second.name().toStdString() << " on "
            << std::get<1>(shown()).first.name().toStdString();
        // The accent is asked for again in each look, so a button that kept the tint of the
        // previous look would fail wherever the two differ.
        EXPECT_EQ(sheet.downloadButton()->palette().color(QPalette::Button), listen::accent())
            << "the download button's tint";
    }
    Defaults::shared().remove(QStringLiteral("appearance"));
}

TEST_F(ListenViews, AReadyVoiceReadsTheArticleTheSpeakerWaitedFor)
{
    FakeVoice installed;
    speaker.article = library->article(QStringLiteral("a"));
    speaker.toggle(QStringLiteral("fr"));
    ASSERT_TRUE(speaker.wantsVoice());
    ASSERT_TRUE(speaker.waitingFor());
    // Set only after toggle() has put the speaker into waiting. A voice that was ready from the
    // start would leave nothing to wait for.
    own.isReady = true;

    VoiceSheet sheet(speaker, *installed.voice);
    sheet.show();
    // The voice is already installed, so this press closes the sheet as accepted and the waiting
    // article is read.
    sheet.downloadButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !sheet.isVisible(); }));
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    EXPECT_FALSE(speaker.wantsVoice());
    EXPECT_FALSE(speaker.waitingFor());
    // Exactly one reading, from block 0: accepting the sheet must not start the article twice.
    EXPECT_TRUE(log.calls.filter(QStringLiteral("own read 0")).size() == 1) << log.calls.join(u'\n').toStdString();
}

TEST_F(ListenViews, NotNowReadsTheArticleWithTheSystemVoice)
{
    const struct {
        const char* name;
        std::optional<QString> language;
        // With no download under way Escape counts as "Not Now", unlike during a fetch, where it
        // does nothing.
        bool escape;
        QString english; // what the system voice was given
    } cases[] = {
        {"Not Now, English", QStringLiteral("en"), false, QStringLiteral("One block.")},
        {"Escape, no language", std::nullopt, true, QStringLiteral("One block.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fakes and their log live as long as the fixture, so what the previous case left
        // behind is cleared before this one is counted.
        log.calls.clear();
        system.spoken.clear();
        FakeVoice installed;
        speaker.article = library->article(QStringLiteral("a"));
        speaker.toggle(c.language);
        ASSERT_TRUE(speaker.wantsVoice());
        VoiceSheet sheet(speaker, *installed.voice);
        sheet.show();
        if (c.escape)
            QTest::keyClick(&sheet, Qt::Key_Escape);
        else
            sheet.notNowButton()->click();
        EXPECT_FALSE(sheet.isVisible());
        EXPECT_FALSE(speaker.wantsVoice());
        EXPECT_FALSE(speaker.waitingFor());
        // Declining must not fall through to the app's own voice. The only reading is the system
        // one checked below.
        EXPECT_TRUE(log.calls.filter(QStringLiteral("own read")).isEmpty());
        // English is worded for the voice on a worker: given to it once back.
        ASSERT_TRUE(waitUntil([&] { return !system.spoken.isEmpty(); }));
        EXPECT_EQ(log.calls.filter(QStringLiteral("system speak")), QStringList{"system speak 1"});
        ASSERT_EQ(system.spoken.size(), 1);
        EXPECT_EQ(system.spoken[0].text, c.english);
        EXPECT_EQ(speaker.state(), Speaker::State::speaking);
        // Brings the speaker back to rest, so that toggle() in the next case starts a new reading
        // and doesn't act on this one.
        speaker.stop();
    }
}

} // namespace
} // namespace quillmar
