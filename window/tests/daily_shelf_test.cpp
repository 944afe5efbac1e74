/*
 * Drives a DailyShelf over a real Library and WindowState, with its fetch, preview lookup, keep
 * and decline operations supplied as lambdas that record their calls in the fixture. A tap or save
 * may reach fetchPreview, which can be held at a gate; opening the gate lets the fetch publish its
 * preview and then answer. The tests then read the shelf's marks, the window's selection and the
 * recorded lists. Suggestions, previews and articles are tied together by URL, so both helpers
 * build on the same base address.
 */
#include "platform/defaults.h"
#include "platform/testing/gate.h"
#include "store/library.h"
#include "suggestions/state/daily.h"
#include "window/daily_shelf.h"
#include "window/window_settings.h"
#include "window/window_state.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QTemporaryDir>


#include <gtest/gtest.h>

#include <memory>

namespace quillmar {
namespace {

using testing::Gate;

// Times count back from a fixed moment, so they don't depend on the clock: article("saved", 1) is
// saved at 08:59 UTC.
Article article(const QString& id, int minutesAgo)
{
    Article a;
    a.id = id;
    a.title = QStringLiteral("Title of ") + id;
    a.site = QStringLiteral("Tides");
    a.url = QUrl(QStringLiteral("https://tides.example/") + id);
    a.wordCount = 500;
    a.savedAt = QDateTime(QDate(2026, 3, 10), QTime(9, 0), Qt::UTC).addSecs(-60 * minutesAgo);
    return a;
}

// suggestion("saved") gets the same URL as article("saved", 1), which ties a suggestion to an
// article already in the library.
DailyRead suggestion(const QString& path)
{
    DailyRead read;
    read.url = QUrl(QStringLiteral("https://tides.example/") + path);
    read.title = path;
    read.site = QStringLiteral("Tides");
    return read;
}

class DailyShelfTest : public ::testing::Test {
protected:
    // Defaults are reset before the shelf is built, so settings left by an earlier test can't
    // reach it.
    void SetUp() override
    {
        Defaults::shared().resetForTesting();
        library = std::make_unique<Library>(dir.path());
        state = std::make_unique<WindowState>(library.get());
        shelf = std::make_unique<DailyShelf>(*state, library.get(), [this](const QUrl& url) { opened.append(url); });
        QObject::connect(shelf.get(), &DailyShelf::motion, [this](ListMotion m) { motions.append(m); });

        DailyShelfOperations daily;
        daily.fetchPreview = [this](QUrl url) -> QCoro::Task<std::optional<Article>> {
            // Recorded before the wait, so a fetch counts as started even while the gate holds it.
            fetched.append(url.path());
            // The wait is for the next signal, so a gate opened earlier doesn't count: a held
            // fetch needs an open() after it has started.
            if (holdFetch)
                co_await qCoro(&fetchGate, &Gate::opened);
            // As the real fetch does: the preview is published, and heard,
            // before the fetch answers.
            if (fetchAnswer) {
                // previewsChanged() runs inside the unfinished fetch. A pending save can therefore
                // be kept here, and the preview may already be gone from the list when the shelf
                // receives the answer.
                previews.append(*fetchAnswer);
                shelf->previewsChanged();
            }
            co_return fetchAnswer;
        };
        daily.findPreview = [this](const QUrl& url) -> std::optional<Article> {
            for (const Article& preview : previews) {
                if (articleURLKey(preview.url) == articleURLKey(url))
                    return preview;
            }
            return std::nullopt;
        };
        daily.keep = [this](const DailyRead& item) -> std::optional<Article> {
            // As the library's keep: the preview becomes an article.
            kept.append(item.url.path());
            // Once kept, the URL no longer has a preview. The article's id, "kept", differs from
            // the preview ids, so a test can see which of the two is selected.
            previews.removeIf([&](const Article& preview) { return articleURLKey(preview.url) == articleURLKey(item.url); });
            Article saved = article(QStringLiteral("kept"), 0);
            saved.url = item.url;
            library->add(saved);
            return saved;
        };
        daily.decline = [this](const DailyRead& item) {
            // The motion comes first, so the list animates the change.
            declined.append({item.url.path(), motions.size()});
        };
        shelf->setOperations(daily);
    }

    const WindowFields& f() const { return state->fields(); }

