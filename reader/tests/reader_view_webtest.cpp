#include "platform/defaults.h"
#include "platform/files.h"
#include "platform/testing/ci.h"
#include "reader/reader_command.h"
#include "reader/tests/support/reader_harness.h"
#include "reader/views/reader_bridge.h"
#include "store/library.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QNativeGestureEvent>
#include <QPointer>
#include <QVBoxLayout>
#include <QPointingDevice>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <utility>

using namespace quillmar;
using quillmar::testing::longArticle;
using quillmar::testing::PostedNotifications;
using quillmar::testing::ReaderHarness;
using quillmar::testing::sampleArticle;
using quillmar::testing::testDeadlineMs;

namespace {

QString clickOn(const QString& selector)
{
    return QStringLiteral("(function(){var e=document.querySelector(%1); if(!e) return false; e.click(); return true;})()")
        .arg("'" + selector + "'");
}

QString pressKey(const char* key, const char* code, bool shift = false, bool ctrl = false)
{
    return QStringLiteral("document.dispatchEvent(new KeyboardEvent('keydown',{key:'%1',code:'%2',shiftKey:%3,ctrlKey:%4,bubbles:true}))")
        .arg(key, code, shift ? "true" : "false", ctrl ? "true" : "false");
}

} // namespace

TEST(ReaderView, ReadyThenShowsTheArticle)
{
    ReaderHarness h;
    QStringList sent;
    QObject::connect(h.view.get(), &ReaderView::scriptSent, [&](const QString& s) { sent << s.section('(', 0, 0); });
    h.show(sampleArticle());
    EXPECT_TRUE(sent.isEmpty()) << "nothing goes out before the page is ready";
    ASSERT_TRUE(h.waitReady());
    EXPECT_EQ(sent, (QStringList{"vorrel.theme", "vorrel.size", "vorrel.mode", "vorrel.show"}));
    EXPECT_EQ(h.run("document.getElementById('title').textContent").toString(), "On Quiet Reading");
    EXPECT_EQ(h.run("document.querySelector('#body strong').textContent").toString(), "morning");
    ASSERT_TRUE(h.waitForEvent("contents"));
    ASSERT_EQ(h.contents.last().size(), 2);
    EXPECT_EQ(h.contents.last()[1].text, "Evening");
    EXPECT_EQ(h.contents.last()[1].level, 2);

    sent.clear();
    h.show(sampleArticle());
    EXPECT_TRUE(sent.isEmpty()) << "the same inputs send nothing";
}

TEST(ReaderView, CallsChangeThePage)
{
    ReaderHarness h;
    h.show(longArticle());
    ASSERT_TRUE(h.waitReady());

    h.view->setInputs({longArticle(), 22, QString("The next one"), QString("rivers")});
    ASSERT_TRUE(h.waitFor("document.querySelectorAll('mark.find').length === 40"));
    EXPECT_EQ(h.run("getComputedStyle(document.documentElement).getPropertyValue('--size').trim()").toString(), "22px");
    h.view->setInputs({longArticle(), 22, QString("The next one"), QString("")});
    ASSERT_TRUE(h.waitFor("document.querySelectorAll('mark.find').length === 0"));

    Article archived = longArticle();
    archived.archivedAt = QDateTime::currentDateTimeUtc();
    archived.tags << "travel";
    h.view->setInputs({archived, 22, std::nullopt, QString("")});
    ASSERT_TRUE(h.waitFor("document.querySelectorAll('#tags .chip').length === 3"));
    EXPECT_FALSE(h.run("!!Array.from(document.querySelectorAll('#end-actions button')).find(b => /Archive|Next/.test(b.textContent))").toBool())
        << "an archived article without a next title offers neither";

    Defaults::shared().setValue("readingMode", "pages");
    Defaults::shared().setValue("accent", "teal");
    ASSERT_TRUE(h.waitFor("document.documentElement.classList.contains('pages')"));
    EXPECT_EQ(h.run("getComputedStyle(document.documentElement).getPropertyValue('--accent').trim()").toString(), "#1F6E73");
    h.run("vorrel.turn(1)");
    ASSERT_TRUE(h.waitFor("document.getElementById('page').scrollLeft > 0"));
    Defaults::shared().setValue("readingMode", "scroll");
    Defaults::shared().remove("accent");

    // A chosen heading lands below the tool bar's row and the floating buttons.
    h.run("vorrel.buttons(10.0, 80.0, 52.0)");
    ReaderBridge::shared().evaluate("vorrel.goToHeading(2)");
    ASSERT_TRUE(h.waitForEvent("section 2"));
    EXPECT_TRUE(h.run("(function(){var f=document.getElementById('floating').getBoundingClientRect();"
                      "var t=document.querySelectorAll('#body h2')[2].getBoundingClientRect().top;"
                      "return t >= 52 && (document.getElementById('floating').hidden || t >= f.bottom);})()")
                    .toBool())
        << h.run("(function(){var f=document.getElementById('floating');var s=getComputedStyle(document.documentElement);"
                 "return [document.querySelectorAll('#body h2')[2].getBoundingClientRect().top, f.hidden,"
                 "f.getBoundingClientRect().bottom, s.getPropertyValue('--top'), s.getPropertyValue('--row'),"
                 "window.scrollY, document.documentElement.scrollHeight, window.innerHeight].join(' ');})()")
               .toString()
               .toStdString();
    h.run("vorrel.buttons(10.0, 80.0, 7.5)");
    EXPECT_EQ(h.run("getComputedStyle(document.documentElement).getPropertyValue('--trail').trim()").toString(), "80px");

    ReaderBridge::shared().speaking(3);
    ASSERT_TRUE(h.waitFor("document.querySelectorAll('.spoken').length === 1"));
    ReaderBridge::shared().speaking(-1);
    ASSERT_TRUE(h.waitFor("document.querySelectorAll('.spoken').length === 0"));

    h.view->setInputs({std::nullopt, 22, std::nullopt, std::nullopt});
    ASSERT_TRUE(h.waitFor("document.getElementById('article').hidden"));
    EXPECT_TRUE(h.run("JSON.parse(vorrel.speakable()).blocks.length === 0").toBool());
}

