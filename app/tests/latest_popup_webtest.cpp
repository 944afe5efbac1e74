// The Latest popup of a publication header stays on the screen. A child copy
// of this program runs on an offscreen screen of 1440x900 with the main
// window at its foot, and clicks "Latest" as a person does; the publication's
// feed comes from this machine.
#include "app/views/app_wiring.h"
#include "follows/views/latest_popup.h"
#include "window/views/list_row_delegate.h"
#include "list/views/publication_header_row.h"
#include "platform/defaults.h"
#include "platform/testing/ci.h"
#include "platform/testing/local_http_server.h"
#include "store/library.h"
#include "window/views/list_view.h"
#include "window/window_services.h"
#include "window/views/main_window.h"

#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace quillmar;

namespace {

// Tells the two roles of the program apart: the parent test sets it to 1 for the process it
// starts, and each of the two screen tests skips itself in the other's role.
constexpr const char* childFlag = "QUILLMAR_LATEST_PLACE_CHILD";

class PopupDesktop final : public Desktop {
public:
    void open(const QUrl&) override {}
};

// A feed of `count` items, three days apart: a publisher of a measured,
// unhurried pace.
QByteArray feedOf(const QUrl& site, int count)
{
    QByteArray items;
    // No item carries this date itself: item i is dated 3 * i days earlier, so with a count of 6
    // the ages run from 4 days to 19.
    const QDateTime newest = QDateTime::currentDateTimeUtc().addDays(-1);
    for (int i = 1; i <= count; ++i) {
        items += "<item><title>Letter " + QByteArray::number(i) + " from the harbour</title><link>" +
                 site.resolved(QUrl(QStringLiteral("/letters/%1").arg(i))).toEncoded() + "</link><pubDate>" +
                 newest.addDays(-3 * i).toString(Qt::RFC2822Date).toLatin1() + "</pubDate></item>";
    }
    return "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Harbour</title><link>" + site.toEncoded() +
           "</link>" + items + "</channel></rss>";
}

} // namespace

