/*
 * Tests how ContentView deletes, reorders and follows publications and learns their pace, without
 * any widget. The fixture joins a Library, a WindowState and the view, and gives the view follow
 * and pace services that work on plain sets. The slow services are coroutines that stop at a Gate,
 * so a test can look at the state while work is under way and then open the gate to finish it.
 * Results are read from the window's fields, the library and the fixture's records.
 */
#include "platform/defaults.h"
#include "platform/testing/gate.h"
#include "store/library.h"
#include "window/content_view.h"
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

// Times count back from a fixed nine o'clock, so the order never depends on the clock: minutesAgo
// 2 is 08:58. The host is the site in lower case, so "Harbour" and "harbour" share one.
Article article(const QString& id, const QString& site, int minutesAgo)
{
    Article a;
    a.id = id;
    a.title = QStringLiteral("Title of ") + id;
    a.site = site;
    a.url = QUrl(QStringLiteral("https://") + site.toLower() + QStringLiteral(".example/") + id);
    a.wordCount = 500;
    a.savedAt = QDateTime(QDate(2026, 3, 10), QTime(9, 0), Qt::UTC).addSecs(-60 * minutesAgo);
    return a;
}

// The library, the state and the view are declared in the order they depend on each other, so the
// view is destroyed before the two it refers to.
class PublicationsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Defaults::shared().resetForTesting();
        library = std::make_unique<Library>(dir.path());
        state = std::make_unique<WindowState>(library.get());
        view = std::make_unique<ContentView>(*state, library.get(), ContentView::Services{});

        PublicationServices follows;
        // Names are stored and looked up in lower case, which makes following ignore the letter
        // case.
        follows.isFollowing = [this](const QString& name) { return followed.contains(name.toLower()); };
        // The name is taken by value because the coroutine outlives the call that starts it.
        // feedFound is read only after the gate opens.
        follows.followSource = [this](QString name, QUrl) -> QCoro::Task<bool> {
            co_await qCoro(&followGate, &Gate::opened);
            if (feedFound)
                followed.insert(name.toLower());
            co_return feedFound;
        };
        // Counts its calls, so a test can tell one read for a whole frame from one read per
        // header.
        follows.readPace = [this] {
            ++paceReads;
            PublicationServices::Pace pace;
            pace.isPaced = [this](const QUrl& url) { return paced.contains(url.host()); };
            pace.isFast = [](const QUrl&) { return false; };
            return pace;
        };
        // The host is noted in learning before the gate and in paced after it. A host in the first
        // only is a measurement still under way.
        follows.learnPace = [this](QUrl source) -> QCoro::Task<> {
            learning.append(source.host());
            co_await qCoro(&paceGate, &Gate::opened);
            paced.insert(source.host());
        };
        view->setPublicationServices(follows);

    }

    const WindowFields& f() const { return state->fields(); }

    QTemporaryDir dir;
    std::unique_ptr<Library> library;
    std::unique_ptr<WindowState> state;
    std::unique_ptr<ContentView> view;
    QSet<QString> followed;
    bool feedFound = false;
    Gate followGate;
    QSet<QString> paced;
    QStringList learning;
    int paceReads = 0;
    Gate paceGate;
};

} // namespace

TEST_F(PublicationsTest, DeletingAPublicationClearsTheSelectionFirst)
{
    library->add(article("h1", "Harbour", 1));
    library->add(article("h2", "harbour", 2));
    library->add(article("t1", "Tides", 3));
    state->update([](WindowFields& fields) { fields.selection = QStringLiteral("h2"); });
    view->askDeletePublication("Harbour");
    EXPECT_EQ(view->deletingPublicationCount(), 2) << "matched ignoring case";

    // The marker tells "no change seen yet" from "no selection". If the library never reported a
    // change, the marker would stay and the check against nullopt would fail. Only the first
    // change is recorded, since the selection must be gone by then.
    std::optional<QString> selectionAtFirstDelete = QStringLiteral("unset");
    QObject::connect(library.get(), &Library::changed, [&] {
        if (selectionAtFirstDelete == QStringLiteral("unset"))
            selectionAtFirstDelete = state->fields().selection;
    });
    view->confirmDeletePublication();
    EXPECT_EQ(selectionAtFirstDelete, std::nullopt) << "the reader lets go before the files go";
    ASSERT_EQ(library->articles().size(), 1);
    EXPECT_EQ(library->articles().first().id, "t1");
    EXPECT_FALSE(f().deletingPublication);

    // Nothing of the publication is left, so the count is 0, and the question can still be
    // dismissed.
    view->askDeletePublication("Harbour");
    EXPECT_EQ(view->deletingPublicationCount(), 0);
    view->dismissDeletePublication();
    EXPECT_FALSE(f().deletingPublication);
}

