#include "bridges/host/message_json.h"

#include <QJsonArray>
#include <QStringDecoder>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <utility>
#include <vector>

namespace quillmar::bridge {
namespace {

// Qt's own parser allows the same nesting, so a message either reader takes
// is taken by both; it also bounds this reader's recursion.
constexpr int kDeepestNesting = 1024;

// Bytes of the text being read.
struct Span {
    qsizetype from = 0;
    qsizetype length = 0;
};

class Reader {
public:
    explicit Reader(QByteArrayView json, QLatin1StringView heldKey = {})
        : m_start(json.data()), m_at(json.data()), m_end(json.data() + json.size()), m_heldKey(heldKey)
    {
    }
    // Holding the key's text as UTF-8, decoded in place into `json` itself.
    Reader(char* json, qsizetype size, QLatin1StringView heldKey)
        : Reader(QByteArrayView(json, size), heldKey)
    {
        m_writable = json;
    }

    // The top-level member named by the held key, when its value was a text.
    std::optional<QString> held;
    // Where that text lies, as UTF-8, when it was decoded in place.
    std::optional<Span> heldSpan;

    std::optional<QJsonValue> document()
    {
        static constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
        if (m_end - m_at >= 3 && std::memcmp(m_at, kByteOrderMark, 3) == 0)
            m_at += 3;
        skipWhitespace();
        QJsonValue result;
        if (!value(result))
            return std::nullopt;
        skipWhitespace();
        if (m_at != m_end)
            return std::nullopt;
        return result;
    }

private:
    void skipWhitespace()
    {
        while (m_at < m_end && (*m_at == ' ' || *m_at == '\n' || *m_at == '\r' || *m_at == '\t'))
            ++m_at;
    }

    bool literal(const char* word, qsizetype length)
    {
        if (m_end - m_at < length || std::memcmp(m_at, word, size_t(length)) != 0)
            return false;
        m_at += length;
        return true;
    }

    // With `text`, a string value is left there as read and `out` untouched.
    bool value(QJsonValue& out, std::optional<QString>* text = nullptr)
    {
        if (m_at == m_end)
            return false;
        switch (*m_at) {
        case '{':
            return object(out);
        case '[':
            return array(out);
        case '"': {
            QString read;
            if (!string(read))
                return false;
            if (text)
                *text = std::move(read);
            else
                out = QJsonValue(std::move(read));
            return true;
        }
        case 't':
            out = QJsonValue(true);
            return literal("true", 4);
        case 'f':
            out = QJsonValue(false);
            return literal("false", 5);
        case 'n':
            out = QJsonValue(QJsonValue::Null);
            return literal("null", 4);
        default:
            return number(out);
        }
    }

    bool object(QJsonValue& out)
    {
        if (++m_depth > kDeepestNesting)
            return false;
        ++m_at;
        // Texts stay QStrings until they are placed, so the held one never
        // becomes a QJsonValue.
        struct Member {
            QString key;
            QJsonValue value;
            std::optional<QString> text;
            std::optional<Span> span; // the held key's text, decoded in place
        };
        std::vector<Member> members;
        skipWhitespace();
        if (m_at < m_end && *m_at == '}') {
            ++m_at;
        } else {
            for (;;) {
                if (m_at == m_end || *m_at != '"')
                    return false;
                QString key;
                if (!string(key))
                    return false;
                skipWhitespace();
                if (m_at == m_end || *m_at != ':')
                    return false;
                ++m_at;
                skipWhitespace();
                Member member{std::move(key), {}, {}, {}};
                if (m_writable && m_depth == 1 && m_at < m_end && *m_at == '"' && member.key == m_heldKey) {
                    if (!stringInPlace(member.span.emplace()))
                        return false;
                } else if (!value(member.value, &member.text)) {
                    return false;
                }
                members.push_back(std::move(member));
                skipWhitespace();
                if (m_at == m_end)
                    return false;
                if (*m_at == '}') {
                    ++m_at;
                    break;
                }
                if (*m_at != ',')
                    return false;
                ++m_at;
                skipWhitespace();
            }
        }
        // Inserting in key order keeps QJsonObject's sorted insert at its end
        // even for a message of a million keys; of repeated keys the last wins,
        // as with Qt's parser.
        std::stable_sort(members.begin(), members.end(),
                         [](const Member& a, const Member& b) { return a.key < b.key; });
        const bool topLevel = m_depth == 1;
        QJsonObject result;
        for (size_t i = 0; i < members.size(); ++i) {
            if (i + 1 < members.size() && members[i + 1].key == members[i].key)
                continue;
            Member& member = members[i];
            if (member.span) {
                heldSpan = member.span;
                continue;
            }
            if (member.text && topLevel && !m_heldKey.isEmpty() && member.key == m_heldKey) {
                held = std::move(member.text);
                continue;
            }
            result.insert(member.key, member.text ? QJsonValue(std::move(*member.text)) : std::move(member.value));
        }
        out = QJsonValue(std::move(result));
        --m_depth;
        return true;
    }

