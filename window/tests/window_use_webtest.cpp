// The list and the window as a person uses them: real right-clicks, drops,
// keys and library changes into the live window, and what it then shows.
#include "follows/state/follows.h"
#include "list/runs.h"
#include "list/views/highlights_hint.h"
#include "list/views/list_footer.h"
#include "listening/tests/support/speaker_fakes.h"
#include "platform/defaults.h"
#include "platform/notification_center.h"
#include "reader/reader_command.h"
#include "platform/look/appearance.h"
#include "reader/views/chrome_fade.h"
#include "reader/views/reader_view.h"
#include "store/library.h"
#include "window/start_up.h"
#include "store/article_file.h"
#include "platform/testing/ci.h"
#include "window/content_view.h"
#include "window/views/field_rows.h"
#include "window/views/list_column.h"
#include "window/views/list_view.h"
#include "window/views/main_window.h"
#include "window/views/redraws.h"
#include "window/views/toolbar_items.h"
#include "window/window_settings.h"
#include "listening/views/listen_panel.h"
#include "listening/views/queue_view.h"
#include "listening/state/listen_queue.h"

#include <QCoro/QCoroTask>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>

using namespace quillmar;

namespace {

Article article(const QString& id, const QString& site, int minutesAgo)
{
    Article a;
    a.id = id;
    a.title = QStringLiteral("Title of ") + id;
    a.site = site;
    a.url = QUrl(QStringLiteral("https://example.com/") + id);
    a.body = QStringLiteral("The body of ") + id + QStringLiteral(", about harbours and tides.\n");
    a.wordCount = 300;
    a.savedAt = QDateTime::currentDateTime().addSecs(-60 * minutesAgo);
    return a;
}

class RecordingDesktop final : public Desktop {
public:
    void open(const QUrl& address) override { opened.append(address); }
    QList<QUrl> opened;
};

// A live window over a small library, shown and painted, with a speaker
// over fake routes.
struct LiveWindow {
    QTemporaryDir dir;
    Library library{dir.path()};
    RecordingDesktop desktop;
    quillmar::testing::SpeakerLog log;
    quillmar::testing::FakeFileRoute file{log};
    Speaker speaker{SpeakerRoutes{{}, &file, nullptr, nullptr}};
    std::unique_ptr<MainWindow> window;

    explicit LiveWindow(const QList<Article>& articles)
    {
        Defaults::shared().resetForTesting();
        if (articles.size() > 1000) {
            // A large library is written as files and read as a start reads
            // it: saved one by one it would take minutes.
            for (const Article& a : articles) {
                QFile file(dir.path() + u'/' + a.id + QStringLiteral(".md"));
                EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(writeArticleFileUtf8(a)) > 0);
            }
            library.loadNow();
        } else {
            for (const Article& a : articles)
                library.add(a);
        }
        speaker.libraryFolder = library.folder();
        window = std::make_unique<MainWindow>(&library, &desktop, nullptr, &speaker);
        window->setAnimated(false);
        QSignalSpy painted(window.get(), &MainWindow::listPainted);
        window->show();
        window->activateWindow();
        // Keys go where the focus is, as on a desktop.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        EXPECT_TRUE(painted.count() > 0 || painted.wait(10000));
    }
    ~LiveWindow() { window.reset(); }

    ListView& list() { return *window->list(); }
    QPoint viewportPoint(qsizetype index)
    {
        return list().rowRect(index).center() - QPoint(0, list().verticalScrollBar()->value());
    }
    qsizetype rowWhere(const std::function<bool(const ListRow&)>& test)
    {
        for (qsizetype i = 0; i < list().rows().size(); ++i)
            if (test(list().rows()[i]))
                return i;
        return -1;
    }
    qsizetype rowOfKind(ListRowKind kind)
    {
        return rowWhere([kind](const ListRow& row) { return row.kind == kind; });
    }
    // Paints the list as the screen would.
    // The next frame: a change of the library waiting for the next turn of
    // the event loop is drawn before it, as on screen.
    void paint()
    {
        QCoreApplication::sendPostedEvents();
        QImage frame(list().viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        list().viewport()->render(&frame);
    }
    // A secondary click at a point of the list; the titles of the menu it
    // opened (closed again), or none when no menu opened.
    std::optional<QStringList> rightClick(const QPoint& at)
    {
        QWidget* viewport = list().viewport();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &event);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return std::nullopt;
        QStringList titles;
        for (QAction* action : menu->actions())
            if (!action->isSeparator())
                titles << action->text();
        menu->close();
        QCoreApplication::processEvents();
        return titles;
    }
    // The heights the list gives its rows now, and those it gives them when
    // every row is sized afresh (a new width drops every kept height).
    std::pair<QList<int>, QList<int>> heightsKeptAndFresh()
    {
        paint();
        QList<int> kept;
        for (qsizetype i = 0; i < list().rows().size(); ++i)
            kept << list().rowRect(i).height();
        const QSize size = list().size();
        list().resize(size.width() + 1, size.height());
        list().resize(size);
        paint();
        QList<int> fresh;
        for (qsizetype i = 0; i < list().rows().size(); ++i)
            fresh << list().rowRect(i).height();
        return {kept, fresh};
    }
};

const QStringList listOptions{"One List", "By Publication", "Titles Only"};
const QStringList passageMenu{"Share…", "Copy", "Remove Highlight"};

} // namespace

TEST(WindowInUse, ASecondaryClickOpensTheMenuOfEveryRowKindAndTheListsOptionsElsewhere)
{
    Article read = article("read", "The Gazette", 1);
    read.highlights = {Highlight{QStringLiteral("harbours and tides"), 0, std::nullopt}};
    Article arrival = article("arrival", "The Courier", 2);
    arrival.via = QStringLiteral("follow");
    LiveWindow live({read, arrival, article("other", "The Gazette", 3)});

    // An article row: the article's menu, the list's options at its foot.
    const qsizetype articleRow =
        live.rowWhere([](const ListRow& row) { return row.article && row.article->id == QLatin1String("read"); });
    ASSERT_GE(articleRow, 0);
    const std::optional<QStringList> articleMenu = live.rightClick(live.viewportPoint(articleRow));
    ASSERT_TRUE(articleMenu);
    EXPECT_TRUE(articleMenu->contains("Archive") && articleMenu->contains("Open Original")) << articleMenu->join(", ").toStdString();
    EXPECT_EQ(articleMenu->mid(articleMenu->size() - 3), listOptions);

    // A run header ("Saved by you", "Following") and the list's background.
    const qsizetype runHeader = live.rowOfKind(ListRowKind::runHeader);
    ASSERT_GE(runHeader, 0);
    EXPECT_EQ(live.rightClick(live.viewportPoint(runHeader)), listOptions);
    const QPoint below(20, live.list().rowsBottom() + 20);
    ASSERT_LT(below.y(), live.list().viewport()->height());
    EXPECT_EQ(live.rightClick(below), listOptions);

    // The Daily shelf's header: the list's options too.
    Defaults::shared().setValue(QStringLiteral("dailyReadsTry"), true);
    live.list().refresh();
    live.paint();
    const qsizetype shelf = live.rowOfKind(ListRowKind::dailyShelf);
    ASSERT_GE(shelf, 0);
    EXPECT_EQ(live.rightClick(live.viewportPoint(shelf)), listOptions);
    Defaults::shared().setValue(QStringLiteral("dailyReadsTry"), false);
    live.list().refresh();

    // A publication header: its own menu, ending with the options.
    setting::groupByPublication.set(true);
    live.window->content().showTab(QStringLiteral("Reading"));
    const qsizetype header = live.rowOfKind(ListRowKind::publicationHeader);
    ASSERT_GE(header, 0);
    const std::optional<QStringList> headerMenu = live.rightClick(live.viewportPoint(header));
    ASSERT_TRUE(headerMenu);
    EXPECT_TRUE(std::any_of(headerMenu->begin(), headerMenu->end(),
                            [](const QString& title) { return title.startsWith("Delete"); }))
        << headerMenu->join(", ").toStdString();
    EXPECT_EQ(headerMenu->mid(headerMenu->size() - 5), (QStringList{"One List", "By Publication", "Fold All", "Unfold All", "Titles Only"}));
    setting::groupByPublication.set(false);

    // A passage "In your highlights", under a search's results.
    live.window->content().setQuery(QStringLiteral("tides"));
    live.paint();
    const qsizetype found = live.rowOfKind(ListRowKind::highlight);
    ASSERT_GE(found, 0);
    EXPECT_EQ(live.rightClick(live.viewportPoint(found)), passageMenu);
    live.window->content().setQuery(QString());

    // The Highlights tab: each passage has its menu; the background none.
    live.window->content().showTab(QStringLiteral("Highlights"));
    live.paint();
    const qsizetype passage = live.rowOfKind(ListRowKind::highlight);
    ASSERT_GE(passage, 0);
    EXPECT_EQ(live.rightClick(live.viewportPoint(passage)), passageMenu);
    EXPECT_EQ(live.rightClick(QPoint(20, live.list().rowsBottom() + 20)), std::nullopt);
}