TEST(ReaderView, MessagesReachTheCallbacks)
{
    ReaderHarness h;
    QList<int> jumps;
    QStringList copied;
    ReaderServices services;
    services.jumpToBlock = [&](int block) { jumps << block; };
    services.copyText = [&](const QString& text) { copied << text; };
    services.suggestTags = [](const Article&) { return QStringList{"rivers"}; };
    services.addTag = [&](const QString& id, const QString& tag) { copied << "add " + id + " " + tag; };
    services.declineTag = [&](const QString& id, const QString& tag) { copied << "decline " + id + " " + tag; };
    h.view->setServices(services);
    PostedNotifications posted;
    const Article article = longArticle();
    h.show(article);
    ASSERT_TRUE(h.waitReady());
    ASSERT_TRUE(h.waitForEvent("section 0")) << "the first heading opens the article";

    ASSERT_TRUE(h.run(clickOn("#end-actions .button.strong")).toBool());
    ASSERT_TRUE(h.waitForEvent("archive " + article.id));
    ASSERT_TRUE(h.run("Array.from(document.querySelectorAll('#end-actions button')).find(b => b.textContent.startsWith('Next')).click(), true").toBool());
    ASSERT_TRUE(h.waitForEvent("nav 1"));

    h.run(clickOn("#tags .chip"));
    h.run(clickOn("#tags .chip.suggested"));
    h.run(clickOn("#tags .chip.suggested .decline"));
    h.run("Array.from(document.querySelectorAll('#tags .chip')).pop().click()");
    ASSERT_TRUE(QTest::qWaitFor([&] { return posted.posts.contains("quillmar.editTags " + article.id); }, 5000));
    EXPECT_TRUE(posted.posts.contains("quillmar.showTag essays"));
    EXPECT_TRUE(copied.contains("add " + article.id + " rivers"));
    EXPECT_TRUE(copied.contains("decline " + article.id + " rivers"));

    h.run(pressKey("d", "KeyD"));
    h.run(pressKey("n", "KeyN"));
    h.run(pressKey("T", "KeyT", true));
    h.run(pressKey("s", "KeyS", false, true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return posted.posts.contains("vorrel.readerCommand toggleSidebar"); }, 5000));
    EXPECT_TRUE(posted.posts.contains("vorrel.readerCommand star"));
    EXPECT_TRUE(posted.posts.contains("vorrel.saveLink"));
    EXPECT_TRUE(posted.posts.contains("vorrel.readerCommand toggleCompact"));

    h.run("window.scrollTo(0, 400)");
    ASSERT_TRUE(h.waitForEvent("chrome 0"));
    ASSERT_TRUE(h.waitForEvent("progress " + article.id));
    h.run("window.scrollTo(0, document.documentElement.scrollHeight)");
    ASSERT_TRUE(h.waitForEvent("end " + article.id));
    EXPECT_TRUE(h.events.filter("progress").last().contains(QRegularExpression(" 1 \\d+:0\\.\\d{3}$")))
        << h.events.filter("progress").last().toStdString();
    h.run("window.scrollTo(0, 0)");
    ASSERT_TRUE(h.waitForEvent("chrome 1"));

    h.run("vorrel.speaking(2)");
    h.run("JSON.parse(vorrel.speakable()) && document.querySelectorAll('#body p')[4].click()");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !jumps.isEmpty(); }, 5000));
    EXPECT_EQ(jumps.first(), 6) << "the title, a heading and four paragraphs come before it";

    Defaults::shared().setValue("logReader", true);
    h.run("window.dispatchEvent(new ErrorEvent('error', {message: 'test'}))");
    Defaults::shared().remove("logReader");
}

// Keys are taken by the character they type in the user's layout, not by
// the key's place on a US keyboard. Each event below is what the engine gets
// on that layout: a key code and the text the layout gave it.
TEST(ReaderView, KeysFollowTheTypedCharacter)
{
    struct Case {
        const char* layout;
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        QString posted; // "" for nothing
    };
    const QString command = QStringLiteral("vorrel.readerCommand ");
    const QList<Case> cases = {
        {"AZERTY q on the A key", Qt::Key_A, Qt::NoModifier, "q", ""},
        {"AZERTY a on the Q key", Qt::Key_Q, Qt::NoModifier, "a", command + "archive"},
        {"Dvorak o on the S key", Qt::Key_S, Qt::NoModifier, "o", command + "openOriginal"},
        {"Dvorak s on the ; key", Qt::Key_Semicolon, Qt::NoModifier, "s", command + "star"},
        {"US shift 1 types !", Qt::Key_Exclam, Qt::ShiftModifier, "!", command + "showArchive"},
        {"AZERTY shift types 1", Qt::Key_1, Qt::ShiftModifier, "1", command + "showArchive"},
        {"AZERTY & without shift", Qt::Key_Ampersand, Qt::NoModifier, "&", ""},
        {"shift T", Qt::Key_T, Qt::ShiftModifier, "T", command + "toggleCompact"},
        {"caps lock N", Qt::Key_N, Qt::NoModifier, "N", "vorrel.saveLink"},
        {"control S as its control character", Qt::Key_S, Qt::ControlModifier, QString(QChar(0x13)),
         command + "toggleSidebar"},
        {"AZERTY = beside the shifted +", Qt::Key_Equal, Qt::NoModifier, "=", command + "larger"},
    };

    ReaderHarness h;
    PostedNotifications posted;
    h.show(sampleArticle());
    ASSERT_TRUE(h.waitReady());
    ASSERT_TRUE(h.waitFor("!document.getElementById('article').hidden"));
    QWidget* target = h.view->focusProxy() ? h.view->focusProxy() : h.view.get();
    h.view->activateWindow();
    target->setFocus();
    const auto type = [&](int key, Qt::KeyboardModifiers modifiers, const QString& text) {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
        QApplication::sendEvent(target, &release);
    };
    for (const Case& c : cases) {
        posted.posts.clear();
        type(c.key, c.modifiers, c.text);
        // The page's messages arrive in order: once "f" has asked for find,
        // the key before it has had its effect.
        type(Qt::Key_F, Qt::NoModifier, "f");
        ASSERT_TRUE(QTest::qWaitFor([&] { return posted.posts.contains(command + "find"); }, 5000)) << c.layout;
        QStringList expected;
        if (!c.posted.isEmpty())
            expected << c.posted;
        expected << command + "find";
        EXPECT_EQ(posted.posts.join(", ").toStdString(), expected.join(", ").toStdString()) << c.layout;
    }
}

