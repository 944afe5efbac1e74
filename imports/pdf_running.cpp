#include "imports/pdf_running.h"

#include "platform/text.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace quillmar::PDFImport {
namespace {

QRegularExpression pattern(const char* text, bool ignoreCase = false)
{
    QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
    if (ignoreCase)
        options |= QRegularExpression::CaseInsensitiveOption;
    return QRegularExpression(QString::fromUtf8(text), options);
}

// Words here are the pieces between U+0020 blanks only.
QStringList blankWords(const QString& text)
{
    return text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

bool repeatsOnce(const QStringList& words)
{
    const qsizetype half = words.size() / 2;
    for (qsizetype i = 0; i < half; ++i) {
        if (words[i] != words[half + i])
            return false;
    }
    return true;
}

} // namespace

QString runningForm(const QString& text)
{
    static const QRegularExpression digits = pattern("\\d+");
    QString form = text;
    return form.replace(digits, QStringLiteral("#")).toLower();
}

QStringList fileNameWords(const QString& fileName)
{
    static const QRegularExpression separators = pattern("[^\\p{L}\\p{N}]+");
    return fileName.toLower().split(separators, Qt::SkipEmptyParts);
}

Pages removeRunningLines(const Pages& pages)
{
    QHash<QString, int> counts;
    for (const QList<Line>& page : pages) {
        QSet<QString> forms;
        for (const Line& line : page) {
            if (!line.text.isEmpty() && characterCount(line.text) < 70)
                forms.insert(runningForm(line.text));
        }
        for (const QString& form : forms)
            ++counts[form];
    }
    const int threshold = std::max(4, int(std::ceil(0.2 * double(pages.size()))));
    QSet<QString> running;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() >= threshold)
            running.insert(it.key());
    }
    Pages kept;
    kept.reserve(pages.size());
    for (const QList<Line>& page : pages) {
        // The gap between a running header or a page number and the text is
        // no break in the text: it goes with that line. So does a gap left at
        // either end of the page, since a page boundary ends nothing.
        QList<Line> lines;
        lines.reserve(page.size());
        bool afterRemoved = true;
        for (const Line& line : page) {
            if (!isContentLine(line, running)) {
                if (!lines.isEmpty() && lines.last().gap)
                    lines.removeLast();
                afterRemoved = true;
                continue;
            }
            if (line.gap && afterRemoved)
                continue;
            lines.append(line);
            afterRemoved = false;
        }
        if (!lines.isEmpty() && lines.last().gap)
            lines.removeLast();
        kept.append(lines);
    }
    return kept;
}

bool isContentLine(const Line& line, const QSet<QString>& running)
{
    static const QRegularExpression pageNumber = pattern("^(page\\s+)?\\d{1,4}(\\s*(of|/)\\s*\\d{1,4})?$", true);
    static const QRegularExpression numberRow = pattern("^\\d{1,4}(\\s+\\d{1,4})+$");
    const QString& text = line.text;
    if (text.isEmpty())
        return true;
    if (pageNumber.match(text).hasMatch() || numberRow.match(text).hasMatch())
        return false;
    if (!running.isEmpty() && characterCount(text) <= 69 && running.contains(runningForm(text)))
        return false;
    const QStringList words = blankWords(text);
    if (words.size() < 4 || words.size() % 2 != 0)
        return true;
    if (repeatsOnce(words))
        return !running.contains(runningForm(words.mid(0, words.size() / 2).join(QLatin1Char(' '))));
    return true;
}

std::optional<QString> runningTitle(const Pages& pages, const QString& fileName)
{
    if (pages.size() < 4)
        return std::nullopt;
    static const QRegularExpression letter = pattern("\\p{L}");
    QHash<QString, int> counts;
    QHash<QString, QString> firstMet;
    QStringList order; // lower-cased texts as first met, so ties keep page order
    for (const QList<Line>& page : pages) {
        QSet<QString> onPage; // a page adds 1 to each of its candidates
        for (const Line& line : page) {
            QStringList words = blankWords(line.text);
            if (words.size() > 3 && words.size() % 2 == 0 && repeatsOnce(words))
                words = words.mid(0, words.size() / 2);
            if (words.size() < 2 || words.size() > 9)
                continue;
            const QString candidate = words.join(QLatin1Char(' '));
            if (characterCount(candidate) > 69 || !candidate.contains(letter))
                continue;
            const QString key = candidate.toLower();
            if (onPage.contains(key))
                continue;
            onPage.insert(key);
            if (!counts.contains(key)) {
                firstMet.insert(key, candidate);
                order.append(key);
            }
            ++counts[key];
        }
    }
    const int threshold = std::max(4, int(std::floor(0.3 * double(pages.size()))));
    const QStringList fileWords = fileNameWords(fileName);
    QList<std::pair<int, QString>> scored;
    for (const QString& key : order) {
        if (counts.value(key) >= threshold)
            scored.append({titleScore(firstMet.value(key), fileWords), firstMet.value(key)});
    }
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    if (scored.isEmpty() || scored.first().first <= 1)
        return std::nullopt;
    if (scored.size() == 1)
        return scored.first().second;
    if (scored[0].first == scored[1].first)
        return std::nullopt;
    return scored.first().second;
}

int titleScore(const QString& candidate, const QStringList& fileWords)
{
    static const QRegularExpression telling = pattern(
        "\\b(report|review|outlook|survey|study|guide|handbook|index|paper|strategy|plan|statement|accounts|"
        "bulletin|yearbook|annual)\\b");
    static const QRegularExpression publisher = pattern(
        "\\b(institute|ltd|limited|inc|llc|plc|gmbh|copyright|confidential|rights reserved|www\\.|journal|"
        "proceedings|conference|university|press)\\b|©|@");
    static const QRegularExpression number = pattern("^[+-]?\\d+$");
    const QString lower = candidate.toLower();
    const QStringList words = blankWords(lower);
    int score = 0;
    if (telling.match(lower).hasMatch())
        score += 2;
    if (publisher.match(lower).hasMatch())
        score -= 4;
    QString initials;
    for (const QString& word : words) {
        if (word.at(0).isLetter())
            initials += word.at(0);
    }
    if (initials.size() >= 2 && fileWords.contains(initials))
        score += 3;
    int shared = 0;
    bool sharedNumber = false;
    for (const QString& word : words) {
        if (!fileWords.contains(word))
            continue;
        if (characterCount(word) >= 4)
            ++shared;
        if (number.match(word).hasMatch())
            sharedNumber = true;
    }
    if (shared > 1)
        score += 3;
    if (sharedNumber)
        score += 1;
    return score;
}

std::optional<QString> metadataTitle(const std::optional<QString>& value)
{
    if (!value)
        return std::nullopt;
    QString title = value->trimmed();
    if (title.isEmpty())
        return std::nullopt;
    if (title.startsWith(QLatin1String("Microsoft Word - ")))
        title = title.mid(17);
    const QString lower = title.toLower();
    const bool rejected = lower.contains(QLatin1String("template")) || lower.contains(QLatin1String("untitled"))
        || (!lower.contains(QLatin1Char(' ')) && (lower.contains(QLatin1Char('_')) || lower.contains(QLatin1Char('-'))))
        || lower.endsWith(QLatin1String(".pdf")) || lower.endsWith(QLatin1String(".doc"))
        || lower.endsWith(QLatin1String(".docx")) || lower.endsWith(QLatin1String(".indd"));
    if (rejected || characterCount(title) <= 3)
        return std::nullopt;
    return title;
}

} // namespace quillmar::PDFImport
