/*
 * Checks what the article list lays out, paints and animates. The tests change the state, the
 * content or a setting, let the view read its rows again and render into an image, then look at
 * row rectangles, painted places or single pixels. The layout takes the new state at once while
 * the picture catches up, so tests of a motion set the animation's clock by hand and compare the
 * two. Settings are shared by the whole process, so the fixture resets them while it is built, and
 * a test must set its own only after that.
 */
#include "list/search_text.h"
#include "list/views/row_look.h"
#include "platform/defaults.h"
#include "platform/look/appearance.h"
#include "platform/testing/ci.h"
#include "store/library.h"
#include "suggestions/state/daily.h"
#include "window/content_view.h"
#include "window/views/list_view.h"
#include "window/window_settings.h"
#include "window/window_state.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace quillmar;

namespace {

// Makes articles a0, a1 and so on, newest first and one minute apart. Every third title is long,
// so rows need not share one height, and every fourth article has a via, which tests that want no
// such rows clear again.
QList<Article> articles(int count)
{
    QList<Article> out;
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < count; ++i) {
        Article a;
        a.id = QStringLiteral("a%1").arg(i);
        a.title = QStringLiteral("Article %1 ").arg(i) + QString(i % 3 == 0 ? 80 : 10, QLatin1Char('x'));
        a.url = QUrl(QStringLiteral("https://example.com/%1").arg(i));
        a.savedAt = now.addSecs(-60 * i);
        a.wordCount = 400;
        if (i % 4 == 0)
            a.via = QStringLiteral("follow");
        out.append(a);
    }
    return out;
}

struct ListFixture {
    // The order of these three matters: the content view is built on the state and the list view
    // on both, and they are destroyed the other way round.
    WindowState state;
    ContentView content{state, nullptr, {}};
    ListView view{state, content};