// The rows are made afresh at every change of the library; a menu that is
// open meanwhile still acts on what it was opened for.
TEST(WindowInUse, AMenuOpenWhileTheLibraryChangesStillActs)
{
    Article read = article("read", "The Gazette", 1);
    read.highlights = {Highlight{QStringLiteral("harbours and tides"), 0, std::nullopt}};
    LiveWindow live({read});
    live.window->content().showTab(QStringLiteral("Highlights"));
    live.paint();
    const qsizetype passage = live.rowOfKind(ListRowKind::highlight);
    ASSERT_GE(passage, 0);
    const QPoint at = live.viewportPoint(passage);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, live.list().viewport()->mapToGlobal(at));
    QApplication::sendEvent(live.list().viewport(), &event);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    live.library.add(article("new", "The Courier", 0));
    live.library.setPending({PendingSave{QStringLiteral("p"), QUrl(QStringLiteral("https://example.com/x")),
                                         QStringLiteral("The page could not be loaded.")}});
    QCoreApplication::processEvents();
    QApplication::clipboard()->clear();
    for (QAction* action : menu->actions())
        if (action->text() == QLatin1String("Copy"))
            action->trigger();
    menu->close();
    QCoreApplication::processEvents();
    EXPECT_TRUE(QApplication::clipboard()->text().contains("harbours and tides"));
}

TEST(WindowInUse, AHeadersDragMovesPublicationsOnlyAndItsDropLineGoesWithIt)
{
    LiveWindow live({article("a1", "Alpha", 1), article("b1", "Beta", 2), article("b2", "Beta", 3)});
    setting::groupByPublication.set(true);
    live.window->content().showTab(QStringLiteral("Reading"));
    live.paint();
    QSignalSpy tookIn(&live.window->content(), &ContentView::tookIn);
    ListView& list = live.list();
    const auto headerOf = [&](const QString& name) {
        return live.rowWhere([&](const ListRow& row) {
            return row.kind == ListRowKind::publicationHeader && row.publication && row.publication->name == name;
        });
    };
    ASSERT_EQ(headerOf("Alpha"), 0) << "the first row is a header";
    const auto mime = [] {
        auto* data = new QMimeData;
        data->setData(publicationDragType, QByteArray("Beta"));
        return data;
    };
    const auto send = [&](QEvent::Type type, const QPoint& at, QMimeData* data) {
        if (type == QEvent::DragLeave) {
            QDragLeaveEvent leave;
            QApplication::sendEvent(list.viewport(), &leave);
            return false;
        }
        if (type == QEvent::Drop) {
            QDropEvent drop(at, Qt::MoveAction | Qt::CopyAction, data, Qt::LeftButton, {});
            QApplication::sendEvent(list.viewport(), &drop);
            return drop.isAccepted();
        }
        QDragMoveEvent move(at, Qt::MoveAction | Qt::CopyAction, data, Qt::LeftButton, {}, type);
        QApplication::sendEvent(list.viewport(), &move);
        return move.isAccepted();
    };

    // Over a header, the line shows; leaving the list takes it away.
    std::unique_ptr<QMimeData> data(mime());
    send(QEvent::DragEnter, live.viewportPoint(headerOf("Alpha")), data.get());
    EXPECT_EQ(live.window->state().fields().dropTarget, QStringLiteral("Alpha"));
    send(QEvent::DragLeave, {}, nullptr);
    EXPECT_EQ(live.window->state().fields().dropTarget, std::nullopt);

    // Dropped on an article row: nothing is saved, no line stays.
    const qsizetype articleRow = live.rowOfKind(ListRowKind::article);
    send(QEvent::DragEnter, live.viewportPoint(articleRow), data.get());
    EXPECT_FALSE(send(QEvent::Drop, live.viewportPoint(articleRow), data.get()));
    QTest::qWait(100);
    EXPECT_EQ(tookIn.count(), 0);
    EXPECT_TRUE(live.library.pending().isEmpty());
    EXPECT_EQ(live.window->state().fields().dropTarget, std::nullopt);

    // Dropped on the other header: Beta goes before Alpha.
    send(QEvent::DragEnter, live.viewportPoint(headerOf("Alpha")), data.get());
    EXPECT_TRUE(send(QEvent::Drop, live.viewportPoint(headerOf("Alpha")), data.get()));
    EXPECT_EQ(live.window->state().fields().dropTarget, std::nullopt);
    live.paint();
    EXPECT_LT(headerOf("Beta"), headerOf("Alpha"));
    setting::groupByPublication.set(false);
}