// Every way a user zooms a web page: Control with the wheel, a touchpad
// pinch and a touchscreen pinch, sent to the widget the engine reads input
// from.
void tryToZoom(ReaderHarness& h)
{
    QWidget* target = h.view->focusProxy() ? h.view->focusProxy() : h.view.get();
    const QPointF at(300, 300);
    for (int i = 0; i < 3; ++i) {
        QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &wheel);
    }
    const auto gesture = [&](Qt::NativeGestureType type, double value) {
        QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, at, at, target->mapToGlobal(at),
                                  value, QPointF(), 0);
        QApplication::sendEvent(target, &event);
    };
    gesture(Qt::BeginNativeGesture, 0);
    for (int i = 0; i < 5; ++i)
        gesture(Qt::ZoomNativeGesture, 0.1);
    gesture(Qt::EndNativeGesture, 0);

    static QPointingDevice* touch = QTest::createTouchDevice();
    QTest::touchEvent(target, touch).press(0, QPoint(300, 300)).press(1, QPoint(400, 300));
    for (int i = 1; i <= 10; ++i)
        QTest::touchEvent(target, touch).move(0, QPoint(300 - 10 * i, 300)).move(1, QPoint(400 + 10 * i, 300));
    QTest::touchEvent(target, touch).release(0, QPoint(200, 300)).release(1, QPoint(500, 300));

    // All of it has reached the page once a plain wheel sent after it has,
    // and two frames have been drawn since.
    h.run("window.plainWheels = 0; addEventListener('wheel', e => { if (!e.ctrlKey) plainWheels++; })");
    QWheelEvent plain(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &plain);
    ASSERT_TRUE(h.waitFor("plainWheels > 0"));
    h.run("window.framed = false; requestAnimationFrame(() => requestAnimationFrame(() => { framed = true; }))");
    ASSERT_TRUE(h.waitFor("framed"));
}

double pageScale(ReaderHarness& h)
{
    return h.view->page()->zoomFactor() * h.run("visualViewport.scale * devicePixelRatio").toDouble();
}

// The text size is the application's: no wheel, touchpad or touchscreen
// gesture zooms the page.
TEST(ReaderView, ThePageNeverZooms)
{
    ReaderHarness h;
    h.show(longArticle());
    ASSERT_TRUE(h.waitReady());
    ASSERT_TRUE(h.waitFor("!document.getElementById('article').hidden"));
    tryToZoom(h);
    EXPECT_EQ(pageScale(h), 1.0);
}

// Ends the page's rendering process as a crash would, and waits until the
// view has had the page load again and say "ready".
bool killRenderer(ReaderHarness& h)
{
    int readies = 0;
    const QMetaObject::Connection counting =
        QObject::connect(h.view.get(), &ReaderView::pageReady, [&] { ++readies; });
    const qint64 pid = h.view->page()->renderProcessPid();
    const bool killed = pid > 0 && ::kill(pid_t(pid), SIGKILL) == 0;
    const bool back = killed && QTest::qWaitFor([&] { return readies > 0; }, 15000);
    QObject::disconnect(counting);
    return back;
}

TEST(ReaderView, ARendererThatDiesIsStartedAgainAtTheSamePlace)
{
    ReaderHarness h;
    const Article article = longArticle();
    h.show(article);
    ASSERT_TRUE(h.waitReady());
    ASSERT_TRUE(h.waitFor("!document.getElementById('article').hidden"));
    h.run("vorrel.goToHeading(2)");
    ASSERT_TRUE(h.waitForEvent("progress " + article.id));
    const QString place = h.events.filter("progress").last().section(' ', 3);
    const int block = place.section(':', 0, 0).toInt();
    ASSERT_GT(block, 5) << place.toStdString();

    ASSERT_TRUE(killRenderer(h)) << "the page comes back";
    ASSERT_TRUE(h.waitFor("document.getElementById('title').textContent === 'On Quiet Reading'"));
    EXPECT_EQ(h.run("JSON.parse(vorrel.speakable()).first").toInt(), block) << "at the place last reported";
    // The engine reads input through a new widget now; it zooms no more than the first.
    tryToZoom(h);
    EXPECT_EQ(pageScale(h), 1.0);
}

