#pragma once

#include <QString>

namespace quillmar::testing {

// The shared test corpora (real feeds and web pages made by others) live
// outside the repository. Their folder is $QUILLMAR_CORPORA_DIR, else
// ../shared/corpora beside the checkout.
QString corporaFolder();

// One corpus inside it, for example "feeds".
QString corpusFolder(const QString& name);

// Whether a test may go on with the named corpus. When it is absent the
// current test is skipped with a message naming QUILLMAR_CORPORA_DIR, so a
// fresh clone without the corpora still passes; under CI (CI set, as .ci/run
// does) an absent corpus is a failure instead, so CI never skips these tests.
// Call it first in the test body: `if (!haveCorpus(QStringLiteral("feeds"))) return;`.
[[nodiscard]] bool haveCorpus(const QString& name);

} // namespace quillmar::testing
