#pragma once

#include "store/article.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quillmar {

// The reader page's side of the contract: reader.html in the resource
// folder's web/ holds one script object, `vorrel`, and answers through the
// "reader" message handler. This file builds the arguments of the calls and
// reads the fields of the messages; it never touches a web view.

// One heading of the shown article, as the page's "contents" message lists it.
struct Heading {
    int id = 0;     // position in the list, from 0; also what vorrel.goToHeading( takes
    QString text;
    int level = 2;  // larger is deeper

    bool operator==(const Heading&) const = default;
};

// A reading position inside the article: the page's block and how far into it.
struct ReaderPlace {
    int block = 0;
    double offset = 0;

    bool operator==(const ReaderPlace&) const = default;
};

// What the reader view knows besides the article when it shows one.
struct ShowContext {
    std::optional<QString> nextTitle;
    std::optional<QString> find;
    // The reader asked to see the find (a search's result chosen, a
    // highlight chosen), so its first match is the place; else it is only
    // shown, and the stored place stands until the reader moves.
    bool passage = false;
    QStringList suggest;        // suggested tags; empty for previews
    bool praised = false;       // previews only: the daily shelf praised this address
    QString userLanguage = QStringLiteral("en");
    bool translateInto = false; // the `translateInto` setting holds a text
};

// The six appearance settings the page lays out by.
struct ReaderMode {
    QString mode = QStringLiteral("scroll");
    QString turn = QStringLiteral("slide");
    QString look = QStringLiteral("paper");
    QString accent = QStringLiteral("seal");
    bool wide = false;
    bool justify = false;

    bool operator==(const ReaderMode&) const = default;

    // Read from the user's settings, with the defaults above.
    static ReaderMode fromSettings();
    // "scroll|slide|paper|seal|false|false": changes exactly when the page
    // needs a new vorrel.mode( call.
    QString key() const;
};

// The extra script to run in the reader's page once it is ready, or empty.
// The page holds the reader's bridge, so only a launch option ("-readerJS
// text") names it; a value in the settings file runs nothing.
QString readerExtraScript();

// The daily shelf's previews are shown before they are saved.
bool isPreviewID(const QString& id);

// The article object of vorrel.show(.
QJsonObject articleObject(const Article& article, const ShowContext& context);
// The update object of vorrel.update( for the article already shown.
QJsonObject updateObject(const Article& article, const ShowContext& context);
QJsonObject modeObject(const ReaderMode& mode);
// `passage`: the reader asked to see the text (a search's result, a chosen
// highlight), so its first match becomes the place; else it is a search
// being typed, shown only while it is open.
QJsonObject findObject(const std::optional<QString>& find, bool passage = false);

// Compact JSON of an object; "{}" when it holds something JSON cannot carry
// (a number that is not finite), so the call still goes out.
QString jsonArgument(const QJsonObject& object);

// The script texts of the calls.
namespace call {
QString theme(bool dark);
QString size(double points);
QString mode(const ReaderMode& mode);
QString find(const std::optional<QString>& find, bool passage = false);
QString show(const Article& article, const ShowContext& context);
QString update(const Article& article, const ShowContext& context);
QString clear();
// The room the window's tool bars take; the row's bottom goes along when
// it is known (greater than 0), so the page can keep its text clear of it.
QString buttons(double leading, double trailing, double top, double bottom = 0);
QString highlightSelection();
QString shareSelection();
QString goToHeading(int index);
QString translated(const QString& text, const QString& note = {});
QString speakable();
// Keeps what is typed in an open note box and the place of a move whose
// report is still due; answers the list of message texts that carry them.
QString keepTypedNote();
QString speaking(int block);
QString turn(int step);
} // namespace call

// A number written the way the page's numeric calls expect: 17.0, 14.5.
QString decimalText(double value);

// The stored place text "12:0.345" read back; none for anything else.
std::optional<ReaderPlace> placeFromText(const std::optional<QString>& text);
// The place text of a "progress" message's `place`: block and offset with
// three decimals; none unless `place` is an object with an integer `block`.
std::optional<QString> placeTextFromMessage(const QJsonValue& place);

// The highlight list of a "highlights" message: elements without a string `t`
// are skipped; none when `list` is not an array of objects.
std::optional<QList<Highlight>> highlightsFromMessage(const QJsonValue& list);
// The heading list of a "contents" message; empty for anything but a list of
// objects.
QList<Heading> headingsFromMessage(const QJsonValue& headings);

// True when the first two letters of the tag, lower-cased, differ from the
// user's language. An article without a language is never foreign.
bool isForeignLanguage(const std::optional<QString>& lang, const QString& userLanguage);
// The lower-cased language code of the current locale, "en" when it has none.
QString currentUserLanguage();

// A JSON number that is whole and fits an int.
std::optional<int> jsonInteger(const QJsonValue& value);

} // namespace quillmar
