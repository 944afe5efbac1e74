/*
 * Checks the counter that decides whether a page whose renderer died is loaded again. stopped()
 * reports a death and answers whether to reload, working() clears the run of deaths, and chosen()
 * answers whether picking an article calls for a new load.
 */
#include "reader/renderer_restarts.h"

#include <gtest/gtest.h>

using namespace quillmar;

TEST(RendererRestarts, ThePageComesBackUntilOneArticleKeepsKillingIt)
{
    RendererRestarts restarts;
    const QString a = "2024-05-01-a";
    for (int i = 0; i < RendererRestarts::MostInARow; ++i)
        EXPECT_TRUE(restarts.stopped(a)) << "death " << i + 1;
    EXPECT_FALSE(restarts.stopped(a)) << "one more on the same article";
    EXPECT_TRUE(restarts.givenUp());
    EXPECT_FALSE(restarts.chosen(a)) << "the same article again changes nothing";
    // A different article ends the given-up state and asks for a load. The next choice finds that
    // state gone and asks for none.
    EXPECT_TRUE(restarts.chosen(QString("2024-05-01-b")));
    EXPECT_FALSE(restarts.givenUp());
    EXPECT_FALSE(restarts.chosen(QString("2024-05-01-c"))) << "a working page is not loaded again";
}

TEST(RendererRestarts, DeathsCountOnlyInARowOnOneArticle)
{
    RendererRestarts restarts;
    const QString a = "2024-05-01-a";
    const QString b = "2024-05-01-b";
    // Reading between deaths, or another article, starts the count afresh.
    for (int i = 0; i < 10; ++i) {
        EXPECT_TRUE(restarts.stopped(a));
        restarts.working();
    }
    // The article changes on every pass, so each death starts a new run and the count stays at 1.
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(restarts.stopped(i % 2 ? a : b));
    EXPECT_EQ(restarts.inARow(), 1);

    // A page showing nothing is one more "article".
    RendererRestarts empty;
    for (int i = 0; i < RendererRestarts::MostInARow; ++i)
        EXPECT_TRUE(empty.stopped(std::nullopt));
    // No article equals no article, so these deaths add up as they would for one id.
    EXPECT_FALSE(empty.stopped(std::nullopt));
    EXPECT_FALSE(empty.chosen(std::nullopt));
    EXPECT_TRUE(empty.chosen(a));
}
