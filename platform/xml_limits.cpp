#include "platform/xml_limits.h"

#include <string>
#include <string_view>
#include <unordered_map>

namespace quillmar {
namespace {

// What one reference may expand to at most: the reader refuses an entity that
// expands to more, so an entity that refers to others counts as that much.
constexpr qint64 ReaderEntityLimit = 4096;
// Longer names are not looked up: no entity a document declares is that long
// in practice, and the scan stays linear.
constexpr size_t LongestName = 256;

template<typename Char>
bool isSpace(Char c)
{
    return c == Char(' ') || c == Char('\t') || c == Char('\n') || c == Char('\r');
}

template<typename Char>
bool endsName(Char c)
{
    return isSpace(c) || c == Char('"') || c == Char('\'') || c == Char('>') || c == Char(';') || c == Char('%');
}

template<typename Char>
qsizetype cut(std::basic_string_view<Char> text, qint64 limit)
{
    using View = std::basic_string_view<Char>;
    const auto literal = [](const char* ascii) {
        std::basic_string<Char> out;
        for (; *ascii; ++ascii)
            out.push_back(Char(*ascii));
        return out;
    };
    const qsizetype whole = qsizetype(text.size());
    const size_t doctype = text.find(literal("<!DOCTYPE"));
    if (doctype == View::npos)
        return whole;
    const size_t open = text.find(Char('['), doctype);
    const size_t firstElementOrEnd = text.find(Char('>'), doctype);
    if (open == View::npos || (firstElementOrEnd != View::npos && firstElementOrEnd < open))
        return whole; // no internal subset: nothing of the document's own expands
    const size_t close = text.find(Char(']'), open);
    if (close == View::npos)
        return whole; // the reader stops at the unfinished subset itself

    // The general entities the subset declares with a value of their own;
    // external ones are never loaded, parameter entities never reach the text.
    std::unordered_map<std::basic_string<Char>, qint64> sizes;
    const auto declaration = literal("<!ENTITY");
    for (size_t at = text.find(declaration, open); at != View::npos && at < close;
         at = text.find(declaration, at + 1)) {
        size_t i = at + declaration.size();
        while (i < close && isSpace(text[i]))
            ++i;
        if (i >= close || text[i] == Char('%'))
            continue;
        const size_t nameStart = i;
        while (i < close && !endsName(text[i]))
            ++i;
        const View name = text.substr(nameStart, i - nameStart);
        while (i < close && isSpace(text[i]))
            ++i;
        if (name.empty() || i >= close || (text[i] != Char('"') && text[i] != Char('\'')))
            continue;
        const size_t valueEnd = text.find(text[i], i + 1);
        if (valueEnd == View::npos)
            break;
        const View value = text.substr(i + 1, valueEnd - i - 1);
        const bool refersFurther = value.find(Char('&')) != View::npos;
        sizes[std::basic_string<Char>(name)] = refersFurther ? ReaderEntityLimit : std::min<qint64>(qint64(value.size()), ReaderEntityLimit);
    }
    if (sizes.empty())
        return whole;

    qint64 added = 0;
    for (size_t at = text.find(Char('&'), close); at != View::npos; at = text.find(Char('&'), at + 1)) {
        size_t end = at + 1;
        while (end < text.size() && end - at <= LongestName && !endsName(text[end]) && text[end] != Char('&'))
            ++end;
        if (end >= text.size() || text[end] != Char(';'))
            continue;
        const auto found = sizes.find(std::basic_string<Char>(text.substr(at + 1, end - at - 1)));
        if (found == sizes.end())
            continue;
        added += found->second;
        if (added > limit)
            return qsizetype(at);
    }
    return whole;
}

} // namespace

qsizetype xmlExpansionCut(QStringView text, qint64 limit)
{
    return cut(std::u16string_view(text.utf16(), size_t(text.size())), limit);
}

qsizetype xmlExpansionCut(QByteArrayView bytes, qint64 limit)
{
    return cut(std::string_view(bytes.data(), size_t(bytes.size())), limit);
}

} // namespace quillmar
