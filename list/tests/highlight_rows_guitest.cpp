/*
 * Measures and paints highlight rows off screen to check their line limits and backgrounds.
 * Heights are compared with one another and not with fixed numbers, as they depend on the font.
 * Colours are read from a single pixel of a painted row.
 */
#include "list/views/highlight_rows.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace quillmar;

namespace {

constexpr int kWidth = 300;

HighlightRow row(const QString& text, const std::optional<QString>& note = {})
{
    HighlightRow r;
    r.text = text;
    r.note = note;
    return r;
}

// The image starts out transparent, so a row that paints no background leaves alpha 0 at the
// point.
QColor pixelAt(const HighlightRow& r, const RowLook& look, const QPoint& point)
{
    QImage image(kWidth, HighlightRowPainter::height(r, kWidth), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    HighlightRowPainter::paint(painter, image.rect(), r, look);
    painter.end();
    return image.pixelColor(point);
}

} // namespace

TEST(HighlightRows, PassagesAndNotesStopAtTheirLineLimitsWhateverTheirLength)
{
    const QString sentence = QStringLiteral("A passage that goes on and on about the harbour lights. ");
    const int oneLine = HighlightRowPainter::height(row(QStringLiteral("Short")), kWidth);
    // Forty sentences of 56 characters, 2240 in all, already overflow seven lines at this width,
    // so the text of over a million characters below must come out just as tall.
    const int seven = HighlightRowPainter::height(row(sentence.repeated(40)), kWidth);
    const int megabyte = HighlightRowPainter::height(row(sentence.repeated(20000)), kWidth);
    EXPECT_GT(seven - 16, (oneLine - 16) * 6) << "seven lines, less the row's 8 above and below";
    EXPECT_EQ(megabyte, seven);
    // Line breaks flow into one paragraph.
    EXPECT_EQ(HighlightRowPainter::height(row(QStringLiteral("one\ntwo\nthree")), kWidth), oneLine);

    const int withNote = HighlightRowPainter::height(row("Short", QStringLiteral("a note")), kWidth);
    EXPECT_GT(withNote, oneLine);
    EXPECT_EQ(HighlightRowPainter::height(row("Short", QString()), kWidth), oneLine) << "an empty note shows nothing";
    // Unlike a passage, a note keeps its line breaks, so four short lines make it taller; lines
    // after the fourth add nothing.
    const int fourLines = HighlightRowPainter::height(row("Short", QStringLiteral("1\n2\n3\n4")), kWidth);
    EXPECT_GT(fourLines, withNote);
    EXPECT_EQ(HighlightRowPainter::height(row("Short", QStringLiteral("1\n2\n3\n4\n5\n6").repeated(50000)), kWidth),
              fourLines);

    // Only a bounded prefix of a long passage is laid out at all.
    EXPECT_LT(visiblePart(sentence.repeated(20000), 280, 12.5, 7).size(), 1200);
    // A text short enough to fit comes back whole.
    EXPECT_EQ(visiblePart(sentence, 280, 12.5, 7), sentence);
}

TEST(HighlightRows, TheOnBackgroundWinsOverTheHoverAndFollowsTheLook)
{
    const RowLook paper{Appearance::light, Look::paper, QStringLiteral("seal")};
    const RowLook open{Appearance::light, Look::open, QStringLiteral("seal")};
    HighlightRow r = row(QStringLiteral("Passage"));
    const QPoint corner(kWidth - 10, 3); // inside the background, clear of text
    r.on = true;
    r.hovering = true;
    EXPECT_EQ(pixelAt(r, paper, corner), QColor(0xFF, 0xFF, 0xFF));
    EXPECT_EQ(pixelAt(r, open, corner), QColor(0xF2, 0xF2, 0xF5));
    // Hovering alone has a colour of its own, so the white above did come from `on`.
    r.on = false;
    EXPECT_EQ(pixelAt(r, paper, corner), QColor(0xDB, 0xDC, 0xE1));
    r.hovering = false;
    EXPECT_EQ(pixelAt(r, paper, corner).alpha(), 0);
}
