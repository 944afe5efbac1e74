/*
 * Drives the nudge with a detection function the tests control, so the machine's real default
 * browser plays no part. Detection runs on a worker thread and its answer arrives later, so the
 * tests wait for a browser name or for a further browserAnswered signal before they look at the
 * widget. The "seen" and "closed" flags live in the shared Defaults, which each test resets before
 * it builds a nudge.
 */
#include "app/views/browser_nudge.h"
#include "platform/defaults.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QHelpEvent>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using namespace quillmar;

namespace {

// A detection the test sets; it answers from the worker thread.
struct FakeBrowser {
    // Shared with the detection functions handed out: a detection still running keeps the string
    // alive, and a name set later is what the next detection returns.
    std::shared_ptr<QString> name = std::make_shared<QString>();
    std::function<QString()> detect() const
    {
        // Copies the pointer instead of capturing `this`, so the function may outlive the
        // FakeBrowser.
        return [name = name] { return *name; };
    }
};

// Counts the answers; an answer may come back within the call that asked.
struct Answers {
    int count = 0;
    explicit Answers(BrowserNudge& nudge)
    {
        // The connection keeps this object's address, so an Answers has to stay where it was
        // built. Answers emitted before this point are not counted.
        QObject::connect(&nudge, &BrowserNudge::browserAnswered, [this] { ++count; });
    }
    // True once more than `before` answers came, within five seconds.
    bool after(int before) const
    {
        // Waiting with qWait keeps the event loop turning, which an answer from the worker thread
        // needs in order to be delivered.
        QDeadlineTimer deadline(5000);
        while (count <= before && !deadline.hasExpired())
            QTest::qWait(10);
        return count > before;
    }
};

// Waits up to five seconds for a first non-empty name; false means that none came.
bool named(const BrowserNudge& nudge)
{
    QDeadlineTimer deadline(5000);
    while (nudge.browser().isEmpty() && !deadline.hasExpired())
        QTest::qWait(10);
    return !nudge.browser().isEmpty();
}

} // namespace

TEST(BrowserNudgeView, NamesTheBrowserAndShowsUntilSeenOrClosed)
{
    // Either flag alone keeps the nudge away even though a browser was named. Rows that show
    // nothing have no message to compare.
    const struct {
        const char* browser;
        bool seen, closed;
        bool shows;
        const char* message;
    } cases[] = {
        {"Chrome", false, false, true, "To save from Chrome, add the Quillmar button."},
        {"your browser", false, false, true, "To save from your browser, add the Quillmar button."},
        {"Chrome", true, false, false, nullptr},
        {"Firefox", false, true, false, nullptr},
    };
    for (const auto& c : cases) {
        Defaults::shared().resetForTesting();
        Defaults::shared().setValue(QStringLiteral("browserSaveSeen"), c.seen);
        Defaults::shared().setValue(QStringLiteral("browserNudgeClosed"), c.closed);
        FakeBrowser browser;
        *browser.name = QString::fromLatin1(c.browser);
        // Declared before the nudge so that it is destroyed after it; a parent destroyed first
        // would try to delete a child that lives on the stack.
        QWidget place;
        BrowserNudge nudge(browser.detect(), {}, &place);
        ASSERT_TRUE(named(nudge));
        EXPECT_EQ(nudge.shows(), c.shows) << c.browser;
        // The place is never shown, so isVisible() would be false in every row; isHidden() tells
        // the nudge's own state.
        EXPECT_EQ(nudge.isHidden(), !c.shows);
        if (c.message) {
            EXPECT_EQ(nudge.message(), QString::fromUtf8(c.message));
            EXPECT_EQ(nudge.actionButton()->text(), QStringLiteral("Show Me How"));
        }
    }
}

TEST(BrowserNudgeView, ClosingHidesItForGoodAndTheBrowserIsAskedAgain)
{
    Defaults::shared().resetForTesting();
    FakeBrowser browser;
    *browser.name = QStringLiteral("Chrome");
    int shown = 0;
    QWidget place;
    BrowserNudge nudge(browser.detect(), [&] { ++shown; }, &place);
    Answers answers(nudge);
    ASSERT_TRUE(named(nudge));
    nudge.actionButton()->click();
    EXPECT_EQ(shown, 1);

    // The user picked another browser in the desktop's settings.
    *browser.name = QStringLiteral("Vivaldi");
    // Read before refresh(), because the answer may come within that call and would otherwise be
    // waited for in vain.
    int before = answers.count;
    nudge.refresh();
    ASSERT_TRUE(answers.after(before));
    EXPECT_EQ(nudge.message(), QStringLiteral("To save from Vivaldi, add the Quillmar button."));

    nudge.closeButton()->click();
    EXPECT_TRUE(Defaults::shared().boolean(QStringLiteral("browserNudgeClosed")));
    EXPECT_TRUE(nudge.isHidden());
    // Waiting for one more answer makes the last check mean something: a browser named after the
    // closing must not bring the nudge back.
    before = answers.count;
    nudge.refresh();
    ASSERT_TRUE(answers.after(before));
    EXPECT_FALSE(nudge.shows());
}