TEST(WindowInUse, APasteTakesAddressesAsWrittenSoAnUpperCaseSchemeIsNotSaved)
{
    LiveWindow live({article("a1", "Alpha", 1)});
    QSignalSpy tookIn(&live.window->content(), &ContentView::tookIn);
    // As another program offers it: the URL list's bytes as written (a
    // QMimeData of this process would parse them).
    class Offered final : public QMimeData {
    public:
        QStringList formats() const override { return {QStringLiteral("text/uri-list")}; }
        bool hasFormat(const QString& type) const override { return type == u"text/uri-list"; }

    protected:
        QVariant retrieveData(const QString& type, QMetaType) const override
        {
            return type == u"text/uri-list" ? QVariant(QByteArray("HTTP://EXAMPLE.COM/a\r\n")) : QVariant();
        }
    };
    QApplication::clipboard()->setMimeData(new Offered);
    live.list().setFocus();
    QTest::keyClick(&live.list(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(tookIn.count() > 0 || tookIn.wait(5000));
    EXPECT_EQ(tookIn.first().first().value<Intake>().kind, IntakeKind::nothing);
    EXPECT_TRUE(live.library.pending().isEmpty());
}

TEST(WindowInUse, RowsTakeTheHeightOfWhatTheyShowAfterAFoldOrANewExcerpt)
{
    LiveWindow live({article("a1", "Alpha", 1), article("a2", "Alpha", 2), article("b1", "Beta", 3)});
    setting::groupByPublication.set(true);
    live.window->content().showTab(QStringLiteral("Reading"));
    live.paint();
    // A real click folds the first header.
    const qsizetype header = live.rowOfKind(ListRowKind::publicationHeader);
    ASSERT_GE(header, 0);
    const QString key = live.list().rows()[header].key();
    const int open = live.list().rowRect(header).height();
    QTest::mouseClick(live.list().viewport(), Qt::LeftButton, {}, live.viewportPoint(header));
    live.paint();
    ASSERT_FALSE(live.list().rows()[header].publication->open);
    const auto [keptFolded, freshFolded] = live.heightsKeptAndFresh();
    EXPECT_EQ(keptFolded, freshFolded);
    EXPECT_GT(keptFolded[header], open) << "a folded header shows its newest article too";
    setting::groupByPublication.set(false);

    // An excerpt arrives (fetched again, or from another computer).
    live.paint();
    const qsizetype row =
        live.rowWhere([](const ListRow& r) { return r.article && r.article->id == QLatin1String("b1"); });
    const int without = live.list().rowRect(row).height();
    Article b1 = *live.library.article(QStringLiteral("b1"));
    b1.excerpt = QStringLiteral("A long excerpt that takes two lines of the row, about tides, moons and the harbour.");
    live.library.add(b1);
    const auto [keptExcerpt, freshExcerpt] = live.heightsKeptAndFresh();
    EXPECT_EQ(keptExcerpt, freshExcerpt);
    EXPECT_GT(keptExcerpt[row], without);
}

TEST(WindowInUse, TheFooterAndTheHeadersFollowEveryLibraryChangeTheyShow)
{
    LiveWindow live({article("a1", "Alpha", 1)});
    ListFooter* footer = live.window->column()->footer();
    const QString resting = footer->status();

    // Each change of the library is drawn at the next turn of the event loop.
    const auto footerSays = [&](const QString& text) {
        return QTest::qWaitFor([&] { return footer->status() == text; }, 30000);
    };
    live.library.setImporting(ImportProgress{1, 3});
    EXPECT_TRUE(footerSays(QStringLiteral("Importing 2 of 3…")));
    live.library.setImporting(std::nullopt);
    EXPECT_TRUE(footerSays(resting));
    live.library.setRefetching(QStringLiteral("a1"));
    EXPECT_TRUE(footerSays(QStringLiteral("Fetching it again…")));
    live.library.setRefetching(std::nullopt);
    EXPECT_TRUE(footerSays(resting));

    setting::groupByPublication.set(true);
    live.window->content().showTab(QStringLiteral("Reading"));
    const auto followed = [&] {
        const qsizetype header = live.rowOfKind(ListRowKind::publicationHeader);
        return header >= 0 && live.list().rows()[header].publication->followed;
    };
    EXPECT_FALSE(followed());
    FollowState state;
    state.source = QUrl(QStringLiteral("https://example.com/"));
    state.checked = QDateTime::currentDateTimeUtc();
    live.library.follows().setState(followKey(QStringLiteral("Alpha")), state);
    EXPECT_TRUE(QTest::qWaitFor(followed, 30000));
    live.library.follows().unfollowSource(QStringLiteral("Alpha"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !followed(); }, 30000));
    setting::groupByPublication.set(false);
}

namespace {

// The window's two bars, faded away or not.
bool barsAway(MainWindow& window)
{
    bool away = true;
    for (QToolBar* bar : {window.toolbar(), window.trailingToolbar()}) {
        auto* fade = bar->findChild<ChromeFade*>(QString(), Qt::FindDirectChildrenOnly);
        away = away && fade && fade->away();
    }
    return away;
}

QVariant runInReader(MainWindow& window, const QString& script)
{
    auto answer = std::make_shared<QVariant>();
    window.reader()->page()->runJavaScript(script, [answer](const QVariant& value) { *answer = value; });
    // A page between loads answers nothing: the callers ask again.
    [[maybe_unused]] const bool answered = QTest::qWaitFor([&] { return answer->isValid(); }, 2000);
    return *answer;
}

// Whether the reader page's own tool-bar row and floating buttons are
// faded away, once they are as `away` says.
bool pageChromeBecomes(MainWindow& window, bool away)
{
    const QString script = QStringLiteral("document.documentElement.classList.contains('away') === %1"
                                          " && document.getElementById('floating').classList.contains('away') === %1"
                                          " && !document.getElementById('floating').hidden")
                               .arg(away ? QStringLiteral("true") : QStringLiteral("false"));
    return QTest::qWaitFor([&] { return runInReader(window, script).toBool(); }, 30000);
}

void giveAudio(const QString& folder, const QString& id)
{
    QDir(folder).mkpath("Audio");
    QFile m4a(folder + "/Audio/" + id + ".m4a");
    ASSERT_TRUE(m4a.open(QIODevice::WriteOnly));
    QFile json(folder + "/Audio/" + id + ".json");
    ASSERT_TRUE(json.open(QIODevice::WriteOnly));
    json.write("[0,4,9.5]");
}

} // namespace

TEST(WindowInUse, TheBarsStayWhileAnArticleIsReadAloudAndPlayingItFromTheQueueStillStopsOnTheNextChoice)
{
    Article first = article("first", "Alpha", 1);
    first.body = QStringLiteral("A paragraph about harbours and tides, long enough to scroll through.\n\n").repeated(80);
    LiveWindow live({first, article("second", "Alpha", 2)});
    giveAudio(live.library.folder(), QStringLiteral("first"));
    MainWindow& window = *live.window;
    window.state().update([](WindowFields& f) { f.selection = QStringLiteral("first"); });

    QSignalSpy ready(window.reader(), &ReaderView::pageReady);
    ASSERT_TRUE(window.reader()->isPageReady() || ready.wait(20000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return runInReader(window, "document.querySelectorAll('#body p').length === 80").toBool(); }, 10000));

    // Reading scrolls down: the page asks the bars away, and they go.
    // Listening: they come back and stay, and so do the page's row and its
    // Archive button.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !runInReader(window, "window.scrollBy(0, 40); readerBase.state.chrome").toBool(); }, 10000));
    window.state().update([](WindowFields& f) { f.chromeAway = true; });
    EXPECT_TRUE(barsAway(window));
    EXPECT_TRUE(pageChromeBecomes(window, true));
    live.speaker.toggle(std::nullopt);
    ASSERT_EQ(live.speaker.state(), Speaker::State::speaking);
    EXPECT_FALSE(barsAway(window)) << "pause and stop stay in reach";
    EXPECT_TRUE(pageChromeBecomes(window, false)) << "no text runs under the bars";
    live.speaker.stop();
    EXPECT_TRUE(barsAway(window));
    EXPECT_TRUE(pageChromeBecomes(window, true));

    // The open article played from the listening panel's queue; then
    // another article is chosen: the listening stops.
    live.library.queue().add(QStringLiteral("first"), {QStringLiteral("first")}, [](const QString&) {});
    window.state().update([](WindowFields& f) { f.showingListen = true; });
    auto* panel = window.toolbarItems().popover(QStringLiteral("listen"))
                      ? window.toolbarItems().popover(QStringLiteral("listen"))->findChild<ListenPanel*>()
                      : nullptr;
    ASSERT_TRUE(panel);
    emit panel->queueView()->list().playRow(0);
    ASSERT_EQ(live.speaker.state(), Speaker::State::speaking);
    const qsizetype second =
        live.rowWhere([](const ListRow& r) { return r.article && r.article->id == QLatin1String("second"); });
    QTest::mouseClick(live.list().viewport(), Qt::LeftButton, {}, live.viewportPoint(second));
    EXPECT_EQ(window.state().fields().selection, QStringLiteral("second"));
    EXPECT_EQ(live.speaker.state(), Speaker::State::idle);
}

