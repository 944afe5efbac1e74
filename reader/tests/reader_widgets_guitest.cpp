/*
 * Drives the reader's real widgets with mouse, keys and accessibility calls, then checks what they
 * show, what they store and which files they write. The controls and the tests meet in the shared
 * Defaults: a test sets a value, acts on a widget and reads the value back, or changes the value
 * and looks at the widget. Share sheet tests render a card, whose image is there at once, and then
 * wait for cardFileDone before looking at the file. Tests that depend on layout or focus first
 * show the widget and wait until it is exposed.
 */
#include "platform/defaults.h"
#include "platform/look/appearance.h"
#include "reader/quote_card_file.h"
#include "reader/views/accent_swatches.h"
#include "reader/views/chrome_fade.h"
#include "reader/views/contents_list.h"
#include "reader/views/share_sheet.h"
#include "reader/views/text_panel.h"

#include <QAccessible>
#include <QFile>
#include <QLabel>
#include <QFileDialog>
#include <QPushButton>
#include <QTimer>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace quillmar;

namespace {

// Defaults is one object for the whole process, so it is reset on both sides of a test. A value
// left behind would change what the next widget reads when it is built.
struct CleanSettings : ::testing::Test {
    void SetUp() override { Defaults::shared().resetForTesting(); }
    void TearDown() override { Defaults::shared().resetForTesting(); }
};

using ReaderWidgets = CleanSettings;

// The title matters beyond the picture: the card's file name is made from it, and one test checks
// for "on-keeping-things-quote.png".
SharedQuote shortQuote()
{
    SharedQuote quote;
    quote.text = QStringLiteral("A short passage worth keeping.");
    quote.title = QStringLiteral("On keeping things");
    quote.site = QStringLiteral("Example");
    return quote;
}

} // namespace

TEST_F(ReaderWidgets, ContentsListCentresTheCurrentRowAndChoosesById)
{
    QList<Heading> headings;
    // Ids equal positions, so id 120 is also row 120, and the levels cycle through 2, 3 and 4.
    for (int i = 0; i < 200; ++i)
        headings.append({i, QStringLiteral("Heading %1").arg(i), 2 + i % 3});
    QList<int> chosen;
    ContentsList list(headings, 120, [&](int id) { chosen.append(id); });
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    EXPECT_EQ(list.height(), 420);
    // rowRect answers in the coordinates of the whole scrolled content. Taking off the scroll
    // value gives the place in the viewport, which both the centring check and the click below
    // need.
    const QRect row = list.rowRect(120);
    const int middle = row.center().y() - list.verticalScrollBar()->value();
    EXPECT_NEAR(middle, list.viewport()->height() / 2, 1);

    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(100, middle));
    EXPECT_EQ(chosen, QList<int>{120});

    // The keys reach the rows: down twice from the heading being read, then
    // Return chooses; a screen reader hears each row's text.
    list.setFocus();
    QTest::keyClick(&list, Qt::Key_Down);
    QTest::keyClick(&list, Qt::Key_Down);
    QTest::keyClick(&list, Qt::Key_Return);
    // The 120 is still there from the click. Two steps down from row 120 make 122, so the keys
    // start at the current row and not at the top.
    EXPECT_EQ(chosen, (QList<int>{120, 122}));
    QAccessibleInterface* rows = QAccessible::queryAccessibleInterface(&list);
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->childCount(), 200);
    EXPECT_EQ(rows->child(122)->text(QAccessible::Name), QStringLiteral("Heading 122"));

    // No current heading: the list opens at its top.
    ContentsList top(headings, -1, {});
    top.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));
    EXPECT_EQ(top.verticalScrollBar()->value(), 0);
}

