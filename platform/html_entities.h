#pragma once

#include <QChar>
#include <QString>
#include <QStringView>

#include <optional>

namespace quillmar::detail {

// The character an HTML named entity stands for ("eacute" gives "é"); names
// are case-sensitive ("Eacute" is "É"). Nothing for a name HTML does not know.
std::optional<QChar> htmlEntity(QStringView name);

// The character reference that begins with the "&" at `at` ("&amp;",
// "&#38;", "&#x26;"): the character it stands for and where it ends; none
// when it names nothing or its code is no character.
struct HtmlReference {
    char32_t code = 0;
    qsizetype end = 0;
};
std::optional<HtmlReference> htmlReferenceAt(QStringView text, qsizetype at);

// Text taken from a page's markup with its character references read:
// named ones HTML knows ("&amp;", "&eacute;", "&apos;"), decimal ("&#38;")
// and hexadecimal ("&#x26;"). A reference that names nothing, or a code that
// is no character, stays as written.
QString decodeHtmlText(QStringView text);

} // namespace quillmar::detail