    bool array(QJsonValue& out)
    {
        if (++m_depth > kDeepestNesting)
            return false;
        ++m_at;
        QJsonArray result;
        skipWhitespace();
        if (m_at < m_end && *m_at == ']') {
            ++m_at;
        } else {
            for (;;) {
                QJsonValue element;
                if (!value(element))
                    return false;
                result.append(std::move(element));
                skipWhitespace();
                if (m_at == m_end)
                    return false;
                if (*m_at == ']') {
                    ++m_at;
                    break;
                }
                if (*m_at != ',')
                    return false;
                ++m_at;
                skipWhitespace();
            }
        }
        out = QJsonValue(std::move(result));
        --m_depth;
        return true;
    }

    static int hexDigit(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    // The quote that closes the string starting at m_at (past its opening
    // quote); null when the text ends first.
    const char* closingQuote() const
    {
        for (const char* at = m_at; at < m_end; ++at) {
            if (*at == '"')
                return at;
            if (*at == '\\' && ++at == m_end)
                return nullptr;
        }
        return nullptr;
    }

    // What a one-letter escape stands for; -1 for any other letter.
    static int escaped(char letter)
    {
        switch (letter) {
        case '"': return '"';
        case '\\': return '\\';
        case '/': return '/';
        case 'b': return '\b';
        case 'f': return '\f';
        case 'n': return '\n';
        case 'r': return '\r';
        case 't': return '\t';
        default: return -1;
        }
    }

    // A string from its opening quote. The text is decoded straight into its
    // final buffer: no string is longer in UTF-16 units than in UTF-8 bytes.
    bool string(QString& out)
    {
        ++m_at;
        const char* const close = closingQuote();
        if (!close)
            return false;

        out.resize(close - m_at);
        QChar* write = out.data();
        while (m_at < close) {
            const char* run = m_at;
            while (m_at < close && *m_at != '\\' && static_cast<unsigned char>(*m_at) >= 0x20)
                ++m_at;
            if (m_at > run) {
                write = m_decoder.appendToBuffer(write, QByteArrayView(run, m_at - run));
                if (m_decoder.hasError())
                    return false;
            }
            if (m_at == close)
                break;
            if (*m_at != '\\')
                return false; // a raw control character
            ++m_at; // the escape's letter is before `close`: the scan above skipped it
            const char letter = *m_at++;
            if (const int c = escaped(letter); c >= 0) {
                *write++ = QChar(char16_t(c));
                continue;
            }
            if (letter != 'u' || close - m_at < 4)
                return false;
            const int unit = hexUnit(m_at);
            if (unit < 0)
                return false;
            m_at += 4;
            // Surrogates pass through as units: a pair written as two
            // escapes becomes its character, a lone one stays as Qt keeps it.
            *write++ = QChar(char16_t(unit));
        }
        out.truncate(write - out.constData());
        m_at = close + 1;
        return true;
    }

    // Four hex digits at `at` as a UTF-16 unit; -1 when they are not.
    static int hexUnit(const char* at)
    {
        int unit = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hexDigit(at[i]);
            if (digit < 0)
                return -1;
            unit = unit * 16 + digit;
        }
        return unit;
    }

    static char* appendUtf8(char* write, char32_t c)
    {
        if (c < 0x80) {
            *write++ = char(c);
        } else if (c < 0x800) {
            *write++ = char(0xC0 | (c >> 6));
            *write++ = char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            *write++ = char(0xE0 | (c >> 12));
            *write++ = char(0x80 | ((c >> 6) & 0x3F));
            *write++ = char(0x80 | (c & 0x3F));
        } else {
            *write++ = char(0xF0 | (c >> 18));
            *write++ = char(0x80 | ((c >> 12) & 0x3F));
            *write++ = char(0x80 | ((c >> 6) & 0x3F));
            *write++ = char(0x80 | (c & 0x3F));
        }
        return write;
    }