TEST(WindowInUse, ReturnInTheAddLinkFieldSavesTheLinkAndOpensNothing)
{
    LiveWindow live({article("first", "Alpha", 1)});
    MainWindow& window = *live.window;
    window.state().update([](WindowFields& f) { f.selection = QStringLiteral("first"); });
    live.list().setFocus();
    QApplication::clipboard()->clear();
    // What Ctrl+N runs (the menu bar's command).
    window.content().beginAddingLink();
    QCoreApplication::processEvents();
    QLineEdit* field = window.list()->addLinkRow()->field();
    ASSERT_TRUE(field->isVisible());
    QTest::keyClicks(field, QStringLiteral("example.org/typed"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_FALSE(window.state().fields().adding) << "the link was taken";
    EXPECT_TRUE(live.desktop.opened.isEmpty()) << "the selected article did not open as well";
}

TEST(WindowInUse, TheListenItemsWordFollowsADarkAppearance)
{
    LiveWindow live({article("first", "Alpha", 1)});
    MainWindow& window = *live.window;
    window.state().update([](WindowFields& f) { f.selection = QStringLiteral("first"); });
    for (const QString& appearance : {QStringLiteral("dark"), QStringLiteral("light")}) {
        SystemAppearance::shared().apply(appearance);
        QCoreApplication::processEvents();
        auto* listen = qobject_cast<QToolButton*>(
            window.trailingToolbar()->widgetForAction(window.toolbarItems().listenAction()));
        ASSERT_TRUE(listen);
        listen->ensurePolished();
        const QColor text = listen->palette().color(QPalette::ButtonText);
        const QColor background = RowLook::current().color(colors::windowBackground);
        EXPECT_GT(std::abs(text.lightness() - background.lightness()), 90) << appearance.toStdString();
    }
}

TEST(WindowInUse, NextArticleWalksTheCarryOnRunInTheOrderItHadWhenTheWalkBegan)
{
    QList<Article> started;
    for (const QString& id : {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}) {
        Article a = article(id, "Alpha", int(started.size()) + 1);
        a.progress = 0.4;
        started << a;
    }
    started << article("fresh", "Alpha", 9);
    LiveWindow live(started);
    MainWindow& window = *live.window;
    const qsizetype first =
        live.rowWhere([](const ListRow& r) { return r.run == QLatin1String("carry") && r.article; });
    ASSERT_GE(first, 0);
    QTest::mouseClick(live.list().viewport(), Qt::LeftButton, {}, live.viewportPoint(first));
    QStringList visited{*window.state().fields().selection};
    for (int i = 0; i < 3; ++i) {
        live.list().setFocus();
        QTest::keyClick(&live.list(), Qt::Key_J);
        visited << *window.state().fields().selection;
    }
    EXPECT_EQ(QSet<QString>(visited.cbegin(), visited.cend()).size(), 4) << visited.join(", ").toStdString();
}

namespace {

// The article rows from the top of the list down, with the run each is in.
QStringList articleRows(LiveWindow& live)
{
    QStringList rows;
    for (const ListRow& row : live.list().rows())
        if (row.kind == ListRowKind::article && row.article)
            rows << row.run.value_or(QString()) + QLatin1Char(':') + row.article->id;
    return rows;
}

// The selected row is drawn wholly inside the list's viewport, below the
// run header pinned over its top as far as that header is drawn (the next
// header pushes it up). Read from the frame the list draws, so the check
// sizes and moves nothing of what it checks.
bool selectionInView(LiveWindow& live)
{
    const std::optional<QString> selection = live.window->state().fields().selection;
    const qsizetype index = live.rowWhere(
        [&](const ListRow& row) { return row.article && selection && row.article->id == *selection; });
    if (index < 0)
        return false;
    live.paint();
    const QRect shown = live.list().drawnRect(live.list().rows()[index].key());
    if (shown.isEmpty())
        return false;
    QRect open = live.list().viewport()->rect();
    if (const QRect pinned = live.list().drawnPinnedRect(); !pinned.isEmpty())
        open.setTop(std::max(0, pinned.bottom() + 1));
    return open.contains(shown);
}

} // namespace

TEST(WindowInUse, RowsStayStillUnderAWalkAndTheRunsCatchUpWhenTheWalkEndsOrTheListIsShownAgain)
{
    QList<Article> library;
    for (const QString& id : {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three"), QStringLiteral("four")}) {
        Article a = article(id, "Alpha", int(library.size()) + 1);
        a.progress = 0.4;
        library << a;
    }
    library << article("fresh", "Alpha", 9) << article("later", "Alpha", 10);
    LiveWindow live(library);
    MainWindow& window = *live.window;
    const qsizetype first = live.rowWhere([](const ListRow& r) { return r.run == QLatin1String("carry") && r.article; });
    ASSERT_GE(first, 0);
    QTest::mouseClick(live.list().viewport(), Qt::LeftButton, {}, live.viewportPoint(first));
    live.paint();
    const QStringList still = articleRows(live);
    ASSERT_EQ(still.mid(0, 3), (QStringList{"carry:one", "carry:two", "carry:three"}));
    const int scroll = live.list().verticalScrollBar()->value();
    QStringList visited{*window.state().fields().selection};
    // The row the walk leaves the run at keeps the rows still, so a step
    // back finds its row just above; beyond it the run catches up once, as
    // it stood before the step (the articles opened last first, "four"
    // among them), and holds again.
    // "four" was started too: opened on the walk, it joins the run first.
    const QStringList caughtUp = QStringList{"carry:four", "carry:three", "carry:two", ":one"} + still.mid(4);
    for (int i = 0; i < 4; ++i) {
        live.list().setFocus();
        QTest::keyClick(&live.list(), Qt::Key_J);
        live.paint();
        visited << *window.state().fields().selection;
        EXPECT_EQ(articleRows(live), i < 3 ? still : caughtUp) << "after " << visited.join(", ").toStdString();
        EXPECT_EQ(live.list().verticalScrollBar()->value(), scroll);
        EXPECT_TRUE(selectionInView(live)) << visited.last().toStdString();
    }
    EXPECT_EQ(visited, (QStringList{"one", "two", "three", "four", "fresh"}));

    // Reading on in the reader starts the selected article: the walk is
    // over, and it carries on first, with the articles opened before it.
    live.library.setProgress(QStringLiteral("fresh"), std::nullopt, 0.3);
    live.paint();
    const QStringList started = articleRows(live);
    EXPECT_EQ(started.mid(0, 3), (QStringList{"carry:fresh", "carry:four", "carry:three"}));
    EXPECT_TRUE(selectionInView(live));

    // Hidden and shown again, the list stays as it caught up.
    window.content().perform(ReaderCommand::toggleSidebar);
    QCoreApplication::processEvents();
    window.content().perform(ReaderCommand::toggleSidebar);
    QTRY_VERIFY_WITH_TIMEOUT(live.list().isVisible(), 30000);
    live.paint();
    EXPECT_EQ(articleRows(live), started);
    EXPECT_TRUE(selectionInView(live));
}

// A step of the selection alone, from the reader or with j in the list,
// moves the selection over the rows already made: the list is not built
// again, yet the row it left is drawn unselected and the row it reached
// selected and in view, and the reader shows that article.
TEST(WindowInUse, AStepMovesTheSelectionOverTheRowsAlreadyMadeAndShowsItInListAndReader)
{
    QList<Article> library;
    for (int i = 0; i < 40; ++i) {
        Article a = article(QStringLiteral("a%1").arg(i), i % 2 ? "Alpha" : "Beta", i + 1);
        a.excerpt = QStringLiteral("A line about the harbour and its tides. ").repeated(i % 4);
        library << a;
    }
    LiveWindow live(library);
    MainWindow& window = *live.window;
    window.resize(1000, 560);
    live.list().setFocus();
    window.state().update([](WindowFields& f) { f.selection = QStringLiteral("a0"); });
    live.paint();
    const auto selectedRows = [&] {
        QStringList ids;
        for (const ListRow& row : live.list().rows())
            if (row.article && row.form.selected)
                ids << row.article->id;
        return ids;
    };
    const int rebuilds = window.redraws().listRebuilds();
    QString previous = QStringLiteral("a0");
    for (int step = 0; step < 24; ++step) {
        const bool back = step >= 16;
        if (step % 2)
            QTest::keyClick(&live.list(), back ? Qt::Key_K : Qt::Key_J);
        else
            window.content().perform(back ? ReaderCommand::previous : ReaderCommand::next);
        live.paint();
        ASSERT_TRUE(window.state().fields().selection);
        const QString now = *window.state().fields().selection;
        SCOPED_TRACE(now.toStdString());
        EXPECT_NE(now, previous);
        EXPECT_EQ(selectedRows(), QStringList{now});
        EXPECT_TRUE(selectionInView(live));
        ASSERT_TRUE(window.reader()->inputs().article);
        EXPECT_EQ(window.reader()->inputs().article->id, now);
        previous = now;
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(window.redraws().listRebuilds(), rebuilds);
}

// The issue a person met: a walk leaves "Carry on reading" and steps back.
// The step back returns to the row it came from, just above, and the steps
// after it go on up the screen.
TEST(WindowInUse, AStepBackFromBelowTheCarryOnRunReturnsToTheRowJustAboveAndGoesOnUp)
{
    QList<Article> library;
    for (const QString& id : {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}) {
        Article a = article(id, "Alpha", int(library.size()) + 1);
        a.progress = 0.4;
        library << a;
    }
    library << article("four", "Alpha", 8) << article("fresh", "Alpha", 9);
    LiveWindow live(library);
    MainWindow& window = *live.window;
    const auto rowOf = [&](const QString& id) {
        return live.rowWhere([&](const ListRow& r) { return r.article && r.article->id == id; });
    };
    QTest::mouseClick(live.list().viewport(), Qt::LeftButton, {}, live.viewportPoint(rowOf(QStringLiteral("one"))));
    live.paint();
    const auto press = [&](Qt::Key key) {
        live.list().setFocus();
        QTest::keyClick(&live.list(), key);
        live.paint();
        return *window.state().fields().selection;
    };
    for (int i = 0; i < 3; ++i)
        press(Qt::Key_J);
    ASSERT_EQ(*window.state().fields().selection, "four");
    qsizetype below = rowOf(QStringLiteral("four"));
    QStringList walked;
    for (int i = 0; i < 3; ++i) {
        const QString at = press(Qt::Key_K);
        walked << at;
        const qsizetype row = rowOf(at);
        EXPECT_LT(row, below) << "k moved down the screen to " << at.toStdString();
        EXPECT_TRUE(selectionInView(live)) << at.toStdString();
        below = row;
    }
    EXPECT_EQ(walked, (QStringList{"three", "two", "one"})) << walked.join(", ").toStdString();
    EXPECT_EQ(window.reader()->inputs().article->id, "one");
}

// Over any run of steps, moves, opens, reads started and finished, the list
// shown again, searches set or typed and closed, folds, changes from outside
// (through the library, and files copied in, changed and deleted by other
// programs), window sizes and restarts: a step straight
// back returns to the row the last step came from while that row is listed,
// the selected row is wholly on screen, and the reader shows its article.
// QUILLMAR_TEST_SEED replays one run.
namespace {

// An article file written into the folder by another program, the way sync
// tools write: a hidden temporary name, then a rename over the file.
void writeFromOutside(const QString& folder, const Article& a)
{
    const QString temporary = QDir(folder).filePath(QLatin1Char('.') + a.id + QStringLiteral(".md.part"));
    QFile out(temporary);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(writeArticleFile(a).toUtf8());
    out.close();
    QFile::remove(QDir(folder).filePath(a.id + QStringLiteral(".md")));
    ASSERT_TRUE(QFile::rename(temporary, QDir(folder).filePath(a.id + QStringLiteral(".md"))));
}

// The window closed and made again over the same library and settings, and
// started as at a launch (the article last open comes back).
void restart(LiveWindow& live, const QSize& size)
{
    live.window.reset();
    live.window = std::make_unique<MainWindow>(&live.library, &live.desktop, nullptr, &live.speaker);
    live.window->setAnimated(false);
    QSignalSpy painted(live.window.get(), &MainWindow::listPainted);
    live.window->resize(size);
    live.window->show();
    live.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(live.window.get()));
    ASSERT_TRUE(painted.count() > 0 || painted.wait(10000));
    QCoro::waitFor(live.window->startUp(LaunchOptions{}));
}

// One step from outside the list's own keys and clicks, drawn by `pick`:
// files copied in, changed or deleted by another program, a search typed
// and closed with Escape, the open article read to its end, a new window
// size, a restart. Returns what it did, or nothing.
std::optional<QString> stepFromOutside(LiveWindow& live, const std::function<int(int)>& pick, int& made)
{
    MainWindow& window = *live.window;
    const std::optional<QString> selected = window.state().fields().selection;
    const QString folder = live.library.folder();
    const QList<Article> all = live.library.articles();
    switch (pick(7)) {
    case 0: {
        const int count = 1 + pick(12);
        QString newest;
        for (int i = 0; i < count; ++i) {
            Article a = article(QStringLiteral("copied%1").arg(made++), pick(2) ? "Alpha" : "Delta", pick(90));
            a.excerpt = QStringLiteral("Copied in from elsewhere, with a line or more. ").repeated(pick(4));
            writeFromOutside(folder, a);
            newest = a.id;
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return live.library.article(newest).has_value(); }, 20000)) << newest.toStdString();
        return QStringLiteral("%1 files copied in").arg(count);
    }
    case 1: {
        if (all.isEmpty())
            return std::nullopt;
        // A title of another length: the row takes another height.
        Article a = all[pick(int(all.size()))];
        a.title = QStringLiteral("Retitled from outside, ").repeated(1 + pick(4)) + a.id;
        writeFromOutside(folder, a);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return live.library.article(a.id) && live.library.article(a.id)->title == a.title; }, 20000));
        return QStringLiteral("changed from outside ") + a.id;
    }
    case 2: {
        if (all.size() < 8)
            return std::nullopt;
        const QString id = all[pick(int(all.size()))].id;
        if (!QFile::remove(QDir(folder).filePath(id + QStringLiteral(".md"))))
            return std::nullopt;
        EXPECT_TRUE(QTest::qWaitFor([&] { return !live.library.article(id).has_value(); }, 20000)) << id.toStdString();
        return QStringLiteral("file deleted from outside ") + id;
    }
    case 3: {
        if (!window.state().fields().query.isEmpty())
            return std::nullopt;
        live.list().setFocus();
        QTest::keyClick(&live.list(), Qt::Key_F, Qt::ControlModifier);
        live.paint();
        auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        if (!field)
            return std::nullopt;
        QTest::keyClicks(field, pick(2) ? QStringLiteral("Title") : QStringLiteral("harbour"));
        live.paint();
        QTest::keyClick(field, Qt::Key_Escape);
        return QStringLiteral("search typed and closed");
    }
    case 4:
        if (!selected || !live.library.article(*selected))
            return std::nullopt;
        live.library.setProgress(*selected, std::nullopt, 1.0);
        return QStringLiteral("read to the end ") + *selected;
    case 5: {
        // The smallest the window takes among them.
        const QSize sizes[] = {{1000, 560}, {760, 420}, {1280, 820}, {900, 330}};
        const QSize size = sizes[pick(4)].expandedTo(window.minimumSize());
        window.resize(size);
        EXPECT_TRUE(QTest::qWaitFor([&] { return window.size() == size; }, 5000));
        return QStringLiteral("window %1x%2").arg(size.width()).arg(size.height());
    }
    default:
        restart(live, window.size());
        return QStringLiteral("restart");
    }
}

