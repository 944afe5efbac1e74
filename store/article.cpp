#include "store/article.h"

#include "platform/defaults.h"
#include "platform/setting_keys.h"
#include "platform/text.h"

#include <QChar>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillmar {

size_t qHash(const Highlight& highlight, size_t seed)
{
    seed = qHashMulti(seed, highlight.t, highlight.n, highlight.note.has_value());
    if (highlight.note)
        seed = qHash(*highlight.note, seed);
    return seed;
}

namespace {

constexpr double kDefaultWordsPerMinute = 230;
constexpr double kSlowestWordsPerMinute = 80;

// Rounded to the nearest whole minute, halves away from zero, never below 1.
int wholeMinutes(double minutes)
{
    if (!std::isfinite(minutes))
        return 1;
    return int(std::max(1.0, std::round(minutes)));
}

// Walks a text one code point at a time, pairing surrogates; a lone surrogate
// is handed over as itself.
template <typename Visit>
void forEachCodePoint(QStringView text, Visit&& visit)
{
    const qsizetype length = text.size();
    for (qsizetype i = 0; i < length; ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < length && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(char16_t(c), text[i + 1].unicode());
            ++i;
        }
        visit(c);
    }
}

// The same walk over UTF-8 bytes; a byte that starts no well-formed sequence
// is handed over as U+FFFD, as a decoder would.
template <typename Visit>
void forEachCodePoint(QByteArrayView utf8, Visit&& visit)
{
    const auto* at = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* const end = at + utf8.size();
    while (at < end) {
        const unsigned char lead = *at;
        if (lead < 0x80) {
            visit(char32_t(lead));
            ++at;
            continue;
        }
        int more = 0;
        char32_t c = 0;
        char32_t least = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            more = 1, c = lead & 0x1F, least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            more = 2, c = lead & 0x0F, least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            more = 3, c = lead & 0x07, least = 0x10000;
        }
        bool whole = more > 0 && end - at > more;
        for (int i = 1; whole && i <= more; ++i) {
            if ((at[i] & 0xC0) != 0x80)
                whole = false;
            else
                c = (c << 6) | (at[i] & 0x3F);
        }
        if (!whole || c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            visit(char32_t(0xFFFD));
            ++at;
            continue;
        }
        visit(c);
        at += more + 1;
    }
}

bool isCJK(char32_t c)
{
    return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF)
        || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x20000 && c <= 0x2FA1F);
}

// A code point that joins the grapheme cluster before it (combining marks,
// joiners, variation selectors, skin-tone modifiers). After a space it belongs
// to the space's cluster, and so counts as whitespace too.
bool extendsCluster(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        break;
    }
    return c == 0x200C || c == 0x200D || (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0020 && c <= 0xE007F);
}

} // namespace

double Article::readingSpeed(double setting)
{
    // NaN fails the comparison too and so counts as unset.
    return setting >= kSlowestWordsPerMinute ? setting : kDefaultWordsPerMinute;
}

double Article::readingSpeed()
{
    return readingSpeed(settingDouble(QStringLiteral("wordsPerMinute")));
}

int Article::readingMinutes(double wordsPerMinute) const
{
    return wholeMinutes(wordCount / readingSpeed(wordsPerMinute));
}

std::optional<int> Article::minutesLeft(double wordsPerMinute) const
{
    if (isRead() || !(progress > 0.02 && progress < 0.95))
        return std::nullopt;
    return wholeMinutes((1 - progress) * wordCount / readingSpeed(wordsPerMinute));
}

int Article::readingMinutes() const
{
    return readingMinutes(readingSpeed());
}

std::optional<int> Article::minutesLeft() const
{
    return minutesLeft(readingSpeed());
}

QString articleURLKey(const QUrl& url)
{
    QString key = url.toString(QUrl::FullyEncoded).toLower();
    if (qsizetype query = key.indexOf(u'?'); query >= 0)
        key.truncate(query);
    if (qsizetype fragment = key.indexOf(u'#'); fragment >= 0)
        key.truncate(fragment);
    while (key.endsWith(u'/'))
        key.chop(1);
    key.replace(QLatin1String("://www."), QLatin1String("://"));
    return key;
}