    // A string from its opening quote, decoded as UTF-8 over its own bytes:
    // no escape is shorter than what it stands for, so the text never
    // overtakes the bytes still to be read. It takes and refuses exactly what
    // string() does; where that keeps a lone surrogate, which no UTF-8 can
    // hold, this writes the "?" that the QString's own UTF-8 would have.
    bool stringInPlace(Span& out)
    {
        ++m_at;
        const char* const close = closingQuote();
        if (!close)
            return false;

        char* const begin = m_writable + (m_at - m_start);
        char* write = begin;
        while (m_at < close) {
            const char* run = m_at;
            while (m_at < close && *m_at != '\\' && static_cast<unsigned char>(*m_at) >= 0x20)
                ++m_at;
            if (m_at > run) {
                const QByteArrayView bytes(run, m_at - run);
                if (!bytes.isValidUtf8())
                    return false;
                if (write != run)
                    std::memmove(write, run, size_t(bytes.size()));
                write += bytes.size();
            }
            if (m_at == close)
                break;
            if (*m_at != '\\')
                return false; // a raw control character
            ++m_at;
            const char letter = *m_at++;
            if (const int c = escaped(letter); c >= 0) {
                *write++ = char(c);
                continue;
            }
            if (letter != 'u' || close - m_at < 4)
                return false;
            const int unit = hexUnit(m_at);
            if (unit < 0)
                return false;
            m_at += 4;
            if (QChar::isHighSurrogate(char32_t(unit)) && close - m_at >= 6 && m_at[0] == '\\' && m_at[1] == 'u') {
                const int next = hexUnit(m_at + 2);
                if (next >= 0 && QChar::isLowSurrogate(char32_t(next))) {
                    write = appendUtf8(write, QChar::surrogateToUcs4(char16_t(unit), char16_t(next)));
                    m_at += 6;
                    continue;
                }
            }
            if (QChar::isSurrogate(char32_t(unit)))
                *write++ = '?';
            else
                write = appendUtf8(write, char32_t(unit));
        }
        out = Span{begin - m_writable, write - begin};
        m_at = close + 1;
        return true;
    }

    bool number(QJsonValue& out)
    {
        const char* start = m_at;
        const auto digits = [&] {
            const char* first = m_at;
            while (m_at < m_end && *m_at >= '0' && *m_at <= '9')
                ++m_at;
            return m_at > first;
        };
        if (m_at < m_end && *m_at == '-')
            ++m_at;
        if (m_at < m_end && *m_at == '0')
            ++m_at;
        else if (!digits())
            return false;
        bool whole = true;
        if (m_at < m_end && *m_at == '.') {
            ++m_at;
            whole = false;
            if (!digits())
                return false;
        }
        if (m_at < m_end && (*m_at == 'e' || *m_at == 'E')) {
            ++m_at;
            whole = false;
            if (m_at < m_end && (*m_at == '+' || *m_at == '-'))
                ++m_at;
            if (!digits())
                return false;
        }
        if (whole) {
            qint64 integer = 0;
            const auto [end, error] = std::from_chars(start, m_at, integer);
            if (error == std::errc() && end == m_at) {
                out = QJsonValue(integer);
                return true;
            }
        }
        double real = 0;
        const auto [end, error] = std::from_chars(start, m_at, real);
        if (error != std::errc() || end != m_at)
            return false; // out of range, as Qt refuses it too
        out = QJsonValue(real);
        return true;
    }

    const char* m_start;
    const char* m_at;
    const char* m_end;
    char* m_writable = nullptr;
    QLatin1StringView m_heldKey;
    int m_depth = 0;
    // Every run is decoded on its own, so a U+FEFF opening a run is text, not
    // a byte-order mark to drop.
    QStringDecoder m_decoder{QStringDecoder::Utf8,
                             QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom};
};

} // namespace

namespace detail {

std::optional<QJsonValue> parseJson(QByteArrayView json)
{
    return Reader(json).document();
}

} // namespace detail

std::optional<QJsonObject> parseMessageObject(QByteArrayView json)
{
    std::optional<QJsonValue> value = detail::parseJson(json);
    if (!value || !value->isObject())
        return std::nullopt;
    return value->toObject();
}

std::optional<HeldMessage> parseMessageHolding(QByteArrayView json, QLatin1StringView key)
{
    Reader reader(json, key);
    std::optional<QJsonValue> value = reader.document();
    if (!value || !value->isObject())
        return std::nullopt;
    return HeldMessage{value->toObject(), std::move(reader.held)};
}

std::optional<HeldUtf8Message> parseMessageHoldingUtf8(QByteArray json, QLatin1StringView key)
{
    // data() detaches: the text is decoded into this copy alone.
    Reader reader(json.data(), json.size(), key);
    std::optional<QJsonValue> value = reader.document();
    if (!value || !value->isObject())
        return std::nullopt;
    HeldUtf8Message message{value->toObject(), std::nullopt};
    if (reader.heldSpan) {
        const auto [from, length] = *reader.heldSpan;
        if (length > 0 && from > 0)
            std::memmove(json.data(), json.constData() + from, size_t(length));
        json.truncate(length);
        message.held = std::move(json);
    }
    return message;
}

} // namespace quillmar::bridge