    // Destruction runs in reverse order: the shelf goes before the state and library it was given,
    // and the folder goes last.
    QTemporaryDir dir;
    std::unique_ptr<Library> library;
    std::unique_ptr<WindowState> state;
    std::unique_ptr<DailyShelf> shelf;
    QList<ListMotion> motions;
    QList<QUrl> opened;
    QStringList fetched;
    // Empty stands for a failed fetch: nothing is published and the shelf gets no article.
    std::optional<Article> fetchAnswer;
    bool holdFetch = false;
    Gate fetchGate;
    QList<Article> previews;
    QStringList kept;
    QList<std::pair<QString, qsizetype>> declined; // with the motions seen by then
};

} // namespace

TEST_F(DailyShelfTest, ShelfTapsFetchSelectAndKeep)
{
    library->add(article("saved", 1));
    const DailyRead savedOne = suggestion("saved");
    const DailyRead fresh = suggestion("fresh");

    shelf->tap(savedOne);
    EXPECT_EQ(f().selection, "saved");
    EXPECT_TRUE(fetched.isEmpty()) << "a saved suggestion is not fetched";

    // "Save to Reading List" before the preview exists: kept once it arrives.
    holdFetch = true;
    // The preview takes the suggestion's URL but keeps its own id, so a selection of "preview-1"
    // would be told apart from "kept".
    Article preview = article("preview-1", 0);
    preview.url = fresh.url;
    fetchAnswer = preview;
    library->daily().setItems({savedOne, fresh});
    shelf->save(fresh);
    // The gate is still closed, so both marks are visible: one for the running fetch, one for the
    // keep that waits on it.
    EXPECT_EQ(shelf->marks().fetching, fresh.url);
    EXPECT_EQ(shelf->marks().keepNext, fresh.url);
    // Resumes the fetch: the preview is published, the shelf keeps it, and only then does the
    // fetch answer with "preview-1".
    fetchGate.open();
    EXPECT_EQ(kept, QStringList{"/fresh"});
    EXPECT_EQ(f().selection, "kept") << "the kept article stays selected, not the preview it replaced";
    EXPECT_EQ(shelf->marks(), DailyShelfMarks{});

    // Kept, a tap selects its article without fetching.
    fetched.clear();
    shelf->tap(fresh);
    EXPECT_EQ(f().selection, "kept");
    EXPECT_TRUE(fetched.isEmpty());

    // A preview opened by a tap is selected once it arrives.
    const DailyRead other = suggestion("other");
    Article otherPreview = article("preview-2", 0);
    otherPreview.url = other.url;
    fetchAnswer = otherPreview;
    library->daily().setItems({savedOne, fresh, other});
    // holdFetch is still set, so this fetch waits for a second open().
    shelf->tap(other);
    fetchGate.open();
    EXPECT_EQ(f().selection, "preview-2");
    // Still one entry: a tap shows the preview without keeping it.
    EXPECT_EQ(kept, QStringList{"/fresh"});
}

TEST_F(DailyShelfTest, AFailedFetchStopsSpinningAndDropsTheKeep)
{
    // fetchAnswer is never set in this test, so both fetches fail.
    const DailyRead item = suggestion("unreachable");
    library->daily().setItems({item});
    // With held false the fetch ends without waiting and the open() below has nothing to resume;
    // with held true the failure arrives only on open().
    for (const bool held : {false, true}) {
        holdFetch = held;
        shelf->save(item);
        fetchGate.open();
        EXPECT_EQ(shelf->marks(), DailyShelfMarks{}) << (held ? "after a wait" : "at once");
        // A preview of it turning up later keeps nothing.
        Article late = article("preview-late", 0);
        late.url = item.url;
        previews = {late};
        shelf->previewsChanged();
        EXPECT_TRUE(kept.isEmpty());
        // Without this the second pass would start with a preview already there for the same URL.
        previews.clear();
    }
    EXPECT_FALSE(f().selection);
}

TEST_F(DailyShelfTest, ChangesOfTheShelfComeWithTheirMotions)
{
    const DailyRead one = suggestion("one");
    const DailyRead two = suggestion("two");
    library->daily().setItems({one});
    // Gives the shelf a first count of one, against which the later changes are measured.
    shelf->rows();
    EXPECT_TRUE(motions.isEmpty()) << "the first rows are no change";

    struct Case {
        const char* what;
        std::function<void()> step;
        QList<ListMotion> motions;
    };
    // The cases build on each other: the count goes from one to two, stays at two in a new order,
    // then drops to one. The decline lambda only records, so it removes nothing and the decline
    // motion is expected alone.
    const Case cases[] = {
        {"a suggestion arriving", [&] { library->daily().setItems({one, two}); }, {motion::dailyCount}},
        {"the same number again", [&] { library->daily().setItems({two, one}); }, {}},
        {"a suggestion leaving", [&] { library->daily().setItems({two}); }, {motion::dailyCount}},
        {"Not for Me", [&] { shelf->decline(two); }, {motion::decline}},
        {"the fold", [&] { shelf->toggleFold(); }, {motion::fold}},
    };
    for (const Case& c : cases) {
        motions.clear();
        c.step();
        shelf->rows();
        EXPECT_EQ(motions, c.motions) << c.what;
    }
    // Stops the test on an empty list, where first() must not be called.
    ASSERT_EQ(declined.size(), 1);
    // The list was cleared just before the step, so 1 means the decline motion had already been
    // heard when the operation ran; 0 would mean the wrong order.
    EXPECT_EQ(declined.first(), std::make_pair(QStringLiteral("/two"), qsizetype(1)));
    EXPECT_TRUE(shelf->folded());
}

TEST_F(DailyShelfTest, NewSuggestionsRedrawTheWindow)
{
    int redraws = 0;
    QObject::connect(state.get(), &WindowState::changed, [&] { ++redraws; });
    library->daily().setItems({suggestion("one")});
    // One change of the items must give exactly one signal, with no call to rows() needed to bring
    // it about.
    EXPECT_EQ(redraws, 1);
}

TEST_F(DailyShelfTest, OnlyAWebAddressOpensInTheBrowser)
{
    DailyRead script = suggestion("x");
    script.url = QUrl(QStringLiteral("javascript:alert(1)"));
    shelf->openInBrowser(script);
    shelf->openInBrowser(suggestion("page"));
    // Both addresses went through the same call, so a list holding only the page shows that one
    // was dropped and the other passed on.
    EXPECT_EQ(opened, QList<QUrl>{suggestion("page").url});
}

} // namespace quillmar
