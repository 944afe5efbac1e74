#pragma once

#include "saving/extracted.h"

#include <QUrl>

namespace quillmar::testing {

// Runs one extraction on the shared extractor, taking the turn like every
// caller, and drives the event loop until it answers.
ExtractResult extractNow(const QUrl& address);

} // namespace quillmar::testing