TEST(BrowserNudgeView, ACutMessageCanBeReadWholeInItsTooltip)
{
    Defaults::shared().resetForTesting();
    FakeBrowser browser;
    *browser.name = QStringLiteral("your browser");
    QWidget place;
    BrowserNudge nudge(browser.detect(), {}, &place);
    Answers answers(nudge);
    ASSERT_TRUE(named(nudge));
    // As narrow as the list column goes: two lines hold only part of it.
    place.resize(240, 80);
    nudge.setGeometry(0, 0, 240, nudge.heightForWidth(240));
    place.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&place));
    // Sends the tooltip event directly, so neither a mouse pointer nor the hover delay is
    // involved, and reads the application-wide tooltip.
    const auto hoverText = [&] {
        const QPoint at(20, nudge.height() / 2);
        QHelpEvent help(QEvent::ToolTip, at, nudge.mapToGlobal(at));
        QApplication::sendEvent(&nudge, &help);
        const QString text = QToolTip::text();
        QToolTip::hideText();
        return text;
    };
    EXPECT_EQ(hoverText(), QStringLiteral("To save from your browser, add the Quillmar button."));
    *browser.name = QStringLiteral("Vivaldi");
    nudge.refresh();
    // An answer asked for before (showing the nudge asks too) may come first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return nudge.browser() == QStringLiteral("Vivaldi"); }, 5000));
    EXPECT_EQ(hoverText(), QStringLiteral("To save from Vivaldi, add the Quillmar button."));
}

// The column's place for the nudge shows with it, also when the default
// browser is named before the nudge is laid out in its place.
TEST(BrowserNudgeView, AnAnswerBeforeTheNudgeIsLaidOutStillShowsItsPlace)
{
    Defaults::shared().resetForTesting();
    FakeBrowser browser;
    *browser.name = QStringLiteral("Chrome");
    QWidget column;
    auto* columnLayout = new QVBoxLayout(&column);
    auto* place = new QWidget(&column);
    // Hidden explicitly, so showing the column does not show it; only the nudge can make it
    // appear.
    place->hide();
    columnLayout->addWidget(place);
    auto* layout = new QVBoxLayout(place);
    auto* nudge = new BrowserNudge(browser.detect(), {}, place);
    // Waiting here fixes the order under test: the name is known before the nudge is added to the
    // layout.
    ASSERT_TRUE(named(*nudge));
    layout->addWidget(nudge);
    column.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&column));
    // The column is on screen, so isVisible() also covers every parent in between.
    EXPECT_TRUE(place->isVisible());
    EXPECT_TRUE(nudge->isVisible());
}

TEST(BrowserNudgeView, ANudgeGoneBeforeTheAnswerTakesNone)
{
    Defaults::shared().resetForTesting();
    // Starts with no permits, so the detection blocks in its worker until the test releases it.
    // Both objects are shared because the detection outlives the nudge.
    auto gate = std::make_shared<QSemaphore>();
    auto asked = std::make_shared<std::atomic<int>>(0);
    // Nothing is named before the answer, so the banner stays away.
    auto* nudge = new BrowserNudge([gate, asked] {
        ++*asked;
        gate->acquire();
        return QStringLiteral("Chrome");
    }, {});
    EXPECT_FALSE(nudge->shows());
    // The detection cannot have answered yet, since the gate is still shut.
    delete nudge;
    // Has to come before waitForDone(), which would otherwise wait forever for the blocked worker.
    gate->release();
    QThreadPool::globalInstance()->waitForDone();
    // Delivers whatever the worker queued, so an answer aimed at the deleted nudge would surface
    // here and not in a later test.
    QCoreApplication::processEvents();
    // Shows that the detection did run, and only once; without it the test could pass with no
    // answer ever given.
    EXPECT_EQ(asked->load(), 1);
}