TEST(ReaderView, TranslationAndSharingOfASelection)
{
    ReaderHarness h;
    PostedNotifications posted;
    Article article = sampleArticle();
    article.lang = "fr";
    h.show(article);
    ASSERT_TRUE(h.waitReady());
    ASSERT_TRUE(h.waitFor("!document.getElementById('article').hidden"));
    const QString select = "(function(){var p=document.querySelectorAll('#body p')[1]; var t=p.firstChild;"
                           "var r=document.createRange(); r.setStart(t,2); r.setEnd(t,8);"
                           "var s=getSelection(); s.removeAllRanges(); s.addRange(r); return s.toString();})()";
    EXPECT_EQ(h.run(select).toString(), "second");
    h.run("document.dispatchEvent(new MouseEvent('mouseup', {bubbles:true}))");
    ASSERT_TRUE(h.waitFor("!document.getElementById('selection-bar').hidden"));
    h.run("Array.from(document.querySelectorAll('#selection-bar button')).find(b => b.textContent === 'Translate').click()");
    ASSERT_TRUE(QTest::qWaitFor([&] { return posted.posts.contains("quillmar.translateSelection"); }, 5000));
    const QVariantMap info = posted.infos[posted.posts.indexOf("quillmar.translateSelection")];
    EXPECT_EQ(info.value("text").toString(), "second");
    EXPECT_EQ(info.value("lang").toString(), "fr");
    ReaderBridge::shared().evaluate(call::translated("deuxième"));
    ASSERT_TRUE(h.waitFor("document.getElementById('translation').textContent === 'deuxième'"));

    // The context keeps the space that parts it from the quote, so the card
    // reads "A second paragraph", also when the selection took the spaces in.
    h.run(select);
    h.run("vorrel.shareSelection()");
    ASSERT_TRUE(h.waitForEvent("share"));
    EXPECT_EQ(h.events.filter("share").first(), "share " + article.id + " second|A | paragraph about the morning light on the desk.");
    h.events.clear();
    h.run(QString(select).replace("r.setStart(t,2); r.setEnd(t,8);", "r.setStart(t,1); r.setEnd(t,9);"));
    h.run("vorrel.shareSelection()");
    ASSERT_TRUE(h.waitForEvent("share"));
    EXPECT_EQ(h.events.filter("share").first(), "share " + article.id + " second|A | paragraph about the morning light on the desk.");
}

TEST(ReaderView, SpeakableBlocksOfASampleArticle)
{
    ReaderHarness h;
    h.show(sampleArticle());
    ASSERT_TRUE(h.waitReady());
    ASSERT_TRUE(h.waitFor("!document.getElementById('article').hidden"));
    std::optional<SpeakableBlocks> answer;
    ReaderBridge::shared().speakableBlocks([&](const SpeakableBlocks& blocks) { answer = blocks; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 5000));
    EXPECT_EQ(answer->blocks, (QStringList{"On Quiet Reading", "The first paragraph speaks of lamps and long evenings.",
                                           "Morning", "A second paragraph about the morning light on the desk.",
                                           "one item", "another item", "Evening",
                                           "The last paragraph, where the lamp is lit again."}));
    EXPECT_EQ(answer->first, 0);
}

TEST(ReaderBridge, WithoutAReaderAnswersAtOnce)
{
    {
        ReaderHarness h;
        ASSERT_EQ(ReaderBridge::shared().webView(), h.view.get());
    }
    EXPECT_EQ(ReaderBridge::shared().webView(), nullptr);
    bool answered = false;
    ReaderBridge::shared().speakableBlocks([&](const SpeakableBlocks& blocks) {
        answered = true;
        EXPECT_TRUE(blocks.blocks.isEmpty());
    });
    EXPECT_TRUE(answered);
    ReaderBridge::shared().turn(1); // nothing to do, nothing to crash
}

// Listening asks for the blocks and, hearing none, clears the page's mark.
// A reader taken down before the page answers (a quit right after Listen)
// answers no one, and no page is made on the view that is going.
TEST(ReaderBridge, AReaderTakenDownWhileItsBlocksArePendingAnswersNoOne)
{
    auto window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    ReaderHarness h;
    QPointer<ReaderView> view = h.view.get();
    layout->addWidget(view);
    window->show();
    h.show(sampleArticle());
    ASSERT_TRUE(h.waitReady());
    int answers = 0;
    ReaderBridge::shared().speakableBlocks([&](const SpeakableBlocks&) {
        ++answers;
        ReaderBridge::shared().speaking(-1);
    });
    (void)h.view.release(); // the window owns it now and takes it down
    window.reset();
    EXPECT_TRUE(view.isNull());
    EXPECT_EQ(answers, 0);
    EXPECT_EQ(ReaderBridge::shared().webView(), nullptr);
    ReaderBridge::shared().speaking(2); // nothing to reach, nothing to crash
}

TEST(ReaderView, PreviewOffersKeepAndPraise)
{
    ReaderHarness h;
    ReaderServices services;
    services.isPraised = [](const Article& article) { return article.id == "preview-praised"; };
    services.suggestTags = [](const Article&) { return QStringList{"never"}; };
    h.view->setServices(services);
    h.show(sampleArticle("preview-fresh"));
    ASSERT_TRUE(h.waitReady());
    ASSERT_TRUE(h.waitFor("!document.getElementById('article').hidden"));
    EXPECT_EQ(h.run("document.querySelectorAll('#tags .chip').length").toInt(), 0) << "previews have no tags to edit";
    h.run("Array.from(document.querySelectorAll('#end-actions button')).find(b => b.textContent === 'Keep').click()");
    h.run("Array.from(document.querySelectorAll('#end-actions button')).find(b => b.textContent === 'Good Pick').click()");
    ASSERT_TRUE(h.waitForEvent("good preview-fresh"));
    EXPECT_TRUE(h.events.contains("keep preview-fresh"));

    h.show(sampleArticle("preview-praised"));
    ASSERT_TRUE(h.waitFor("!!Array.from(document.querySelectorAll('#end-actions button')).find(b => b.disabled && b.textContent.startsWith('Good Pick'))"));
}

