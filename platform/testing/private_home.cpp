/*
 * Builds a throwaway folder tree and writes its paths into the process environment for later
 * lookups.
 */
#include "platform/testing/private_home.h"

#include <QDir>
#include <QFile>

namespace quillmar::testing {

PrivateHome::PrivateHome() : m_dir(QDir::tempPath() + QStringLiteral("/quillmar-test-XXXXXX"))
{
    const QString root = m_dir.path();
    const auto set = [&](const char* name, const QString& sub) {
        const QString path = root + sub;
        QDir().mkpath(path);
        qputenv(name, path.toUtf8());
    };
    set("HOME", QString());
    set("XDG_CONFIG_HOME", QStringLiteral("/.config"));
    set("XDG_DATA_HOME", QStringLiteral("/.local/share"));
    set("XDG_CACHE_HOME", QStringLiteral("/.cache"));
    set("XDG_RUNTIME_DIR", QStringLiteral("/runtime"));
    // The XDG rules want this folder open to its owner alone, whatever the umask.
    QFile::setPermissions(root + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // An inherited group container would put the inbox outside the temporary tree.
    qunsetenv("QUILLMAR_GROUP_CONTAINER");
    qunsetenv("QUILLMAR_CLOUD_CONTAINER");
}

} // namespace quillmar::testing
