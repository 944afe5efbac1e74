#pragma once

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

// The window's persisted settings; each key is the field's name.
namespace setting {
inline const WindowSetting<int> arrivedKeepDays{"arrivedKeepDays", 14};
inline const WindowSetting<QString> voiceEngine{"voiceEngine", QStringLiteral("quillmar")};
inline const WindowSetting<bool> archiveShowing{"archiveShowing", false};
inline const WindowSetting<double> readerSize{"readerSize", 17.0};
inline const WindowSetting<QString> lastOpen{"lastOpen", QString()};
inline const WindowSetting<QString> appearance{"appearance", QStringLiteral("system")};
inline const WindowSetting<double> sidebarWidth{"sidebarWidth", 310.0};
inline const WindowSetting<bool> showSidebar{"showSidebar", true};
inline const WindowSetting<int> archiveKeepDays{"archiveKeepDays", 0};
inline const WindowSetting<bool> compactList{"compactList", false};
inline const WindowSetting<bool> groupByPublication{"groupByPublication", false};
inline const WindowSetting<bool> oneList{"oneList", false};
inline const WindowSetting<QString> closedPublications{"closedPublications", QString()};
inline const WindowSetting<QString> look{"look", QStringLiteral("paper")};
inline const WindowSetting<QString> accent{"accent", QStringLiteral("seal")};
inline const WindowSetting<bool> dailyFolded{"dailyFolded", false};
inline const WindowSetting<QString> readingMode{"readingMode", QStringLiteral("scroll")};
inline const WindowSetting<double> wordsPerMinute{"wordsPerMinute", 230.0};
inline const WindowSetting<QString> foldedRuns{"foldedRuns", QString()};
} // namespace setting

// True when `key` is one of the window's persisted settings.
bool isWindowSetting(const QString& key);

} // namespace quillmar
