#include "imports/link_lists.h"

#include "platform/text.h"

#include <QDate>
#include <QTime>
#include <QTimeZone>

#include <array>
#include <functional>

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
    // The zone is looked up once: a local time through the C library checks
    // /etc/localtime on every call, which made a column of 50,000 dates cost
    // over a second.
    static const QTimeZone zone = QTimeZone::systemTimeZone();
    QDateTime moment(date, time, zone);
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

std::optional<ImportItem> csvRowItem(const QStringList& row, qsizetype link, qsizetype title, qsizetype date,
                                     qsizetype status, qsizetype favourite, qsizetype tags)
{
    const auto linkCell = cellAt(row, link);
    if (!linkCell)
        return std::nullopt;
    const std::optional<QUrl> address = listWebLink(trimBlanks(*linkCell));
    if (!address)
        return std::nullopt;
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
    return item;
}

void eachCsvRow(QStringView text, const std::function<void(const QStringList&)>& visit)
{
    QStringList row;
    QString cell;
    bool inQuotes = false;
    // Plain stretches of a cell are copied whole rather than a character at
    // a time, and one row is handed on at a time: a 6 MB export spends most
    // of its time here.
    qsizetype stretch = 0;
    const qsizetype n = text.size();
    auto takeStretch = [&](qsizetype i) {
        if (i > stretch)
            cell.append(text.sliced(stretch, i - stretch));
    };
    auto endCell = [&] {
        row.append(std::move(cell));
        cell = QString();
    };
    auto endRow = [&] {
        endCell();
        if (std::any_of(row.cbegin(), row.cend(), [](const QString& c) { return !c.isEmpty(); }))
            visit(row);
        row.clear();
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (inQuotes) {
            if (c != u'"')
                continue;
            takeStretch(i);
            if (i + 1 < n && text[i + 1] == u'"') {
                cell.append(c);
                ++i;
            } else {
                inQuotes = false;
            }
            stretch = i + 1;
            continue;
        }
        if (c != u'"' && c != u',' && c != u'\n' && c != u'\r')
            continue;
        takeStretch(i);
        if (c == u'"') {
            inQuotes = true;
        } else if (c == u',') {
            endCell();
        } else {
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
            endRow();
        }
        stretch = i + 1;
    }
    takeStretch(n);
    endRow();
}

} // namespace

QList<QStringList> csvRows(QStringView text)
{
    QList<QStringList> rows;
    eachCsvRow(text, [&](const QStringList& row) { rows.append(row); });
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
    struct Columns {
        qsizetype link = -1, title = -1, date = -1, status = -1, favourite = -1, tags = -1;
    };
    std::optional<Columns> columns;
    QList<ImportItem> items;
    eachCsvRow(text, [&](const QStringList& row) {
        if (!columns) {
            QStringList header;
            header.reserve(row.size());
            for (const QString& cell : row)
                header.append(trimBlanks(cell).toString().toLower());
            columns = Columns{
                column(header, {"url", "link", "href", "uri", "address"}),
                column(header, {"title", "name"}),
                column(header, {"time_added", "timestamp", "saved", "saved date", "date", "created", "added",
                                "created_at", "date added"}),
                column(header, {"status", "folder", "state", "location"}),
                column(header, {"favorite", "favourite", "starred", "star", "liked"}),
                column(header, {"tags", "document tags"}),
            };
            return;
        }
        if (const auto item = csvRowItem(row, columns->link, columns->title, columns->date, columns->status,
                                         columns->favourite, columns->tags))
            items.append(*item);
    });
    return items;
}

} // namespace quillmar
