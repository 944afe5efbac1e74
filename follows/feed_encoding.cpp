#include "follows/feed_encoding.h"

#include <QStringConverter>
#include <QStringDecoder>

#include <iconv.h>

#include <cerrno>

namespace quillmar::detail {

QByteArray declaredXmlEncoding(const QByteArray& data)
{
    qsizetype start = data.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    if (data.mid(start, 5) != "<?xml")
        return {};
    const qsizetype end = data.indexOf("?>", start);
    if (end < 0 || end - start > 512)
        return {};
    const QByteArray declaration = data.mid(start, end - start);
    const qsizetype key = declaration.indexOf("encoding");
    if (key < 0)
        return {};
    qsizetype i = key + 8;
    while (i < declaration.size() && (declaration[i] == ' ' || declaration[i] == '\t' || declaration[i] == '\r' || declaration[i] == '\n'))
        ++i;
    if (i >= declaration.size() || declaration[i] != '=')
        return {};
    ++i;
    while (i < declaration.size() && (declaration[i] == ' ' || declaration[i] == '\t' || declaration[i] == '\r' || declaration[i] == '\n'))
        ++i;
    if (i >= declaration.size() || (declaration[i] != '"' && declaration[i] != '\''))
        return {};
    const char quote = declaration[i];
    const qsizetype close = declaration.indexOf(quote, i + 1);
    if (close < 0)
        return {};
    return declaration.mid(i + 1, close - i - 1).trimmed();
}

std::optional<QString> decodeForeignXml(const QByteArray& data)
{
    // UTF-16 and UTF-32 without a byte-order mark show by the zero bytes
    // around the first "<". The reader itself recognises only some of these
    // forms (not the big-endian ones), so all are decoded here.
    struct Unmarked { const char* start; int length; QStringConverter::Encoding encoding; };
    static const Unmarked unmarked[] = {
        {"\0\0\0<", 4, QStringConverter::Utf32BE},
        {"<\0\0\0", 4, QStringConverter::Utf32LE},
        {"\0<\0", 3, QStringConverter::Utf16BE},
        {"<\0", 2, QStringConverter::Utf16LE},
    };
    for (const Unmarked& form : unmarked) {
        if (data.startsWith(QByteArrayView(form.start, form.length))) {
            QStringDecoder decoder(form.encoding);
            return QString(decoder.decode(data));
        }
    }
    // Documents with a byte-order mark are the reader's own business.
    if (data.startsWith("\xFE\xFF") || data.startsWith("\xFF\xFE") || data.left(4).contains('\0'))
        return std::nullopt;
    const QByteArray name = declaredXmlEncoding(data);
    if (name.isEmpty() || QStringConverter::encodingForName(name.constData()))
        return std::nullopt;

    iconv_t converter = iconv_open("UTF-8", name.constData());
    if (converter == iconv_t(-1))
        return std::nullopt;
    QByteArray out;
    out.resize(data.size() * 4 + 16);
    char* in = const_cast<char*>(data.constData());
    size_t inLeft = size_t(data.size());
    char* dst = out.data();
    size_t outLeft = size_t(out.size());
    // Stops at an invalid or cut-off sequence: the text so far is kept.
    while (inLeft > 0) {
        if (iconv(converter, &in, &inLeft, &dst, &outLeft) != size_t(-1))
            break;
        if (errno != E2BIG)
            break;
        const qsizetype used = dst - out.data();
        out.resize(out.size() * 2);
        dst = out.data() + used;
        outLeft = size_t(out.size() - used);
    }
    iconv_close(converter);
    out.truncate(dst - out.data());
    return QString::fromUtf8(out);
}

std::optional<QByteArray> repairedUtf8Xml(const QByteArray& data)
{
    if (QByteArrayView(data).isValidUtf8())
        return std::nullopt;
    // Byte-order marks of UTF-16 and UTF-32, or zero bytes at the start: not UTF-8.
    if (data.startsWith("\xFE\xFF") || data.startsWith("\xFF\xFE") || data.left(4).contains('\0'))
        return std::nullopt;
    const QByteArray declared = declaredXmlEncoding(data).toLower();
    if (!declared.isEmpty() && declared != "utf-8" && declared != "utf8")
        return std::nullopt;

    static constexpr QByteArrayView cdataOpen("<![CDATA[");
    static constexpr QByteArrayView commentOpen("<!--");
    const QByteArrayView bytes(data);
    QByteArray out;
    out.reserve(data.size() + 64);
    auto appendRepaired = [&](qsizetype from, qsizetype to) {
        const QByteArrayView part = bytes.sliced(from, to - from);
        if (part.isValidUtf8())
            out += part;
        else
            out += QString::fromUtf8(part).toUtf8();
    };
    // Where the next block and the next comment open; looked for again only
    // once passed, so a document of many blocks is read once.
    qsizetype nextBlock = -2;
    qsizetype nextComment = -2;
    qsizetype at = 0;
    while (at < bytes.size()) {
        if (nextBlock != -1 && nextBlock < at)
            nextBlock = bytes.indexOf(cdataOpen, at);
        if (nextComment != -1 && nextComment < at)
            nextComment = bytes.indexOf(commentOpen, at);
        const bool block = nextBlock >= 0 && (nextComment < 0 || nextBlock < nextComment);
        const qsizetype open = block ? nextBlock : nextComment;
        if (open < 0) {
            appendRepaired(at, bytes.size());
            break;
        }
        appendRepaired(at, open);
        // A comment is markup like any other: "<![CDATA[" inside one opens nothing.
        const QByteArrayView opening = block ? cdataOpen : commentOpen;
        const qsizetype close = bytes.indexOf(block ? QByteArrayView("]]>") : QByteArrayView("-->"), open + opening.size());
        if (close < 0) {
            appendRepaired(open, bytes.size()); // never closed: the reader stops there anyway
            break;
        }
        const qsizetype end = close + 3;
        if (block && !bytes.sliced(open + cdataOpen.size(), close - open - cdataOpen.size()).isValidUtf8()) {
            out += cdataOpen;
            out += "]]>";
        } else {
            appendRepaired(open, end);
        }
        at = end;
    }
    return out;
}

} // namespace quillmar::detail
