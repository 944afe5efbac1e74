/*
 * Recognises the marks of list items and joins a mark that stands as its own line to the words
 * beside it. isBulletGlyph judges a single word by its character and font; attachItemMarks uses
 * isItemMark both to find marks and to keep one mark from being joined to another.
 */
#include "imports/pdf/pdf_item_marks.h"

#include <QRegularExpression>

#include <algorithm>

namespace quillmar::PDFImport {
namespace {

// A font of pictures rather than letters: its letters stand for marks
// (Wingdings' "u" and "l" for a list's bullets).
bool isPictureFont(const QString& fontName)
{
    // Matched as a fragment in lower case, so a name with a prefix or style added still counts.
    const QString name = fontName.toLower();
    for (const char* fragment : {"wingdings", "webdings", "dingbats"}) {
        if (name.contains(QLatin1String(fragment)))
            return true;
    }
    return false;
}

} // namespace

bool isBulletGlyph(const PDFWord& word)
{
    if (word.text.size() != 1)
        return false;
    const QChar c = word.text.front();
    return (c.unicode() >= 0xE000 && c.unicode() <= 0xF8FF) || (isPictureFont(word.firstFont) && c.isLetter());
}

bool isItemMark(const QString& text)
{
    static const QRegularExpression mark(QStringLiteral("^([•▪◦‣●○■□◆◇▸►➢✓✔–-]|\\d{1,2}[.)])$"));
    // Three characters hold the longest mark, such as "12."; "123." is no mark.
    return text.size() <= 3 && mark.match(text).hasMatch();
}

void attachItemMarks(QList<Line>& lines)
{
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!lines[i].box || !isItemMark(lines[i].text))
            continue;
        const QRectF mark = *lines[i].box;
        qsizetype beside = -1;
        for (qsizetype j = 0; j < lines.size(); ++j) {
            const std::optional<QRectF>& box = lines[j].box;
            if (j == i || !box || lines[j].text.isEmpty() || isItemMark(lines[j].text))
                continue;
            // With a mark 5 points high beside a 12-point line, the gap may be up to 48 points.
            const double reach = 4 * std::max(mark.height(), box->height());
            if (box->left() < mark.right() - 1 || box->left() - mark.right() > reach || mark.center().y() < box->top()
                || mark.center().y() > box->bottom())
                continue;
            if (beside < 0 || box->left() < lines[beside].box->left())
                beside = j;
        }
        if (beside < 0)
            continue;
        lines[beside].text = lines[i].text + QLatin1Char(' ') + lines[beside].text;
        // The first word is now the mark, so the old distance to the second word no longer holds.
        lines[beside].lead = 0;
        lines.removeAt(i);
        if (beside > i)
            --beside;
        // Steps back so that the loop goes on at the slot where lines shifted, skipping none.
        i = std::min(i, beside) - 1;
    }
}

} // namespace quillmar::PDFImport