// The room around the button decides. A button at y 600 and 20 high leaves 280 px below, so a
// popup of 500 goes above it, from 600 - 500 = 100. One at y 500 has 500 above and 380 below, so a
// popup of 700 is cut to 500 and starts at 0. Sideways the popup moves and keeps its width: from x
// 1300 it would end at 1640, so x becomes 1440 - 340 = 1100.
TEST(LatestPopupPlace, BelowAboveOrShortenedInsideTheFreeArea)
{
    const QRect free(0, 0, 1440, 900);
    const struct {
        const char* name;
        QRect button;
        QSize size;
        QRect place;
    } cases[] = {
        {"room below", {100, 200, 60, 20}, {340, 500}, {100, 220, 340, 500}},
        {"no room below, room above", {100, 600, 60, 20}, {340, 500}, {100, 100, 340, 500}},
        {"room on neither side: the larger, shortened", {100, 500, 60, 20}, {340, 700}, {100, 0, 340, 500}},
        {"near the top: below, shortened", {100, 300, 60, 20}, {340, 700}, {100, 320, 340, 580}},
        {"near the right edge: moved in", {1300, 200, 60, 20}, {340, 500}, {1100, 220, 340, 500}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(latestPopupPlace(c.size, c.button, free), c.place) << c.name;
}

// The child: a paced publication's header about 600 px down the screen,
// its "Latest" clicked.
TEST(LatestPopupPlace, Child)
{
    if (qEnvironmentVariableIsEmpty(childFlag))
        GTEST_SKIP() << "run by LatestPopupPlace.AtTheFootOfTheScreenThePopupStaysOnIt";
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Fatal, because the window's place and the checks below are reckoned from this size; if the
    // screen file was not read, the test ends here.
    ASSERT_EQ(screen, QRect(0, 0, 1440, 900));

    quillmar::testing::LocalHttpServer server;
    const QUrl site = server.url(QStringLiteral("/"));
    server.route(QStringLiteral("/"), quillmar::testing::LocalHttpServer::Response::html(
                                          "<html><head><link rel=\"alternate\" type=\"application/rss+xml\" "
                                          "href=\"/feed.xml\"></head><body>Harbour</body></html>"));
    server.route(QStringLiteral("/feed.xml"),
                 quillmar::testing::LocalHttpServer::Response::text(feedOf(site, 6), "application/rss+xml"));

    Defaults::shared().resetForTesting();
    Defaults::shared().setValue(QStringLiteral("groupByPublication"), true);
    Defaults::shared().setValue(QStringLiteral("pacedPublishers"), QStringList{site.host()});
    QTemporaryDir dir;
    Library library(dir.path());
    // Another publication's newer articles above it push the header down.
    const QUrl other = server.url(QStringLiteral("/"), QStringLiteral("localhost"));
    for (int i = 1; i <= 5; ++i) {
        Article article;
        // Articles 1 to 3 go to localhost, 4 and 5 to the site. One server answers for both, but
        // the host names differ. Article i is i minutes old, so the site's two are the oldest.
        const bool below = i > 3;
        article.id = QStringLiteral("saved-%1").arg(i);
        article.title = QStringLiteral("Saved letter %1").arg(i);
        article.url = (below ? site : other).resolved(QUrl(QStringLiteral("/saved/%1").arg(i)));
        article.body = QStringLiteral("A letter.");
        article.wordCount = 300;
        article.savedAt = QDateTime::currentDateTime().addSecs(-60 * i);
        library.add(article);
    }
    PopupDesktop desktop;
    MainWindow window(&library, &desktop);
    window.setAnimated(false);
    wireMainWindow(window, library);
    // 420 + 480 = 900: the window's lower edge meets the screen's.
    window.setGeometry(QRect(200, 420, 1100, 480));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    ListView& list = *window.list();
    std::optional<qsizetype> index;
    // The rows are read again on each try, since the header's source and pace may come in after
    // the window is shown.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (qsizetype i = 0; i < list.rows().size(); ++i) {
            if (list.rows()[i].kind == ListRowKind::publicationHeader && list.rows()[i].publication &&
                list.rows()[i].publication->source && list.rows()[i].publication->paced)
                index = i;
        }
        return index.has_value();
    }, quillmar::testing::testDeadlineMs(10000))) << "no paced publication header";
    const ListRow& row = list.rows()[*index];
    // rowRect counts from the top of the whole list; taking off the scroll value gives viewport
    // coordinates, which the mouse events below need.
    const QRect rowRect = list.rowRect(*index).translated(0, -list.verticalScrollBar()->value());
    // Just the left edge and the width of this rectangle are used, so the height of 1 is a filler.
    const QRect content = ListRowDelegate::contentRect(row, QRect(0, 0, list.viewport()->width(), 1));
    PublicationHeader header;
    header.row = *row.publication;
    // The pointer has not been moved to the row yet, so hovering is set by hand to ask for the
    // rectangle the button has under the mouse.
    header.hovering = true;
    const std::optional<QRect> latest = PublicationHeaderPainter::latestRect(header, content.width());
    ASSERT_TRUE(latest.has_value());
    const QRect button = latest->translated(content.left(), rowRect.top());
    const QRect globalButton(list.viewport()->mapToGlobal(button.topLeft()), button.size());
    std::printf("Latest at %d,%d\n", globalButton.x(), globalButton.y());
    // From here down less than 340 px of the screen remain, which is what forces the popup to look
    // for room; a header higher up would prove little.
    EXPECT_GT(globalButton.top(), 560) << "the header is not low on the screen";

    // The move comes before the click, so that the row is hovered when the press arrives, as the
    // rectangle above assumes.
    QTest::mouseMove(list.viewport(), button.center());
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, button.center());
    LatestPopup* popup = nullptr;
    // A visible popup is not enough: its place is to be measured with the list in it, so the
    // scroll area is waited for too.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        popup = window.findChild<LatestPopup*>();
        return popup && popup->isVisible() && popup->findChild<QScrollArea*>(QStringLiteral("latestList"));
    }, quillmar::testing::testDeadlineMs(20000))) << "the popup listed no items";
    QApplication::processEvents();
    const QRect place = popup->frameGeometry();
    std::printf("Popup at %d,%d %dx%d\n", place.x(), place.y(), place.width(), place.height());
    EXPECT_TRUE(screen.contains(place));
    EXPECT_FALSE(place.intersects(globalButton)) << "the popup covers its button";
    // The sign-in hint under the list is on the screen, and every item can
    // be scrolled to.
    auto* shown = popup->findChild<QScrollArea*>(QStringLiteral("latestList"));
    const QRect listOnScreen(shown->mapToGlobal(QPoint(0, 0)), shown->size());
    EXPECT_TRUE(screen.contains(listOnScreen));
    // Starts false, so a missing label fails just as a hidden one does.
    bool hintShown = false;
    for (QLabel* label : popup->findChildren<QLabel*>()) {
        if (label->text().startsWith(QStringLiteral("Sign in to this publication"))) {
            hintShown = label->isVisible() && screen.contains(QRect(label->mapToGlobal(QPoint(0, 0)), label->size()));
        }
    }
    EXPECT_TRUE(hintShown);
    QWidget* rows = shown->widget();
    EXPECT_EQ(rows->findChildren<QWidget*>(QStringLiteral("latestRow")).size(), 6);
    // Viewport height plus the scroll bar's maximum is the lowest point that scrolling reaches: a
    // viewport of 200 with a maximum of 300 shows content down to 500. The wait gives the layout
    // time to set that range.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return shown->viewport()->height() + shown->verticalScrollBar()->maximum() >= rows->minimumSizeHint().height();
    })) << "not every item can be scrolled to";
    popup->close();
}

// Starts this same program again, because Qt fixes the platform and its screens when the
// application is made and a running test cannot swap them.
TEST(LatestPopupPlace, AtTheFootOfTheScreenThePopupStaysOnIt)
{
    if (!qEnvironmentVariableIsEmpty(childFlag))
        GTEST_SKIP();
    QTemporaryDir dir;
    QFile config(dir.filePath(QStringLiteral("screens.json")));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    // With 96 dpi and a ratio of 1, a logical pixel is a screen pixel, so the child sees exactly
    // 1440x900.
    config.write(R"({"screens": [{"name": "foot", "x": 0, "y": 0, "width": 1440, "height": 900,
                     "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    config.close();
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(childFlag), QStringLiteral("1"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config.fileName());
    // The child runs its one test whichever part of the program this is.
    environment.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
    environment.remove(QStringLiteral("GTEST_SHARD_INDEX"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=LatestPopupPlace.Child")});
    ASSERT_TRUE(child.waitForFinished(quillmar::testing::testDeadlineMs(120000)));
    const QByteArray said = child.readAllStandardOutput();
    EXPECT_EQ(child.exitCode(), 0) << said.constData() << child.readAllStandardError().constData();
    // An exit code of 0 is not proof enough, as a skipped test ends with 0 too; the summary has to
    // count one passed test.
    EXPECT_TRUE(said.contains("[  PASSED  ] 1 test")) << said.constData();
}
