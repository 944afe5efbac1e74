#pragma once

#include <QColor>
#include <QIcon>

namespace quillmar::testing {

// The colour of a symbol icon's most opaque pixel, drawn `pixels` square:
// the ink it was drawn in.
QColor iconInk(const QIcon& icon, int pixels);

} // namespace quillmar::testing
