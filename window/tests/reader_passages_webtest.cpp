// Passages in the reader of the live window, as a person meets them: a note
// typed on a highlight, and an article opened for a passage (a search's
// result, a highlight chosen on the Highlights tab) showing that passage.
#include "platform/defaults.h"
#include "platform/notification_center.h"
#include "platform/testing/ci.h"
#include "reader/reader_command.h"
#include "reader/views/reader_view.h"
#include "store/library.h"
#include "window/content_view.h"
#include "window/views/field_rows.h"
#include "window/views/list_view.h"
#include "window/views/main_window.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

using namespace quillmar;

namespace {

class PassageDesktop final : public Desktop {
public:
    void open(const QUrl&) override {}
};

Article passageArticle(const QString& id, const QString& body)
{
    Article a;
    a.id = id;
    a.title = QStringLiteral("Passages of ") + id;
    a.url = QUrl(QStringLiteral("https://example.com/") + id);
    a.body = body;
    a.wordCount = 2000;
    a.savedAt = QDateTime::currentDateTime().addSecs(-60);
    return a;
}

// Paragraphs enough to scroll and page through, `special` standing in for
// the paragraph of each index it names.
QString passageBody(const std::map<int, QString>& special)
{
    QStringList paragraphs;
    for (int i = 0; i < 70; ++i) {
        const auto it = special.find(i);
        paragraphs << (it != special.end() ? it->second
                                            : QStringLiteral("Paragraph %1 runs on about the tide tables, the weather "
                                                             "over the estuary and the boats that wait for both.")
                                                  .arg(i));
    }
    return paragraphs.join(QStringLiteral("\n\n")) + QLatin1Char('\n');
}

// The live window over its own library, shown and active.
struct PassageWindow {
    QTemporaryDir dir;
    Library library{dir.path()};
    PassageDesktop desktop;
    std::unique_ptr<MainWindow> window;

    explicit PassageWindow(const QList<Article>& articles)
    {
        for (const Article& a : articles)
            library.add(a);
        window = std::make_unique<MainWindow>(&library, &desktop);
        window->setAnimated(false);
        QSignalSpy painted(window.get(), &MainWindow::listPainted);
        window->resize(1100, 760);
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        EXPECT_TRUE(painted.count() > 0 || painted.wait(10000));
        QSignalSpy ready(window->reader(), &ReaderView::pageReady);
        EXPECT_TRUE(window->reader()->isPageReady() || ready.wait(20000));
    }

    QWidget* page() { return window->reader()->focusProxy() ? window->reader()->focusProxy() : window->reader(); }

    // The script's answer in the reader's page.
    QVariant inPage(const QString& script)
    {
        // Held by the answer too: a late answer writes to no one's stack.
        const auto answer = std::make_shared<std::optional<QVariant>>();
        window->reader()->page()->runJavaScript(script, [answer](const QVariant& value) { *answer = value; });
        if (!QTest::qWaitFor([&] { return answer->has_value(); }, quillmar::testing::testDeadlineMs(10000)))
            return QVariant();
        return answer->value_or(QVariant());
    }

    // Waits until the page answers true.
    bool pageShows(const QString& script)
    {
        return QTest::qWaitFor([&] { return inPage(script).toBool(); }, quillmar::testing::testDeadlineMs(20000));
    }

    // The centre of the first element the selector finds, in the page.
    QPoint centreOf(const QString& selector)
    {
        const QVariantList at = inPage(QStringLiteral("(function(){var e=document.querySelector('%1'); if(!e) return [];"
                                                      "var r=e.getClientRects()[0]; return [r.left+r.width/2, r.top+r.height/2];})()")
                                           .arg(selector))
                                    .toList();
        return at.size() == 2 ? QPoint(at[0].toInt(), at[1].toInt()) : QPoint(-1, -1);
    }

    void click(const QPoint& at) { QTest::mouseClick(page(), Qt::LeftButton, {}, at); }

