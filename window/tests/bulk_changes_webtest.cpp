// Operations over many articles, and book files that are no files, met the
// way a person meets them: in the live main window.
#include "platform/defaults.h"
#include "platform/testing/ci.h"
#include "store/article_file.h"
#include "store/library.h"
#include "window/start_up.h"
#include "window/views/list_view.h"
#include "window/views/main_window.h"
#include "window/views/redraws.h"
#include "window/window_settings.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QFile>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quillmar;

namespace {

class SilentDesktop final : public Desktop {
public:
    void open(const QUrl&) override {}
};

Article publicationArticle(const QString& id, const QString& site, qint64 daysAgo)
{
    Article a;
    a.id = id;
    a.title = QStringLiteral("About ") + id;
    a.site = site;
    a.url = QUrl(QStringLiteral("https://%1.example/%2").arg(site.toLower(), id));
    a.body = QStringLiteral("Some words.\n");
    a.wordCount = 300;
    a.savedAt = QDateTime::currentDateTime().addSecs(-86400 * daysAgo - 60);
    return a;
}

bool listShowsIdsFrom(const MainWindow& window, const QString& idPrefix)
{
    for (const ListRow& row : window.list()->rows()) {
        if (row.article && row.article->id.startsWith(idPrefix))
            return true;
    }
    return false;
}

void writeFile(const QTemporaryDir& dir, const Article& article)
{
    QFile file(dir.filePath(article.id + QStringLiteral(".md")));
    if (file.open(QIODevice::WriteOnly))
        file.write(writeArticleFile(article).toUtf8());
}

} // namespace

// With "clear archived after 7 days", the start takes the old archived
// articles off the list at once and the window answers while their files go
// to the Bin; one file held by another writer holds back only the moves.
TEST(BulkChanges, TheStartClearsOldArchivedArticlesFromTheListWhileTheirFilesGoToTheBinBehind)
{
    Defaults::shared().resetForTesting();
    setting::archiveKeepDays.set(7);
    QTemporaryDir dir;
    for (int i = 0; i < 40; ++i) {
        Article old = publicationArticle(QStringLiteral("old-%1").arg(i), QStringLiteral("Harbour"), 20);
        old.archivedAt = QDateTime::currentDateTime().addDays(-9);
        writeFile(dir, old);
    }
    Article recent = publicationArticle(QStringLiteral("recent"), QStringLiteral("Harbour"), 20);
    recent.archivedAt = QDateTime::currentDateTime().addDays(-2);
    writeFile(dir, recent);
    for (int i = 0; i < 3; ++i)
        writeFile(dir, publicationArticle(QStringLiteral("kept-%1").arg(i), QStringLiteral("Quay"), i + 1));
    const QString heldPath = dir.filePath(QStringLiteral("old-20.md"));
    const int held = ::open(QFile::encodeName(heldPath).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    Library library(dir.path());
    SilentDesktop desktop;
    MainWindow window(&library, &desktop);
    window.setAnimated(false);
    QSignalSpy painted(&window, &MainWindow::listPainted);
    window.show();
    ASSERT_TRUE(painted.count() > 0 || painted.wait(quillmar::testing::testDeadlineMs(10000)));
    QCoro::waitFor(window.startUp(LaunchOptions{}));

    ASSERT_TRUE(QTest::qWaitFor([&] { return listShowsIdsFrom(window, QStringLiteral("kept-")); }, quillmar::testing::testDeadlineMs(30000)));
    EXPECT_FALSE(listShowsIdsFrom(window, QStringLiteral("old-")));
    EXPECT_TRUE(library.article(QStringLiteral("recent")));
    EXPECT_TRUE(QFile::exists(heldPath)) << "the files were moved before the window went on";

    // The window answers a key meanwhile: Down in the list selects a row.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.list()->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(window.list(), Qt::Key_Down);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.state().fields().selection.has_value(); }, quillmar::testing::testDeadlineMs(30000)));
    EXPECT_TRUE(window.state().fields().selection->startsWith(QLatin1String("kept-")));
    EXPECT_TRUE(QFile::exists(heldPath));

    // The writer lets go; quitting waits for the last moves.
    ::close(held);
    library.applicationWillTerminate();
    for (int i = 0; i < 40; ++i)
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("old-%1.md").arg(i)))) << i;
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("recent.md"))));
}

