/*
 * Copies a fixed list of settings from the earlier name's file into the present defaults, once,
 * with a stored marker to end it.
 */
#include "app/carry_over.h"

#include "platform/defaults.h"

#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace quillmar {

QString earlierSettingsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Vorrel/Vorrel.conf");
}

void carryOverDefaults(Defaults& defaults, const QString& earlierFile)
{
    const QString done = QStringLiteral("carriedFromVorrel");
    if (defaults.boolean(done))
        return;
    if (QFileInfo(earlierFile).isFile()) {
        const QSettings earlier(earlierFile, QSettings::IniFormat);
        static const QStringList keys = {
            QStringLiteral("readerSize"),     QStringLiteral("appearance"), QStringLiteral("sidebarWidth"),
            QStringLiteral("showSidebar"),    QStringLiteral("archiveKeepDays"), QStringLiteral("compactList"),
            QStringLiteral("speechRate"),     QStringLiteral("lastOpen"),
        };
        for (const QString& key : keys) {
            // A value already here wins over the earlier one.
            if (defaults.value(key).isValid() || !earlier.contains(key))
                continue;
            defaults.setValue(key, earlier.value(key));
        }
    }
    // Set last: a run that stops before this line tries again at the next call, and the keys it
    // had already copied are skipped because they now have values.
    defaults.setValue(done, true);
}

} // namespace quillmar
