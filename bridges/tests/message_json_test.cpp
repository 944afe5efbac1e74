// The frame body reader: the same values as Qt's JSON parser wherever both
// accept, never accepting what Qt refuses, and no crash on any bytes.
#include "bridges/host/message_json.h"
#include "support/bridge_fixture.h"
#include "platform/testing/ci.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <random>

using namespace quillmar::bridge;
using detail::parseJson;

namespace {

std::optional<QJsonValue> qtParse(const QByteArray& json)
{
    // QJsonDocument takes only arrays and objects at the top; wrap the rest.
    // Qt skips a byte-order mark only at the very start.
    const QByteArray text = json.startsWith("\xEF\xBB\xBF") ? json.mid(3) : json;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson("[" + text + "]", &error);
    if (error.error != QJsonParseError::NoError || document.array().size() != 1)
        return std::nullopt;
    return document.array().first();
}

std::string show(const std::optional<QJsonValue>& value)
{
    if (!value)
        return "(refused)";
    return QJsonDocument(QJsonArray{*value}).toJson(QJsonDocument::Compact).toStdString();
}

TEST(MessageJson, AgreesWithQtOnTheseTexts)
{
    const std::vector<QByteArray> texts = {
        R"({})", R"( { "a" : 1 } )", "\xEF\xBB\xBF{\"a\":1}", "\t\r\n{}\n",
        R"({"markdown":"line\none\ttab \"quoted\" back\\slash \/ \b\f\r"})",
        R"({"a":"\u00e9\uD83D\uDE00\u0000"})", R"({"a":"\ud800 lone"})", R"({"a":"\uDC00"})",
        "{\"a\":\"caf\xC3\xA9 \xE6\xBC\xA2 \xF0\x9F\x98\x80\"}",
        R"({"a":1,"a":2})", R"({"b":1,"a":2,"c":[1,2,{"d":null}]})", R"({"":true,"x":false})",
        R"({"n":[0,-0,12,-12,1.5,-1.5e3,1E+2,2e-2,9223372036854775807,-9223372036854775808]})",
        R"({"n":9223372036854775808})", R"({"n":1.0})", R"({"n":123456789012345678901234567890})",
        R"([1,2])", R"("text")", "12", "true", "null",
        // Refused by both.
        "", " ", "{", "}", R"({"a"})", R"({"a":})", R"({"a":1,})", R"({,})", R"({"a" 1})", R"({a:1})",
        R"({"a":[1,]})", R"({"a":tru})", R"({"a":nul})", R"({"a":01})", R"({"a":-})", R"({"a":+1})",
        R"({"a":1e})", R"({"a":1e999})", R"({}x)", R"({}{})", R"({"a":"\u12"})",
        R"({"a":"\uZZZZ"})", R"({"a":"open)", "{\"a\":\"\xFF\"}", "{\"a\":\"\xC0\x80\"}",
        "{\"a\":\"\xED\xA0\x80\"}", "{\"a\":\"\xF4\x90\x80\x80\"}", "{\"a\":\"\xE6\xBC\"}",
        R"({'a':1})", R"({"a":NaN})", R"({"a":Infinity})",
    };
    for (const QByteArray& text : texts) {
        const std::optional<QJsonValue> ours = parseJson(text);
        const std::optional<QJsonValue> qt = qtParse(text);
        EXPECT_EQ(ours.has_value(), qt.has_value()) << text.toStdString() << " ours " << show(ours);
        if (ours && qt) {
            EXPECT_EQ(*ours, *qt) << text.toStdString() << ": " << show(ours) << " vs " << show(qt);
        }
    }
}

TEST(MessageJson, IsStricterThanQtWhereQtBendsTheStandard)
{
    for (const QByteArray& text : {QByteArray("{\"a\":\"raw\x01control\"}"), QByteArray("{\"a\":\"new\nline\"}"),
                                   QByteArray(R"({"a":1.})"), QByteArray(R"({"a":.5})"), QByteArray(R"({"a":"\x"})"),
                                   QByteArray(R"({"a":"\U0041"})")}) {
        EXPECT_TRUE(qtParse(text).has_value()) << text.toStdString();
        EXPECT_FALSE(parseJson(text).has_value()) << text.toStdString();
    }
}

