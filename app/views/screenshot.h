#pragma once

#include "app/launch_flags.h"

#include <QImage>

#include <QCoroTask>

namespace quillmar {

class MainWindow;

// Puts the window into the asked state once the library has started, waits
// until the window has painted (and the reader shows the selected article's
// text), writes the PNG and answers the exit status: 0, or 1 when nothing
// could be written or 60 seconds passed.
// `startLibrary` false: the library has started already (one library
// serving many windows).
QCoro::Task<int> takeScreenshot(MainWindow& window, ScreenshotRequest request, bool startLibrary = true);

// Sets the window to the request's state (selection, search, add-link row,
// drop outline, failed save); the library must have started.
void applyScreenshotState(MainWindow& window, const ScreenshotRequest& request);

// True when the picture shows more than one colour over a fair part of it:
// a window whose reader or list has not painted yet is nearly one colour.
bool showsText(const QImage& image);

} // namespace quillmar
