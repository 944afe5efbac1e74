/*
 * Reads the environment variables that fit a test run to its machine and choose its random seeds.
 */
#include "platform/testing/ci.h"

#include <QString>
#include <QtGlobal>

#include <cmath>
#include <cstdio>
#include <random>

namespace quillmar::testing {

bool underCi()
{
    const QString ci = qEnvironmentVariable("CI").trimmed().toLower();
    return !ci.isEmpty() && ci != u"false" && ci != u"0";
}

int testDeadlineMs(int quietMs)
{
    bool ok = false;
    const double factor = qEnvironmentVariable("QUILLMAR_TEST_TIME_FACTOR").toDouble(&ok);
    // Written as !(factor >= 1) so that NaN is refused too. A factor of 1.5 turns 2000 into 3000;
    // one of 0.5 or 200 changes nothing.
    if (!ok || !(factor >= 1) || factor > 100)
        return quietMs;
    return int(std::lround(quietMs * factor));
}

std::vector<unsigned> testSeeds(std::initializer_list<unsigned> fixed)
{
    bool ok = false;
    const unsigned replay = qEnvironmentVariable("QUILLMAR_TEST_SEED").toUInt(&ok);
    if (ok)
        return {replay};
    std::vector<unsigned> seeds(fixed);
    // Set to 0, or to text that is no number, this leaves only the fixed seeds.
    const int freshCount = qEnvironmentVariableIsSet("QUILLMAR_TEST_FRESH_SEEDS")
                               ? qBound(0, qEnvironmentVariableIntValue("QUILLMAR_TEST_FRESH_SEEDS"), 100000)
                               : 1;
    std::random_device device;
    for (int i = 0; i < freshCount; ++i) {
        const unsigned fresh = device();
        std::printf("fresh seed %u (QUILLMAR_TEST_SEED=%u replays it)\n", fresh, fresh);
        seeds.push_back(fresh);
    }
    // Flushed before any seed is used, so a crashing test does not lose the printed lines.
    std::fflush(stdout);
    return seeds;
}

} // namespace quillmar::testing
