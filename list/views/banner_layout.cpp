/*
 * Works out a banner's rectangles once, in the constructor, from the text, font and button sizes.
 * It first tries the text beside the buttons, and the outcome picks one of two arrangements that
 * fill the same fields. Height follows from the content, so the caller reads it back rather than
 * passing it in.
 */
#include "list/views/banner_layout.h"

#include <QFontMetrics>

#include <cmath>

namespace quillmar {
namespace {

constexpr int kSide = 18;
constexpr int kVertical = 10;
constexpr int kSpacing = 10;
constexpr int kMinimumGap = 4;
constexpr int kStackGap = 4;

} // namespace

BannerLayout::BannerLayout(const QString& words, const QFont& font, int width, QSize action, QSize close,
                           int linesBeside, int linesStacked, int actionInset)
{
    const int besideWidth = width - 2 * kSide - kMinimumGap - action.width() - kSpacing - close.width() - kSpacing;
    // Laid out with one line more than allowed: with a limit of 2, a count of 3 proves the text
    // too long.
    stacked = TextBlock(words, font, std::max(1, besideWidth), linesBeside + 1).lineCount() > linesBeside;
    const int right = width - kSide;
    if (!stacked) {
        text = TextBlock(words, font, std::max(1, besideWidth), linesBeside);
        const int textHeight = int(std::ceil(text.height()));
        height = 2 * kVertical + std::max({textHeight, action.height(), close.height()});
        const int middle = height / 2;
        textRect = QRectF(kSide, (height - text.height()) / 2, text.width(), text.height()).toAlignedRect();
        closeRect = QRect(right - close.width(), middle - close.height() / 2, close.width(), close.height());
        actionRect = QRect(closeRect.left() - kSpacing - action.width(), middle - action.height() / 2,
                           action.width(), action.height());
        return;
    }
    // With width 400, an action 80 wide and a close mark 16 wide, the text gets 338 here against
    // 244 beside both.
    const int stackedWidth = width - 2 * kSide - close.width() - kSpacing;
    text = TextBlock(words, font, std::max(1, stackedWidth), linesStacked);
    const int textHeight = int(std::ceil(text.height()));
    textRect = QRectF(kSide, kVertical, text.width(), text.height()).toAlignedRect();
    // The close mark centres on the first line, not on the whole text.
    const int firstLine = kVertical + QFontMetrics(font).height() / 2;
    closeRect = QRect(right - close.width(), firstLine - close.height() / 2, close.width(), close.height());
    const int below = kVertical + std::max(textHeight, close.height()) + kStackGap;
    // Its words, not its frame, line up with the text's.
    actionRect = QRect(kSide - std::max(0, actionInset), below, action.width(), action.height());
    height = below + action.height() + kVertical;
}

} // namespace quillmar
