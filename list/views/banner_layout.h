#pragma once

// Where the parts of a slim banner over the list's footer go: a text, an
// action button and a close mark. The buttons keep their natural size and
// the text takes what is left of the row. Where the text would not fit in
// `linesBeside` lines beside both buttons, the action goes under it and the
// text has the row up to the close mark, in as many as `linesStacked` lines.

#include "list/views/text_block.h"

#include <QRect>
#include <QSize>

namespace quillmar {

struct BannerLayout {
    BannerLayout(const QString& text, const QFont& font, int width, QSize action, QSize close, int linesBeside,
                 int linesStacked, int actionInset = 0);

    bool stacked = false;
    TextBlock text;
    QRect textRect;
    QRect actionRect;
    QRect closeRect;
    int height = 0;
};

} // namespace quillmar
