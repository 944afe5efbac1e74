#include "platform/notification_center.h"
#include "reader/reader_command.h"
#include "reader/tests/support/reader_harness.h"
#include "reader/views/reader_bridge.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace quillmar;
using quillmar::testing::ReaderHarness;
using quillmar::testing::sampleArticle;

TEST(ReaderView, ReadyThenShowsTheArticle)
{
    ReaderHarness h;
    QStringList sent;
    QObject::connect(h.view.get(), &ReaderView::scriptSent, [&](const QString& s) { sent << s.section('(', 0, 0); });
    h.show(sampleArticle());
    EXPECT_TRUE(sent.isEmpty()) << "nothing goes out before the page is ready";
    ASSERT_TRUE(h.waitReady());
    EXPECT_EQ(sent, (QStringList{"vorrel.theme", "vorrel.size", "vorrel.mode", "vorrel.show"}));
    EXPECT_EQ(h.run("document.getElementById('title').textContent").toString(), "On Quiet Reading");
    ASSERT_TRUE(h.waitForEvent("contents"));
    ASSERT_FALSE(h.contents.isEmpty());
    ASSERT_EQ(h.contents.last().size(), 2);
    EXPECT_EQ(h.contents.last()[1].text, "Evening");
}
