// The settings from the command line:
//   settings [-key value ...]
//                      prints every key the program knows as JSON: its type,
//                      its value while absent and the value in effect. Pairs
//                      given on the line count as launch options do: in
//                      effect for this run, never written.
#include "tools/probe/probe.h"

#include "platform/defaults.h"
#include "platform/setting_keys.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace quillmar::probe {
namespace {

// Checks that the arguments form "-key value" pairs, hands them to the shared Defaults, then turns
// each row of settingKeys() into a JSON object and prints them as one array. The arguments have to
// be set before the rows are read, since the values come from that same Defaults object. The small
// helpers turn enum values and variants into their JSON form.
QString typeName(SettingType type)
{
    switch (type) {
    case SettingType::Text: return QStringLiteral("text");
    case SettingType::Double: return QStringLiteral("double");
    case SettingType::Float: return QStringLiteral("float");
    case SettingType::Int: return QStringLiteral("int");
    case SettingType::Bool: return QStringLiteral("bool");
    case SettingType::Date: return QStringLiteral("date");
    case SettingType::Data: return QStringLiteral("data");
    case SettingType::TextList: return QStringLiteral("textList");
    case SettingType::TextListMap: return QStringLiteral("textListMap");
    case SettingType::Any: return QStringLiteral("any");
    }
    return QString();
}

QString originName(SettingOrigin origin)
{
    // There is no default case, so a compiler that checks enum switches can report an origin added
    // without a name here.
    switch (origin) {
    case SettingOrigin::Stored: return QStringLiteral("stored");
    case SettingOrigin::Control: return QStringLiteral("control");
    case SettingOrigin::ReadOnly: return QStringLiteral("readOnly");
    case SettingOrigin::LaunchOption: return QStringLiteral("launchOption");
    case SettingOrigin::CarryOver: return QStringLiteral("carryOver");
    }
    return QString();
}

QJsonValue json(const QVariant& value)
{
    // An invalid variant holds no value at all, which differs from an empty text or a zero.
    if (!value.isValid())
        return QJsonValue::Null;
    return QJsonValue::fromVariant(value);
}

int settingsCommand(const QStringList& args)
{
    if (args.size() % 2 != 0)
        return 2;
    // Only the key places are checked: a lone "-" is refused, while a value may itself start with
    // a dash, as in "-key -3".
    for (qsizetype i = 0; i < args.size(); i += 2)
        if (!args[i].startsWith(u'-') || args[i].size() < 2)
            return 2;
    Defaults& defaults = Defaults::shared();
    // The program name goes first, where a command line has it, so the pairs start at index 1.
    defaults.setArguments(QStringList{QStringLiteral("quillmar-probe")} + args);
    QJsonArray keys;
    for (const SettingKey& row : settingKeys()) {
        QJsonObject key{
            {QStringLiteral("key"), row.key},
            {QStringLiteral("type"), typeName(row.type)},
            {QStringLiteral("default"), json(row.fallback)},
            {QStringLiteral("origin"), originName(row.origin)},
            {QStringLiteral("users"), row.users},
        };
        // Each entry has either "prefix" or "value", not both.
        if (row.prefix)
            key.insert(QStringLiteral("prefix"), true);
        else
            key.insert(QStringLiteral("value"), json(defaults.value(row.key, row.fallback)));
        // This flag and the next are written only when true; a reader takes absence as false.
        if (row.registered)
            key.insert(QStringLiteral("registered"), true);
        if (row.carried)
            key.insert(QStringLiteral("carried"), true);
        keys.append(key);
    }
    out(QString::fromUtf8(QJsonDocument(keys).toJson(QJsonDocument::Indented)));
    return 0;
}

Registration settings{{"settings", "settings [-key value ...]", settingsCommand}};

} // namespace
} // namespace quillmar::probe
