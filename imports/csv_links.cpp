#include "imports/link_lists.h"

#include "platform/text.h"

#include <QDate>
#include <QTime>

#include <array>

namespace quillmar {
namespace {

// The first candidate that names a header cell wins, wherever it stands.
qsizetype column(const QStringList& header, std::initializer_list<const char*> candidates)
{
    for (const char* candidate : candidates) {
        const qsizetype at = header.indexOf(QLatin1String(candidate));
        if (at >= 0)
            return at;
    }
    return -1;
}

std::optional<QString> cellAt(const QStringList& row, qsizetype column)
{
    if (column < 0 || column >= row.size())
        return std::nullopt;
    return row.at(column);
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// C-locale decimal syntax and nothing else: "inf", "nan" and hexadecimal
// numbers are not dates.
bool isPlainDecimal(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    qsizetype digits = 0;
    while (i < n && isDigit(text[i]))
        ++i, ++digits;
    if (i < n && text[i] == u'.') {
        ++i;
        while (i < n && isDigit(text[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return false;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        if (i < n && (text[i] == u'+' || text[i] == u'-'))
            ++i;
        qsizetype exponent = 0;
        while (i < n && isDigit(text[i]))
            ++i, ++exponent;
        if (exponent == 0)
            return false;
    }
    return i == n;
}

// Reads text against a shape: 'Y' four digits, 'M' and 'D' one or two, 'N',
// 'h', 'm' and 's' two; any other character stands for itself. The numbers come
// back in the shape's order. Checking the shape first keeps a long column of
// dates fast: every form that does not fit is turned down at its first
// character instead of being handed to a date parser.
std::optional<std::array<int, 6>> readShape(QStringView text, const char* shape)
{
    std::array<int, 6> numbers{};
    int count = 0;
    qsizetype i = 0;
    for (const char* p = shape; *p; ++p) {
        int least = 0;
        int most = 0;
        switch (*p) {
        case 'Y': least = most = 4; break;
        case 'M':
        case 'D': least = 1, most = 2; break;
        case 'N':
        case 'h':
        case 'm':
        case 's': least = most = 2; break;
        default:
            if (i >= text.size() || text[i] != QLatin1Char(*p))
                return std::nullopt;
            ++i;
            continue;
        }
        int value = 0;
        int digits = 0;
        while (i < text.size() && digits < most && isDigit(text[i])) {
            value = value * 10 + (text[i].unicode() - u'0');
            ++i, ++digits;
        }
        if (digits < least)
            return std::nullopt;
        numbers[count++] = value;
    }
    if (i != text.size())
        return std::nullopt;
    return numbers;
}

std::optional<QDateTime> isoInternetDate(QStringView text)
{
    if (text.size() < 20)
        return std::nullopt;
    const auto numbers = readShape(text.first(19), "Y-N-NTh:m:s");
    if (!numbers)
        return std::nullopt;
    const QDate date((*numbers)[0], (*numbers)[1], (*numbers)[2]);
    const QTime time((*numbers)[3], (*numbers)[4], (*numbers)[5]);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    const QStringView zone = text.sliced(19);
    int offset = 0;
    if (zone != u"Z") {
        if (zone.size() < 5 || (zone[0] != u'+' && zone[0] != u'-'))
            return std::nullopt;
        const auto withColon = readShape(zone.sliced(1), "h:m");
        const auto without = withColon ? withColon : readShape(zone.sliced(1), "hm");
        if (!without || (*without)[0] > 23 || (*without)[1] > 59)
            return std::nullopt;
        offset = ((*without)[0] * 60 + (*without)[1]) * 60 * (zone[0] == u'-' ? -1 : 1);
    }
    QDateTime moment(date, time, Qt::OffsetFromUTC, offset);
    if (!moment.isValid())
        return std::nullopt;
    return moment.toUTC();
}

std::optional<QDateTime> localDate(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    QDateTime moment(date, time, Qt::LocalTime);
    if (!moment.isValid())
        return std::nullopt;
    return moment;
}

std::optional<QDateTime> localFormDate(QStringView text)
{
    if (const auto n = readShape(text, "Y-M-D h:m:s"))
        return localDate((*n)[0], (*n)[1], (*n)[2], (*n)[3], (*n)[4], (*n)[5]);
    if (const auto n = readShape(text, "Y-M-DTh:m:s"))
        return localDate((*n)[0], (*n)[1], (*n)[2], (*n)[3], (*n)[4], (*n)[5]);
    if (const auto n = readShape(text, "Y-M-D"))
        return localDate((*n)[0], (*n)[1], (*n)[2]);
    if (const auto n = readShape(text, "D/M/Y")) {
        if (const auto dayFirst = localDate((*n)[2], (*n)[1], (*n)[0]))
            return dayFirst;
        return localDate((*n)[2], (*n)[0], (*n)[1]);
    }
    if (const auto n = readShape(text, "Y-M-D h:m"))
        return localDate((*n)[0], (*n)[1], (*n)[2], (*n)[3], (*n)[4]);
    return std::nullopt;
}

} // namespace

QList<QStringList> csvRows(QStringView text)
{
    QList<QStringList> rows;
    QStringList row;
    QString cell;
    bool inQuotes = false;
    auto endRow = [&] {
        row.append(cell);
        cell.clear();
        if (std::any_of(row.cbegin(), row.cend(), [](const QString& c) { return !c.isEmpty(); }))
            rows.append(row);
        row.clear();
    };
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (inQuotes) {
            if (c != u'"') {
                cell.append(c);
            } else if (i + 1 < n && text[i + 1] == u'"') {
                cell.append(c);
                ++i;
            } else {
                inQuotes = false;
            }
        } else if (c == u'"') {
            inQuotes = true;
        } else if (c == u',') {
            row.append(cell);
            cell.clear();
        } else if (c == u'\n') {
            endRow();
        } else if (c == u'\r') {
            if (i + 1 < n && text[i + 1] == u'\n')
                ++i;
            endRow();
        } else {
            cell.append(c);
        }
    }
    endRow();
    return rows;
}

std::optional<QDateTime> parseLooseDate(QStringView text)
{
    const QStringView trimmed = trimBlanks(text);
    if (trimmed.isEmpty())
        return std::nullopt;
    if (isPlainDecimal(trimmed)) {
        bool ok = false;
        double seconds = trimmed.toDouble(&ok);
        if (!ok)
            return std::nullopt;
        if (seconds > 1e11)
            seconds /= 1000;
        return dateFromUnixSeconds(seconds);
    }
    if (const auto iso = isoInternetDate(trimmed))
        return iso;
    return localFormDate(trimmed);
}

QList<ImportItem> csvLinkItems(const QString& text)
{
    const QList<QStringList> rows = csvRows(text);
    if (rows.size() < 2)
        return {};
    QStringList header;
    header.reserve(rows.first().size());
    for (const QString& cell : rows.first())
        header.append(trimBlanks(cell).toString().toLower());

    const qsizetype link = column(header, {"url", "link", "href", "uri", "address"});
    if (link < 0)
        return {};
    const qsizetype title = column(header, {"title", "name"});
    const qsizetype date = column(header, {"time_added", "timestamp", "saved", "saved date", "date", "created",
                                           "added", "created_at", "date added"});
    const qsizetype status = column(header, {"status", "folder", "state", "location"});
    const qsizetype favourite = column(header, {"favorite", "favourite", "starred", "star", "liked"});
    const qsizetype tags = column(header, {"tags", "document tags"});

    QList<ImportItem> items;
    items.reserve(rows.size() - 1);
    for (qsizetype r = 1; r < rows.size(); ++r) {
        const QStringList& row = rows.at(r);
        const auto linkCell = cellAt(row, link);
        if (!linkCell)
            continue;
        const std::optional<QUrl> address = listWebLink(trimBlanks(*linkCell));
        if (!address)
            continue;
        ImportItem item;
        item.url = *address;
        if (const auto cell = cellAt(row, title); cell && !cell->isEmpty())
            item.title = *cell;
        if (const auto cell = cellAt(row, date))
            item.date = parseLooseDate(*cell);
        if (const auto cell = cellAt(row, status)) {
            const QString lowered = cell->toLower();
            if (lowered == u"archive" || lowered == u"archived" || lowered == u"read")
                item.archived = true;
            if (lowered == u"starred" || lowered == u"liked")
                item.starred = true;
        }
        if (const auto cell = cellAt(row, favourite)) {
            const QString lowered = cell->toLower();
            if (lowered == u"1" || lowered == u"true" || lowered == u"yes")
                item.starred = true;
        }
        if (const auto cell = cellAt(row, tags)) {
            const QString lowered = cell->toLower();
            for (const QString& piece : lowered.split(u'|', Qt::SkipEmptyParts)) {
                if (trimBlanks(piece) == u"starred")
                    item.starred = true;
            }
        }
        items.append(std::move(item));
    }
    return items;
}

} // namespace quillmar
