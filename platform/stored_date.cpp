/*
 * Checks a date's form, then its calendar values, and converts it to UTC.
 */
#include "platform/stored_date.h"

#include <QRegularExpression>

namespace quillmar {

std::optional<QDateTime> readStoredDate(const QString& text)
{
    static const QRegularExpression form(
        QStringLiteral(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(Z|[+-]\d{2}:?\d{2})$)"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    QDateTime date = QDateTime::fromString(text, Qt::ISODate);
    // The pattern only counts digits: "2025-02-30T10:00:00Z" passes it and is refused here.
    if (!date.isValid())
        return std::nullopt;
    return date.toUTC();
}

} // namespace quillmar