TEST_F(ReaderWidgets, SizeRailWritesOncePerNewStep)
{
    // 18 lies between two steps, so no step the drag reaches equals the stored value and the first
    // one has to be written.
    Defaults::shared().setValue(QStringLiteral("readerSize"), 18.0);
    SizeRail rail;
    rail.resize(260, 28);
    rail.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&rail));
    QList<double> written;
    // Listens to the settings and not to the rail, so it records what was really stored, in order.
    QObject::connect(&Defaults::shared(), &Defaults::changed, &rail, [&](const QString& key) {
        if (key == QLatin1String("readerSize"))
            written.append(Defaults::shared().number(key));
    });
    const QRect r = rail.railRect();
    QTest::mousePress(&rail, Qt::LeftButton, {}, QPoint(r.left(), 14));
    // Moves of 3 pixels land on the same step many times over, and the last ones run past the
    // rail's right end, where the step must stay at the largest.
    for (int x = r.left(); x <= r.right() + 10; x += 3) {
        // A move during a drag names no button as its cause but reports the left one as held,
        // which is what sets it apart from hovering.
        QMouseEvent move(QEvent::MouseMove, QPointF(x, 14), rail.mapToGlobal(QPointF(x, 14)), Qt::NoButton,
                         Qt::LeftButton, {});
        QApplication::sendEvent(&rail, &move);
    }
    QTest::mouseRelease(&rail, Qt::LeftButton, {}, QPoint(r.right(), 14));
    // One entry for each of the seven steps: the press at the left end writes 12, repeats within a
    // step write nothing, and neither does the release at the right end, already at 30.
    EXPECT_EQ(written, (QList<double>{12, 14.5, 17, 19.5, 22, 26, 30}));
}

TEST_F(ReaderWidgets, ChoiceTapOnTheChosenOptionWritesNothing)
{
    Defaults::shared().setValue(QStringLiteral("readingMode"), QStringLiteral("pages"));
    int writes = 0;
    // The control is handed one function to read the value and one to write it. Counting inside
    // the writer catches a needless write even if the stored value would stay the same.
    Choice choice(
        readByOptions(), [] { return Defaults::shared().string(QStringLiteral("readingMode"), QStringLiteral("scroll")); },
        [&](const QString& tag) {
            ++writes;
            Defaults::shared().setValue(QStringLiteral("readingMode"), tag);
        });
    choice.resize(220, 26);
    choice.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&choice));
    // Cell 1 is "pages", the value stored above, so this click must neither write nor start the
    // pill moving.
    QTest::mouseClick(&choice, Qt::LeftButton, {}, choice.cellRect(1).center());
    EXPECT_EQ(writes, 0);
    EXPECT_NE(choice.animation()->state(), QAbstractAnimation::Running);
    QTest::mouseClick(&choice, Qt::LeftButton, {}, choice.cellRect(0).center());
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(Defaults::shared().string(QStringLiteral("readingMode")), QStringLiteral("scroll"));
    // Read straight after the click, with no event loop turning in between, so the 160 ms
    // animation cannot have ended yet.
    EXPECT_EQ(choice.animation()->state(), QAbstractAnimation::Running);
    EXPECT_EQ(choice.animation()->duration(), 160);

    // The "Page" row shows a wide page set elsewhere at once.
    TextPanel panel;
    EXPECT_EQ(panel.width(), 316);
    auto* page = qobject_cast<Choice*>(panel.control(QStringLiteral("Page")));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->options()[page->shown()].label, QStringLiteral("Normal"));
    // The label is checked directly after this call, so the row has to follow the change signal
    // itself and not a later repaint.
    Defaults::shared().setValue(QStringLiteral("wideReading"), true);
    EXPECT_EQ(page->options()[page->shown()].label, QStringLiteral("Wide"));
}

