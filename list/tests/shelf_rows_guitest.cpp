/*
 * Paints headers and rows into off-screen images and judges them by measured heights and pixels,
 * with no reference pictures. One test counts changed pixels in a light and a dark look, another
 * compares digit cells with font metrics and finds where drawn ink begins, and the last samples a
 * row whose selection is half done. Heights are asked of the painters before painting, as the
 * images are sized from them.
 */
#include "list/tests/support/articles.h"
#include "list/views/daily_row.h"
#include "list/views/publication_header_row.h"
#include "platform/look/fonts.h"

#include <QDir>
#include <QFontMetricsF>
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
    // A pixel counts once however often it was painted, so the result measures the area changed,
    // not the strokes drawn; paint in exactly the background's colour counts as nothing.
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
        header.row.newest = newest;
        const auto paint = [&](const QString& name, const PublicationHeader& h) {
            const int height = PublicationHeaderPainter::height(h, width);
            return inked(name + tone, height, look,
                         [&](QPainter& p, const QRect& r) { PublicationHeaderPainter::paint(p, r, h, look); });
        };
        // The ink to beat: the hover and popover pictures below must each change more pixels than
        // this one.
        const int open = paint("header-open", header);
        header.hovering = true;
        EXPECT_GT(paint("header-hover", header), open) << "Latest shows on hover";
        // Hover goes off first, so the popover flag alone must account for the extra ink.
        header.hovering = false;
        header.showingLatest = true;
        EXPECT_GT(paint("header-popover", header), open) << "and while its popover is open";
        // Taken before folding and with showingLatest already set, so the two heights differ by
        // the fold alone.
        const int openHeight = PublicationHeaderPainter::height(header, width);
        header.row.open = false;
        paint("header-folded", header);
        EXPECT_GT(PublicationHeaderPainter::height(header, width), openHeight) << "the second line";
        // showingLatest is still true here, so being folded must be enough to leave the header
        // without a rectangle for Latest.
        EXPECT_FALSE(PublicationHeaderPainter::latestRect(header, width));

        DailyRow row;
        row.values.item.title = QStringLiteral("The salt marsh is moving inland, and the farmers let it");
        row.values.item.site = QStringLiteral("Tidewater");
        row.values.item.summary = QStringLiteral("Every spring tide takes a little more of the pasture.");
        const auto paintRow = [&](const QString& name, const DailyRow& r) {
            return inked(name + tone, DailyRowPainter::height(r, width), look,
                         [&](QPainter& p, const QRect& rect) { DailyRowPainter::paint(p, rect, r, look); });
        };
        // Kept for the last check. The marks and the article set in between do not enter into the
        // row's height, and selected is off again by then.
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