    // Opens the search field as Ctrl+F does, types the text and presses
    // Return; answers the field.
    QLineEdit* searchFor(const char* typed)
    {
        NotificationCenter::shared().post(QString::fromLatin1(readerCommandNotification),
                                          QVariant::fromValue(ReaderCommand::find));
        QLineEdit* field = window->list()->searchRow()->field();
        EXPECT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }, quillmar::testing::testDeadlineMs(10000)));
        QTest::keyClicks(field, typed);
        QTest::keyClick(field, Qt::Key_Return);
        return field;
    }

    void clickRow(const std::function<bool(const ListRow&)>& test)
    {
        ListView& list = *window->list();
        for (qsizetype i = 0; i < list.rows().size(); ++i) {
            if (!test(list.rows()[i]))
                continue;
            const QPoint at = list.rowRect(i).center() - QPoint(0, list.verticalScrollBar()->value());
            QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at);
            return;
        }
        ADD_FAILURE() << "no such row";
    }

    std::optional<QString> noteOf(const QString& id)
    {
        const std::optional<Article> a = library.article(id);
        return a && !a->highlights.isEmpty() ? a->highlights.first().note : std::nullopt;
    }
};

const QString editorShown = QStringLiteral("!document.getElementById('note-editor').hidden");
const QString editorGone = QStringLiteral("document.getElementById('note-editor').hidden");

} // namespace