TEST_F(PublicationsTest, DroppingAHeaderMovesOnlyShownPublications)
{
    library->add(article("a", "Alpha", 1));
    library->add(article("b", "Beta", 2));
    library->add(article("c", "Gamma", 3));
    setting::groupByPublication.set(true);
    state->update([](WindowFields& fields) { fields.showArchive = true; }); // no runs
    state->update([](WindowFields& fields) { fields.showArchive = false; });

    // An address or an empty drop names no shown publication and is refused.
    EXPECT_FALSE(view->dropPublication({"https://beta.example/"}, "Alpha"));
    EXPECT_FALSE(view->dropPublication({}, "Alpha"));
    EXPECT_TRUE(library->publicationOrder().isEmpty()) << "refused drops leave the order alone";
    EXPECT_TRUE(view->dropPublication({"Gamma"}, "Gamma")) << "onto itself: accepted, nothing moves";
    EXPECT_TRUE(library->publicationOrder().isEmpty());
    // The dropped publication goes before the one it lands on: alpha, beta, gamma becomes gamma,
    // alpha, beta. The order is kept in lower case.
    EXPECT_TRUE(view->dropPublication({"Gamma"}, "Alpha"));
    EXPECT_EQ(library->publicationOrder(), (QStringList{"gamma", "alpha", "beta"}));

    view->setDropTarget(true, "Alpha");
    view->setDropTarget(true, "Beta");
    // Entering Beta can come before leaving Alpha, so a leave clears the target only when it names
    // the current one.
    view->setDropTarget(false, "Alpha");
    EXPECT_EQ(f().dropTarget, "Beta") << "a late leave of the header before keeps the line";
    view->setDropTarget(false, "Beta");
    EXPECT_FALSE(f().dropTarget);
}

TEST_F(PublicationsTest, FollowingWithoutAFeedOpensTheCannotFollowAlert)
{
    for (const bool found : {false, true}) {
        feedFound = found;
        view->setPublicationFollowed(true, "Harbour", QUrl("https://harbour.example/a"));
        EXPECT_FALSE(f().cannotFollow) << "not before the follow ends";
        // The follow waits for the gate's signal and not for a lasting state, so each round has to
        // open it again.
        followGate.open();
        EXPECT_EQ(f().cannotFollow.has_value(), !found);
        view->dismissCannotFollow();
    }
    EXPECT_TRUE(followed.contains("harbour"));
    PublicationHeaderRow header;
    header.name = "HARBOUR";
    header.source = QUrl("https://harbour.example/a");
    EXPECT_EQ(view->publicationMenu(header).following, true) << "whatever the letter case";
}

TEST_F(PublicationsTest, PaceIsLearnedOnlyForShownHeadersWithASource)
{
    // One of the two hosts already has a pace, so only the other may be measured.
    paced.insert("known.example");
    view->headersShown({QUrl("https://harbour.example/a"), QUrl("https://known.example/b")});
    EXPECT_EQ(learning, QStringList{"harbour.example"}) << "a paced publisher is not measured again";
    EXPECT_EQ(paceReads, 1) << "the settings are read once for the frame";
    view->headersShown({QUrl("https://harbour.example/a")});
    EXPECT_EQ(learning.size(), 1) << "still waiting: not started twice";
    view->headersShown({});
    EXPECT_TRUE(view->paceWaits().isEmpty()) << "off screen: the header stops waiting";

    int learned = 0;
    QObject::connect(view.get(), &ContentView::paceLearned, [&] { ++learned; });
    // No header waits any more, so the finished measurement stores its pace but does not announce
    // it.
    paceGate.open();
    EXPECT_TRUE(paced.contains("harbour.example")) << "the measurement still records its pace";
    EXPECT_EQ(learned, 0) << "and the answer is dropped";
}

} // namespace quillmar
