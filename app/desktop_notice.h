#pragma once

#include <QString>

namespace quillmar {

// Shows one line as a desktop notification. Without a session bus or a
// notification service nothing shows and nothing is said.
void showDesktopNotice(const QString& text);
// The same for a process about to end: waits up to `timeoutMs` for the
// notification service to take it.
void showDesktopNoticeAndWait(const QString& text, int timeoutMs = 1000);

} // namespace quillmar