TEST(ReaderView, FloatingButtonsKeepClearOfTheToolbarRoom)
{
    ReaderHarness h;
    h.show(sampleArticle());
    ASSERT_TRUE(h.waitReady());
    ASSERT_TRUE(h.waitFor("!document.getElementById('floating').hidden"));
    const int width = h.run("innerWidth").toInt();
    // The room as the window measures it: trailing items plus their margin,
    // with and without the spare item's width; then tool bars that leave no
    // room between them, where the buttons step aside.
    const struct {
        int trail;
        bool crowded;
    } cases[] = {{80, false}, {236, false}, {width - 100, true}};
    for (const auto& c : cases) {
        h.run(QStringLiteral("vorrel.buttons(60.0, %1.0, 6.0)").arg(c.trail));
        const QVariantList box = h.run("(function(){var f=document.getElementById('floating');"
                                       "var r=f.getBoundingClientRect();"
                                       "return [innerWidth - r.right, r.top, r.left, getComputedStyle(f).visibility];})()")
                                     .toList();
        ASSERT_EQ(box.size(), 4);
        EXPECT_EQ(box[3].toString() == "hidden", c.crowded) << c.trail;
        if (c.crowded)
            continue;
        EXPECT_GE(box[0].toDouble(), c.trail) << "over the trailing items at " << c.trail;
        EXPECT_GE(box[1].toDouble(), 6.0);
        EXPECT_GE(box[2].toDouble(), 60.0) << "over the leading items at " << c.trail;
    }
}

// A long article whose paragraphs differ much in length, as real ones do:
// blocks far from the view are laid out only when they come near it, and
// the article still opens with the stored block at the top, the stored
// fraction of it above the window's edge, and stays there.
TEST(ReaderView, ALongArticleReopensAtItsStoredPlace)
{
    ReaderHarness h;
    Article article = sampleArticle(QStringLiteral("2024-05-03-place"));
    QString body;
    for (int i = 0; i < 700; ++i) {
        QString text = QStringLiteral("Paragraph %1.").arg(i);
        const int words = i % 7 == 0 ? 300 : (i % 3 == 0 ? 2 : 40);
        for (int w = 0; w < words; ++w)
            text += QStringLiteral(" river");
        body += text + QStringLiteral("\n\n");
    }
    article.body = body;
    article.wordCount = 30000;
    const int block = 468; // the title is block 0, so paragraph 467
    article.place = QStringLiteral("468:0.636");
    const QString placeNow = QStringLiteral(
        "(function(){var p=document.querySelectorAll('#body p')[467].getBoundingClientRect();"
        "return [JSON.parse(vorrel.speakable()).first, -p.top / p.height];})()");
    h.show(article);
    ASSERT_TRUE(h.waitReady());
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(h.waitFor("document.getElementById('title').textContent === 'On Quiet Reading'"));
        // The frames in which the blocks near the view are laid out, and
        // then a while longer: the place holds.
        (void)h.waitFor("(function(){var a=" + placeNow + "; return a[0] === 468 && Math.abs(a[1] - 0.636) < 0.005;})()",
                        3000);
        QTest::qWait(300);
        const QVariantList at = h.run(placeNow).toList();
        ASSERT_EQ(at.size(), 2);
        EXPECT_EQ(at[0].toInt(), block) << "round " << round;
        EXPECT_NEAR(at[1].toDouble(), 0.636, 0.01) << "round " << round;
        // Reopened after another article.
        h.show(sampleArticle(QStringLiteral("2024-05-03-other")));
        ASSERT_TRUE(h.waitFor("document.querySelectorAll('#body p').length < 10"));
        h.show(article);
    }
}

// The window's tool-bar row lies over the page's top: while text is under
// it, the row has the page's colour behind it, so no words show through
// between the buttons; at the top of an article, at every text size, the
// first line starts below the row.
TEST(ReaderView, TheToolBarRowHidesTheTextUnderIt)
{
    ReaderHarness h;
    ToolbarOverlap overlap;
    overlap.leading = 60;
    overlap.trailing = 120;
    overlap.top = 6;
    overlap.trailingItems = 3;
    overlap.bottom = 38;
    h.view->setToolbarMeasure([overlap](const QWidget*) { return overlap; });
    h.show(longArticle());
    ASSERT_TRUE(h.waitReady());
    ASSERT_TRUE(h.waitFor("getComputedStyle(document.documentElement).getPropertyValue('--row').trim() === '38px'"));
    for (const double size : {12.0, 17.0, 30.0}) {
        h.view->setInputs({longArticle(), size, QString("The next one"), std::nullopt});
        ASSERT_TRUE(h.waitFor(QStringLiteral("getComputedStyle(document.documentElement).getPropertyValue('--size').trim() === '%1px'")
                                  .arg(size)));
        // The reader goes back to the top as a person does, with the wheel.
        QTest::qWait(300);
        h.run("dispatchEvent(new WheelEvent('wheel', {deltaY: -1})); window.scrollTo(0, 0)");
        EXPECT_GE(h.run("document.getElementById('meta').getBoundingClientRect().top").toDouble(), 38.0) << size;
        // The page marks the row on its scroll event, a frame after the scroll.
        EXPECT_TRUE(h.waitFor("!document.documentElement.classList.contains('under')")) << size;
    }
    // Scrolled down and a little back up, so that the tool bars are there
    // and a paragraph runs under their row: the row's band shows the paper
    // only, across the leading half where no button sits.
    QTest::qWait(800); // the page's own scrolling to the place after the size change has ended
    h.events.clear();
    h.run("window.scrollTo(0, document.querySelectorAll('#body p')[3].getBoundingClientRect().top + scrollY + 80)");
    ASSERT_TRUE(h.waitForEvent("chrome 0"));
    h.run("window.scrollBy(0, -100)");
    ASSERT_TRUE(h.waitForEvent("chrome 1"));
    ASSERT_TRUE(h.waitFor("document.documentElement.classList.contains('under')"));
    h.run("window.framed = false; setTimeout(() => requestAnimationFrame(() => requestAnimationFrame(() => { framed = true; })), 300)");
    ASSERT_TRUE(h.waitFor("framed"));
    QImage frame;
    int ink = 0;
    const bool clear = QTest::qWaitFor(
        [&] {
            frame = h.view->grab().toImage();
            ink = 0;
            for (int y = 0; y < 38; ++y)
                for (int x = 70; x < frame.width() / 2 - 40; ++x)
                    if (qGray(frame.pixel(x, y)) < 150)
                        ++ink;
            return ink == 0;
        },
        5000);
    EXPECT_TRUE(clear) << "dark pixels in the row: " << ink;
    // Below the row the words are there as before.
    int below = 0;
    for (int y = 50; y < 200; ++y)
        for (int x = 70; x < frame.width() - 70; ++x)
            if (qGray(frame.pixel(x, y)) < 110)
                ++below;
    EXPECT_GT(below, 100);
}

