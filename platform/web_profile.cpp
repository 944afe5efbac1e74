#include "platform/web_profile.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QWebEngineProfile>

namespace quillmar {

QWebEngineProfile& webProfile()
{
    // Parented to the application so it goes before the engine shuts down;
    // a named profile is what makes the storage persistent (the default
    // profile is off the record).
    static QWebEngineProfile* profile = [] {
        auto* made = new QWebEngineProfile(QStringLiteral("Quillmar"), QCoreApplication::instance());
        const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                             + QStringLiteral("/Quillmar/WebProfile");
        const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
                              + QStringLiteral("/Quillmar/WebProfile");
        QDir().mkpath(data);
        QDir().mkpath(cache);
        made->setPersistentStoragePath(data);
        made->setCachePath(cache);
        made->setHttpUserAgent(made->httpUserAgent() + u' ' + safariUserAgentSuffix());
        return made;
    }();
    return *profile;
}

} // namespace quillmar