// One seeded run of the rule test below.
void runOfSteps(unsigned seed)
{
    QList<Article> library;
    for (int i = 0; i < 6; ++i) {
        Article a = article(QStringLiteral("s%1").arg(i), "Alpha", i + 1);
        a.progress = 0.3;
        library << a;
    }
    for (int i = 0; i < 14; ++i)
        library << article(QStringLiteral("a%1").arg(i), i % 2 ? "Alpha" : "Beta", 20 + i);
    for (int i = 0; i < 4; ++i) {
        Article a = article(QStringLiteral("f%1").arg(i), "Gamma", 40 + i);
        a.via = QStringLiteral("follow");
        library << a;
    }
    LiveWindow live(library);
    // As the start does: files changed by other programs come in, here
    // without the wait for more of a burst.
    live.library.setReloadDelayForTesting(20);
    live.library.watchFolder();
    live.window->resize(1000, 560);
    live.paint();
    std::mt19937 random(seed);
    const auto pick = [&random](int count) { return int(std::uniform_int_distribution<int>(0, count - 1)(random)); };
    // The steps from outside draw from a stream of their own, so the steps
    // of each seed come as they did before these were added.
    std::mt19937 outside(seed ^ 0x5eedu);
    const std::function<int(int)> pickOutside = [&outside](int count) {
        return int(std::uniform_int_distribution<int>(0, count - 1)(outside));
    };
    const auto selection = [&] { return live.window->state().fields().selection; };
    const auto listed = [&](const QString& id) {
        const ArticleRefs& order = live.window->state().list().listOrder();
        return std::any_of(order.begin(), order.end(), [&](const Article* a) { return a->id == id; });
    };
    struct Step {
        QString from;
        QString to;
        bool down = false;
    };
    std::optional<Step> last;
    QStringList done;
    int made = 0;
    // The run of the Reading tab an article is in, if any.
    const auto runOf = [&](const QString& id) -> std::optional<QString> {
        const std::optional<Runs>& runs = live.window->state().list().runs();
        if (!runs)
            return std::nullopt;
        const std::pair<QString, const ArticleRefs*> all[] = {
            {run::carry, &runs->carry}, {run::saved, &runs->saved}, {run::follow, &runs->follow}};
        for (const auto& [name, articles] : all)
            if (std::any_of(articles->begin(), articles->end(), [&](const Article* a) { return a->id == id; }))
                return name;
        return std::nullopt;
    };
    // The open article and its run when the person folded that run over it.
    std::optional<std::pair<QString, QString>> foldedOver;
    const auto lastSteps = [&] { return done.mid(std::max<qsizetype>(0, done.size() - 12)).join(" | ").toStdString(); };
    // The selected row wholly on screen while the list shows it, never
    // hidden in a folded run unless the person folded it over the article,
    // and its article in the reader while the library holds it.
    const auto shownInListAndReader = [&] {
        ASSERT_TRUE(live.window->isVisible() && !live.window->isMinimized())
            << "the window is no longer on screen; last steps: " << lastSteps();
        const std::optional<QString> now = selection();
        if (!now)
            return;
        const bool onRow = live.rowWhere([&](const ListRow& r) { return r.article && r.article->id == *now; }) >= 0;
        if (onRow) {
            ASSERT_TRUE(selectionInView(live)) << now->toStdString() << " is off screen; last steps: " << lastSteps();
        }
        // The run unfolds at the next turn, once this change is drawn.
        const auto listedNow = [&] {
            live.paint();
            return live.rowWhere([&](const ListRow& r) { return r.article && r.article->id == *now; }) >= 0;
        };
        if (const std::optional<QString> run = runOf(*now); run && !onRow) {
            if (listedNow()) {
                ASSERT_TRUE(selectionInView(live))
                    << now->toStdString() << " is off screen once its run unfolded; last steps: " << lastSteps();
            } else {
                ASSERT_EQ(foldedOver, std::pair(*now, *run))
                    << now->toStdString() << " is hidden in the folded run " << run->toStdString()
                    << "; last steps: " << lastSteps();
            }
        }
        if (live.library.article(*now)) {
            ASSERT_TRUE(live.window->reader()->inputs().article) << lastSteps();
            ASSERT_EQ(live.window->reader()->inputs().article->id.toStdString(), now->toStdString()) << lastSteps();
        }
    };
    int copied = 0;
    for (int n = 0; n < 240; ++n) {
        if (pickOutside(8) == 0) {
            if (const std::optional<QString> step = stepFromOutside(live, pickOutside, copied)) {
                done << *step;
                last.reset();
                if (*step == QLatin1String("restart"))
                    foldedOver.reset();
            }
            live.paint();
            shownInListAndReader();
            if (::testing::Test::HasFailure())
                return;
        }
        MainWindow& window = *live.window;
        const std::optional<QString> before = selection();
        const int action = pick(20);
        std::optional<QString> expected;
        if (action < 10) {
            // j, k, or the arrows.
            const bool down = pick(2);
            const Qt::Key key = pick(2) ? (down ? Qt::Key_J : Qt::Key_K) : (down ? Qt::Key_Down : Qt::Key_Up);
            if (last && before == last->to && down != last->down && listed(last->from))
                expected = last->from;
            done << QString(down ? u'j' : u'k');
            live.list().setFocus();
            QTest::keyClick(&live.list(), key);
            const std::optional<QString> after = selection();
            if (after != before)
                last = before && after ? std::optional<Step>(Step{*before, *after, down}) : std::nullopt;
        } else if (action < 13) {
            // A click on a row on screen opens its article.
            QList<qsizetype> shown;
            for (qsizetype i = 0; i < live.list().rows().size(); ++i) {
                // Sizing a row may move the view with it: its place is read after.
                const QRect content = live.list().rowRect(i);
                const QRect rect = content.translated(0, -live.list().verticalScrollBar()->value());
                if (live.list().rows()[i].kind == ListRowKind::article && rect.top() > 40 &&
                    live.list().viewport()->rect().contains(rect))
                    shown << i;
            }
            if (!shown.isEmpty()) {
                const qsizetype row = shown[pick(int(shown.size()))];
                done << QStringLiteral("click ") + live.list().rows()[row].article->id;
                QTest::mouseClick(live.list().viewport(), Qt::LeftButton, {}, live.viewportPoint(row));
                last.reset();
            }
        } else if (action == 13 && before) {
            done << QStringLiteral("finish ") + *before;
            live.library.markFinished(*before);
        } else if (action == 14 && before) {
            done << QStringLiteral("start ") + *before;
            live.library.setProgress(*before, std::nullopt, 0.5);
        } else if (action == 15) {
            done << QStringLiteral("list hidden and shown");
            window.content().perform(ReaderCommand::toggleSidebar);
            QCoreApplication::processEvents();
            window.content().perform(ReaderCommand::toggleSidebar);
            QTRY_VERIFY_WITH_TIMEOUT(live.list().isVisible(), 30000);
        } else if (action == 16) {
            const bool searching = !window.state().fields().query.isEmpty();
            done << (searching ? QStringLiteral("search closed") : QStringLiteral("search"));
            window.state().update([&](WindowFields& f) { f.query = searching ? QString() : QStringLiteral("Alpha"); });
        } else if (action == 17) {
            const QString run = QStringList{"carry", "saved", "follow"}[pick(3)];
            done << QStringLiteral("fold ") + run;
            window.content().toggleRun(run);
            if (before && runOf(*before) == run)
                foldedOver = std::pair{*before, run};
        } else if (action == 18) {
            const QString id = QStringLiteral("new%1").arg(made++);
            done << QStringLiteral("saved from outside ") + id;
            live.library.add(article(id, pick(2) ? "Alpha" : "Beta", 0));
        } else if (action == 19) {
            const QList<Article> all = live.library.articles();
            const QString id = all[pick(int(all.size()))].id;
            if (id != before) {
                done << QStringLiteral("deleted from outside ") + id;
                live.library.deleteArticle(id);
            }
        }
        live.paint();
        const std::optional<QString> now = selection();
        if (expected) {
            ASSERT_EQ(now.value_or(QStringLiteral("(none)")).toStdString(), expected->toStdString())
                << "a step back did not return; last steps: " << lastSteps();
        }
        shownInListAndReader();
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

} // namespace

// QUILLMAR_TEST_SEED replays one run.
TEST(WindowInUse, OverAnyRunOfStepsAStepBackReturnsAndTheSelectionIsShownInListAndReader)
{
    for (const unsigned seed : quillmar::testing::testSeeds({20261216u, 2, 4, 8, 11, 15, 22, 23, 2232884783u, 1915267705u,
                                                             2783269445u, 3959882834u, 61515027u, 1652403308u,
                                                             3750962298u})) {
        SCOPED_TRACE("QUILLMAR_TEST_SEED=" + std::to_string(seed));
        runOfSteps(seed);
        if (::testing::Test::HasFatalFailure())
            break;
    }
}

// Rows of many heights, none drawn before the list moves to a row far off:
// once the rows around it have their real heights the row shows wholly,
// below its run's pinned header and above the list's foot, whether the list
// scrolls at once or in its animation. Opened from elsewhere, k on the
// Archive tab (the last row), and the open article read to its end (it
// leaves "Carry on reading").
TEST(WindowInUse, ARowReachedAcrossRowsNeverDrawnShowsWhollyOnceTheyAreDrawn)
{
    QList<Article> library;
    for (int i = 0; i < 4; ++i) {
        Article a = article(QStringLiteral("s%1").arg(i), "Alpha", i + 1);
        a.progress = 0.3;
        library << a;
    }
    for (int i = 0; i < 120; ++i) {
        Article a = article(QStringLiteral("a%1").arg(i), i % 3 ? "Alpha" : "Beta", 20 + i);
        a.excerpt = QStringLiteral("A line about the harbour, its boats and its tides. ").repeated(i % 7);
        library << a;
    }
    for (int i = 0; i < 60; ++i) {
        Article a = article(QStringLiteral("z%1").arg(i), "Gamma", 200 + i);
        a.excerpt = QStringLiteral("Kept for later, with a longer line to wrap. ").repeated((i * 5) % 7);
        a.archivedAt = QDateTime::currentDateTime().addSecs(-60 * (300 + i));
        library << a;
    }
    // The same steps in a library of 10,000 articles, where nearly every
    // row between the view and its target was never drawn.
    QList<Article> large = library;
    for (int i = 0; i < 7000; ++i) {
        Article a = article(QStringLiteral("l%1").arg(i), i % 5 ? "Alpha" : "Delta", 300 + i);
        a.excerpt = QStringLiteral("A line about the harbour, its boats and its tides. ").repeated(i % 7);
        large << a;
    }
    for (int i = 0; i < 2816; ++i) {
        Article a = article(QStringLiteral("y%1").arg(i), "Gamma", 8000 + i);
        a.excerpt = QStringLiteral("Kept for later, with a longer line to wrap. ").repeated((i * 3) % 7);
        a.archivedAt = QDateTime::currentDateTime().addSecs(-60 * (400 + i));
        large << a;
    }
    struct Case {
        const char* name;
        std::function<void(LiveWindow&)> move;
        bool inLarge = false;
    };
    const QList<Case> cases{
        {"opened from elsewhere",
         [](LiveWindow& live) { live.window->state().update([](WindowFields& f) { f.selection = QStringLiteral("a119"); }); }},
        {"k on the Archive tab",
         [](LiveWindow& live) {
             live.window->state().update([](WindowFields& f) {
                 f.showArchive = true;
                 f.selection.reset();
             });
             live.paint();
             live.list().setFocus();
             QTest::keyClick(&live.list(), Qt::Key_K);
         },
         true},
        {"read to its end",
         [](LiveWindow& live) {
             live.window->state().update([](WindowFields& f) { f.selection = QStringLiteral("s2"); });
             live.paint();
             live.library.setProgress(QStringLiteral("s2"), std::nullopt, 1.0);
         },
         true},
    };
    // Each case at once and animated; in the large library, as a person
    // sees it, animated.
    const std::pair<bool, bool> runs[] = {{false, false}, {false, true}, {true, true}}; // large, animated
    for (const auto& [inLarge, animated] : runs) {
        for (const Case& c : cases) {
            if (inLarge && !c.inLarge)
                continue;
            SCOPED_TRACE(std::string(c.name) + (animated ? ", animated" : "") + (inLarge ? ", 10,000 articles" : ""));
            LiveWindow live(inLarge ? large : library);
            ASSERT_EQ(live.library.articles().size(), (inLarge ? large : library).size());
            live.window->resize(1000, 560);
            live.paint();
            live.window->setAnimated(animated);
            c.move(live);
            ASSERT_TRUE(live.window->state().fields().selection);
            const QString id = *live.window->state().fields().selection;
            ASSERT_GE(live.rowWhere([&](const ListRow& r) { return r.article && r.article->id == id; }), 0) << id.toStdString();
            // The frames as they come: the scroll ends with the row in view.
            QTRY_VERIFY_WITH_TIMEOUT((live.paint(), selectionInView(live)), 10000);
            // And it stays there as the next frames are drawn.
            for (int frame = 0; frame < 5; ++frame) {
                QTest::qWait(50);
                live.paint();
                EXPECT_TRUE(selectionInView(live)) << id.toStdString() << " left the view at frame " << frame;
            }
            // Every row sized at once, as a picture of the whole list takes
            // them: the row stays in view, and the list scrolls as far as
            // the rows go and no further.
            for (qsizetype i = 0; i < live.list().rows().size(); ++i)
                live.list().rowRect(i);
            live.paint();
            EXPECT_TRUE(selectionInView(live)) << id.toStdString() << " left the view once every row was sized";
            const QRect last = live.list().rowRect(live.list().rows().size() - 1);
            const QScrollBar& bar = *live.list().verticalScrollBar();
            EXPECT_EQ(bar.maximum() + bar.pageStep(), std::max(bar.pageStep(), last.bottom() + 1 + 12));
        }
    }
}

// The hint that points to the Highlights tab, at the window's first size
// and its smallest: its whole text shows, and neither button covers it.
TEST(WindowInUse, TheHighlightsHintShowsItsWholeTextAtTheFirstAndTheSmallestSize)
{
    Article marked = article("marked", "Alpha", 1);
    marked.highlights = {Highlight{QStringLiteral("harbours and tides"), 0, std::nullopt}};
    LiveWindow live({marked, article("other", "Alpha", 2)});
    MainWindow& window = *live.window;
    auto* hint = window.findChild<HighlightsHint*>();
    ASSERT_TRUE(hint);
    QTRY_VERIFY_WITH_TIMEOUT(hint->isVisible(), 10000);
    const QString whole = QStringLiteral(
        "Everything you highlight is kept together in Highlights, now a tab at the top of the list.");
    for (const QSize size : {window.size(), window.minimumSize()}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        window.resize(size);
        QTRY_COMPARE_WITH_TIMEOUT(window.size(), size, 5000);
        QApplication::processEvents();
        EXPECT_EQ(hint->shownLines().join(QString()).toStdString(), whole.toStdString()) << hint->width() << " px";
        EXPECT_TRUE(hint->rect().contains(hint->textRect()));
        for (QToolButton* button : {hint->showButton(), hint->closeButton()}) {
            EXPECT_TRUE(hint->rect().contains(button->geometry())) << button->text().toStdString();
            EXPECT_FALSE(hint->textRect().intersects(button->geometry())) << button->text().toStdString();
        }
        EXPECT_GE(hint->height(), hint->heightForWidth(hint->width()));
    }
}

// The open article read to its end leaves "Carry on reading" at once; one
// opened from further down joins it as soon as it is started.
TEST(WindowInUse, TheCarryOnRunLetsAFinishedArticleGoAndTakesInOneJustStarted)
{
    QList<Article> library;
    for (const QString& id : {QStringLiteral("one"), QStringLiteral("two")}) {
        Article a = article(id, "Alpha", int(library.size()) + 1);
        a.progress = 0.4;
        library << a;
    }
    library << article("fresh", "Alpha", 9) << article("later", "Alpha", 10);
    LiveWindow live(library);
    const auto click = [&](const QString& id) {
        const qsizetype index = live.rowWhere([&](const ListRow& r) { return r.article && r.article->id == id; });
        ASSERT_GE(index, 0) << id.toStdString();
        QTest::mouseClick(live.list().viewport(), Qt::LeftButton, {}, live.viewportPoint(index));
        live.paint();
    };
    click(QStringLiteral("one"));
    ASSERT_EQ(articleRows(live).mid(0, 2), (QStringList{"carry:one", "carry:two"}));

    live.library.markFinished(QStringLiteral("one"));
    live.paint();
    const QStringList finished = articleRows(live);
    EXPECT_EQ(finished.first(), "carry:two");
    EXPECT_FALSE(finished.contains("carry:one")) << finished.join(", ").toStdString();

    click(QStringLiteral("fresh"));
    live.library.setProgress(QStringLiteral("fresh"), std::nullopt, 0.3);
    live.paint();
    EXPECT_EQ(articleRows(live).mid(0, 2), (QStringList{"carry:fresh", "carry:two"}));
    EXPECT_TRUE(selectionInView(live));
}

// A field opened, focused or typed in while the list is scrolled down is
// brought into view: the typing is never out of sight.
TEST(WindowInUse, AFieldOpenedWithTheListScrolledDownComesIntoViewWithWhatIsTyped)
{
    QList<Article> library;
    for (int i = 0; i < 60; ++i)
        library << article(QStringLiteral("a%1").arg(i), "Alpha", i + 1);
    LiveWindow live(library);
    QWidget* viewport = live.list().viewport();
    const auto inView = [&](QWidget* row) {
        return row->isVisible() && viewport->rect().contains(QRect(row->mapTo(viewport, QPoint(0, 0)), row->size()));
    };
    const auto scrollDown = [&] {
        QScrollBar* bar = live.list().verticalScrollBar();
        bar->setValue(bar->maximum());
        ASSERT_GT(bar->value(), 300);
    };
    struct Case {
        const char* name;
        std::function<void()> open;
        QWidget* row;
        QLineEdit* field;
    };
    const Case cases[] = {
        {"Ctrl+N", [] { NotificationCenter::shared().post(QStringLiteral("vorrel.saveLink")); },
         live.list().addLinkRow(), live.list().addLinkRow()->field()},
        {"Ctrl+F",
         [] {
             NotificationCenter::shared().post(QString::fromLatin1(readerCommandNotification),
                                               QVariant::fromValue(ReaderCommand::find));
         },
         live.list().searchRow(), live.list().searchRow()->field()},
    };
    for (const Case& c : cases) {
        QApplication::clipboard()->clear();
        scrollDown();
        c.open();
        QTRY_VERIFY_WITH_TIMEOUT(c.field->hasFocus(), 30000);
        QTest::keyClicks(QApplication::focusWidget(), "tide");
        EXPECT_EQ(c.field->text(), "tide") << c.name;
        EXPECT_TRUE(inView(c.row)) << c.name;
        // Scrolled away while it keeps the keys: the next key brings it back.
        scrollDown();
        EXPECT_FALSE(inView(c.row)) << c.name;
        QTest::keyClicks(QApplication::focusWidget(), "s");
        EXPECT_EQ(c.field->text(), "tides") << c.name;
        EXPECT_TRUE(inView(c.row)) << c.name;
        QTest::keyClick(c.field, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!c.row->isVisible(), 30000);
    }
}

// A break the saved Markdown writes as a tag parts two words as the reader
// shows them: typed into the search field, the words with a space between
// find the article and its snippet shows them so. A tag that parts nothing,
// or one written as text, leaves the words as they show.
namespace {

// Texts typed into the live search field, and what the list shows for each:
// the articles listed, and some of their snippets.
struct TypedSearch {
    const char* typed;
    QStringList found;
    QMap<QString, QString> snippets;
};

// Opens the search row as Find does; its field, focused.
QLineEdit* openSearch(LiveWindow& live)
{
    NotificationCenter::shared().post(QString::fromLatin1(readerCommandNotification),
                                      QVariant::fromValue(ReaderCommand::find));
    QLineEdit* field = live.list().searchRow()->field();
    EXPECT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }, 30000));
    return field;
}