// The page's scroll bar is drawn in the page's own colours: in the dark
// theme its track is the dark paper, not a lighter bar beside the text.
TEST(ReaderView, TheScrollBarFollowsTheTheme)
{
    ReaderHarness h;
    h.show(longArticle());
    ASSERT_TRUE(h.waitReady());
    ASSERT_TRUE(h.waitFor("document.documentElement.scrollHeight > innerHeight * 2"));
    // The bottom of the track, below the thumb of a page at its top, against
    // the paper beside it.
    const auto trackAndPaper = [&] {
        const QImage frame = h.view->grab().toImage();
        const int y = frame.height() - 40;
        return std::pair(qGray(frame.pixel(frame.width() - 2, y)), qGray(frame.pixel(frame.width() - 30, y)));
    };
    for (const char* theme : {"dark", "light"}) {
        h.run(QStringLiteral("vorrel.theme('%1')").arg(theme));
        ASSERT_TRUE(h.waitFor(QStringLiteral("document.documentElement.classList.contains('dark') === %1")
                                  .arg(theme == std::string("dark") ? "true" : "false")));
        std::pair<int, int> seen;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                seen = trackAndPaper();
                return std::abs(seen.first - seen.second) <= 4 && (theme == std::string("dark")) == (seen.second < 80);
            },
            5000))
            << theme << ": track " << seen.first << ", paper " << seen.second;
    }
}

namespace {

// Scrolls down a little at a time, as a reader does, until the page asks
// the window to put its tool bars away.
bool scrollUntilChromeAway(ReaderHarness& h)
{
    return QTest::qWaitFor(
        [&] {
            h.run("window.scrollBy(0, 40)");
            return h.events.contains("chrome 0");
        },
        10000);
}

} // namespace

// The page's own tool-bar row and floating buttons. The reader had
// scrolled down and the tool bars had gone; the next article opens at its
// top with them back. And the window keeps its tool bars while an article
// is read aloud, though the page asked them away: the page's row and its
// Archive button stay with them, and go when the window's bars go.
TEST(ReaderView, ThePagesRowAndButtonsComeBackForANewArticleAndFollowTheWindowsToolBars)
{
    ReaderHarness h;
    const QString pageAway = QStringLiteral("document.documentElement.classList.contains('away')"
                                            " && document.getElementById('floating').classList.contains('away')");
    const QString pageShown = QStringLiteral("!document.documentElement.classList.contains('away')"
                                             " && !document.getElementById('floating').classList.contains('away')");
    h.show(longArticle());
    ASSERT_TRUE(h.waitReady());
    ASSERT_TRUE(h.waitFor("document.documentElement.scrollHeight > innerHeight * 2"));
    ASSERT_TRUE(scrollUntilChromeAway(h));
    ASSERT_TRUE(h.waitFor(pageAway));
    h.events.clear();
    h.show(sampleArticle(QStringLiteral("2024-05-03-next")));
    ASSERT_TRUE(h.waitForEvent("chrome 1"));
    EXPECT_TRUE(h.waitFor(pageShown));

    h.events.clear();
    h.show(longArticle(QStringLiteral("2024-05-03-listened")));
    ASSERT_TRUE(h.waitFor("document.documentElement.scrollHeight > innerHeight * 2"));
    h.view->setToolbarShown(true);
    ASSERT_TRUE(scrollUntilChromeAway(h));
    h.run("window.scrollBy(0, 200)");
    EXPECT_TRUE(h.waitFor(pageShown)) << "the window kept its bars";
    EXPECT_TRUE(h.run("getComputedStyle(document.getElementById('floating')).opacity === '1'").toBool());
    h.view->setToolbarShown(false);
    EXPECT_TRUE(h.waitFor(pageAway));
    h.view->setToolbarShown(true);
    EXPECT_TRUE(h.waitFor(pageShown));
}

// A long article reopened at the place stored for it reports the same
// progress as when every block before and after it had been laid out: the
// page lays out only the blocks near the view and guesses the height of
// the rest.
TEST(ReaderView, ProgressAtAPlaceDoesNotDependOnHowMuchOfThePageIsLaidOut)
{
    Article article = sampleArticle(QStringLiteral("2024-05-04-tall"));
    QString body;
    const QString words = QStringLiteral("the river bends past the mill and the long meadow ").repeated(14);
    for (int i = 0; i < 120; ++i)
        body += QStringLiteral("Long paragraph %1, where %2.\n\n").arg(i).arg(words);
    for (int i = 0; i < 240; ++i)
        body += QStringLiteral("Short line %1.\n\n").arg(i);
    article.body = body;
    article.wordCount = 120 * 140;
    article.place = QStringLiteral("150:0.250");
    article.progress = 0.4;

    ReaderHarness h;
    QWidget* target = nullptr;
    // Opens the article at its place, lays out every block first when asked,
    // and reads what the page reports after the Down key.
    const auto reopen = [&](const QString& id, bool layOutAll) -> QString {
        h.events.clear();
        Article shown = article;
        shown.id = id;
        h.show(shown);
        if (!target) {
            EXPECT_TRUE(h.waitReady());
            target = h.view->focusProxy() ? h.view->focusProxy() : h.view.get();
            h.view->activateWindow();
            target->setFocus();
        }
        EXPECT_TRUE(h.waitFor("document.querySelectorAll('#body p').length === 360"));
        if (layOutAll)
            h.run("for (const p of document.querySelectorAll('#body p')) p.style.contentVisibility = 'visible'");
        EXPECT_TRUE(h.waitFor("JSON.parse(vorrel.speakable()).first === 150"));
        // The page has put the place in view and holds still.
        EXPECT_TRUE(h.waitFor("performance.now() > readerBase.state.quiet", 10000));
        // Only what the key brings: opening at the place reports too, and on
        // a busy machine the key's report comes after that one.
        h.events.clear();
        QTest::keyClick(target, Qt::Key_Down);
        EXPECT_TRUE(h.waitForEvent("progress " + id));
        return h.events.filter("progress " + id).last();
    };
    const QStringList estimated = reopen(QStringLiteral("2024-05-04-tall-1"), false).split(' ');
    const QStringList measured = reopen(QStringLiteral("2024-05-04-tall-2"), true).split(' ');
    ASSERT_EQ(estimated.size(), 4);
    ASSERT_EQ(measured.size(), 4);
    // One key press down from the place, both times.
    EXPECT_EQ(estimated[3].section(':', 0, 0), measured[3].section(':', 0, 0));
    EXPECT_NEAR(estimated[2].toDouble(), measured[2].toDouble(), 0.005);
    // Half the article's text lies in its first 120 paragraphs.
    EXPECT_GT(measured[2].toDouble(), 0.8);
}