// What is typed on a highlight is kept when the box closes by a click
// elsewhere, by Escape or by another article; clearing the text takes the
// note away.
TEST(ReaderPassages, ANoteTypedOnAHighlightIsKeptWhenTheBoxCloses)
{
    Defaults::shared().resetForTesting();
    Article noted = passageArticle(QStringLiteral("noted"),
                                   QStringLiteral("The first paragraph speaks of lamps and long evenings.\n\n"
                                                  "A second paragraph about the morning light.\n"));
    noted.highlights = {Highlight{QStringLiteral("morning light"), 1, std::nullopt}};
    PassageWindow live({noted, passageArticle(QStringLiteral("other"), QStringLiteral("Something else.\n"))});
    live.window->state().update([](WindowFields& f) { f.selection = QStringLiteral("noted"); });
    ASSERT_TRUE(live.pageShows(QStringLiteral("!!document.querySelector('#body mark.hl')")));

    // Typed, then a click on other words of the article.
    live.click(live.centreOf(QStringLiteral("#body mark.hl")));
    ASSERT_TRUE(live.pageShows(editorShown));
    QTest::keyClicks(live.page(), "lamps matter");
    ASSERT_TRUE(live.pageShows(QStringLiteral("document.querySelector('#note-editor textarea').value === 'lamps matter'")));
    live.click(live.centreOf(QStringLiteral("#body p")));
    ASSERT_TRUE(live.pageShows(editorGone));
    ASSERT_TRUE(QTest::qWaitFor([&] { return live.noteOf("noted").has_value(); }, quillmar::testing::testDeadlineMs(10000)));
    EXPECT_EQ(live.noteOf("noted"), QString("lamps matter"));
    EXPECT_TRUE(live.pageShows(QStringLiteral("!!document.querySelector('#body mark.hl.noted')")))
        << "the highlight shows it has a note";

    // Changed, then Escape at once, and after typing has rested and the
    // note was kept: Escape closes the box with the note as typed, and the
    // box opened again shows it.
    for (const char* added : {" a lot", " indeed"}) {
        SCOPED_TRACE(added);
        const QString before = live.noteOf("noted").value_or(QString());
        const QString typed = before + QString::fromLatin1(added);
        live.click(live.centreOf(QStringLiteral("#body mark.hl")));
        ASSERT_TRUE(live.pageShows(editorShown));
        EXPECT_EQ(live.inPage(QStringLiteral("document.querySelector('#note-editor textarea').value")).toString(), before);
        QTest::keyClick(live.page(), Qt::Key_End);
        QTest::keyClicks(live.page(), added);
        ASSERT_TRUE(live.pageShows(QStringLiteral("document.querySelector('#note-editor textarea').value === '%1'").arg(typed)));
        if (QLatin1String(added) == QLatin1String(" indeed")) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return live.noteOf("noted") == typed; }, quillmar::testing::testDeadlineMs(10000)));
        }
        QTest::keyClick(live.page(), Qt::Key_Escape);
        ASSERT_TRUE(live.pageShows(editorGone));
        EXPECT_TRUE(QTest::qWaitFor([&] { return live.noteOf("noted") == typed; }, quillmar::testing::testDeadlineMs(10000)))
            << live.noteOf("noted").value_or("(none)").toStdString();
        QTest::qWait(500);
        EXPECT_EQ(live.noteOf("noted").value_or("(none)").toStdString(), typed.toStdString()) << "the note went back after Escape";
        live.click(live.centreOf(QStringLiteral("#body mark.hl")));
        ASSERT_TRUE(live.pageShows(editorShown));
        EXPECT_EQ(live.inPage(QStringLiteral("document.querySelector('#note-editor textarea').value")).toString(), typed);
        QTest::keyClick(live.page(), Qt::Key_Escape);
        ASSERT_TRUE(live.pageShows(editorGone));
    }
    const QString kept = live.noteOf("noted").value_or(QString());

    // The text cleared, then Escape: the note is gone.
    live.click(live.centreOf(QStringLiteral("#body mark.hl")));
    ASSERT_TRUE(live.pageShows(editorShown));
    QTest::keyClick(live.page(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(live.page(), Qt::Key_Delete);
    ASSERT_TRUE(live.pageShows(QStringLiteral("document.querySelector('#note-editor textarea').value === ''")));
    QTest::keyClick(live.page(), Qt::Key_Escape);
    ASSERT_TRUE(live.pageShows(editorGone));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !live.noteOf("noted").has_value(); }, quillmar::testing::testDeadlineMs(10000)))
        << live.noteOf("noted").value_or("(none)").toStdString();
    EXPECT_TRUE(live.pageShows(QStringLiteral("!document.querySelector('#body mark.hl.noted')")))
        << "the highlight still shows a note";

    // Written again for the step below.
    live.click(live.centreOf(QStringLiteral("#body mark.hl")));
    ASSERT_TRUE(live.pageShows(editorShown));
    QTest::keyClicks(live.page(), kept);
    QTest::keyClick(live.page(), Qt::Key_Escape);
    ASSERT_TRUE(live.pageShows(editorGone));
    ASSERT_TRUE(QTest::qWaitFor([&] { return live.noteOf("noted") == kept; }, quillmar::testing::testDeadlineMs(10000)));

    // Changed, then another article chosen in the list.
    live.click(live.centreOf(QStringLiteral("#body mark.hl")));
    ASSERT_TRUE(live.pageShows(editorShown));
    QTest::keyClick(live.page(), Qt::Key_End);
    QTest::keyClicks(live.page(), " too");
    ASSERT_TRUE(live.pageShows(QStringLiteral("document.querySelector('#note-editor textarea').value.endsWith('too')")));
    live.clickRow([](const ListRow& row) { return row.article && row.article->id == QLatin1String("other"); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return live.window->state().fields().selection == QStringLiteral("other"); },
                                quillmar::testing::testDeadlineMs(10000)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return live.noteOf("noted") == kept + QStringLiteral(" too"); },
                                quillmar::testing::testDeadlineMs(10000)))
        << live.noteOf("noted").value_or("(none)").toStdString();
}