QString titleSlug(const QString& title)
{
    // Case and diacritics fold away: decompose, drop the marks, lower-case.
    QString folded;
    const QString decomposed = title.normalized(QString::NormalizationForm_D);
    folded.reserve(decomposed.size());
    forEachCodePoint(decomposed, [&](char32_t c) {
        if (QChar::category(c) == QChar::Mark_NonSpacing)
            return;
        folded += QString::fromUcs4(&c, 1);
    });
    folded = folded.toLower();

    constexpr qsizetype kLongest = 60;
    QString slug;
    bool afterSeparator = true;
    bool full = false;
    forEachCodePoint(folded, [&](char32_t c) {
        if (full)
            return;
        const bool kept = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (kept) {
            slug += QChar(char16_t(c));
            afterSeparator = false;
        } else if (!afterSeparator) {
            slug += u'-';
            afterSeparator = true;
        }
        full = slug.size() >= kLongest;
    });
    while (slug.endsWith(u'-'))
        slug.chop(1);
    return slug.isEmpty() ? QStringLiteral("article") : slug;
}

namespace {

template <typename Text>
int wordsIn(Text text)
{
    // Words are runs of characters that are not whitespace, where a character
    // is a grapheme cluster judged by its first code point. Walking code points
    // gives the same runs: the only clusters that start with whitespace and
    // carry more are a space followed by marks or joiners, which stay with the
    // space here too. A line break never takes marks into its cluster.
    qsizetype words = 0;
    qsizetype cjk = 0;
    bool inWord = false;
    bool afterSpace = false; // the current cluster started with a space that can take marks
    forEachCodePoint(text, [&](char32_t c) {
        bool space;
        bool takesMarks; // only the space separators take marks into their cluster
        if (c < 0x80) {
            space = c == ' ' || (c >= 0x09 && c <= 0x0D);
            takesMarks = c == ' ';
        } else {
            if (isCJK(c))
                ++cjk;
            space = QChar::isSpace(c);
            takesMarks = space && QChar::category(c) == QChar::Separator_Space;
        }
        if (space) {
            inWord = false;
            afterSpace = takesMarks;
            return;
        }
        if (afterSpace && c >= 0x300 && extendsCluster(c))
            return;
        afterSpace = false;
        if (!inWord) {
            inWord = true;
            ++words;
        }
    });
    if (cjk > 0)
        words += qsizetype(std::round(double(cjk) / 1.5));
    return int(std::min<qsizetype>(words, std::numeric_limits<int>::max()));
}

} // namespace

int countWords(QStringView text)
{
    return wordsIn(text);
}

int countWordsUtf8(QByteArrayView text)
{
    return wordsIn(text);
}

std::optional<QString> normalizeTag(const QString& text)
{
    // The stored form must be its own stored form, since every read of a file
    // normalises its tags again: "#" marks, blanks and commas at the front go
    // together, as they would over repeated reads ("# #x" and ",#x" are "x"),
    // and a cut that leaves blanks or commas at the end loses them too.
    auto edge = [](QChar c) { return c.isSpace() || c == u','; };
    qsizetype from = 0;
    while (from < text.size() && (edge(text[from]) || text[from] == u'#'))
        ++from;
    qsizetype to = text.size();
    while (to > from && edge(text[to - 1]))
        --to;

    QString collapsed;
    collapsed.reserve(to - from);
    bool inSpace = false;
    for (QChar c : QStringView(text).mid(from, to - from)) {
        if (c.isSpace()) {
            if (!inSpace)
                collapsed += u' ';
            inSpace = true;
        } else {
            collapsed += c;
            inSpace = false;
        }
    }
    if (collapsed.isEmpty())
        return std::nullopt;
    const QString lower = collapsed.toLower();
    QStringView tag = firstCharacters(lower, 40);
    while (!tag.isEmpty() && (tag.back() == u' ' || tag.back() == u','))
        tag.chop(1);
    return tag.toString();
}

} // namespace quillmar
