#include "platform/testing/ci.h"

#include <QString>
#include <QtGlobal>

#include <cmath>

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
    if (!ok || !(factor >= 1) || factor > 100)
        return quietMs;
    return int(std::lround(quietMs * factor));
}

} // namespace quillmar::testing