// An article opened for a passage shows it, in scrolling and in pages,
// whatever place it was stored at: a search's result opened with Return,
// and a highlight chosen on the Highlights tab.
TEST(ReaderPassages, AnArticleOpenedForAPassageShowsIt)
{
    // The passage on screen: in the window, on the page shown.
    const QString onScreen = QStringLiteral(
        "(function(){var m=document.querySelector('#body mark.find'); if(!m) return false;"
        "var r=m.getBoundingClientRect(); return r.width>0 && r.left>=0 && r.right<=innerWidth"
        " && r.top>=0 && r.bottom<=innerHeight;})()");
    for (const char* mode : {"scroll", "pages"}) {
        SCOPED_TRACE(mode);
        Defaults::shared().resetForTesting();
        Defaults::shared().setValue(QStringLiteral("readingMode"), QString::fromLatin1(mode));
        Article far = passageArticle(QStringLiteral("far"),
                                     passageBody({{48, QStringLiteral("Out on the flats the heron stood in the shallows.")},
                                                  {60, QStringLiteral("Then a kingfisher flashed past the moorings.")}}));
        far.place = QStringLiteral("2:0.000");
        far.progress = 0.03;
        far.highlights = {Highlight{QStringLiteral("a kingfisher flashed past"), 1, std::nullopt}};
        PassageWindow live({far, passageArticle(QStringLiteral("near"), QStringLiteral("A short one.\n"))});
        live.window->state().update([](WindowFields& f) { f.selection = QStringLiteral("near"); });
        ASSERT_TRUE(live.pageShows(QStringLiteral("document.getElementById('title').textContent.endsWith('near')")));

        // The search, typed and submitted with Return.
        QLineEdit* field = live.searchFor("heron stood");
        ASSERT_TRUE(QTest::qWaitFor([&] { return live.window->state().fields().selection == QStringLiteral("far"); },
                                    quillmar::testing::testDeadlineMs(10000)));
        EXPECT_TRUE(live.pageShows(onScreen)) << "the match is off screen";
        QTest::qWait(1000);
        EXPECT_TRUE(live.inPage(onScreen).toBool()) << "the match went off screen again";
        EXPECT_EQ(live.inPage(QStringLiteral("document.querySelector('#body mark.find').textContent")).toString(),
                  "heron stood");

        // The search cleared, another article read, then the highlight chosen.
        QTest::keyClick(field, Qt::Key_Escape);
        live.clickRow([](const ListRow& row) { return row.article && row.article->id == QLatin1String("near"); });
        ASSERT_TRUE(live.pageShows(QStringLiteral("document.getElementById('title').textContent.endsWith('near')")));
        live.window->content().showTab(QStringLiteral("Highlights"));
        live.clickRow([](const ListRow& row) { return row.kind == ListRowKind::highlight; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return live.window->state().fields().selection == QStringLiteral("far"); },
                                    quillmar::testing::testDeadlineMs(10000)));
        EXPECT_TRUE(live.pageShows(onScreen)) << "the highlight is off screen";
        QTest::qWait(1000);
        EXPECT_TRUE(live.inPage(onScreen).toBool()) << "the highlight went off screen again";
        EXPECT_EQ(live.inPage(QStringLiteral("document.querySelector('#body mark.find').closest('mark.hl') !== null")).toBool(), true);
    }
    Defaults::shared().resetForTesting();
}

