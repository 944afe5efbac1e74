/*
 * Builds the table of shortcuts that the shortcuts window shows. Combinations are written in
 * portable form and turned into the desktop's own spelling, while single letters, arrows and mouse
 * actions are put in as they are. Nothing here binds a key, so a changed shortcut has to be
 * changed in this table too. The table is made at the first request and kept.
 */
#include "app/keyboard_shortcuts.h"

#include <QKeySequence>

namespace quillmar {

QString shortcutKeyText(const char* portable)
{
    // Parsed from the fixed spelling and written out in the desktop's, so the two formats must not
    // be swapped.
    return QKeySequence(QString::fromLatin1(portable), QKeySequence::PortableText).toString(QKeySequence::NativeText);
}

namespace {

// For keys that do two different things, described in the same order as the keys.
QString both(const QString& first, const QString& second)
{
    return first + QStringLiteral("  ") + second;
}

// For two ways to do one thing, as in "Ctrl+N  or  N".
QString either(const QString& first, const char* second)
{
    return first + QStringLiteral("  or  ") + QString::fromLatin1(second);
}

QList<ShortcutGroup> makeGroups()
{
    const auto k = shortcutKeyText;
    // Descriptions are read as UTF-8, so they may hold more than plain ASCII.
    const auto row = [](const QString& keys, const char* description) {
        return ShortcutRow{keys, QString::fromUtf8(description)};
    };
    // The minus sign reads better than a hyphen beside "+".
    QString smaller = k("Ctrl+-");
    // Only a hyphen at the very end is the key itself: "Ctrl+-" changes its last character. A
    // desktop that spells the key differently keeps its text.
    if (smaller.endsWith(u'-'))
        smaller.replace(smaller.size() - 1, 1, QChar(0x2212));
    // Where a row names a pair, its description follows the order of the keys: the arrows say
    // "previous or next", but J and K say "next or previous", as J comes first.
    return {
        {QStringLiteral("Saving"),
         {
             row(either(k("Ctrl+N"), "N"), "Save a link"),
             row(k("Ctrl+Shift+O"), "Open the article's original page"),
         }},
        {QStringLiteral("Moving around"),
         {
             row(QStringLiteral("↑  ↓"), "Previous or next article, in the list"),
             row(both(k("Ctrl+Left"), k("Ctrl+Right")), "Previous or next article, while reading"),
             row(QStringLiteral("J  K"), "Next or previous article, while reading"),
             row(either(k("Ctrl+F"), "F"), "Search titles, text and highlights"),
             row(k("Ctrl+Alt+S"), "Hide or show the list"),
             row(k("Ctrl+Shift+P"), "Group the list by publication"),
             row(k("Ctrl+Shift+T"), "Titles only, or with summaries"),
             row(k("Ctrl+Shift+1"), "Archive"),
             row(k("Ctrl+Shift+2"), "Highlights"),
             row(k("Ctrl+Shift+C"), "Contents of the article, when it has sections"),
             row(k("Ctrl+T"), "Tags for the article"),
         }},
        // The reader answers no two-finger double tap, so it has no row.
        {QStringLiteral("Reading"),
         {
             row(QStringLiteral("←  →"), "Turn the page, or scroll a screen"),
             row(QStringLiteral("Space"), "Next page or screen; with Shift, back"),
             row(QStringLiteral("Click the margin"), "Turn the page, in pages"),
             row(both(both(k("Ctrl++"), smaller), k("Ctrl+0")), "Bigger, smaller, normal text"),
         }},
        {QStringLiteral("The article"),
         {
             row(either(k("Ctrl+D"), "S"), "Star"),
             row(either(k("Ctrl+Backspace"), "A"), "Archive"),
             row(QStringLiteral("O"), "Open the original page"),
             row(k("Ctrl+Shift+Q"), "Add to or remove from the listening queue"),
         }},
        {QStringLiteral("Listening"),
         {
             row(either(k("Ctrl+L"), "L"), "Listen, pause, carry on"),
             row(k("Ctrl+Shift+L"), "Stop"),
         }},
    };
}

} // namespace

const QList<ShortcutGroup>& keyboardShortcutGroups()
{
    // Made once, so the reference stays valid until the program ends, and the key names stay as
    // they were spelled at the first call.
    static const QList<ShortcutGroup> groups = makeGroups();
    return groups;
}

// The letters repeat the single keys of the rows above; a letter added or dropped there has to be
// changed here as well.
QString shortcutsFootnote()
{
    return QStringLiteral(
        "The single keys, N, F, J, K, S, A, O and L, work while an article is open and nothing is being typed.");
}

} // namespace quillmar
