#pragma once

#include "saving/extracted.h"

#include <QUrl>

#include <QCoro/QCoroTask>

namespace quillmar {

class Extractor;

// The one way to use the shared extractor: wait in 150 ms steps while it is
// busy, take the turn (test and set with no suspension between them), await
// the extraction, and give the turn back whatever the outcome.
QCoro::Task<ExtractResult> extractInTurn(Extractor& extractor, QUrl address);

} // namespace quillmar
