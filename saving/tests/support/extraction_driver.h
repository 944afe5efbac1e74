#pragma once

#include "saving/extracted.h"

#include <QUrl>

#include <functional>

namespace quillmar::testing {

// Runs one extraction on the shared extractor, taking the turn like every
// caller, and drives the event loop until it answers.
ExtractResult extractNow(const QUrl& address);

// Runs the event loop until `done` answers true or the time is up; answers
// `done`. Unlike QTest::qWaitFor it never sleeps between rounds, which would
// slow every exchange with the web engine to a crawl.
bool spinUntil(const std::function<bool()>& done, int timeoutMs);

} // namespace quillmar::testing