    explicit ListFixture(int count) : ListFixture(articles(count)) {}
    explicit ListFixture(const QList<Article>& library)
    {
        Defaults::shared().resetForTesting();
        state.list().setArticles(library, {});
        // Animations start switched off, so the first paint is at rest; a test of a motion turns
        // them on afterwards.
        view.setAnimated(false);
        view.resize(310, 600);
        paint();
    }
    // Reads the rows again and paints them, as the window does after a change.
    void paint()
    {
        view.refresh();
        // render() runs the view's painting at once, so the tests need neither a shown window nor
        // a turn of the event loop to get a frame.
        QImage frame(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        view.viewport()->render(&frame);
    }
    // Gives -1 for a key the list does not show. The index holds only until the next refresh, and
    // it must be checked before it is used as a subscript unless the row is known to be there.
    qsizetype rowOf(const QString& key) const
    {
        for (qsizetype i = 0; i < view.rows().size(); ++i)
            if (view.rows()[i].key() == key)
                return i;
        return -1;
    }
};

TEST(ListView, OnlyRowsInViewAreSized)
{
    ListFixture list(5000);
    EXPECT_GT(list.view.rows().size(), 5000); // with the runs' headers
    EXPECT_GT(list.view.measuredCount(), 0);
    // The view is 600 px high, so rows would have to be under 15 px each for 40 of them to fit.
    // The check before this one makes sure that the count moves at all.
    EXPECT_LT(list.view.measuredCount(), 40);
}

TEST(ListView, ScrollingToAnArticleBringsItsRowIntoViewBelowThePinnedHeader)
{
    ListFixture list(2000);
    list.view.scrollToKey(QStringLiteral("a1500"), false);
    const int top = list.view.verticalScrollBar()->value();
    ASSERT_GT(top, 0);
    // rowRect answers in coordinates of the whole list, not of the viewport. The visible band
    // therefore starts at the scroll value, and subtracting that value gives the place on screen.
    const QRect row = list.view.rowRect(list.rowOf(QStringLiteral("a1500")));
    EXPECT_GE(row.top(), top);
    EXPECT_LE(row.bottom(), top + list.view.viewport()->height());
    // Deep inside a run its header is pinned over the top of the view.
    const std::optional<qsizetype> pinned = list.view.pinnedHeader();
    ASSERT_TRUE(pinned);
    EXPECT_EQ(list.view.rows()[*pinned].kind, ListRowKind::runHeader);
    // Both rows must name the same run: a header left over from an earlier run would pass the
    // check of the kind alone.
    EXPECT_EQ(list.view.rows()[*pinned].run, list.view.rows()[list.rowOf(QStringLiteral("a1500"))].run);
    // An id the list does not show scrolls nowhere.
    list.view.scrollToKey(QStringLiteral("missing"), false);
    EXPECT_EQ(list.view.verticalScrollBar()->value(), top);
}

// Every article's body names the article, so a row showing another row's
// snippet is caught.
QList<Article> searchLibrary(int count)
{
    QList<Article> library = articles(count);
    for (int i = 0; i < count; ++i)
        library[i].body = QStringLiteral("Notes on the needle of article %1, and more.").arg(i);
    // The body of this article has the word too, so a missing snippet further down can only mean
    // that the match in the title took precedence.
    library[1].title = QStringLiteral("The needle in the title");
    return library;
}

TEST(ListView, SearchRowsShowTheirOwnSnippetMadeOnlyAsTheyComeIntoView)
{
    ListFixture list(searchLibrary(3000));
    // Measured before there is a query, as the height of the row without a snippet line.
    const int plainHeight = list.view.rowRect(list.rowOf(QStringLiteral("a0"))).height();

    list.content.setQuery(QStringLiteral("needle"));
    list.paint();
    // The first search folds the library on a worker: until it is in, the
    // list says it is searching, never that nothing matches.
    if (list.state.list().searching()) {
        // Checked only while the worker is busy; if it has already finished by now, that is no
        // failure.
        EXPECT_FALSE(list.content.emptyState());
        EXPECT_EQ(list.content.footerText(), QStringLiteral("Searching\u2026"));
    }
    QDeadlineTimer folded(quillmar::testing::testDeadlineMs(30'000));
    // The event loop has to run for the worker's result to be taken in on this thread. Slices of
    // at most 20 ms let the deadline be looked at in between.
    while (list.state.list().searching() && !folded.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_FALSE(list.state.list().searching()) << "the library was never folded";
    list.paint();
    // Every body contains the word, so the search drops no article, and headers can only add to
    // the 3000.
    EXPECT_GE(list.view.rows().size(), 3000);
    EXPECT_GT(list.view.snippetCount(), 0);
    EXPECT_LT(list.view.snippetCount(), 40) << "made for the rows in view only";
    EXPECT_EQ(list.view.snippet(list.rowOf(QStringLiteral("a0"))),
              QStringLiteral("Notes on the needle of article 0, and more."));
    EXPECT_FALSE(list.view.snippet(list.rowOf(QStringLiteral("a1")))) << "the title shows the match";
    EXPECT_GT(list.view.rowRect(list.rowOf(QStringLiteral("a0"))).height(), plainHeight)
        << "sized with its snippet, not with the height it had before the search";

    // Another search puts other articles at the same places: each row still
    // shows its own article's snippet.
    list.content.setQuery(QStringLiteral("of article 2"));
    list.paint();
    const std::optional<QString> query = trimmedQuery(list.state.list().state().query);
    int articleRows = 0;
    for (qsizetype i = 0; i < 20 && i < list.view.rows().size(); ++i) {
        const ListRow& row = list.view.rows()[i];
        if (row.kind != ListRowKind::article)
            continue;
        ++articleRows;
        // The expected text is worked out from the row's own article, so a snippet remembered by
        // its place in the list would differ.
        EXPECT_EQ(list.view.snippet(i), searchSnippet(*row.article, *query)) << row.key().toStdString();
        // The comparison above would also pass if both sides had no snippet; here a missing one
        // reads as empty text and fails. Dropping the first letter of the id turns a20 into 20, so
        // the text must say "article 20".
        EXPECT_TRUE(list.view.snippet(i).value_or(QString()).contains(QStringLiteral("article ") + row.article->id.mid(1)));
    }
    // Headers are skipped in the loop, so this makes sure that enough articles were really
    // compared.
    EXPECT_GT(articleRows, 5);
}

// A run's header stays pinned only over its own rows: a folded run's header
// scrolls away with the rows after it, and an open run's header is pushed up
// by the first row after the run, a header or not (here the saved articles,
// which have none while nothing is followed).
TEST(ListView, ARunsHeaderIsPinnedOnlyOverItsOwnRows)
{
    QList<Article> library = articles(40);
    for (int i = 0; i < 40; ++i) {
        // With via cleared everywhere and progress on the first three alone, those three make up
        // the carry run and the other 37 articles belong to no run.
        library[i].via.reset();
        if (i < 3)
            library[i].progress = 0.4;
    }
    for (const bool folded : {true, false}) {
        SCOPED_TRACE(folded ? "folded" : "open");
        // Each pass builds its own fixture, so the fold made in the first pass is gone in the
        // second.
        ListFixture list(library);
        if (folded)
            list.state.toggleRun(QStringLiteral("carry"));
        list.paint();
        const qsizetype header = list.rowOf(QStringLiteral("run:carry"));
        ASSERT_GE(header, 0);
        // The first row outside the run, 10 px below the top of the view.
        qsizetype after = header + 1;
        // In the open pass this steps over the rows of the run. In the folded pass those rows are
        // not in the list, so it stops at once.
        while (after < list.view.rows().size() && list.view.rows()[after].run == QStringLiteral("carry"))
            ++after;
        ASSERT_LT(after, list.view.rows().size());
        ASSERT_FALSE(list.view.rows()[after].run);
        const int top = list.view.rowRect(after).top() - 10;
        list.view.verticalScrollBar()->setValue(top);
        // A scroll bar silently limits a value beyond its range, which would put the row somewhere
        // other than 10 px down and make the check below meaningless.
        ASSERT_EQ(list.view.verticalScrollBar()->value(), top);
        const QRect pinned = list.view.pinnedRect();
        const int rowOnScreen = list.view.rowRect(after).top() - top;
        // The row starts at 10 on screen, so the header may reach 9 at most: the bottom of a QRect
        // is the last pixel inside it, not the first one after it.
        EXPECT_LE(pinned.bottom(), rowOnScreen - 1) << "the header covers the row after its run";
        if (folded) {
            EXPECT_FALSE(list.view.pinnedHeader());
        }
    }
}

TEST(ListView, AtTheTopNoHeaderIsPinned)
{
    ListFixture list(50);
    EXPECT_FALSE(list.view.pinnedHeader());
}

} // namespace

TEST(ListView, TappingAPublicationHeaderTurnsItsChevronToItsNewFold)
{
    QList<Article> library = articles(6);
    for (Article& article : library) {
        article.site = QStringLiteral("The Gazette");
        article.via.reset();
    }
    ListFixture list(library);
    // Set after the fixture is built, because its constructor resets the defaults and would undo
    // the grouping.
    setting::groupByPublication.set(true);
    list.paint();
    // Turned on only after the grouped rows are painted, so the switch to groups is not itself
    // animated.
    list.view.setAnimated(true);
    // The pointer leads into the view's current rows, so the header is looked up again after each
    // refresh instead of being kept.
    const auto header = [&]() -> const ListRow* {
        for (const ListRow& row : list.view.rows())
            if (row.kind == ListRowKind::publicationHeader && row.publication)
                return &row;
        return nullptr;
    };
    ASSERT_TRUE(header());
    const QString key = header()->publication->key;
    const auto tap = [&] {
        const qsizetype index = list.rowOf(header()->key());
        // Mouse events use viewport coordinates, so the scroll value is taken off the row's place
        // in the list.
        const QPoint at = list.view.rowRect(index).center() - QPoint(0, list.view.verticalScrollBar()->value());
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            // The release names the left button as its cause but reports no button as still held,
            // as a real one does. sendEvent delivers at once, so the fold has changed by the time
            // of the paint below.
            QMouseEvent event(type, QPointF(at), QPointF(list.view.viewport()->mapToGlobal(at)), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(list.view.viewport(), &event);
        }
        list.paint();
    };
    struct Case {
        bool openAfter;
    };
    // The publication starts open, so the first tap closes it and the second opens it again.
    for (const Case c : {Case{false}, Case{true}}) {
        tap();
        ASSERT_TRUE(header());
        EXPECT_EQ(header()->publication->open, c.openAfter);
        const QString rowKey = header()->key();
        QVariantAnimation& turn = list.view.chevronTurn();
        // 1.0 is open and 0.0 is closed. Just after a tap that closes, the amount is still 1.0;
        // just after one that opens, it is still 0.0.
        EXPECT_EQ(list.view.chevronOpenAmount(rowKey), c.openAfter ? 0.0 : 1.0) << "it starts where it was";
        EXPECT_EQ(turn.duration(), 150);
        // Moving the clock to the end finishes the animation without waiting for it.
        turn.setCurrentTime(turn.duration());
        // This asks whether there is an amount at all, not whether it is zero: an optional holding
        // 0.0 would count as true and fail here.
        EXPECT_FALSE(list.view.chevronOpenAmount(rowKey)) << "at rest the chevron follows the fold alone";
    }
}

namespace {

// Two publications of four articles each, grouped, with the list animated.
struct GroupedList {
    ListFixture list{grouped()};

    // Static, so that it can supply the fixture's articles before this object is complete, and so
    // that a test can ask for a fresh copy of the same library.
    static QList<Article> grouped()
    {
        QList<Article> library = articles(8);
        for (qsizetype i = 0; i < library.size(); ++i) {
            library[i].site = i < 4 ? QStringLiteral("The Gazette") : QStringLiteral("Harbour Notes");
            library[i].via.reset();
        }
        return library;
    }
    GroupedList()
    {
        setting::groupByPublication.set(true);
        // The grouped rows are painted first with animations off and then once more with them on,
        // so the first change a test makes is the first that can move anything.
        list.paint();
        list.view.setAnimated(true);
        list.paint();
    }
    QStringList keysOf(ListRowKind kind) const
    {
        QStringList keys;
        for (const ListRow& row : list.view.rows())
            if (row.kind == kind)
                keys.append(row.key());
        return keys;
    }
    // The rows of the first publication, between its header and the next.
    QStringList firstGroup() const
    {
        QStringList keys;
        bool inFirst = false;
        for (const ListRow& row : list.view.rows()) {
            if (row.kind == ListRowKind::publicationHeader) {
                // The second header ends the walk. When the first publication is folded that
                // header comes straight after the first, and the result is empty.
                if (inFirst)
                    break;
                inFirst = true;
            } else if (inFirst && row.kind == ListRowKind::article) {
                keys.append(row.key());
            }
        }
        return keys;
    }
    QString firstName() const
    {
        for (const ListRow& row : list.view.rows())
            if (row.kind == ListRowKind::publicationHeader)
                return row.publication->name;
        return {};
    }
    // The row's place in the new layout, in the viewport.
    QRect finalPlace(const QString& key)
    {
        return list.view.rowRect(list.rowOf(key)).translated(0, -list.view.verticalScrollBar()->value());
    }
    // Tells where and how strongly a row is drawn right now, while finalPlace tells where the
    // layout has already put it. A row without a painted place is recorded as a failure and yields
    // a default value, because ASSERT_TRUE cannot be used in a function that returns something.
    ListView::Painted painted(const QString& key)
    {
        const std::optional<ListView::Painted> place = list.view.paintedPlace(key);
        EXPECT_TRUE(place) << key.toStdString();
        return place.value_or(ListView::Painted{});
    }
};

} // namespace

TEST(ListView, AFoldSlidesKeptRowsAndFadesRowsOutAndIn)
{
    GroupedList g;
    const QString next = g.keysOf(ListRowKind::publicationHeader).at(1);
    const QStringList folded = g.firstGroup();
    ASSERT_EQ(folded.size(), 4);
    // Both places are read before the fold, because afterwards the folded row has no index to ask
    // with.
    const QRect nextBefore = g.finalPlace(next);
    const QRect goneBefore = g.finalPlace(folded.first());
    QVariantAnimation& motion = g.list.view.rowMotion();

    // The fold goes through the content view, which makes it a change inside a motion; writing the
    // setting directly would make the rows jump, as the next test shows.
    g.list.content.togglePublicationFold(g.firstName());
    g.list.paint();
    ASSERT_EQ(motion.state(), QAbstractAnimation::Running);
    EXPECT_EQ(motion.duration(), 180);
    const QRect nextAfter = g.finalPlace(next);
    ASSERT_LT(nextAfter.top(), nextBefore.top());
    EXPECT_EQ(g.list.rowOf(folded.first()), -1) << "the layout is the new one at once";
    EXPECT_EQ(g.painted(next).rect.top(), nextBefore.top()) << "it starts where it was";
    EXPECT_EQ(g.painted(folded.first()).opacity, 1.0);

    // Halfway through the 180 ms. The checks ask only for values strictly between start and end,
    // so they do not depend on the easing curve.
    motion.setCurrentTime(90);
    const ListView::Painted moving = g.painted(next);
    EXPECT_GT(moving.rect.top(), nextAfter.top());
    EXPECT_LT(moving.rect.top(), nextBefore.top());
    const ListView::Painted going = g.painted(folded.first());
    EXPECT_EQ(going.rect.top(), goneBefore.top()) << "a row that goes fades where it was";
    EXPECT_GT(going.opacity, 0.0);
    EXPECT_LT(going.opacity, 1.0);
    // Clicks already find the new layout.
    EXPECT_FALSE(g.list.view.articleAt(goneBefore.center()).has_value() &&
                 g.list.view.articleAt(goneBefore.center())->id == folded.first());
    g.list.paint(); // a rebuild during the motion starts from the rows on screen
    // Had the motion started over from the old or the new layout, the header would jump here; it
    // has to stay exactly where the last frame drew it.
    EXPECT_EQ(g.painted(next).rect.top(), moving.rect.top());

    motion.setCurrentTime(motion.duration());
    EXPECT_EQ(g.painted(next).rect, nextAfter);
    // Once the motion is over, a row that is no longer in the layout must not be painted either.
    EXPECT_FALSE(g.list.view.paintedPlace(folded.first()));

    // Opening it again: its rows fade in at their new places.
    QCoreApplication::processEvents(); // the fold's motion covers only its own turn
    g.list.content.togglePublicationFold(g.firstName());
    g.list.paint();
    ASSERT_EQ(motion.state(), QAbstractAnimation::Running);
    const QString back = g.firstGroup().first();
    EXPECT_EQ(g.painted(back).opacity, 0.0);
    motion.setCurrentTime(90);
    const ListView::Painted appearing = g.painted(back);
    // A row that comes back is drawn at its final place from the start and changes only its
    // opacity; it does not slide in.
    EXPECT_EQ(appearing.rect, g.finalPlace(back));
    EXPECT_GT(appearing.opacity, 0.0);
    EXPECT_LT(appearing.opacity, 1.0);
    ASSERT_TRUE(g.list.view.articleAt(appearing.rect.center()));
    EXPECT_EQ(g.list.view.articleAt(appearing.rect.center())->id, back);
    motion.setCurrentTime(motion.duration());
}

TEST(ListView, OnlyChangesInsideAMotionMoveRows)
{
    GroupedList g;
    QVariantAnimation& motion = g.list.view.rowMotion();
    // Folded without a motion (from another window): the rows jump, and
    // the chevron still turns.
    setting::closedPublications.set(g.firstName().toLower());
    g.list.paint();
    EXPECT_NE(motion.state(), QAbstractAnimation::Running);
    EXPECT_EQ(g.list.view.chevronTurn().state(), QAbstractAnimation::Running);
    // And nothing moves at all with the animations off.
    g.list.view.setAnimated(false);
    // The publication is folded by now, so this really changes the rows, and it goes through the
    // content view as in the test before. Only the switched-off animations keep it still.
    g.list.content.togglePublicationFold(g.firstName());
    g.list.paint();
    EXPECT_NE(motion.state(), QAbstractAnimation::Running);
}

// A folded header shows its newest article under its name. When the
// library loses that publication inside a motion, the header fades out
// while the library changes again (an import brings one change after
// another): it paints what it showed, not the articles it came from.
TEST(ListView, AFadingHeaderOutlivesTheArticlesItCameFrom)
{
    GroupedList g;
    const QString gone = g.firstName();
    g.list.content.togglePublicationFold(gone);
    g.list.paint();
    QVariantAnimation& motion = g.list.view.rowMotion();
    // Brings the fold to its end and lets the event loop run, so that the motion checked further
    // down belongs to the loss of the publication and not to this fold.
    motion.setCurrentTime(motion.duration());
    QCoreApplication::processEvents();
    const QString header = g.keysOf(ListRowKind::publicationHeader).first();
    ASSERT_FALSE(g.list.view.rows()[g.list.rowOf(header)].publication->open);
    g.list.paint(); // the folded header on screen, with its second line

    // Made afresh each time, so the list model holds the only copy.
    const auto without = [&](int words) {
        QList<Article> library;
        for (const Article& article : GroupedList::grouped())
            if (article.site != gone) {
                library.append(article);
                library.last().wordCount = words;
            }
        return library;
    };
    // Announced by hand, because the articles are handed straight to the list model here and
    // nothing else tells the view that the change may move rows.
    emit g.list.content.motion(quillmar::motion::articleCount);
    g.list.state.list().setArticles(without(500), {});
    g.list.paint();
    ASSERT_EQ(motion.state(), QAbstractAnimation::Running);
    // A third of the way in, the header is still partly visible when the library is replaced for
    // the second time.
    motion.setCurrentTime(motion.duration() / 3);
    g.list.paint();
    g.list.state.list().setArticles(without(600), {});
    g.list.paint();
    const std::optional<ListView::Painted> fading = g.list.view.paintedPlace(header);
    ASSERT_TRUE(fading) << "the header still fades";
    EXPECT_GT(fading->opacity, 0.0);
    // The layout has already forgotten the header, so what is painted can come only from what the
    // fading row kept for itself.
    EXPECT_EQ(g.list.rowOf(header), -1);
    motion.setCurrentTime(motion.duration());
}

TEST(ListView, FoldAllTurnsEveryChevronThatChanges)
{
    GroupedList g;
    const QStringList headers = g.keysOf(ListRowKind::publicationHeader);
    ASSERT_EQ(headers.size(), 2);
    QVariantAnimation& turn = g.list.view.chevronTurn();
    g.list.content.foldAll();
    g.list.paint();
    ASSERT_EQ(turn.state(), QAbstractAnimation::Running);
    // Halfway through the 150 ms, each header must report an amount of its own, neither closed nor
    // open.
    turn.setCurrentTime(75);
    for (const QString& header : headers) {
        const std::optional<double> open = g.list.view.chevronOpenAmount(header);
        ASSERT_TRUE(open) << header.toStdString();
        EXPECT_GT(*open, 0.0);
        EXPECT_LT(*open, 1.0);
    }
    turn.setCurrentTime(turn.duration());
    // A header whose fold stays keeps its chevron still.
    QCoreApplication::processEvents();
    // Both publications are closed already, so folding all again changes nothing and must not
    // start the finished animation anew.
    g.list.content.foldAll();
    g.list.paint();
    EXPECT_NE(turn.state(), QAbstractAnimation::Running);
}

TEST(ListView, TheSelectionCardMovesBetweenTheTwoRows)
{
    ListFixture list(6);
    list.view.setAnimated(true);
    // Renders a fresh frame and reads one pixel, 4 px below the top of the row and halfway across,
    // to stand for the row's fill. As a grey value it is a single number that can be ordered.
    const auto selectionFill = [&](const QString& key) {
        QImage frame(list.view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        list.view.viewport()->render(&frame);
        const QRect row = list.view.rowRect(list.rowOf(key)).translated(0, -list.view.verticalScrollBar()->value());
        return qGray(frame.pixel(row.center().x(), row.top() + 4));
    };
    // Read before anything is selected, this is the one end of the scale; the other is read once
    // the first selection has finished moving.
    const int plain = selectionFill("a1");
    list.state.update([](WindowFields& f) { f.selection = QStringLiteral("a1"); });
    list.paint();
    QVariantAnimation& select = list.view.selectionMotion();
    select.setCurrentTime(select.duration());
    const int full = selectionFill("a1");
    // If the two ends were equal, nothing could lie between them and the checks below would say
    // nothing about the motion.
    ASSERT_NE(plain, full);

    list.state.update([](WindowFields& f) { f.selection = QStringLiteral("a2"); });
    list.paint();
    ASSERT_EQ(select.state(), QAbstractAnimation::Running);
    EXPECT_EQ(select.duration(), 120);
    // At 60 of 120 ms the old row is losing its card while the new one gains it, so both lie
    // strictly between the two ends. min and max are used because a selected row may be darker or
    // lighter than a plain one.
    select.setCurrentTime(60);
    for (const QString& key : {QStringLiteral("a1"), QStringLiteral("a2")}) {
        const int half = selectionFill(key);
        EXPECT_GT(half, std::min(plain, full)) << key.toStdString();
        EXPECT_LT(half, std::max(plain, full)) << key.toStdString();
    }
    select.setCurrentTime(select.duration());
    EXPECT_EQ(selectionFill("a1"), plain);
    EXPECT_EQ(selectionFill("a2"), full);
}

namespace {

// The contrast ratio of two colours, from their relative luminance.
double contrast(const QColor& a, const QColor& b)
{
    const auto luminance = [](const QColor& c) {
        // Turns a stored sRGB channel, from 0 to 1, into linear light, which has to happen before
        // the three are weighted and added.
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. Equal colours
    // give 1, and white with black gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

TEST(ListView, TheSelectedRowStandsClearOfTheListInEveryAppearanceAndLook)
{
    struct Case {
        const char* appearance;
        const char* look;
    };
    for (const Case c : {Case{"light", "paper"}, Case{"dark", "paper"}, Case{"light", "open"}, Case{"dark", "open"}}) {
        // Building the fixture resets the defaults, so it has to come before the appearance and
        // look of this case are set.
        ListFixture list(6);
        Defaults::shared().setValue(QStringLiteral("appearance"), QString::fromLatin1(c.appearance));
        Defaults::shared().setValue(QStringLiteral("look"), QString::fromLatin1(c.look));
        list.state.update([](WindowFields& f) { f.selection = QStringLiteral("a1"); });
        list.paint();
        QImage frame(list.view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        list.view.viewport()->render(&frame);
        const auto at = [&](const QString& key) {
            const QRect row = list.view.rowRect(list.rowOf(key)).translated(0, -list.view.verticalScrollBar()->value());
            return QColor(frame.pixel(row.center().x(), row.top() + 4));
        };
        const std::string name = std::string(c.appearance) + " " + c.look;
        // The unselected row must have exactly the list's background, so the contrast checked next
        // is that of the selected row against the list itself.
        EXPECT_EQ(at("a2"), RowLook::current().color(colors::windowBackground)) << name;
        EXPECT_GE(contrast(at("a1"), at("a2")), 1.2) << name;
    }
    // The last case leaves the dark appearance and the open look in the shared defaults, where
    // later tests in the same process would find them.
    Defaults::shared().setValue(QStringLiteral("appearance"), QStringLiteral("light"));
    Defaults::shared().resetForTesting();
}

TEST(ListView, FoldsRepeatedMidwayPaintEachRowOnce)
{
    GroupedList g;
    // Counted while the publication is still open, which gives four; once it is folded the same
    // call would give none.
    const qsizetype group = g.firstGroup().size();
    QVariantAnimation& motion = g.list.view.rowMotion();
    for (int round = 0; round < 6; ++round) {
        g.list.content.togglePublicationFold(g.firstName());
        g.list.paint();
        // Stopping halfway leaves the motion unfinished, so the next toggle turns back rows that
        // are still fading. Rounds 0, 2 and 4 fold, and rounds 1, 3 and 5 open.
        motion.setCurrentTime(motion.duration() / 2);
        g.list.paint();
        QCoreApplication::processEvents();
        const bool folded = round % 2 == 0;
        // Rows that come back are the list's again; only the folded group fades.
        EXPECT_LE(g.list.view.fadingCount(), folded ? group : 0) << "round " << round;
    }
}

TEST(ListView, ASuggestionAndItsSavedArticleTakeTheSelectionTogether)
{
    // This test needs a real library for the suggestion, so it builds its objects without the
    // fixture and has to reset the defaults itself, before it sets its own.
    Defaults::shared().resetForTesting();
    Defaults::shared().setValue(QStringLiteral("dailyReadsTry"), true);
    QTemporaryDir dir;
    Library library(dir.path());
    const Article saved = articles(1).first();
    library.add(saved);
    DailyRead read;
    // The shared address is what ties the suggestion to the saved article; title and site differ.
    read.url = saved.url;
    read.title = QStringLiteral("Suggested today");
    read.site = QStringLiteral("Example");
    library.daily().setItems({read});
    WindowState state(&library);
    ContentView content(state, &library, {});
    ListView view(state, content);
    view.resize(310, 600);
    const auto grayAt = [&](const QString& key) {
        QImage frame(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        view.viewport()->render(&frame);
        for (qsizetype i = 0; i < view.rows().size(); ++i)
            if (view.rows()[i].key() == key) {
                const QRect row = view.rowRect(i).translated(0, -view.verticalScrollBar()->value());
                return qGray(frame.pixel(row.center().x(), row.top() + 4));
            }
        // A missing row is reported by its key, and the 0 only lets the test run on to its next
        // check.
        ADD_FAILURE() << "no row " << key.toStdString();
        return 0;
    };
    const QStringList keys{QStringLiteral("daily:") + read.url.toString(), saved.id};
    view.refresh();
    QHash<QString, int> plain;
    // Kept for each row separately, because the two kinds of row need not have the same fill when
    // nothing is selected.
    for (const QString& key : keys)
        plain[key] = grayAt(key);

    // The selection names the saved article alone, yet the suggestion's row has to light up along
    // with it.
    state.update([&](WindowFields& f) { f.selection = saved.id; });
    view.refresh();
    QVariantAnimation& select = view.selectionMotion();
    // Nothing in this test turns animations on, so it also relies on the list being animated
    // unless told otherwise.
    ASSERT_EQ(select.state(), QAbstractAnimation::Running);
    select.setCurrentTime(60);
    QHash<QString, int> half;
    for (const QString& key : keys)
        half[key] = grayAt(key);
    select.setCurrentTime(select.duration());
    for (const QString& key : keys) {
        const int full = grayAt(key);
        ASSERT_NE(plain[key], full) << key.toStdString();
        EXPECT_GT(half[key], std::min(plain[key], full)) << key.toStdString();
        EXPECT_LT(half[key], std::max(plain[key], full)) << key.toStdString();
    }
}

// A new reading moves the ring over a quarter of a second; a row read to the
// end brings its check mark in over a fifth.
TEST(ListView, AProgressRingMovesToANewReading)
{
    QList<Article> library = articles(3);
    library[0].progress = 0.3;
    // The fixture paints the first reading with animations off, so the rings are at rest and there
    // is an earlier value to move from.
    ListFixture list(library);
    list.view.setAnimated(true);
    EXPECT_EQ(list.view.movingRings(), 0);

    // Two of the three rows change: one ring goes from 0.3 to 0.6, and one article is read to its
    // end. The third is untouched, so the count must be 2.
    library[0].progress = 0.6;
    library[1].readAt = QDateTime::currentDateTime();
    library[1].progress = 1;
    list.state.list().setArticles(library, {});
    list.paint();
    EXPECT_EQ(list.view.movingRings(), 2);
    // Real time has to pass here, since the test sets no clock. 320 ms leaves 70 ms to spare over
    // the longer of the two motions, the quarter of a second.
    QTest::qWait(320);
    EXPECT_EQ(list.view.movingRings(), 0);

    // The same articles are handed over again, so a ring must start only when its reading differs
    // from the last one, not whenever the library is set.
    list.state.list().setArticles(library, {});
    list.paint();
    EXPECT_EQ(list.view.movingRings(), 0) << "an unchanged reading does not move";
}