TEST(MessageJson, KeepsAZeroWidthNoBreakSpaceThatOpensAString)
{
    // Qt's reader takes it for a byte-order mark and drops it from the text.
    const QByteArray text = "{\"a\":\"\xEF\xBB\xBFword\"}";
    EXPECT_EQ(parseMessageObject(text)->value("a").toString(), QStringLiteral("\uFEFFword"));
    EXPECT_EQ(QJsonDocument::fromJson(text).object().value("a").toString(), QStringLiteral("word"));
}

TEST(MessageJson, OnlyAnObjectIsAMessage)
{
    EXPECT_TRUE(parseMessageObject(R"({"a":1})").has_value());
    for (const char* text : {"[1]", "\"a\"", "1", "null", "true", ""})
        EXPECT_FALSE(parseMessageObject(text).has_value()) << text;
}

TEST(MessageJson, NestingStopsWhereQtStops)
{
    for (int depth : {1, 1024, 1025, 100000}) {
        const QByteArray arrays = QByteArray(depth, '[') + QByteArray(depth, ']');
        QJsonParseError error;
        QJsonDocument::fromJson(arrays, &error);
        EXPECT_EQ(parseJson(arrays).has_value(), error.error == QJsonParseError::NoError) << depth;
        EXPECT_EQ(parseJson(arrays).has_value(), depth <= 1024) << depth;
    }
}

// Random values written by Qt's writer read back to the same values.
class RandomJson {
public:
    explicit RandomJson(unsigned seed) : m_random(seed) {}

    QJsonValue value(int depth = 0)
    {
        switch (pick(depth < 4 ? 7 : 5)) {
        case 0: return QJsonValue(QJsonValue::Null);
        case 1: return QJsonValue(pick(2) == 0);
        case 2: return QJsonValue(qint64(m_random()) - qint64(m_random()));
        case 3: return QJsonValue(std::uniform_real_distribution<double>(-1e12, 1e12)(m_random));
        case 4: return QJsonValue(text());
        case 5: {
            QJsonArray array;
            for (int i = pick(5); i > 0; --i)
                array.append(value(depth + 1));
            return array;
        }
        default: {
            QJsonObject object;
            for (int i = pick(5); i > 0; --i) {
                // The key first, whatever order a compiler gives arguments.
                const QString key = text();
                object.insert(key, value(depth + 1));
            }
            return object;
        }
        }
    }

    QString text()
    {
        static const char16_t pieces[] = {u'a', u'Z', u' ', u'\n', u'\t', u'"', u'\\', u'/', 0x01, 0x1F, 0x7F,
                                          0xE9, 0x6F22, 0xD83D, 0xDE00, 0xFFFD, u'\r', u'\b', u'\f'};
        // No U+FEFF: Qt's reader drops one that opens a string (see above).
        QString result;
        for (int i = pick(40); i > 0; --i)
            result += QChar(pieces[pick(int(std::size(pieces)))]);
        return result;
    }

    int pick(int count) { return int(m_random() % unsigned(count)); }
    std::mt19937& engine() { return m_random; }

private:
    std::mt19937 m_random;
};

// Whether two values hold the same members, whatever order each object
// keeps them in: a QJsonObject made by insert() and one read by Qt may order
// keys that hold surrogates differently, and then compare unequal and fail
// to find each other's keys.
bool sameJson(const QJsonValue& a, const QJsonValue& b)
{
    if (a.isObject() && b.isObject()) {
        const QJsonObject x = a.toObject();
        const QJsonObject y = b.toObject();
        if (x.size() != y.size())
            return false;
        for (auto i = x.begin(); i != x.end(); ++i) {
            bool found = false;
            for (auto j = y.begin(); j != y.end() && !found; ++j)
                found = j.key() == i.key() && sameJson(*i, *j);
            if (!found)
                return false;
        }
        return true;
    }
    if (a.isArray() && b.isArray()) {
        const QJsonArray x = a.toArray();
        const QJsonArray y = b.toArray();
        if (x.size() != y.size())
            return false;
        for (qsizetype k = 0; k < x.size(); ++k) {
            if (!sameJson(x[k], y[k]))
                return false;
        }
        return true;
    }
    return a == b;
}

