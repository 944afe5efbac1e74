#pragma once

#include "platform/setting_keys.h"

#include <QString>
#include <QVariant>

namespace quillmar {

// Typed reads of the user defaults with a default for an absent key.
bool readSetting(const QString& key, bool fallback);
int readSetting(const QString& key, int fallback);
double readSetting(const QString& key, double fallback);
QString readSetting(const QString& key, const QString& fallback);
void writeSetting(const QString& key, const QVariant& value);

// One persisted setting of the main window: a key of the user defaults with
// the default that applies while the key is absent. Read afresh at every use,
// so a change made in another window or in Settings shows at once.
template <typename T>
struct WindowSetting {
    const char* key;
    T fallback;

    QString name() const { return QString::fromLatin1(key); }
    T get() const { return readSetting(name(), fallback); }
    void set(const T& value) const { writeSetting(name(), QVariant::fromValue(value)); }
};

// A window setting whose absent value is the one in the table of keys.
template <typename T>
WindowSetting<T> tabled(const char* key)
{
    return WindowSetting<T>{key, settingDefault(QString::fromLatin1(key)).template value<T>()};
}

// The window's persisted settings; each key is the field's name.
namespace setting {
inline const WindowSetting<int> arrivedKeepDays = tabled<int>("arrivedKeepDays");
inline const WindowSetting<QString> voiceEngine = tabled<QString>("voiceEngine");
inline const WindowSetting<bool> archiveShowing = tabled<bool>("archiveShowing");
inline const WindowSetting<double> readerSize = tabled<double>("readerSize");
inline const WindowSetting<QString> lastOpen = tabled<QString>("lastOpen");
inline const WindowSetting<QString> appearance = tabled<QString>("appearance");
inline const WindowSetting<double> sidebarWidth = tabled<double>("sidebarWidth");
inline const WindowSetting<bool> showSidebar = tabled<bool>("showSidebar");
inline const WindowSetting<int> archiveKeepDays = tabled<int>("archiveKeepDays");
inline const WindowSetting<bool> compactList = tabled<bool>("compactList");
inline const WindowSetting<bool> groupByPublication = tabled<bool>("groupByPublication");
inline const WindowSetting<bool> oneList = tabled<bool>("oneList");
inline const WindowSetting<QString> closedPublications = tabled<QString>("closedPublications");
inline const WindowSetting<QString> look = tabled<QString>("look");
inline const WindowSetting<QString> accent = tabled<QString>("accent");
inline const WindowSetting<bool> dailyFolded = tabled<bool>("dailyFolded");
inline const WindowSetting<QString> readingMode = tabled<QString>("readingMode");
inline const WindowSetting<double> wordsPerMinute = tabled<double>("wordsPerMinute");
inline const WindowSetting<QString> foldedRuns = tabled<QString>("foldedRuns");
} // namespace setting

// The list column's stored width, kept to the divider's range.
double sidebarWidthSetting();

// True when `key` is one of the window's persisted settings that the window
// shows. The article last open is stored at every step and read only at the
// next start: the window is not drawn again for it.
bool isWindowSetting(const QString& key);

} // namespace quillmar
