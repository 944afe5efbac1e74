#pragma once

#include <initializer_list>
#include <vector>

namespace quillmar::testing {

// Whether the tests run under CI (CI set and not "false" or "0", as .ci/run
// does): there a test that cannot run fails instead of skipping.
bool underCi();

// A deadline of a test that waits on the web engine or another process,
// given as its value on a quiet machine: that value times
// QUILLMAR_TEST_TIME_FACTOR (a number, 1 when unset), so a busy machine can
// be given more time without any test being edited. Only for a wait that is
// not itself what the test checks.
int testDeadlineMs(int quietMs);

// The seeds a seeded rule test runs over: QUILLMAR_TEST_SEED alone when it is
// set (to replay one run); else the fixed seeds given, where every seed that
// ever failed stays, then fresh seeds of this run: one, or
// QUILLMAR_TEST_FRESH_SEEDS of them. Each fresh seed is printed as it is
// drawn, so a failure names the seed that replays it.
std::vector<unsigned> testSeeds(std::initializer_list<unsigned> fixed);

} // namespace quillmar::testing