TEST(MessageJson, ReadsBackWhatQtWrites)
{
    for (const unsigned seed : quillmar::testing::testSeeds({20261214u})) {
        SCOPED_TRACE("QUILLMAR_TEST_SEED=" + std::to_string(seed));
        RandomJson random(seed);
        for (int round = 0; round < 2000; ++round) {
            QJsonObject object;
            for (int i = random.pick(6); i >= 0; --i) {
                const QString key = random.text();
                object.insert(key, random.value());
            }
            for (auto format : {QJsonDocument::Compact, QJsonDocument::Indented}) {
                const QByteArray json = QJsonDocument(object).toJson(format);
                const std::optional<QJsonObject> ours = parseMessageObject(json);
                ASSERT_TRUE(ours.has_value()) << json.toStdString();
                // Compared through Qt's reading of the same text: the writer turns
                // lone surrogates and large integers into what its reader gives back.
                EXPECT_TRUE(sameJson(*ours, QJsonDocument::fromJson(json).object())) << json.toStdString();
            }
        }
    }
}

TEST(MessageJson, DamagedTextIsNeverTakenWhereQtRefusesIt)
{
    for (const unsigned seed : quillmar::testing::testSeeds({7u})) {
        SCOPED_TRACE("QUILLMAR_TEST_SEED=" + std::to_string(seed));
        RandomJson random(seed);
        const QByteArray alphabet = "{}[]\":,\\ntu0123456789.eE+-\x01\x80\xC3\xA9\xED\xFF ";
        for (int round = 0; round < 20000; ++round) {
            QJsonObject object;
            for (int i = random.pick(4); i >= 0; --i) {
                const QString key = random.text();
                object.insert(key, random.value(2));
            }
            QByteArray json = QJsonDocument(object).toJson(QJsonDocument::Compact);
            for (int cuts = random.pick(3) + 1; cuts > 0 && !json.isEmpty(); --cuts) {
                const int at = random.pick(int(json.size()));
                switch (random.pick(4)) {
                case 0: json[at] = alphabet[random.pick(int(alphabet.size()))]; break;
                case 1: json.insert(at, alphabet[random.pick(int(alphabet.size()))]); break;
                case 2: json.remove(at, 1); break;
                default: json.truncate(at); break;
                }
            }
            const std::optional<QJsonValue> ours = parseJson(json);
            if (!ours)
                continue;
            const std::optional<QJsonValue> qt = qtParse(json);
            ASSERT_TRUE(qt.has_value()) << json.toStdString();
            EXPECT_TRUE(sameJson(*ours, *qt)) << json.toStdString();
        }
    }
}

