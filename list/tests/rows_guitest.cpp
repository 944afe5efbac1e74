/*
 * Paints list rows into images, without a window, and checks their size, their text and where
 * their buttons lie. paintRow gives each painter an image of the height that painter asked for and
 * counts the changed pixels; this catches blank rows but does not judge their looks. For that,
 * keep and keepSheet can write the images to a folder. The remaining tests compare heights and
 * lines between rows that differ in one respect, and match button positions with hit testing.
 */
#include "list/tests/support/articles.h"
#include "list/views/article_row.h"
#include "list/views/pending_row.h"
#include "list/views/progress_ring.h"
#include "list/views/run_rows.h"
#include "list/views/text_block.h"

#include <QDir>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <functional>

using namespace quillmar;
using quillmar::testing::ArticleMaker;
using quillmar::testing::testNow;

namespace {

// Heights are asked for at this same width, because text wraps by width and a height taken at
// another would not fit the painted row.
constexpr int rowWidth = 320;

const RowLook lightLook{Appearance::light, Look::paper, QStringLiteral("seal")};
const RowLook darkLook{Appearance::dark, Look::paper, QStringLiteral("teal")};
const RowLook openLook{Appearance::light, Look::open, QStringLiteral("blue")};

// Paints one row on the window background and counts the pixels it changed.
struct Painted {
    QImage image;
    int inked = 0;
};

Painted paintRow(int height, const RowLook& look, const std::function<void(QPainter&, const QRect&)>& paint)
{
    Painted out;
    out.image = QImage(rowWidth, height, QImage::Format_ARGB32_Premultiplied);
    const QColor background = look.color(colors::windowBackground);
    out.image.fill(background);
    {
        // The block ends the painter, and with it any work still open on the image, before the
        // pixels are read and the result is returned.
        QPainter painter(&out.image);
        paint(painter, QRect(0, 0, rowWidth, height));
    }
    // Any difference from the background counts as one, so a faint pixel at the edge of a letter
    // weighs as much as a solid one.
    for (int y = 0; y < out.image.height(); ++y)
        for (int x = 0; x < out.image.width(); ++x)
            if (out.image.pixelColor(x, y) != background)
                ++out.inked;
    return out;
}

// QUILLMAR_ROW_SHOTS names a folder to keep the painted rows in, to look at.
// The rows of one look are also stacked into one sheet at twice the size.
void keep(const Painted& painted, const QString& name, QList<QImage>& sheet)
{
    // Without the variable nothing is written and the sheet stays empty, so an ordinary test run
    // leaves no files behind.
    const QString folder = qEnvironmentVariable("QUILLMAR_ROW_SHOTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    painted.image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    sheet.append(painted.image);
}

void keepSheet(const QList<QImage>& rows, const QString& name)
{
    const QString folder = qEnvironmentVariable("QUILLMAR_ROW_SHOTS");
    if (folder.isEmpty() || rows.isEmpty())
        return;
    // Each row adds its height and one pixel of gap, the last one too: two rows of 60 make 122.
    int height = 0;
    for (const QImage& row : rows)
        height += row.height() + 1;
    QImage sheet(rowWidth, height, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::magenta); // one pixel between rows
    QPainter painter(&sheet);
    int y = 0;
    // y must advance by the same step as the sum above, or the last rows would run off the sheet.
    for (const QImage& row : rows) {
        painter.drawImage(0, y, row);
        y += row.height() + 1;
    }
    // The painter is still in scope, so it has to be ended by hand before the sheet is read for
    // scaling.
    painter.end();
    // Fast scaling repeats pixels: each becomes a block of two by two with hard edges, so single
    // pixels can still be judged.
    sheet.scaled(sheet.size() * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation)
        .save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Builds a row with a fixed speed and a fixed now, so that its text is the same on every run.
ArticleRow rowFor(const Article& article, ArticleRowForm form = {})
{
    ArticleRow row;
    // The row keeps a pointer, so the article must outlive it. Passing a temporary and using the
    // row in a later statement would leave the pointer dangling.
    row.article = &article;
    row.form = form;
    row.wordsPerMinute = 230;
    row.now = testNow();
    return row;
}

// Long enough to overflow even three lines at the widths used here, which the line limit tests
// rely on.
const QString longTitle = QStringLiteral(
    "The long and winding history of the humble paperclip, and what it tells us about the way we design "
    "the things we never notice until they are gone");

} // namespace

TEST(RowPainters, EveryRowPaintsInLightAndDark)
{
    // Has title, excerpt, tag, star and part-read progress together, so that one row exercises
    // many parts of the painter.
    const Article plain = ArticleMaker("a").title(longTitle).site("The Paper").words(2300).progress(0.4).starred()
                              .tags({"design"}).excerpt("A paperclip is a bent wire. It is also a small marvel of "
                                                        "engineering that has barely changed in a century.")
                              .savedMinutesAgo(26 * 60);
    const Article read = ArticleMaker("r").title("Finished piece").site("Notes").url("quillmar-file:Notes/r.md")
                             .words(900).progress(0.97).read().savedMinutesAgo(3 * 24 * 60);
    Article arriving = ArticleMaker("s").title("Still on its way").savedMinutesAgo(2);
    arriving.arriving = true;
    const PendingRow failed{1.0, {"p", QUrl("https://www.example.com/story"),
                                  QStringLiteral("The page did not load: the server answered 503 Service Unavailable "
                                                 "three times in a row, so the save stopped here.")},
                            PendingAction::openPage};
    const RunHeader header{1.0, QStringLiteral("Following"), QStringLiteral("12"), QStringLiteral("3 new"),
                           QStringLiteral("The Paper, Field Notes"), false, true, false, std::nullopt};

    for (const auto& [look, tone] :
         {std::pair{lightLook, "light"}, std::pair{darkLook, "dark"}, std::pair{openLook, "open"}}) {
        // Keeps the files of the three looks apart, as in "article-selected-dark"; without it each
        // look would overwrite the one before.
        const QString suffix = QStringLiteral("-") + QLatin1String(tone);
        // The painting functions are stored first and called further down in the same pass of the
        // loop. They capture by reference, so what they use must live in this pass or outside the
        // loop, as look and selectedRow do.
        struct Shot { QString name; int height; std::function<void(QPainter&, const QRect&)> paint; };
        // Filled in by a lambda called on the spot, so that the row can be const although hasAudio
        // is set after rowFor returns.
        const ArticleRow selectedRow = [&] { ArticleRow r = rowFor(plain, {.selected = true}); r.hasAudio = true; return r; }();
        // Rows are given the height their own painter asks for. The rings and the run body get a
        // fixed 60 pixels instead.
        const std::vector<Shot> shots = {
            {"article-selected", ArticleRowPainter::height(selectedRow, rowWidth),
             [&](QPainter& p, const QRect& r) { ArticleRowPainter::paint(p, r, selectedRow, look); }},
            {"article-read-note", ArticleRowPainter::height(rowFor(read), rowWidth),
             [&](QPainter& p, const QRect& r) { ArticleRowPainter::paint(p, r, rowFor(read), look); }},
            {"article-arriving", ArticleRowPainter::height(rowFor(arriving), rowWidth),
             [&](QPainter& p, const QRect& r) { ArticleRowPainter::paint(p, r, rowFor(arriving), look); }},
            {"article-compact", ArticleRowPainter::height(rowFor(plain, {.compact = true}), rowWidth),
             [&](QPainter& p, const QRect& r) { ArticleRowPainter::paint(p, r, rowFor(plain, {.compact = true}), look); }},
            {"pending", PendingRowPainter::height(failed, rowWidth),
             [&](QPainter& p, const QRect& r) { PendingRowPainter::paint(p, r, failed, look); }},
            {"run-header-folded", RunHeaderPainter::height(header, rowWidth),
             [&](QPainter& p, const QRect& r) { RunHeaderPainter::paint(p, r, header, look); }},
            {"progress-rings", 60,
             [&](QPainter& p, const QRect&) {
                 // Four rings at six times their size: unread, part-read, read to the end, and
                 // read but left early.
                 p.scale(6, 6);
                 // Coordinates below are in units of six pixels. The fourth ring starts at 1 + 3 *
                 // 12 = 37 and ends at 46, that is 276 of 320 pixels across; from top to bottom
                 // the rings take pixels 3 to 57 of 60.
                 const std::pair<double, bool> rings[] = {{0.05, false}, {0.4, false}, {0.95, true}, {0.5, true}};
                 for (int i = 0; i < 4; ++i)
                     paintProgressRing(p, QRectF(1 + i * 12, 0.5, 9, 9), rings[i].first, rings[i].second, 1.5, look);
             }},
            {"run-body", 60,
             [&](QPainter& p, const QRect& r) {
                 RunBodyPainter::paintRule(p, r, true, true, look);
                 // The row goes into the rectangle that contentRect derives from r, while the rule
                 // above is given the whole of r.
                 ArticleRowPainter::paint(p, RunBodyPainter::contentRect(r), rowFor(read, {.compact = true}), look);
             }},
        };
        QList<QImage> sheet;
        for (const Shot& shot : shots) {
            const Painted painted = paintRow(shot.height, look, shot.paint);
            // A low bar: the shots 60 pixels high have 19,200 pixels, so about one in a hundred
            // has to change.
            EXPECT_GT(painted.inked, 200) << shot.name.toStdString() << suffix.toStdString();
            keep(painted, shot.name + suffix, sheet);
        }
        keepSheet(sheet, QStringLiteral("rows") + suffix);
    }
}

TEST(RowPainters, TitlesKeepTheirLineLimitAndEndInAnEllipsis)
{
    const QFont font = QFont();
    const TextBlock two(longTitle, font, 200, 2);
    // The next line takes the last of the lines, so the test stops here if the count is wrong.
    ASSERT_EQ(two.lineCount(), 2);
    EXPECT_TRUE(two.lines().last().endsWith(QChar(0x2026)));
    EXPECT_EQ(TextBlock(longTitle, font, 200, 3).lineCount(), 3);
    // The limit is a maximum: a short text takes one line, and a line break in the text starts a
    // new one even where there is room.
    EXPECT_EQ(TextBlock("Short", font, 200, 3).lineCount(), 1);
    EXPECT_EQ(TextBlock("One\nTwo", font, 200, 3).lines(), QStringList({"One", "Two"}));

    const Article article = ArticleMaker("a").title(longTitle).words(2300);
    const int unselected = ArticleRowPainter::height(rowFor(article), rowWidth);
    const int selected = ArticleRowPainter::height(rowFor(article, {.selected = true}), rowWidth);
    EXPECT_GT(selected, unselected) << "a selected row shows a third title line";
    // The same article and form as the unselected row, so the greater height comes from the scale
    // alone.
    ArticleRow larger = rowFor(article);
    larger.listScale = 1.3;
    EXPECT_GT(ArticleRowPainter::height(larger, rowWidth), unselected);
}

TEST(RowPainters, ArrivingArticlesShowNoMarksAndFoldedRunsTheirLine)
{
    Article arriving = ArticleMaker("s").excerpt("An excerpt that would take two lines of the row if it were shown "
                                                 "at all, which it is not while the file is on its way.")
                           .starred();
    // Copied before the flag is set, so that the two articles differ in arriving and in nothing
    // else.
    const Article settled = arriving;
    arriving.arriving = true;
    EXPECT_LT(ArticleRowPainter::height(rowFor(arriving), rowWidth), ArticleRowPainter::height(rowFor(settled), rowWidth));

    RunHeader header{1.0, QStringLiteral("Saved by you"), QStringLiteral("4"), std::nullopt,
                     QStringLiteral("A title · 12 min"), true, true, false, std::nullopt};
    const int open = RunHeaderPainter::height(header, rowWidth);
    // Only open changes between the two measurements, so the added height belongs to the folded
    // form.
    header.open = false;
    EXPECT_GT(RunHeaderPainter::height(header, rowWidth), open) << "the line shows only while folded";
}

TEST(RowPainters, FailedSavesOfferTheirButtonsWhereTheyAreDrawn)
{
    const PendingRow link{1.0, {"p", QUrl("https://example.com/a"), QStringLiteral("Could not load.")}, std::nullopt};
    // A web address gets three buttons, and the second opens the page. The centre of its rectangle
    // is fed back into actionAt, which ties hit testing to the places where the buttons are drawn.
    // The point (2, 2), in the corner of the row, lies outside them and gives no action.
    const auto buttons = PendingRowPainter::buttons(link, rowWidth);
    ASSERT_EQ(buttons.size(), 3);
    EXPECT_EQ(PendingRowPainter::actionAt(link, rowWidth, buttons[1].rect.center().toPoint()), PendingAction::openPage);
    EXPECT_EQ(PendingRowPainter::actionAt(link, rowWidth, QPoint(2, 2)), std::nullopt);

    // Being a local file leaves neither retry nor a page to open, so dismiss is the single button.
    const PendingRow file{1.0, {"f", QUrl::fromLocalFile("/tmp/Paper.pdf"), QStringLiteral("Not a PDF.")}, std::nullopt};
    ASSERT_EQ(PendingRowPainter::buttons(file, rowWidth).size(), 1);
    EXPECT_EQ(PendingRowPainter::buttons(file, rowWidth).front().action, PendingAction::dismiss);
}
