#include "list/tests/support/articles.h"
#include "list/views/daily_row.h"
#include "list/views/publication_header_row.h"

#include <QDir>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <functional>

using namespace quillmar;
using quillmar::testing::ArticleMaker;

namespace {

constexpr int width = 320;

// Paints on the window background; the image and the pixels it changed.
// QUILLMAR_ROW_SHOTS names a folder to keep the pictures in, to look at.
int inked(const QString& name, int height, const RowLook& look, const std::function<void(QPainter&, const QRect&)>& paint)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    const QColor background = look.color(colors::windowBackground);
    image.fill(background);
    {
        QPainter painter(&image);
        paint(painter, QRect(0, 0, width, height));
    }
    if (const QString folder = qEnvironmentVariable("QUILLMAR_ROW_SHOTS"); !folder.isEmpty()) {
        QDir().mkpath(folder);
        image.scaled(image.size() * 2).save(folder + u'/' + name + QStringLiteral(".png"));
    }
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixelColor(x, y) != background;
    return count;
}

} // namespace

TEST(ShelfRows, HeadersShowLatestOnlyOnHoverAndTheirSecondLineOnlyFolded)
{
    const Article newest = ArticleMaker("n").title("Tides of the north sea").words(2300);
    for (const RowLook& look : {RowLook{Appearance::light, Look::paper, QStringLiteral("seal")},
                                RowLook{Appearance::dark, Look::paper, QStringLiteral("teal")}}) {
        const QString tone = look.appearance == Appearance::dark ? QStringLiteral("-dark") : QString();
        PublicationHeader header;
        header.row.name = QStringLiteral("The Coastal Review");
        header.row.source = QUrl("https://coastal.example/a");
        header.row.paced = true;
        header.row.followed = true;
        header.row.count = 3;
        header.row.newest = &newest;
        const auto paint = [&](const QString& name, const PublicationHeader& h) {
            const int height = PublicationHeaderPainter::height(h, width);
            return inked(name + tone, height, look,
                         [&](QPainter& p, const QRect& r) { PublicationHeaderPainter::paint(p, r, h, look); });
        };
        const int open = paint("header-open", header);
        header.hovering = true;
        EXPECT_GT(paint("header-hover", header), open) << "Latest shows on hover";
        header.hovering = false;
        header.showingLatest = true;
        EXPECT_GT(paint("header-popover", header), open) << "and while its popover is open";
        const int openHeight = PublicationHeaderPainter::height(header, width);
        header.row.open = false;
        paint("header-folded", header);
        EXPECT_GT(PublicationHeaderPainter::height(header, width), openHeight) << "the second line";
        EXPECT_FALSE(PublicationHeaderPainter::latestRect(header, width));

        DailyRow row;
        row.values.item.title = QStringLiteral("The salt marsh is moving inland, and the farmers let it");
        row.values.item.site = QStringLiteral("Tidewater");
        row.values.item.summary = QStringLiteral("Every spring tide takes a little more of the pasture.");
        const auto paintRow = [&](const QString& name, const DailyRow& r) {
            return inked(name + tone, DailyRowPainter::height(r, width), look,
                         [&](QPainter& p, const QRect& rect) { DailyRowPainter::paint(p, rect, r, look); });
        };
        const int withSummary = DailyRowPainter::height(row, width);
        paintRow("daily-plain", row);
        row.values.praised = true;
        paintRow("daily-praised", row);
        row.values.fetching = true;
        row.spinnerPhase = 0.25;
        paintRow("daily-fetching", row);
        row.values.fetching = false;
        row.values.article = ArticleMaker("a").words(2300).progress(0.4).article();
        paintRow("daily-ring", row);
        row.values.selected = true;
        const int selected = paintRow("daily-selected", row);
        row.values.selected = false;
        EXPECT_GT(selected, paintRow("daily-unselected", row)) << "the card and its shadows";
        row.values.item.summary.clear();
        EXPECT_LT(DailyRowPainter::height(row, width), withSummary) << "no room kept for an empty summary";
    }
}