// A phrase searched as it reads, across the emphasis and link between its
// words, opens with Return on the phrase found, on screen.
TEST(ReaderPassages, APhraseSearchedAcrossItsMarksIsShownFound)
{
    const QString found = QStringLiteral(
        "(function(){var m=Array.from(document.querySelectorAll('#body mark.find')); if(!m.length) return '';"
        "var r=m[0].getBoundingClientRect(); if(!(r.width>0 && r.top>=0 && r.bottom<=innerHeight)) return 'off screen';"
        "return m.map(function(e){return e.textContent;}).join('');})()");
    Article far = passageArticle(QStringLiteral("far"),
                                 passageBody({{48, QStringLiteral("Out on the flats the *heron* [stood](https://example.org/heron) in the shallows.")}}));
    PassageWindow live({far, passageArticle(QStringLiteral("near"), QStringLiteral("A short one.\n"))});
    live.window->state().update([](WindowFields& f) { f.selection = QStringLiteral("near"); });
    ASSERT_TRUE(live.pageShows(QStringLiteral("document.getElementById('title').textContent.endsWith('near')")));
    live.searchFor("the heron stood in");
    ASSERT_TRUE(QTest::qWaitFor([&] { return live.window->state().fields().selection == QStringLiteral("far"); },
                                quillmar::testing::testDeadlineMs(10000)))
        << "the search did not list the article first";
    EXPECT_TRUE(live.pageShows(found + QStringLiteral(" === 'the heron stood in'")))
        << live.inPage(found).toString().toStdString();
}

// The highlight open in the reader, chosen again on the Highlights tab after
// the person read away from it, is brought back into view, in scrolling and
// in pages; so is a search's match when its article's row is chosen again.
TEST(ReaderPassages, TheOpenHighlightChosenAgainComesBackIntoView)
{
    const QString onScreen = QStringLiteral(
        "(function(){var m=document.querySelector('#body mark.find'); if(!m) return false;"
        "var r=m.getBoundingClientRect(); return r.width>0 && r.left>=0 && r.right<=innerWidth"
        " && r.top>=0 && r.bottom<=innerHeight;})()");
    struct Case {
        const char* mode;
        Qt::Key away;  // how the person reads away from the passage
        bool searched; // found by a search, chosen again by the article's row
    };
    for (const Case& c : {Case{"scroll", Qt::Key_Home, false}, Case{"pages", Qt::Key_Left, false},
                          Case{"scroll", Qt::Key_Home, true}, Case{"pages", Qt::Key_Left, true}}) {
        SCOPED_TRACE(std::string(c.mode) + (c.searched ? ", searched" : ", highlight"));
        Defaults::shared().resetForTesting();
        Defaults::shared().setValue(QStringLiteral("readingMode"), QString::fromLatin1(c.mode));
        Article far = passageArticle(QStringLiteral("far"),
                                     passageBody({{60, QStringLiteral("Then a kingfisher flashed past the moorings.")}}));
        far.highlights = {Highlight{QStringLiteral("a kingfisher flashed past"), 1, std::nullopt}};
        PassageWindow live({far});
        const auto chooseAgain = [&] {
            if (c.searched)
                live.clickRow([](const ListRow& row) { return row.kind == ListRowKind::article; });
            else
                live.clickRow([](const ListRow& row) { return row.kind == ListRowKind::highlight; });
        };
        if (c.searched) {
            live.searchFor("kingfisher flashed");
        } else {
            live.window->content().showTab(QStringLiteral("Highlights"));
            chooseAgain();
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return live.window->state().fields().selection == QStringLiteral("far"); },
                                    quillmar::testing::testDeadlineMs(10000)));
        ASSERT_TRUE(live.pageShows(onScreen)) << "the passage is off screen";

        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            // Read away, with keys into the page.
            for (int press = 0; press < 8 && live.inPage(onScreen).toBool(); ++press) {
                QTest::keyClick(live.page(), c.away);
                (void)QTest::qWaitFor([&] { return !live.inPage(onScreen).toBool(); },
                                      quillmar::testing::testDeadlineMs(500));
            }
            ASSERT_FALSE(live.inPage(onScreen).toBool()) << "the keys did not move away from the passage";

            chooseAgain();
            EXPECT_TRUE(live.pageShows(onScreen)) << "the passage stayed off screen";
            EXPECT_EQ(live.window->state().fields().selection, QStringLiteral("far"));
            EXPECT_EQ(live.inPage(QStringLiteral("document.querySelectorAll('#body mark.find').length")).toInt(), 1);
        }
    }
    Defaults::shared().resetForTesting();
}