// Types `text` into the search field in place of what it holds.
void typeSearch(QLineEdit* field, const QString& text)
{
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(QApplication::focusWidget(), text);
    ASSERT_EQ(field->text(), text);
}

void expectSearchRows(LiveWindow& live, std::initializer_list<TypedSearch> cases)
{
    QLineEdit* field = openSearch(live);
    ASSERT_TRUE(field->hasFocus());
    for (const TypedSearch& c : cases) {
        SCOPED_TRACE(c.typed);
        typeSearch(field, QString::fromUtf8(c.typed));
        live.paint();
        QStringList found;
        for (qsizetype i = 0; i < live.list().rows().size(); ++i) {
            const ListRow& row = live.list().rows()[i];
            if (row.kind != ListRowKind::article)
                continue;
            found << row.article->id;
            if (c.snippets.contains(row.article->id)) {
                EXPECT_EQ(live.list().snippet(i), c.snippets.value(row.article->id))
                    << row.article->id.toStdString();
            }
        }
        found.sort();
        QStringList expected = c.found;
        expected.sort();
        EXPECT_EQ(found.join(u' ').toStdString(), expected.join(u' ').toStdString());
    }
}

Article bodied(const QString& id, const QString& body)
{
    Article a = article(id, "Alpha", 1);
    a.body = body;
    return a;
}

} // namespace