TEST(BulkChanges, AChangeOfManyArticlesRebuildsTheLiveListOnce)
{
    Defaults::shared().resetForTesting();
    setting::groupByPublication.set(true);
    QTemporaryDir dir;
    Library library(dir.path());
    for (int i = 0; i < 12; ++i)
        library.add(publicationArticle(QStringLiteral("harbour-%1").arg(i), QStringLiteral("Harbour"), 1));
    for (int i = 0; i < 10; ++i) {
        Article arrival = publicationArticle(QStringLiteral("tides-%1").arg(i), QStringLiteral("Tides"), 30);
        arrival.via = QStringLiteral("follow");
        library.add(arrival);
    }
    library.add(publicationArticle(QStringLiteral("quay"), QStringLiteral("Quay"), 2));
    SilentDesktop desktop;
    MainWindow window(&library, &desktop);
    window.setAnimated(false);
    QSignalSpy painted(&window, &MainWindow::listPainted);
    window.show();
    ASSERT_TRUE(painted.count() > 0 || painted.wait(10000));
    ASSERT_TRUE(listShowsIdsFrom(window, QStringLiteral("harbour-")));
    ASSERT_TRUE(listShowsIdsFrom(window, QStringLiteral("tides-")));

    // The start's archiving of follow arrivals nobody opened.
    int before = window.redraws().listRebuilds();
    EXPECT_EQ(library.archiveOldFollowArrivals(14), 10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !listShowsIdsFrom(window, QStringLiteral("tides-")); }, 10000));
    EXPECT_EQ(window.redraws().listRebuilds() - before, 1);

    // A publication deleted through its alert's Delete button.
    window.content().askDeletePublication(QStringLiteral("Harbour"));
    QMessageBox* alert = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QMessageBox* box : window.findChildren<QMessageBox*>()) {
            if (box->isVisible() && box->text().startsWith(QLatin1String("Delete Harbour")))
                alert = box;
        }
        return alert != nullptr;
    }, 10000));
    QAbstractButton* remove = nullptr;
    for (QAbstractButton* button : alert->buttons()) {
        if (button->text() == QLatin1String("Delete"))
            remove = button;
    }
    ASSERT_TRUE(remove);
    before = window.redraws().listRebuilds();
    remove->click();
    // Counted when the list first shows the deletion: the alert's closing
    // then hands the keys back to the list, which is drawn again for that.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !listShowsIdsFrom(window, QStringLiteral("harbour-")); }, 10000));
    EXPECT_EQ(window.redraws().listRebuilds() - before, 1);
    EXPECT_TRUE(listShowsIdsFrom(window, QStringLiteral("quay")));
    EXPECT_EQ(library.articles().size(), 11);

    // Every archived arrival reached its file.
    library.finishWritesBehind();
    for (int i = 0; i < 10; ++i) {
        QFile file(dir.filePath(QStringLiteral("tides-%1.md").arg(i)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.readAll().contains("\narchived: ")) << i;
    }
}

TEST(BulkChanges, ABookFileThatIsANamedPipeIsRefusedWithoutWaitingForAWriter)
{
    Defaults::shared().resetForTesting();
    QTemporaryDir dir;
    Library library(dir.filePath(QStringLiteral("library")));
    SilentDesktop desktop;
    MainWindow window(&library, &desktop);
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    // Were the pipe opened, the window would wait for a writer. This one
    // comes only to end such a wait, which the test then reports.
    std::mutex mutex;
    std::condition_variable returned;
    bool done = false;
    bool hadToWrite = false;
    std::thread writer([&] {
        std::unique_lock lock(mutex);
        if (returned.wait_for(lock, std::chrono::seconds(30), [&] { return done; }))
            return;
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
            hadToWrite = true;
            ::close(fd);
        }
    });
    window.startUpSteps().addBookFile(QUrl::fromLocalFile(fifo));
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    returned.notify_all();
    writer.join();

    EXPECT_FALSE(hadToWrite) << "the window waited for something to write to the pipe";
    EXPECT_EQ(window.state().fields().importNote, QStringLiteral("“fifo” was not added: it could not be read."));
    EXPECT_TRUE(library.articles().isEmpty());
}