// In pages, an article opened at the place stored for it and left without
// a key stores that same place and progress again, though its page begins
// before the place, and the window lays out its panes after the article is
// shown: a wider page holds more text, so the same page number would be a
// later place. One with only a progress stored keeps just that. A page
// turned as soon as the article shows moves the place.
TEST(ReaderView, PagesReopenedWithoutAKeyKeepTheStoredPlace)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    Library library(folder.path());
    QString body;
    for (int i = 0; i < 700; ++i) {
        QString text = QStringLiteral("Paragraph %1.").arg(i);
        const int words = i % 7 == 0 ? 120 : (i % 3 == 0 ? 2 : 30);
        for (int w = 0; w < words; ++w)
            text += QStringLiteral(" river");
        body += text + QStringLiteral("\n\n");
    }
    const struct {
        const char* id;
        std::optional<QString> place;
        double progress;
    } cases[] = {
        {"2024-05-05-pages", QStringLiteral("620:0.000"), 0.84},
        {"2024-05-05-progress", std::nullopt, 0.5},
    };
    for (const auto& c : cases) {
        Article article = sampleArticle(QString::fromLatin1(c.id));
        article.body = body;
        article.wordCount = 24000;
        article.place = c.place;
        article.progress = c.progress;
        library.add(article);
    }
    library.add(sampleArticle(QStringLiteral("2024-05-05-other")));
    library.flushWrites();
    const auto stored = [&folder](const char* id) {
        QString text;
        EXPECT_TRUE(readUtf8File(folder.path() + "/" + QString::fromLatin1(id) + ".md", &text));
        return text.split('\n').filter(QRegularExpression("^(place|progress):")).join(' ').toStdString();
    };

    Defaults::shared().setValue("readingMode", "pages");
    ReaderHarness h;
    ReaderCallbacks callbacks;
    callbacks.onProgress = [&library](const QString& id, double fraction, const std::optional<QString>& place) {
        library.setProgress(id, place, fraction);
    };
    h.view->setCallbacks(callbacks);
    ASSERT_TRUE(h.waitReady());
    for (const auto& c : cases) {
        const std::string before = stored(c.id);
        ASSERT_NE(before.find("progress: "), std::string::npos) << before;
        for (int round = 1; round <= 3; ++round) {
            // Opened as the window opens it: the article as the library holds it.
            h.show(*library.article(QString::fromLatin1(c.id)));
            ASSERT_TRUE(h.waitFor("document.documentElement.classList.contains('pages') &&"
                                  " document.querySelectorAll('#body p').length === 700"));
            // The page has turned to the place and the fonts are in.
            ASSERT_TRUE(h.waitFor("document.getElementById('page').scrollLeft > 0 && document.fonts.status === 'loaded'"
                                  " && performance.now() > readerBase.state.quiet"));
            h.view->resize(1200, 700);
            // The page has its new width, and what it reports of it is sent.
            ASSERT_TRUE(h.waitFor("window.innerWidth === 1200 && performance.now() > readerBase.state.quiet + 1000"));
            if (c.place) {
                // The page shown holds the place: block 620 is paragraph 619.
                EXPECT_TRUE(h.run("(function(){var r=document.querySelectorAll('#body p')[619].getBoundingClientRect();"
                                  "return r.left >= 0 && r.left < window.innerWidth;})()")
                                .toBool())
                    << c.id << " round " << round;
            }
            h.show(*library.article(QStringLiteral("2024-05-05-other")));
            ASSERT_TRUE(h.waitFor("document.querySelectorAll('#body p').length < 10"));
            h.view->resize(900, 700);
            library.flushWrites();
            EXPECT_EQ(stored(c.id), before) << c.id << " round " << round;
        }
    }
    // A page turned as soon as the article shows is the reader's move: it is stored.
    const QString first = QString::fromLatin1(cases[0].id);
    h.show(*library.article(first));
    ASSERT_TRUE(h.waitFor("document.querySelectorAll('#body p').length === 700 &&"
                          " document.getElementById('page').scrollLeft > 0"));
    ReaderBridge::shared().turn(1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return library.article(first)->place != cases[0].place; }, testDeadlineMs(10000)));
    Defaults::shared().setValue("readingMode", "scroll");
}