TEST(WindowInUse, SearchFindsWordsASavedBreakTagPartsAsTheReaderShowsThem)
{
    LiveWindow live({bodied("br", "Morning notes: one<br>two tides"),
                     bodied("closed", "Evening notes: one<BR />two tides"),
                     bodied("blocks", "<p>Night notes: one</p><p>two tides</p>"),
                     bodied("inline", "Other notes: one<b>two</b> tides"),
                     bodied("escaped", "Old notes: one\\<br>two tides"),
                     bodied("plain", "Plain notes: one two tides")});
    expectSearchRows(live, {
        {"one two",
         {"br", "closed", "blocks", "plain"},
         {{"br", "Morning notes: one two tides"},
          {"closed", "Evening notes: one two tides"},
          {"blocks", "Night notes: one two tides"},
          {"plain", "Plain notes: one two tides"}}},
        {"two",
         {"br", "closed", "blocks", "inline", "escaped", "plain"},
         {{"br", "Morning notes: one two tides"},
          {"inline", "Other notes: onetwo tides"},
          {"escaped", "Old notes: one<br>two tides"}}},
        {"ONE TWO TIDES", {"br", "closed", "blocks", "plain"}, {{"closed", "Evening notes: one two tides"}}},
    });
}

// A phrase copied from the reader finds its article when links, emphasis,
// code or inline tags lie between its words, and the row's snippet shows
// it as it reads.
TEST(WindowInUse, SearchFindsAPhraseAsTheReaderShowsItAcrossItsMarks)
{
    LiveWindow live({bodied("link", "Field notes: the [quick fox](https://example.org/fox) jumps"),
                     bodied("emphasis", "Yard notes: over the *lazy* dog, and **the** cat"),
                     bodied("code", "Desk notes: call `fold` twice<b>over</b> today"),
                     bodied("escaped", "Old notes: one\\<br>two tides"),
                     bodied("plain", "Plain notes: the quick fox naps")});
    expectSearchRows(live, {
        {"quick fox jumps", {"link"}, {{"link", "Field notes: the quick fox jumps"}}},
        {"the quick fox", {"link", "plain"}, {{"link", "Field notes: the quick fox jumps"}}},
        {"the lazy dog, and the cat", {"emphasis"}, {{"emphasis", "Yard notes: over the lazy dog, and the cat"}}},
        {"call fold twiceover", {"code"}, {{"code", "Desk notes: call fold twiceover today"}}},
        {"one<br>two", {"escaped"}, {{"escaped", "Old notes: one<br>two tides"}}},
        // Near misses: the words must meet as they show.
        {"lazy cat", {}, {}},
        {"fold twice over", {}, {}},
    });
}