// The panel works from the keyboard, tells a screen reader what each control
// is, and its labels follow a change to Dark made with it open.
TEST_F(ReaderWidgets, TextPanelByKeyboardAndScreenReaderAndInTheDark)
{
    TextPanel panel;
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));

    QWidget* rail = panel.control(QStringLiteral("Size"));
    rail->setFocus();
    QTest::keyClick(rail, Qt::Key_Right);
    // Nothing was stored before the key, and one step up gives 19.5, so an unset size counts as
    // 17.
    EXPECT_EQ(Defaults::shared().number(QStringLiteral("readerSize")), 19.5);
    QTest::keyClick(rail, Qt::Key_End);
    EXPECT_EQ(Defaults::shared().number(QStringLiteral("readerSize")), 30);
    QTest::keyClick(rail, Qt::Key_Left);
    EXPECT_EQ(Defaults::shared().number(QStringLiteral("readerSize")), 26);
    // Tab reaches the next row, and its arrows choose.
    QTest::keyClick(rail, Qt::Key_Tab);
    QWidget* readBy = panel.control(QStringLiteral("Read by"));
    EXPECT_EQ(QApplication::focusWidget(), readBy);
    QTest::keyClick(readBy, Qt::Key_Right);
    EXPECT_EQ(Defaults::shared().string(QStringLiteral("readingMode")), QStringLiteral("pages"));

    QAccessibleInterface* slider = QAccessible::queryAccessibleInterface(rail);
    ASSERT_TRUE(slider);
    EXPECT_EQ(slider->role(), QAccessible::Slider);
    EXPECT_EQ(slider->text(QAccessible::Name), QStringLiteral("Size"));
    ASSERT_TRUE(slider->valueInterface());
    // The slider reports the size itself, 26, and not its step index, 5.
    EXPECT_EQ(slider->valueInterface()->currentValue().toDouble(), 26);
    QAccessibleInterface* group = QAccessible::queryAccessibleInterface(readBy);
    ASSERT_TRUE(group);
    EXPECT_EQ(group->text(QAccessible::Name), QStringLiteral("Read by"));
    ASSERT_EQ(group->childCount(), 2);
    EXPECT_EQ(group->child(1)->role(), QAccessible::RadioButton);
    EXPECT_EQ(group->child(1)->text(QAccessible::Name), QStringLiteral("Pages"));
    EXPECT_TRUE(group->child(1)->state().checked);
    EXPECT_FALSE(group->child(0)->state().checked);
    // Pressing through the accessibility interface must store the choice just as a key or a click
    // does.
    group->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(Defaults::shared().string(QStringLiteral("readingMode")), QStringLiteral("scroll"));

    QLabel* label = panel.label(QStringLiteral("Look"));
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(QStringLiteral("#62646C")));
    // No events are processed before the colour is read, so the label's palette must change within
    // this call.
    Defaults::shared().setValue(QStringLiteral("appearance"), QStringLiteral("dark"));
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(QStringLiteral("#B4A692")));
    // Going back must restore the colour the panel opened with, which shows that the dark one was
    // not kept.
    Defaults::shared().setValue(QStringLiteral("appearance"), QStringLiteral("system"));
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(QStringLiteral("#62646C")));
}

TEST_F(ReaderWidgets, TheChosenSwatchIsChecked)
{
    // Set before the swatches are built, so this checks the state they read at the start. The
    // click further down checks the state they move to.
    Defaults::shared().setValue(QStringLiteral("accent"), QStringLiteral("plum"));
    AccentSwatches swatches;
    EXPECT_TRUE(swatches.swatch(3)->isChecked());
    EXPECT_EQ(swatches.swatch(3)->accessibleName(), QStringLiteral("Plum"));
    swatches.swatch(1)->click();
    EXPECT_EQ(Defaults::shared().string(QStringLiteral("accent")), QStringLiteral("blue"));
    EXPECT_TRUE(swatches.swatch(1)->isChecked());
    EXPECT_FALSE(swatches.swatch(3)->isChecked());
}

TEST_F(ReaderWidgets, ChromeFadeReversesFromTheOpacityOnScreen)
{
    QToolBar bar;
    ChromeFade fade(&bar);
    fade.setAway(false); // no change: nothing starts
    EXPECT_NE(fade.animation()->state(), QAbstractAnimation::Running);

    fade.setAway(true);
    EXPECT_EQ(fade.animation()->duration(), 450);
    // Paused so that real time cannot move the fade between checks. Setting the current time still
    // updates the opacity.
    fade.animation()->pause();
    fade.animation()->setCurrentTime(225); // halfway in time, easing in and out: opacity 0.5
    EXPECT_NEAR(fade.opacity(), 0.5, 0.01);
    fade.setAway(true); // same value: the running fade goes on
    // A restart from the present opacity would have 0.5 left to cover and last 225 ms, so an
    // unchanged 450 shows that the first run was kept.
    EXPECT_EQ(fade.animation()->duration(), 450);

    fade.setAway(false);
    // Half the distance is left, so the way back takes half of 250 ms. Starting at 0.5 rather than
    // 0 keeps the bar from jumping.
    EXPECT_EQ(fade.animation()->duration(), 125);
    EXPECT_NEAR(fade.animation()->startValue().toDouble(), 0.5, 0.01);
    EXPECT_EQ(fade.animation()->endValue().toDouble(), 1.0);
    fade.animation()->setCurrentTime(125);
    EXPECT_EQ(fade.opacity(), 1.0);
}