// Long and short articles opened one after another in either mode, each
// read on for a few pages with the keys: every one opens with its own title
// and end at the place the library keeps for it, whatever the article
// before had laid out. The long ones run past a section: 760 paragraphs,
// and as many inside one quote and one list, stored far in.
TEST(ReaderView, EachArticleOpensWithItsTitleAtItsStoredPlace)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    Library library(folder.path());
    QString plain;
    QString quoted;
    QString listed;
    for (int i = 0; i < 760; ++i) {
        QString text = QStringLiteral("Paragraph %1.").arg(i);
        const int words = i % 7 == 0 ? 90 : (i % 3 == 0 ? 2 : 25);
        for (int w = 0; w < words; ++w)
            text += QStringLiteral(" river");
        plain += text + QStringLiteral("\n\n");
        quoted += QStringLiteral("> ") + text + QStringLiteral("\n>\n");
        listed += QStringLiteral("%1. ").arg(i + 1) + text + QStringLiteral("\n\n");
    }
    const struct {
        const char* id;
        QString body;
        std::optional<QString> place;
    } kinds[] = {
        {"2024-05-06-short", QStringLiteral("A short paragraph.\n\nAnother one.\n\nThe last one.\n"), std::nullopt},
        {"2024-05-06-brief", QStringLiteral("Only a few words here.\n\nAnd a second paragraph.\n"), std::nullopt},
        {"2024-05-06-long", plain, QStringLiteral("450:0.000")},
        {"2024-05-06-quote", quoted, QStringLiteral("520:0.000")},
        {"2024-05-06-list", listed, QStringLiteral("600:0.000")},
    };
    for (const auto& k : kinds) {
        Article article = sampleArticle(QString::fromLatin1(k.id));
        article.title = QStringLiteral("Title of ") + QString::fromLatin1(k.id);
        article.body = k.body;
        article.place = k.place;
        library.add(article);
    }
    library.flushWrites();

    ReaderHarness h;
    ReaderCallbacks callbacks;
    int reports = 0;
    callbacks.onProgress = [&library, &reports](const QString& id, double fraction, const std::optional<QString>& place) {
        ++reports;
        library.setProgress(id, place, fraction);
    };
    h.view->setCallbacks(callbacks);
    ASSERT_TRUE(h.waitReady());
    QWidget* target = h.view->focusProxy() ? h.view->focusProxy() : h.view.get();
    h.view->activateWindow();
    target->setFocus();
    // The keys the page has been handed so far, counted before its own
    // handlers see them.
    const QString keysSeen = QStringLiteral(
        "(function(){if(!window.keysSeenByTest){window.keysSeenByTest={n:0};"
        "window.addEventListener('keydown',function(){window.keysSeenByTest.n++;},true);}"
        "return window.keysSeenByTest.n;})()");
    // The blocks as the page counts them: the title, then each paragraph.
    const QString blocks = QStringLiteral("Array.from(document.querySelectorAll('#title, #body p'))");
    const auto onView = [&](int block) {
        return h.run(QStringLiteral("(function(){var e=%1[%2]; if(!e) return false;"
                                    "var pages=document.documentElement.classList.contains('pages');"
                                    "return Array.from(e.getClientRects()).some(function(r){"
                                    " return pages ? r.height>0 && r.right>1 && r.left<innerWidth-1 : r.bottom>0 && r.top<innerHeight;});})()")
                         .arg(blocks)
                         .arg(block))
            .toBool();
    };
    for (const unsigned seed : quillmar::testing::testSeeds({20261216u})) {
        QRandomGenerator random(seed);
        QStringList done;
        QString shown;
        for (int step = 0; step < 16; ++step) {
            QString id;
            do
                id = QString::fromLatin1(kinds[random.bounded(int(std::size(kinds)))].id);
            while (id == shown);
            shown = id;
            const bool pages = random.bounded(3) != 0;
            Defaults::shared().setValue("readingMode", pages ? "pages" : "scroll");
            const int turns = int(random.bounded(4));
            done << QStringLiteral("%1 in %2, %3 on").arg(id.section(u'-', 3), pages ? QStringLiteral("pages") : QStringLiteral("scrolling")).arg(turns);
            const std::string context = "seed " + std::to_string(seed) + " (QUILLMAR_TEST_SEED), step " + std::to_string(step) + ": " +
                                        done.mid(std::max<qsizetype>(0, done.size() - 4)).join(QStringLiteral("; ")).toStdString();
            library.flushWrites();
            const Article article = *library.article(id);
            h.show(article);
            ASSERT_TRUE(h.waitFor(QStringLiteral("document.getElementById('title').textContent === 'Title of %1'"
                                                 " && document.documentElement.classList.contains('pages') === %2"
                                                 " && document.fonts.status === 'loaded' && !readerBase.state.holding"
                                                 " && performance.now() > readerBase.state.quiet")
                                      .arg(id, pages ? QStringLiteral("true") : QStringLiteral("false"))))
                << context;
            const int block = article.place ? article.place->section(u':', 0, 0).toInt() : 0;
            ASSERT_TRUE(onView(block)) << context << "; block " << block << " of " << article.place.value_or("no place").toStdString()
                                       << " is not in view";
            if (!article.place) {
                EXPECT_TRUE(h.run("document.getElementById('head').getClientRects().length > 0").toBool())
                    << context << "; the title is left out";
            }
            if (id.endsWith(u"short") || id.endsWith(u"brief")) {
                EXPECT_TRUE(h.run("document.getElementById('end').getClientRects().length > 0").toBool())
                    << context << "; the end (tags, Archive, Next) is left out";
            }
            for (int t = 0; t < turns; ++t) {
                const std::optional<QString> before = library.article(id)->place;
                const int keys = h.run(keysSeen).toInt();
                QTest::keyClick(target, Qt::Key_Right);
                // The key has moved the place, or the page has reported
                // after it: a turn on the last page, or a screen on at the
                // end, moves nothing, and its report names the same place.
                std::optional<int> reportsAtKey;
                (void)QTest::qWaitFor(
                    [&] {
                        if (library.article(id)->place != before)
                            return true;
                        if (!reportsAtKey) {
                            if (h.run(keysSeen).toInt() > keys)
                                reportsAtKey = reports;
                            return false;
                        }
                        return reports > *reportsAtKey;
                    },
                    testDeadlineMs(3000));
            }
        }
    }
    Defaults::shared().setValue("readingMode", "scroll");
}
