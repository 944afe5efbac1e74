#include "reader/views/reader_view.h"

#include <QToolBar>
#include <QToolButton>
#include <QWidget>

#include <gtest/gtest.h>

using namespace quillmar;

namespace {

// A window 800 wide whose page fills it, with tool bar items laid over the
// page's top edge, as a window with a see-through title bar has them. Each
// item sits in a tool bar of its own, so it stays where it is put.
struct Window {
    QWidget window;
    QWidget* page = new QWidget(&window);

    Window()
    {
        window.resize(800, 600);
        page->setGeometry(0, 0, 800, 600);
        window.show();
    }

    // The item's rectangle in the page's coordinates.
    QRect item(int x, int width, bool visible = true)
    {
        auto* bar = new QToolBar(&window);
        bar->setMovable(false);
        auto* button = new QToolButton;
        button->setFixedSize(width, 24);
        bar->addWidget(button);
        bar->setGeometry(x, 8, width + 20, 30);
        bar->show();
        bar->raise();
        button->setVisible(visible);
        return QRect(page->mapFromGlobal(button->mapToGlobal(QPoint(0, 0))), button->size());
    }
};

} // namespace

TEST(ToolbarOverlap, NoToolbarItemOverThePageGivesNoResult)
{
    Window w;
    EXPECT_FALSE(measureToolbarOverlap(w.page));
    w.item(700, 40, false);
    EXPECT_FALSE(measureToolbarOverlap(w.page)) << "a hidden item takes no room";
}

TEST(ToolbarOverlap, ItemsReachInFromTheirSide)
{
    Window w;
    const QRect leading = w.item(10, 40);
    const QRect trailing = w.item(700, 40);
    const auto overlap = measureToolbarOverlap(w.page);
    ASSERT_TRUE(overlap);
    EXPECT_EQ(overlap->leading, leading.right() + 1);
    EXPECT_EQ(overlap->trailing, 800 - trailing.left());
    EXPECT_EQ(overlap->top, leading.top());
    EXPECT_EQ(overlap->bottom, leading.bottom() + 1) << "the row ends where its items end";
    EXPECT_EQ(overlap->trailingItems, 1);
}

TEST(ToolbarOverlap, OnlyTrailingItemsLeaveTheLeadingSideFree)
{
    Window w;
    const QRect trailing = w.item(700, 40);
    w.item(20, 1); // a hairline is ignored
    const auto overlap = measureToolbarOverlap(w.page);
    ASSERT_TRUE(overlap);
    EXPECT_EQ(overlap->leading, 0);
    EXPECT_EQ(overlap->trailing, 800 - trailing.left());
    EXPECT_EQ(overlap->trailingItems, 1);
}