TEST_F(ReaderWidgets, ShareSheetCardAndItsFile)
{
    QTemporaryDir parent;
    ShareSheet sheet(shortQuote(), nullptr, parent.path());
    // The spy has to be connected before rendering starts, or it could miss the signal.
    QSignalSpy done(&sheet, &ShareSheet::cardFileDone);
    sheet.renderCard();
    // The image is complete when renderCard returns. Only the file comes later, announced by the
    // signal.
    EXPECT_EQ(sheet.image().size(), QSize(2400, 1260));
    ASSERT_TRUE(done.wait(20000));
    // Fatal, because the lines below dereference the optional.
    ASSERT_TRUE(sheet.file());
    EXPECT_TRUE(sheet.file()->endsWith(QStringLiteral("/on-keeping-things-quote.png")));
    EXPECT_FALSE(sheet.shareButton()->isHidden());
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(*sheet.file()).absolutePath()).constData(), &info), 0);
    // The mask leaves just the permission bits. 0700 lets the owner alone list or enter the card's
    // folder.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // The added slash demands a folder inside the parent. Without it the parent itself, or a
    // neighbour whose name begins the same way, would also match.
    EXPECT_TRUE(QFileInfo(*sheet.file()).absolutePath().startsWith(parent.path() + QLatin1Char('/')));

    sheet.copyImage();
    EXPECT_EQ(sheet.note(), QStringLiteral("The card is copied. Paste it into a post or a message with Ctrl+V."));
}

TEST_F(ReaderWidgets, ACardOfALongTokenOrAJapanesePassageStaysBounded)
{
    // Neither text has a space to break at: one is a single letter repeated 300000 times, the
    // other runs through 80 consecutive characters again and again.
    QString japanese;
    for (int i = 0; i < 2160; ++i)
        japanese += QChar(0x3042 + i % 80);
    for (const QString& text : {QString(300000, QLatin1Char('k')), japanese}) {
        SharedQuote quote = shortQuote();
        quote.text = text;
        QTemporaryDir parent;
        ShareSheet sheet(quote, nullptr, parent.path());
        QSignalSpy done(&sheet, &ShareSheet::cardFileDone);
        sheet.renderCard();
        EXPECT_EQ(sheet.image().width(), 2400);
        // 1260 is the height of a short quote's card, so long text may only make the card taller,
        // up to 3000, and never wider.
        EXPECT_GE(sheet.image().height(), 1260);
        EXPECT_LE(sheet.image().height(), 3000);
        ASSERT_TRUE(done.wait(20000));
    }
}

// A tall card's sheet opened over a window at the foot of the screen: the
// sheet is placed for its full size, within the screen, buttons and all;
// Copy Image's note keeps it there.
TEST_F(ReaderWidgets, TheSheetOfATallCardFitsTheScreenItOpensOn)
{
    QWidget window;
    const QRect available = window.screen()->availableGeometry();
    window.setGeometry(QRect(available.left(), available.bottom() - 300, 700, 300));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    SharedQuote quote = shortQuote();
    // A hundred long words push the card past its least height. The check on the image height
    // below makes sure of it, since a short card would prove nothing here.
    quote.text = QStringList(100, QStringLiteral("extraordinarily")).join(QLatin1Char(' '));
    QTemporaryDir cards;
    // Made with new because it deletes itself on closing, so the pointer must not be used after
    // close().
    auto* sheet = new ShareSheet(quote, &window, cards.path());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    QSignalSpy done(sheet, &ShareSheet::cardFileDone);
    sheet->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    // Returns the names of whatever sticks out, so a failure says which part it was. Button
    // corners are mapped to global coordinates, as the available area is given in those.
    const auto onScreen = [&] {
        QStringList off;
        if (!available.contains(sheet->frameGeometry()))
            off << QStringLiteral("sheet");
        for (QPushButton* button : sheet->findChildren<QPushButton*>())
            if (!available.contains(QRect(button->mapToGlobal(QPoint(0, 0)), button->size())))
                off << button->text();
        return off;
    };
    EXPECT_GT(sheet->image().height(), 1260);
    EXPECT_EQ(onScreen(), QStringList());
    // The file may be finished while the window was still being exposed, and wait() only sees
    // signals that come after it starts. The count is therefore asked first.
    ASSERT_TRUE(done.count() > 0 || done.wait(20000));
    sheet->copyImage();
    // The note changes the sheet's contents, so pending layout and resize events must run before
    // its place is measured again.
    QCoreApplication::processEvents();
    EXPECT_EQ(onScreen(), QStringList()) << "with the note";
    sheet->close();
}

