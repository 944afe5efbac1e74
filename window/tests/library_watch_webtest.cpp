// The library folder changed from outside while the window is open: files a
// sync tool or a script copies in show up in the list without a restart.
#include "listening/tests/support/speaker_fakes.h"
#include "platform/defaults.h"
#include "store/article_file.h"
#include "store/library.h"
#include "window/start_up.h"
#include "window/views/list_view.h"
#include "window/views/main_window.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace quillmar;

namespace {

// Ignores every URL it is asked to open, so nothing the window does through this object can launch
// a browser during the test.
class UnusedDesktop final : public Desktop {
public:
    void open(const QUrl&) override {}
};

Article outsideArticle(const QString& id, const QString& title, int minutesAgo)
{
    Article a;
    a.id = id;
    a.title = title;
    a.url = QUrl(QStringLiteral("https://example.com/") + id);
    a.body = QStringLiteral("The body of ") + title + QStringLiteral(".\n");
    a.wordCount = 300;
    // The age is subtracted, so a larger number means an older article: 30 gives -1800 seconds,
    // half an hour ago.
    a.savedAt = QDateTime::currentDateTime().addSecs(-60 * minutesAgo);
    return a;
}

bool listShowsTitle(ListView& list, const QString& title)
{
    // Only article rows are compared; kind and article are both checked before the title is read,
    // so a header row is passed over.
    for (const ListRow& row : list.rows())
        if (row.kind == ListRowKind::article && row.article && row.article->title == title)
            return true;
    return false;
}

TEST(LibraryFolderFromOutside, FilesCopiedInWhileTheWindowIsOpenAppearInTheListAndRemovedOnesGo)
{
    Defaults::shared().resetForTesting();
    QTemporaryDir dir;
    Library library{dir.path()};
    library.add(outsideArticle(QStringLiteral("kept"), QStringLiteral("Kept before the start"), 30));
    UnusedDesktop desktop;
    quillmar::testing::SpeakerLog log;
    quillmar::testing::FakeFileRoute file{log};
    Speaker speaker{SpeakerRoutes{{}, &file, nullptr, nullptr}};
    auto window = std::make_unique<MainWindow>(&library, &desktop, nullptr, &speaker);
    window->setAnimated(false);
    // Connected before show(), because the first paint may come while the window is being shown;
    // the check below accepts a signal already counted or waits up to ten seconds for one.
    QSignalSpy painted(window.get(), &MainWindow::listPainted);
    window->show();
    ASSERT_TRUE(painted.count() > 0 || painted.wait(10000));
    QCoro::waitFor(window->startUp(LaunchOptions{}));
    ListView& list = *window->list();
    ASSERT_TRUE(listShowsTitle(list, QStringLiteral("Kept before the start")));

    // Written the way sync tools write: a hidden temporary name, then a rename.
    const Article synced = outsideArticle(QStringLiteral("from-another-computer"), QStringLiteral("Synced from elsewhere"), 5);
    const QString temporary = dir.filePath(QStringLiteral(".from-another-computer.md.part"));
    {
        // The inner block closes the file before the rename; without it, text still in QFile's
        // buffer could be missing from the file under its final name.
        QFile out(temporary);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(writeArticleFile(synced).toUtf8());
    }
    ASSERT_TRUE(QFile::rename(temporary, dir.filePath(synced.id + QStringLiteral(".md"))));
    // qWaitFor keeps the event loop running while it polls, so news of the folder can reach the
    // window, and it returns as soon as the title shows.
    ASSERT_TRUE(QTest::qWaitFor([&] { return listShowsTitle(list, synced.title); }, 20000));

    ASSERT_TRUE(QFile::remove(dir.filePath(synced.id + QStringLiteral(".md"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !listShowsTitle(list, synced.title); }, 20000));
    // A list that had simply been emptied would also pass the wait above, so the untouched article
    // must still be there.
    EXPECT_TRUE(listShowsTitle(list, QStringLiteral("Kept before the start")));
    // The window holds bare pointers to the library, the desktop and the speaker, so it goes while
    // they still exist; list refers into it and must not be used after this.
    window.reset();
}

} // namespace
