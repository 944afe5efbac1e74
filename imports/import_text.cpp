#include "imports/import_text.h"

#include "platform/text.h"
#include "store/library_file_link.h"

#include <QRegularExpression>

namespace quillmar {

QString collapseSpaces(const QString& text)
{
    static const QRegularExpression spaces(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    QString collapsed = text;
    collapsed.replace(spaces, QStringLiteral(" "));
    return trimBlanks(collapsed).toString();
}

std::optional<QString> decodePercentEscapes(const QString& text)
{
    if (!text.contains(u'%'))
        return text;
    return detail::strictPercentDecode(text);
}

} // namespace quillmar
