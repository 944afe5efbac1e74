/*
 * Builds the choices and the explaining texts for settings. Each picker joins a label, the key its
 * value is stored under and a list of choices; choiceIndex then finds which choice a stored value
 * stands for, by way of sameValue. The help functions take the current value and return the
 * sentence that fits it, so they must be asked again when the value changes. Nothing here reads or
 * writes a setting, and the one thing kept between calls is the constant language table, which the
 * translation picker and its help text share.
 */
#include "app/settings_texts.h"

#include "listening/listening_speeds.h"
#include "listening/voice_speakers.h"

#include <QDir>

namespace quillmar {

namespace {

// Stored values come back from the settings file as text; a value compares
// equal only when it reads as the choice's own type.
bool sameValue(const QVariant& choice, const QVariant& stored)
{
    // The type of the choice, not of the stored value, decides how the two are compared. A picker
    // must therefore give its values the type the setting is meant to have: a number written as
    // text would be compared letter by letter.
    bool ok = false;
    switch (choice.typeId()) {
    case QMetaType::Bool: {
        const QString text = stored.toString();
        // QVariant turns nearly any text that is not empty, "0" or "false" into true, so a stray
        // "yes" would pass for a real choice. Only the two exact words count, unless the stored
        // value is already a bool; a missing value reads as empty text and matches neither false
        // nor true.
        if (stored.typeId() != QMetaType::Bool && text != u"true" && text != u"false")
            return false;
        return stored.toBool() == choice.toBool();
    }
    case QMetaType::Int:
    case QMetaType::LongLong: {
        // A failed conversion gives 0, which is a real choice in the keep-days pickers. Without
        // the check of ok, a damaged or missing value would show as "Forever".
        const qint64 value = stored.toLongLong(&ok);
        return ok && value == choice.toLongLong();
    }
    case QMetaType::Double: {
        const double value = stored.toDouble(&ok);
        // Exact equality is enough because the choices are compared with values that came from
        // them: "230" reads as 230.0 and matches, while "235" matches no choice.
        return ok && value == choice.toDouble();
    }
    default:
        // Text is compared whole and with case, so "zh-hans" does not match "zh-Hans". A missing
        // value reads as empty text and so matches the "None" of translationPicker.
        return stored.toString() == choice.toString();
    }
}

// The value becomes a QString, which sends it to the default branch of sameValue. Labels may hold
// any UTF-8, values only Latin-1.
SettingChoice text(const char* label, const char* value)
{
    return {QString::fromUtf8(label), QString::fromLatin1(value)};
}

} // namespace

int choiceIndex(const SettingPicker& picker, const QVariant& stored)
{
    for (qsizetype i = 0; i < picker.choices.size(); ++i)
        if (sameValue(picker.choices[i].value, stored))
            return int(i);
    // The stored value is none of the choices, such as 10 days where 0, 7, 14 and 30 are offered.
    // Callers must handle -1 before they use the result as an index.
    return -1;
}

const QList<TranslationLanguage>& translationLanguages()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // good. The codes are what gets stored: changing one leaves settings saved with the old code
    // without a match, while a name can change freely.
    static const QList<TranslationLanguage> languages{
        {QStringLiteral("ar"), QStringLiteral("Arabic")},
        {QStringLiteral("zh-Hans"), QStringLiteral("Chinese (Simplified)")},
        {QStringLiteral("zh-Hant"), QStringLiteral("Chinese (Traditional)")},
        {QStringLiteral("nl"), QStringLiteral("Dutch")},
        {QStringLiteral("fr"), QStringLiteral("French")},
        {QStringLiteral("de"), QStringLiteral("German")},
        {QStringLiteral("hi"), QStringLiteral("Hindi")},
        {QStringLiteral("id"), QStringLiteral("Indonesian")},
        {QStringLiteral("it"), QStringLiteral("Italian")},
        {QStringLiteral("ja"), QStringLiteral("Japanese")},
        {QStringLiteral("ko"), QStringLiteral("Korean")},
        {QStringLiteral("pl"), QStringLiteral("Polish")},
        {QStringLiteral("pt-BR"), QStringLiteral("Portuguese")},
        {QStringLiteral("ru"), QStringLiteral("Russian")},
        {QStringLiteral("es"), QStringLiteral("Spanish")},
        {QStringLiteral("th"), QStringLiteral("Thai")},
        {QStringLiteral("tr"), QStringLiteral("Turkish")},
        {QStringLiteral("uk"), QStringLiteral("Ukrainian")},
        {QStringLiteral("vi"), QStringLiteral("Vietnamese")},
    };
    return languages;
}

