#pragma once

#include <QString>

namespace quillmar {

// Shows one line as a desktop notification. Without a session bus or a
// notification service nothing shows and nothing is said.
void showDesktopNotice(const QString& text);

} // namespace quillmar