// The host reads the page's Markdown apart from the other members; what it
// holds and what it leaves must be exactly the one object either way.
TEST(MessageJson, HoldingATextMemberApartChangesNoValue)
{
    struct Case {
        const char* json;
        std::optional<QString> held;
    };
    const std::vector<Case> cases = {
        {R"({"markdown":"# T\n\nText \u00e9","url":"u"})", QStringLiteral("# T\n\nText \u00e9")},
        {R"({"markdown":"first","markdown":"last"})", QStringLiteral("last")},
        // The last of repeated keys wins even when it is no text.
        {R"({"markdown":"text","markdown":3})", std::nullopt},
        {R"({"markdown":null,"markdown":"text"})", QStringLiteral("text")},
        {R"({"markdown":["text"]})", std::nullopt},
        {R"({"markdown":""})", QString()},
        // Only a member of the message itself is held.
        {R"({"page":{"markdown":"inner"}})", std::nullopt},
        {R"({"url":"u"})", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<HeldMessage> held = parseMessageHolding(c.json, QLatin1StringView("markdown"));
        const std::optional<QJsonObject> whole = parseMessageObject(c.json);
        ASSERT_TRUE(held && whole) << c.json;
        EXPECT_EQ(held->held, c.held) << c.json;
        QJsonObject rebuilt = held->object;
        if (held->held)
            rebuilt.insert(QStringLiteral("markdown"), *held->held);
        EXPECT_EQ(rebuilt, *whole) << c.json;
    }
    for (const char* refused : {R"(["markdown","text"])", R"({"markdown":"text")", R"("markdown")"})
        EXPECT_FALSE(parseMessageHolding(refused, QLatin1StringView("markdown"))) << refused;
}

// The host holds the Markdown as UTF-8 decoded in place in the frame: it must
// take and refuse what the QString holding does, leave every other member as
// it was, and give the held QString's own UTF-8.
TEST(MessageJson, HoldingTheTextAsUtf8InPlaceGivesTheTextsOwnBytes)
{
    const std::vector<QByteArray> texts = {
        R"({"markdown":"# T\n\n\"Text\" \\ \/ \b\f\r\t \u00e9\u20ac\u0000 end","url":"a\nb"})",
        R"({"url":"\u00e9","markdown":"\ud83d\ude00 pair, \uD83D\uDE00 upper"})",
        // Lone surrogates, which the text writer writes as "?".
        R"({"markdown":"\ud800"})", R"({"markdown":"a\udc00b"})", R"({"markdown":"\ud83d\ud83d\ude00"})",
        R"({"markdown":"\ud83dx\ude00"})", "{\"markdown\":\"\\ud83d\xF0\x9F\x98\x80\\ude00\"}",
        R"({"markdown":"\ud83d\u0041"})", R"({"markdown":"\ud83d\"})", R"({"markdown":"\ud83d\uZZZZ"})",
        "{\"markdown\":\"raw \xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x98\x80 \xEF\xBB\xBF \xEF\xBF\xBF\"}",
        // Bytes that are no UTF-8, and raw control characters.
        "{\"markdown\":\"\xC0\xAF\"}", "{\"markdown\":\"\xED\xA0\x80\"}", "{\"markdown\":\"\xF4\x90\x80\x80\"}",
        "{\"markdown\":\"cut \xE2\x82\\n\"}", "{\"markdown\":\"\xE2\x82\"}", "{\"markdown\":\"a\tb\"}",
        R"({"markdown":"\x"})", R"({"markdown":"\u12"})", R"({"markdown":"open)",
        // Repeats, other types, nesting and the end of input.
        R"({"markdown":"a\nb","markdown":"c\td"})", R"({"markdown":"a\nb","markdown":1})",
        R"({"markdown":1,"markdown":"\u0041"})", R"({"page":{"markdown":"a\nb"},"markdown":"\n"})",
        R"({"markdown":""})", R"({"markdown":"\n\n"})", R"({"markdown")", R"({"markdown":)", R"(["markdown"])",
        R"({"markdown":"a\nb"} x)",
    };
    for (const QByteArray& json : texts) {
        const std::optional<HeldMessage> text = parseMessageHolding(json, QLatin1StringView("markdown"));
        const QByteArray copy = json;
        const std::optional<HeldUtf8Message> bytes = parseMessageHoldingUtf8(copy, QLatin1StringView("markdown"));
        EXPECT_EQ(copy, json) << "a buffer shared with the caller is never written into";
        ASSERT_EQ(text.has_value(), bytes.has_value()) << json.toStdString();
        if (!text)
            continue;
        EXPECT_EQ(bytes->object, text->object) << json.toStdString();
        ASSERT_EQ(bytes->held.has_value(), text->held.has_value()) << json.toStdString();
        if (text->held) {
            EXPECT_EQ(*bytes->held, text->held->toUtf8()) << json.toStdString();
        }
    }

    struct Lone {
        const char* json;
        QByteArray held;
    };
    for (const Lone& c : std::vector<Lone>{{R"({"markdown":"a\ud800b"})", "a?b"},
                                           {R"({"markdown":"\udc00\ud800"})", "??"},
                                           {R"({"markdown":"\ud83d\ud83d\ude00"})", "?\xF0\x9F\x98\x80"}}) {
        const std::optional<HeldUtf8Message> bytes = parseMessageHoldingUtf8(c.json, QLatin1StringView("markdown"));
        ASSERT_TRUE(bytes && bytes->held) << c.json;
        EXPECT_EQ(*bytes->held, c.held) << c.json;
    }
}

} // namespace