namespace settings {

SettingPicker listPicker()
{
    return {QStringLiteral("List"), QStringLiteral("compactList"),
            {{QStringLiteral("Titles and summaries"), false}, {QStringLiteral("Titles only"), true}}};
}

SettingPicker partsPicker()
{
    return {QStringLiteral("Reading"), QStringLiteral("oneList"),
            {{QStringLiteral("In parts"), false}, {QStringLiteral("One list"), true}}};
}

SettingPicker readingModePicker()
{
    return {QStringLiteral("Read by"), QStringLiteral("readingMode"),
            {text("Scrolling", "scroll"), text("Turning pages", "pages")}};
}

SettingPicker pageTurnPicker()
{
    return {QStringLiteral("A page turns by"), QStringLiteral("pageTurn"),
            {text("Sliding", "slide"), text("Lifting like paper (a trial)", "curl")}};
}

SettingPicker alignPicker()
{
    // The key asks whether text is justified, so "Left" is the false choice.
    return {QStringLiteral("Align"), QStringLiteral("justify"),
            {{QStringLiteral("Left"), false}, {QStringLiteral("Justified"), true}}};
}

SettingPicker wordsPerMinutePicker()
{
    SettingPicker picker{QStringLiteral("Reading speed"), QStringLiteral("wordsPerMinute"), {}};
    // Kept as doubles so that stored text is read as a double too: "230.0" would fail to read as a
    // whole number. The label still shows 230 without decimals.
    for (const double speed : {180.0, 230.0, 280.0, 340.0})
        picker.choices.append({QStringLiteral("%1 words a minute").arg(speed), speed});
    return picker;
}

SettingPicker translationPicker()
{
    SettingPicker picker{QStringLiteral("Translation language"), QStringLiteral("translateInto"),
                         {{QStringLiteral("None"), QString()}}};
    // Follows the table's order after "None", so a language added there appears here and in
    // translationHelp with no further change.
    for (const TranslationLanguage& language : translationLanguages())
        picker.choices.append({language.name, language.code});
    return picker;
}

SettingPicker voicePicker()
{
    // Stands for a voice choice, not a key: the Listen switch and this picker
    // both go through setVoiceChoice.
    SettingPicker picker{QStringLiteral("Voice"), QString(), {}};
    // The prefix keeps the speakers' values apart from "system", whatever a speaker's id is.
    for (const VoiceSpeaker& speaker : voiceSpeakers())
        picker.choices.append({speaker.name, QStringLiteral("quillmar:%1").arg(speaker.id)});
    // The system's voices, for English too: they need no download.
    picker.choices.append({QStringLiteral("System voice"), QStringLiteral("system")});
    return picker;
}

SettingPicker speedPicker()
{
    SettingPicker picker{QStringLiteral("Listening speed"), QStringLiteral("voiceSpeed"), {}};
    // The label is only for show; the unrounded speed is the value, as a double so that sameValue
    // compares it as a number.
    for (const double speed : listeningSpeeds)
        picker.choices.append({speedLabel(speed), speed});
    return picker;
}

SettingPicker audioKeepingPicker()
{
    return {QStringLiteral("Save audio"), QStringLiteral("audioKeeping"),
            {text("For every article I save", "auto"), text("When I listen", "listen")}};
}

SettingPicker arrivedKeepDaysPicker()
{
    // Here 0 means no limit, not zero days. The other values are day counts, and the labels must
    // be kept in step with them by hand.
    return {QStringLiteral("Articles from follows"), QStringLiteral("arrivedKeepDays"),
            {{QStringLiteral("Stay until read"), 0},
             {QStringLiteral("Archived after a week"), 7},
             {QStringLiteral("Archived after two weeks"), 14},
             {QStringLiteral("Archived after a month"), 30}}};
}

SettingPicker keepDaysPicker()
{
    return {QStringLiteral("Keep archived articles"), QStringLiteral("archiveKeepDays"),
            {{QStringLiteral("Forever"), 0},
             {QStringLiteral("14 days"), 14},
             {QStringLiteral("30 days"), 30},
             {QStringLiteral("90 days"), 90}}};
}

QString suggestTagsHelp(bool canSuggest)
{
    if (canSuggest)
        return QStringLiteral("Once you have tagged a few articles, a new one that reads like them is offered one of "
                              "your tags. Worked out on this computer; it never makes up a tag.");
    // Suggestions compare sentence embeddings, and a build without one
    // keeps the switch (and its key, for a build that has one), but the
    // text does not promise what never comes.
    return QStringLiteral("Once you have tagged a few articles, a new one that reads like them is offered one of your "
                          "tags. This needs a sentence embedding, which this build of Quillmar does not have, so no "
                          "tags are suggested for now.");
}

QString readingModeHelp(const QString& readingMode)
{
    // Any value other than "pages", a missing one included, gets the scrolling text.
    if (readingMode == u"pages")
        return QStringLiteral("← and → turn the page, as do Space, the trackpad and a click in the margin. "
                              "Ctrl+← and Ctrl+→ change article.");
    return QStringLiteral("← and → scroll a screen at a time. Ctrl+← and Ctrl+→ change article.");
}

QString wordsPerMinuteHelp()
{
    return QStringLiteral(
        "Used for the times beside each article. 230 is about average; pick the speed that makes the times right for you.");
}

QString translationHelp(const QString& translateInto)
{
    if (translateInto.isEmpty())
        return QStringLiteral("Select text in an article and choose Translate to see it in this language under the "
                              "passage. Articles in other languages can always be translated into yours.");
    // Stays in the sentence when the stored code is not in the table, the same case in which
    // choiceIndex finds no choice for it.
    QString name = QStringLiteral("this language");
    for (const TranslationLanguage& language : translationLanguages()) {
        if (language.code == translateInto) {
            name = language.name;
            break;
        }
    }
    return QStringLiteral("Select text and choose Translate to see it in ") + name +
           QStringLiteral(" under the passage, from the next article you open.");
}

QString listeningHelp(const QString& voiceEngine)
{
    // The value "none" is not among the choices of voicePicker, so it has to be tested for by
    // itself.
    if (voiceEngine == u"none")
        return QStringLiteral("Quillmar is a reader alone: no Listen button, no queue, and no audio is made or kept.");
    return QStringLiteral("Any article can be read aloud, on its own or in a queue, by a voice of Quillmar's own.");
}

QString voiceHelp()
{
    return QStringLiteral("Quillmar's voice reads English articles on this computer, offline. Other languages use "
                          "the voices installed on the system.");
}

QString audioKeepingHelp(const QString& audioKeeping)
{
    if (audioKeeping == u"auto")
        return QStringLiteral("Made in the background for every article you save, about 10 MB for 20 minutes. It is "
                              "kept with the article and plays straight away.");
    return QStringLiteral("Saved as the article is read the first time; after that it plays straight away, even "
                          "offline. Removed when you archive the article, a week after you finish listening, or "
                          "after 60 days unplayed.");
}

QString arrivedKeepDaysHelp()
{
    return QStringLiteral("An article a follow brought that you never opened, starred or tagged is archived after "
                          "that long. Articles you saved yourself always stay.");
}

QString keepDaysHelp(qint64 keepDays)
{
    // Matches the "Forever" choice of keepDaysPicker. Other counts go into the sentence as they
    // are, so a stored 45 reads correctly though the picker does not offer it.
    if (keepDays == 0)
        return QStringLiteral("Archived articles stay in the library until you delete them yourself.");
    // Says what the purge does: it counts from archiving and takes every
    // archived article, finished or not.
    return QStringLiteral("Archived articles go to the Bin ") + QString::number(keepDays) +
           QStringLiteral(" days after they are archived. Articles that are not archived are never deleted.");
}

QString highlightsFolderHelp(const QString& highlightsFolder, bool needsChoosing)
{
    // The flag matters only when a folder is set; with none chosen there is nothing to choose
    // again, and the general text is shown.
    if (!highlightsFolder.isEmpty() && needsChoosing)
        return QStringLiteral("Choose this folder again so Quillmar can keep writing to it. Its saved place could "
                              "not be read.");
    return QStringLiteral("One Markdown file here for each article you've highlighted, kept up to date as you go. An "
                          "Obsidian vault works well.");
}

// Gives text for display, not a path to open: Qt's file classes do not expand "~".
QString highlightsFolderText(const QString& highlightsFolder, const QString& home)
{
    if (highlightsFolder.isEmpty())
        return QStringLiteral("None");
    // Drops a trailing slash from the home folder, so that the slash added below is the only one:
    // "/home/me/" becomes "/home/me".
    const QString base = QDir::cleanPath(home);
    // The slash after the base keeps a neighbour such as "/home/meadow" from being cut to "~adow",
    // while "/home/me/Notes" becomes "~/Notes" and the home folder itself "~". An empty base must
    // be kept out, since every absolute path begins with the slash and "/srv/notes" would turn
    // into "~/srv/notes".
    if (!base.isEmpty() && base != u"/" &&
        (highlightsFolder == base || highlightsFolder.startsWith(base + u'/')))
        return u'~' + highlightsFolder.mid(base.size());
    return highlightsFolder;
}

} // namespace settings
} // namespace quillmar
