#pragma once

#include <QCoreApplication>
#include <QObject>

namespace quillmar::testing {

// An answer held until the test releases it: a fake's coroutine awaits
// `opened`, and the test calls open() when it wants the answer to arrive.
class Gate final : public QObject {
    Q_OBJECT
public:
    // The awaiting coroutine resumes from the event loop.
    void open()
    {
        emit opened();
        QCoreApplication::processEvents();
    }
signals:
    void opened();
};

} // namespace quillmar::testing