TEST(ShelfRows, CountsDrawEachDigitCentredInACellOfTheWidestDigit)
{
    // A font whose digits differ in width, as many desktops' fonts' do.
    const auto widest = [](const QFont& font) {
        qreal cell = 0;
        for (const QChar digit : QStringLiteral("0123456789"))
            cell = qMax(cell, QFontMetricsF(font).horizontalAdvance(digit));
        return cell;
    };
    // Takes the first candidate whose 1 is narrower than its widest digit; if none is, the last
    // one stays and the assertion below stops the test.
    QFont font;
    for (const QFont& candidate : {systemFont(12), serifFont(12), QFont(QStringLiteral("URW Gothic"), 12),
                                   QFont(QStringLiteral("Z003"), 12)}) {
        font = candidate;
        if (QFontMetricsF(font).horizontalAdvance(u'1') < widest(font))
            break;
    }
    const QFontMetricsF metrics(font);
    const qreal cell = widest(font);
    // With equal digits the centring offset would be 0, and a painter that ignored the cells would
    // pass.
    ASSERT_LT(metrics.horizontalAdvance(u'1'), cell) << font.family().toStdString();
    // With a cell of 9, say, 11 must measure 18 and 2026 must measure 36, whatever the digits' own
    // widths.
    for (const QString& count : {QStringLiteral("1"), QStringLiteral("11"), QStringLiteral("80"), QStringLiteral("2026")})
        EXPECT_DOUBLE_EQ(monospacedDigitsWidth(count, font), cell * count.size()) << count.toStdString();

    // A narrow digit sits in the middle of its cell, not at its start:
    // drawn large, it stands half the difference right of the plain text.
    QFont large = font;
    large.setPixelSize(48);
    const QFontMetricsF big(large);
    const auto inkLeft = [&](const std::function<void(QPainter&, const QPointF&)>& draw) {
        // Three cells wide with the digit starting one cell in, and about two spare rows above and
        // below, so ink that overhangs its origin stays in the picture.
        QImage image(qCeil(widest(large)) * 3, qCeil(big.height()) + 4, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            painter.setPen(Qt::black);
            painter.setFont(large);
            draw(painter, QPointF(widest(large), big.ascent() + 2));
        }
        int left = image.width();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 128)
                    left = qMin(left, x);
        return left;
    };
    const int plain = inkLeft([](QPainter& p, const QPointF& at) { p.drawText(at, QStringLiteral("1")); });
    const int centred = inkLeft([&](QPainter& p, const QPointF& at) { drawMonospacedDigits(p, at, QStringLiteral("1"), large); });
    // With a widest digit of 28 and a 1 of 16, the shift should be 6, and 5 to 7 passes; ink is
    // found in whole pixels, hence the tolerance.
    EXPECT_NEAR(centred - plain, (widest(large) - big.horizontalAdvance(u'1')) / 2, 1.0);
}

TEST(ShelfRows, ASelectionHalfWayDrawsTheCardHalfWay)
{
    const RowLook look{Appearance::light, Look::paper, QStringLiteral("seal")};
    DailyRow row;
    row.values.item.title = QStringLiteral("The salt marsh is moving inland");
    row.values.item.site = QStringLiteral("Tidewater");
    row.values.selected = true;
    const int height = DailyRowPainter::height(row, width);
    // The card's fill just inside its inset, and where the title's ink starts.
    struct Drawn {
        int fill;
        int inkLeft;
    };
    // The amount drives the card and the text's position, while selected drives where the lines
    // break. With no amount the row is drawn at rest.
    const auto draw = [&](std::optional<double> amount, bool selected) {
        DailyRow r = row;
        r.values.selected = selected;
        r.selectionAmount = amount;
        EXPECT_EQ(DailyRowPainter::height(r, width), height) << "the row keeps its height";
        QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
        image.fill(look.color(colors::windowBackground));
        {
            QPainter painter(&image);
            DailyRowPainter::paint(painter, QRect(0, 0, width, height), r, look);
        }
        // Row 3 is below the card's top edge at 1 and above the title at 12, so this samples bare
        // fill. The second value starts at the full width, meaning no ink found yet.
        Drawn drawn{qGray(image.pixel(width / 2, 3)), width};
        for (int y = 12; y < 28; ++y)
            for (int x = 0; x < width / 2; ++x)
                if (qGray(image.pixel(x, y)) < 100)
                    drawn.inkLeft = qMin(drawn.inkLeft, x);
        return drawn;
    };
    const Drawn plain = draw(std::nullopt, false);
    const Drawn card = draw(std::nullopt, true);
    const Drawn half = draw(0.5, true);
    // Nothing can lie strictly between two equal fills, so the ends must differ before the middle
    // is judged.
    ASSERT_NE(plain.fill, card.fill);
    EXPECT_GT(half.fill, std::min(plain.fill, card.fill));
    EXPECT_LT(half.fill, std::max(plain.fill, card.fill));
    EXPECT_EQ(card.inkLeft, plain.inkLeft - 6) << "padding 12 against 18";
    // Half way, the text starts at 18 - 6 * 0.5 = 15, three short of its resting 18.
    EXPECT_EQ(half.inkLeft, plain.inkLeft - 3);
}