// Return on the sheet is Done's, whichever button has the focus: with Save
// Image… focused (as after saving) it opens no second save panel.
TEST_F(ReaderWidgets, ReturnIsDonesWhicheverButtonHasTheFocus)
{
    QTemporaryDir dir;
    ShareSheet sheet(shortQuote(), nullptr, dir.path());
    QSignalSpy done(&sheet, &ShareSheet::cardFileDone);
    sheet.show();
    ASSERT_TRUE(done.count() > 0 || done.wait(20000));
    QPushButton* save = nullptr;
    for (QPushButton* button : sheet.findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Save Image\u2026"))
            save = button;
    ASSERT_TRUE(save);

    int panels = 0;
    // A modal save panel would run its own event loop inside keyClick and hold the test there. The
    // timer still fires in that loop, counts the panel and rejects it, so a wrong result shows up
    // as a failed count and not as a hang.
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            ++panels;
            panel->reject();
        }
    });
    answer.start();
    save->setFocus();
    QTest::keyClick(save, Qt::Key_Return);
    EXPECT_EQ(panels, 0);
    EXPECT_EQ(sheet.result(), int(QDialog::Accepted));
    EXPECT_FALSE(sheet.isVisible());

    // A name typed without the extension gets the one the panel's filter names.
    EXPECT_EQ(withPngExtension(QStringLiteral("/home/a/mycard")), QStringLiteral("/home/a/mycard.png"));
    // A dot in the name is not enough: ".card" is not the png extension, so one is added. The next
    // line shows that case does not matter.
    EXPECT_EQ(withPngExtension(QStringLiteral("/home/a/my.card")), QStringLiteral("/home/a/my.card.png"));
    EXPECT_EQ(withPngExtension(QStringLiteral("/home/a/card.PNG")), QStringLiteral("/home/a/card.PNG"));
}

TEST_F(ReaderWidgets, AFailedCardWriteOffersNoFile)
{
    // The parent folder does not exist, so the write cannot succeed. The signal must come all the
    // same, or whoever waits for it would never learn of the failure.
    ShareSheet sheet(shortQuote(), nullptr, QStringLiteral("/nonexistent-folder/for/cards"));
    QSignalSpy done(&sheet, &ShareSheet::cardFileDone);
    sheet.renderCard();
    ASSERT_TRUE(done.wait(20000));
    EXPECT_FALSE(sheet.file());
    EXPECT_TRUE(sheet.shareButton()->isHidden());
}

TEST(QuoteCardFile, APlantedLinkIsNotFollowed)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("target"));
    const QString link = dir.filePath(QStringLiteral("card.png"));
    // The link points to a file that does not exist yet. An ordinary create would go through the
    // link and make the target, so both the refusal and the target's absence are checked.
    ASSERT_TRUE(QFile::link(target, link));
    EXPECT_FALSE(createNewFile(link, "png"));
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_TRUE(createNewFile(dir.filePath(QStringLiteral("new.png")), "png"));
    // A plain file already in the way is refused too, not overwritten.
    EXPECT_FALSE(createNewFile(dir.filePath(QStringLiteral("new.png")), "again"));
}
