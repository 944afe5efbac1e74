#include "list/search_text.h"
#include "platform/defaults.h"
#include "window/content_view.h"
#include "window/views/list_view.h"
#include "window/window_settings.h"
#include "window/window_state.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QScrollBar>

#include <gtest/gtest.h>

using namespace quillmar;

namespace {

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
    WindowState state;
    ContentView content{state, nullptr, {}};
    ListView view{state, content};

    explicit ListFixture(int count) : ListFixture(articles(count)) {}
    explicit ListFixture(const QList<Article>& library)
    {
        Defaults::shared().resetForTesting();
        state.list().setArticles(library, {});
        view.setAnimated(false);
        view.resize(310, 600);
        paint();
    }
    // Reads the rows again and paints them, as the window does after a change.
    void paint()
    {
        view.refresh();
        QImage frame(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        view.viewport()->render(&frame);
    }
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
    EXPECT_LT(list.view.measuredCount(), 40);
}

TEST(ListView, ScrollingToAnArticleBringsItsRowIntoViewBelowThePinnedHeader)
{
    ListFixture list(2000);
    list.view.scrollToKey(QStringLiteral("a1500"), false);
    const int top = list.view.verticalScrollBar()->value();
    ASSERT_GT(top, 0);
    const QRect row = list.view.rowRect(list.rowOf(QStringLiteral("a1500")));
    EXPECT_GE(row.top(), top);
    EXPECT_LE(row.bottom(), top + list.view.viewport()->height());
    // Deep inside a run its header is pinned over the top of the view.
    const std::optional<qsizetype> pinned = list.view.pinnedHeader();
    ASSERT_TRUE(pinned);
    EXPECT_EQ(list.view.rows()[*pinned].kind, ListRowKind::runHeader);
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
    library[1].title = QStringLiteral("The needle in the title");
    return library;
}

TEST(ListView, SearchRowsShowTheirOwnSnippetMadeOnlyAsTheyComeIntoView)
{
    ListFixture list(searchLibrary(3000));
    const int plainHeight = list.view.rowRect(list.rowOf(QStringLiteral("a0"))).height();

    list.content.setQuery(QStringLiteral("needle"));
    list.paint();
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
        EXPECT_EQ(list.view.snippet(i), searchSnippet(*row.article, *query)) << row.key().toStdString();
        EXPECT_TRUE(list.view.snippet(i).value_or(QString()).contains(QStringLiteral("article ") + row.article->id.mid(1)));
    }
    EXPECT_GT(articleRows, 5);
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
    setting::groupByPublication.set(true);
    list.paint();
    list.view.setAnimated(true);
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
        const QPoint at = list.view.rowRect(index).center() - QPoint(0, list.view.verticalScrollBar()->value());
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, QPointF(at), QPointF(list.view.viewport()->mapToGlobal(at)), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(list.view.viewport(), &event);
        }
        list.paint();
    };
    struct Case {
        bool openAfter;
    };
    for (const Case c : {Case{false}, Case{true}}) {
        tap();
        ASSERT_TRUE(header());
        EXPECT_EQ(header()->publication->open, c.openAfter);
        EXPECT_EQ(list.view.turningHeader(), key);
        QVariantAnimation& turn = list.view.chevronTurn();
        EXPECT_EQ(turn.endValue().toDouble(), c.openAfter ? 1.0 : 0.0);
        turn.setCurrentTime(turn.duration());
        EXPECT_EQ(turn.currentValue().toDouble(), c.openAfter ? 1.0 : 0.0);
        EXPECT_FALSE(list.view.turningHeader()) << "at rest the chevron follows the fold alone";
    }
}
