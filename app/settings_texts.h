#pragma once

// What the Settings window offers and says: the choices of its pickers, the
// translation languages and the help texts under each section, as rules over
// the stored values. No widgets.

#include <QList>
#include <QString>
#include <QVariant>

namespace quillmar {

// One item of a picker: its label and the value it stores.
struct SettingChoice {
    QString label;
    QVariant value;
};

// The picker over `key`, in the order shown.
struct SettingPicker {
    QString title;
    QString key;
    QList<SettingChoice> choices;
};

// The index of the choice equal to `stored`, compared as the key's type;
// -1 when none is (a value set by hand shows no chosen item).
int choiceIndex(const SettingPicker& picker, const QVariant& stored);

struct TranslationLanguage {
    QString code;
    QString name;
};

// The 19 languages the reader can translate into, by name.
const QList<TranslationLanguage>& translationLanguages();

namespace settings {

// Every picker of the window. The voice picker is built from the speakers
// and the speed picker from the listening speeds.
SettingPicker listPicker();
SettingPicker partsPicker();
SettingPicker readingModePicker();
SettingPicker pageTurnPicker();
SettingPicker alignPicker();
SettingPicker wordsPerMinutePicker();
SettingPicker translationPicker();
SettingPicker voicePicker();
SettingPicker speedPicker();
SettingPicker audioKeepingPicker();
SettingPicker arrivedKeepDaysPicker();
SettingPicker keepDaysPicker();

// Says what the switch does where tags can be suggested (`canSuggest`: the
// build has a sentence embedding), and why none are where they cannot.
QString suggestTagsHelp(bool canSuggest);
QString readingModeHelp(const QString& readingMode);
QString wordsPerMinuteHelp();
QString translationHelp(const QString& translateInto);
QString listeningHelp(const QString& voiceEngine);
QString voiceHelp();
QString audioKeepingHelp(const QString& audioKeeping);
QString arrivedKeepDaysHelp();
QString keepDaysHelp(qint64 keepDays);
QString highlightsFolderHelp(const QString& highlightsFolder, bool needsChoosing);

// The folder as the Library tab shows it: the home folder as "~", "None"
// for no folder.
QString highlightsFolderText(const QString& highlightsFolder, const QString& home);

} // namespace settings
} // namespace quillmar
