#include "platform/defaults.h"
#include "reader/views/reader_view.h"
#include "store/library.h"
#include "window/views/list_view.h"
#include "window/views/main_window.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace quillmar;

namespace {

Article article(const QString& id, const QString& title, int minutesAgo)
{
    Article a;
    a.id = id;
    a.title = title;
    a.url = QUrl(QStringLiteral("https://example.com/") + id);
    a.body = QStringLiteral("The body of ") + title + QStringLiteral(".\n");
    a.wordCount = 300;
    a.savedAt = QDateTime::currentDateTime().addSecs(-60 * minutesAgo);
    return a;
}

class NoDesktop final : public Desktop {
public:
    void open(const QUrl&) override {}
};

TEST(MainWindow, AClickOnARowSelectsItAndHandsItToTheReader)
{
    Defaults::shared().resetForTesting();
    QTemporaryDir dir;
    Library library(dir.path());
    library.add(article("first", "The first article", 1));
    library.add(article("second", "The second article", 2));
    NoDesktop desktop;
    MainWindow window(&library, &desktop);
    window.setAnimated(false);
    QSignalSpy painted(&window, &MainWindow::listPainted);
    window.show();
    ASSERT_TRUE(painted.count() > 0 || painted.wait(10000));

    ListView* list = window.list();
    qsizetype row = -1;
    for (qsizetype i = 0; i < list->rows().size(); ++i)
        if (list->rows()[i].article && list->rows()[i].article->id == QLatin1String("second"))
            row = i;
    ASSERT_GE(row, 0);
    const QRect rect = list->rowRect(row).translated(0, -list->verticalScrollBar()->value());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());

    EXPECT_EQ(window.state().fields().selection, QStringLiteral("second"));
    ASSERT_TRUE(window.reader()->inputs().article);
    EXPECT_EQ(window.reader()->inputs().article->id, QStringLiteral("second"));
    EXPECT_EQ(Defaults::shared().string(QStringLiteral("lastOpen")), QStringLiteral("second"));

    // The page shows it once it is ready.
    QSignalSpy ready(window.reader(), &ReaderView::pageReady);
    ASSERT_TRUE(window.reader()->isPageReady() || ready.wait(20000));
    QString title;
    for (int i = 0; i < 100 && title != QLatin1String("The second article"); ++i) {
        bool done = false;
        window.reader()->page()->runJavaScript(QStringLiteral("document.getElementById('title').textContent"),
                                               [&](const QVariant& v) {
                                                   title = v.toString();
                                                   done = true;
                                               });
        QTRY_VERIFY_WITH_TIMEOUT(done, 5000);
        if (title != QLatin1String("The second article"))
            QTest::qWait(50);
    }
    EXPECT_EQ(title, QStringLiteral("The second article"));
}

} // namespace
