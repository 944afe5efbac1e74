#pragma once

#include <QByteArrayView>

namespace quillmar::detail {

// The first place at or after `from` where `needle` occurs in `haystack`, or
// -1. Byte for byte: on UTF-8 text a match always starts on a character,
// since no lead byte equals a continuation byte. Vector instructions compare
// the needle's first and last bytes 16 or 32 places at a time, which keeps a
// search through a whole library of text within a frame.
qsizetype findBytes(QByteArrayView haystack, QByteArrayView needle, qsizetype from = 0);

} // namespace quillmar::detail
