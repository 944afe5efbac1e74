/*
 * Carries the window's settings to and from the shared Defaults store. The readSetting overloads
 * serve WindowSetting::get, whose value type picks one; writes of every type go through one
 * QVariant call. isWindowSetting then tells WindowState which changed keys make it announce a
 * change.
 */
#include "window/window_settings.h"

#include "window/window_rules.h"

#include "platform/defaults.h"

#include <QSet>

namespace quillmar {

bool readSetting(const QString& key, bool fallback)
{
    return Defaults::shared().boolean(key, fallback);
}

int readSetting(const QString& key, int fallback)
{
    return int(Defaults::shared().integer(key, fallback));
}

double readSetting(const QString& key, double fallback)
{
    return Defaults::shared().number(key, fallback);
}

QString readSetting(const QString& key, const QString& fallback)
{
    return Defaults::shared().string(key, fallback);
}

void writeSetting(const QString& key, const QVariant& value)
{
    Defaults::shared().setValue(key, value);
}

bool isWindowSetting(const QString& key)
{
    // Built once, on the first call, from the setting objects themselves. A setting left out is
    // still stored, but its change does not reach touch() in WindowState.
    static const QSet<QString> keys{
        setting::arrivedKeepDays.name(),    setting::voiceEngine.name(),
        setting::archiveShowing.name(),     setting::readerSize.name(),
        setting::appearance.name(),         setting::sidebarWidth.name(),
        setting::showSidebar.name(),        setting::archiveKeepDays.name(),
        setting::compactList.name(),        setting::groupByPublication.name(),
        setting::oneList.name(),            setting::closedPublications.name(),
        setting::look.name(),               setting::accent.name(),
        setting::dailyFolded.name(),        setting::readingMode.name(),
        setting::wordsPerMinute.name(),     setting::foldedRuns.name(),
    };
    return keys.contains(key);
}

double sidebarWidthSetting()
{
    // Limits the value on reading only: a stored 900 gives 460 here and stays 900 in the store.
    return usableSidebarWidth(setting::sidebarWidth.get(), setting::sidebarWidth.fallback);
}

} // namespace quillmar
