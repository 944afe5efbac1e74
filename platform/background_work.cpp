#include "platform/background_work.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>

namespace quillmar {

QThreadPool& backgroundPool()
{
    // Made once and kept to the process's end: tasks still running at exit
    // hold nothing the main thread needs.
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool;
        made->setObjectName(QStringLiteral("quillmar background"));
        made->setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
        return made;
    }();
    return *pool;
}

} // namespace quillmar
