/*
 * Helpers for text from imported files: tidying white space, measuring how much of a text can be
 * seen, and undoing percent-escapes. visibleBytes relies on showsNothing to decide which
 * characters count.
 */
#include "imports/import_text.h"

#include "platform/text.h"
#include "store/library_file_link.h"

#include <QRegularExpression>

namespace quillmar {

QString collapseSpaces(const QString& text)
{
    // With Unicode properties \s also takes no-break and other non-ASCII spaces.
    static const QRegularExpression spaces(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    QString collapsed = text;
    collapsed.replace(spaces, QStringLiteral(" "));
    return trimBlanks(collapsed).toString();
}

bool showsNothing(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        break;
    }
    // Default-ignorable characters outside the format category: fillers,
    // variation selectors, the grapheme joiner; and the blank braille cell.
    return c == 0x034F || c == 0x115F || c == 0x1160 || c == 0x17B4 || c == 0x17B5 || (c >= 0x180B && c <= 0x180F)
        || c == 0x2800 || c == 0x3164 || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFFA0 || (c >= 0xE0100 && c <= 0xE01EF);
}

qint64 visibleBytes(QStringView text)
{
    qint64 bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        // A surrogate pair is joined first, so it is judged and counted as one character of 4
        // bytes. A lone surrogate falls under Other_Surrogate and adds nothing.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(char16_t(c), text[i + 1].unicode());
            ++i;
        }
        if (c == u' ' || c == u'\n' || showsNothing(c))
            continue;
        // The length of the character in UTF-8: "é a" counts 2 + 0 + 1 = 3.
        bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    }
    return bytes;
}

std::optional<QString> decodePercentEscapes(const QString& text)
{
    if (!text.contains(u'%'))
        return text;
    return detail::strictPercentDecode(text);
}

} // namespace quillmar