// A character reference in the saved Markdown finds and shows as the
// character the reader shows; code shows as written, its tags and
// references too, so only what it shows finds it.
TEST(WindowInUse, SearchReadsCharacterReferencesAndCodeAsTheReaderShowsThem)
{
    LiveWindow live({bodied("nbsp", "Greek notes: tau&nbsp;upsilon phi"),
                     bodied("amp", "Kitchen notes: salt &amp; pepper mill"),
                     bodied("numeric", "Other notes: fish &#38; chips"),
                     bodied("code", "Desk notes: call `lambda<br>mu` twice"),
                     bodied("escaped", "Old notes: salt \\&amp; pepper")});
    expectSearchRows(live, {
        {"tau upsilon", {"nbsp"}, {{"nbsp", "Greek notes: tau upsilon phi"}}},
        {"salt & pepper", {"amp"}, {{"amp", "Kitchen notes: salt & pepper mill"}}},
        {"fish & chips", {"numeric"}, {{"numeric", "Other notes: fish & chips"}}},
        {"lambda<br>mu", {"code"}, {{"code", "Desk notes: call lambda<br>mu twice"}}},
        {"salt &amp; pepper", {"amp", "escaped"}, {{"escaped", "Old notes: salt &amp; pepper"}}},
        // Near misses: what the reader never shows.
        {"lambda mu", {}, {}},
        {"fish &#38 chips", {}, {}},
    });
}

namespace {

// Drops files on the list as a file manager does; answers the number of
// articles the library held when the window had taken each file in.
QList<qsizetype> dropFiles(LiveWindow& live, const QStringList& paths)
{
    QList<qsizetype> held;
    QMetaObject::Connection taken = QObject::connect(&live.window->content(), &ContentView::tookIn,
                                                     [&] { held << live.library.articles().size(); });
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    data.setUrls(urls);
    const QPoint at(20, 20);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(live.list().viewport(), &enter);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(live.list().viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_TRUE(QTest::qWaitFor([&] { return held.size() == paths.size(); }, 10000));
    QObject::disconnect(taken);
    return held;
}

// The "Import" alert's text, once it shows; the alert is then closed.
std::optional<QString> importAlert(LiveWindow& live)
{
    QMessageBox* alert = nullptr;
    const bool shown = QTest::qWaitFor([&] {
        alert = live.window->findChild<QMessageBox*>();
        return alert && alert->isVisible();
    }, 10000);
    if (!shown)
        return std::nullopt;
    const QString text = alert->text();
    alert->accept();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !live.window->state().fields().importNote; }, 5000));
    return text;
}

QString writeNote(const QTemporaryDir& dir, const QString& name, const QByteArray& text)
{
    QFile file(dir.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    return file.fileName();
}

} // namespace

// Imports end in background tasks, so their notes come when they will: one
// that comes as the last alert closes (the alert is deleted only later) is
// shown all the same, and one that comes while an alert is open follows it.
TEST(WindowInUse, ImportNotesThatComeAsAnAlertClosesOrIsOpenAreEachShown)
{
    LiveWindow live({article("first", "Alpha", 1)});
    MainWindow& window = *live.window;
    auto openAlert = [&](const QString& text) {
        QMessageBox* found = nullptr;
        const bool shown = QTest::qWaitFor([&] {
            found = nullptr;
            for (QMessageBox* box : window.findChildren<QMessageBox*>())
                if (box->isVisible() && box->text() == text)
                    found = box;
            return found != nullptr;
        }, 3000);
        return shown ? found : nullptr;
    };
    auto note = [&](const QString& text) { window.state().update([&](WindowFields& f) { f.importNote = text; }); };

    note(QStringLiteral("First."));
    QMessageBox* first = openAlert(QStringLiteral("First."));
    ASSERT_TRUE(first);
    first->accept();
    note(QStringLiteral("Second."));
    QMessageBox* second = openAlert(QStringLiteral("Second."));
    ASSERT_TRUE(second) << "a note that comes as an alert closes is shown";

    note(QStringLiteral("Third."));
    second->accept();
    QMessageBox* third = openAlert(QStringLiteral("Third."));
    ASSERT_TRUE(third) << "a note that came while an alert was open follows it";
    third->accept();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.state().fields().importNote; }, 3000));
}

TEST(WindowInUse, ADroppedNoteIsReadOffTheMainThreadThenShownSelectedAndBroughtInAgainWithItsHighlights)
{
    LiveWindow live({article("first", "Alpha", 1)});
    MainWindow& window = *live.window;
    window.content().showTab(QStringLiteral("Archive"));
    QTemporaryDir notes;
    const QString note = writeNote(notes, "Harbour Walk.md",
                                   "# Harbour Walk\n\nA walk along the harbour wall at low tide, past the boats and the "
                                   "old lighthouse.\n\nThe ==tides turn twice a day== here.\n");

    // The window has taken the note in before it is read: the reading runs
    // in a background task, and the article comes once it is done.
    EXPECT_EQ(dropFiles(live, {note}), QList<qsizetype>{1});
    ASSERT_TRUE(QTest::qWaitFor([&] { return live.library.articles().size() == 2; }, 10000));
    const std::optional<QString> selected = window.state().fields().selection;
    ASSERT_TRUE(selected);
    const Article added = *live.library.article(selected);
    EXPECT_EQ(added.title, QStringLiteral("Harbour Walk"));
    EXPECT_EQ(added.site, QStringLiteral("Notes"));
    EXPECT_FALSE(window.state().fields().showArchive) << "the Reading tab shows it";
    live.paint();
    EXPECT_GE(live.rowWhere([&](const ListRow& r) { return r.article && r.article->id == added.id; }), 0);
    EXPECT_FALSE(window.state().fields().importNote) << "a new note brings no alert";

    // A highlight of the person's own, then the note edited and dropped
    // again: the highlight whose words are still there stays, the alert says so.
    live.library.setHighlights(added.id, {added.highlights.first(), Highlight{QStringLiteral("past the boats"), 1, std::nullopt}});
    writeNote(notes, "Harbour Walk.md",
              "# Harbour Walk\n\nA walk along the harbour wall at high tide, past the boats and the old "
              "lighthouse.\n\nThe ==tides turn twice a day== here.\n");
    window.state().update([](WindowFields& f) { f.selection.reset(); });
    EXPECT_EQ(dropFiles(live, {note}), QList<qsizetype>{2});
    EXPECT_EQ(importAlert(live),
              QStringLiteral("Harbour Walk was brought in again; the highlights whose words are still there are kept."));
    EXPECT_EQ(window.state().fields().selection, added.id);
    ASSERT_EQ(live.library.articles().size(), 2);
    const Article again = *live.library.article(added.id);
    EXPECT_TRUE(again.body.contains(QStringLiteral("high tide")));
    QStringList kept;
    for (const Highlight& h : again.highlights)
        kept << h.t;
    EXPECT_EQ(kept, (QStringList{"tides turn twice a day", "past the boats"}));

    // A note with nothing to read: the alert says so and nothing is added.
    const QString empty = writeNote(notes, "Empty.md", "---\ntitle: Only a header\n---\n");
    dropFiles(live, {empty});
    EXPECT_EQ(importAlert(live), QStringLiteral("Nothing could be read from that note."));
    EXPECT_EQ(live.library.articles().size(), 2);
}
