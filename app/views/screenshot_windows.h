#pragma once

// The application's own windows as pictures: the Settings window on one of
// its tabs, and the keyboard-shortcuts window.

#include "app/launch_flags.h"

#include <QCoroTask>

namespace quillmar {

class Library;

// Paints the window `request.window` names ("settings" or "shortcuts") into
// `request.file`; the exit status, as takeScreenshot answers it.
QCoro::Task<int> takeWindowScreenshot(Library* library, ScreenshotRequest request);

} // namespace quillmar
