#pragma once

#include <QTemporaryDir>

namespace quillmar::testing {

// Points HOME and the XDG folders at a fresh temporary folder for the life of
// the test program, so no test reads or writes a real library, profile or
// settings file. Made before the application object.
class PrivateHome final {
public:
    PrivateHome();
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

} // namespace quillmar::testing
