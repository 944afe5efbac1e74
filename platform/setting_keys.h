#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <QVariant>

namespace quillmar {

// The value type a settings key holds.
enum class SettingType { Text, Double, Float, Int, Bool, Date, Data, TextList, TextListMap, Any };

// How a key comes to be set, beyond the readers that use it.
enum class SettingOrigin {
    Stored,       // written by the application, not by a control
    Control,      // a control of the Settings window or the main window sets it
    ReadOnly,     // read, never written by the application (changed from outside)
    LaunchOption, // given on the command line for one run; never written
    CarryOver,    // part of the one-time carry-over from the earlier bundle
};

// One row of the table of every key the application reads or writes.
struct SettingKey {
    QString key;       // the key, or its prefix for a per-item key
    bool prefix;       // true for per-item keys: the key is followed by an item
    SettingType type;
    QVariant fallback; // the value every reader uses while the key is absent; invalid for none
    SettingOrigin origin;
    bool registered;   // the default is registered with the settings at start-up
    bool carried;      // copied once from the earlier bundle's settings
    QString users;     // the subsystems that read or write it
};

// Every key, in the order of its group.
const QList<SettingKey>& settingKeys();

// The row that names `key`: an exact key, else the per-item prefix it begins
// with; nullptr for a key the application does not know.
const SettingKey* settingKey(QStringView key);

// The value in effect while `key` is absent (invalid for none).
QVariant settingDefault(QStringView key);

// Typed reads of the settings whose absent value comes from the table.
QString settingText(const QString& key);
bool settingBool(const QString& key);
double settingDouble(const QString& key);
qint64 settingInt(const QString& key);

// A per-item key: the prefix followed by the item (an article id or a
// folder path), kept whole.
QString perItemKey(QStringView prefix, QStringView item);

} // namespace quillmar
