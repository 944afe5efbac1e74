/*
 * Screens property lists before they are parsed, refusing input whose containers nest deeper than
 * kPlistDepthLimit. The binary check reads the trailer at the end of the data, then follows object
 * references from the top object, testing each object's offset and length against the bytes before
 * the offset table. It keeps its own stack of pending containers instead of recursing, so deep
 * input cannot exhaust the call stack. The XML check builds no tree: it scans from one '<' to the
 * next and keeps a running depth.
 */
#include "imports/plist_check.h"

#include <cstring>
#include <optional>
#include <vector>

namespace quillmar {
namespace {

// Reads up to eight bytes, most significant first: 0x01 0x02 gives 258. It checks no bounds, so
// callers must have proved that the bytes exist.
quint64 bigEndian(const uchar* at, int size)
{
    quint64 value = 0;
    for (int i = 0; i < size; ++i)
        value = (value << 8) | at[i];
    return value;
}

class BinaryWalk {
public:
    // Keeps only a pointer into the bytes, so they must outlive the walk.
    explicit BinaryWalk(QByteArrayView bytes)
        : m_data(reinterpret_cast<const uchar*>(bytes.data())), m_size(quint64(bytes.size()))
    {
    }

    bool run()
    {
        constexpr quint64 header = 8;
        constexpr quint64 trailerSize = 32;
        if (m_size < header + trailerSize || std::memcmp(m_data, "bplist00", 8) != 0)
            return false;
        const uchar* trailer = m_data + m_size - trailerSize;
        m_offsetSize = trailer[6];
        m_refSize = trailer[7];
        m_count = bigEndian(trailer + 8, 8);
        const quint64 top = bigEndian(trailer + 16, 8);
        m_tableAt = bigEndian(trailer + 24, 8);
        const quint64 trailerAt = m_size - trailerSize;
        if (m_offsetSize < 1 || m_offsetSize > 8 || m_refSize < 1 || m_refSize > 8)
            return false;
        if (m_count == 0 || top >= m_count || m_tableAt < header || m_tableAt > trailerAt)
            return false;
        // Dividing avoids the overflow that count times offset size could cause. It also bounds
        // the allocation below: a 40-byte table of 2-byte offsets admits at most 20 objects.
        if (m_count > (trailerAt - m_tableAt) / quint64(m_offsetSize))
            return false;
        m_seen.assign(m_count, false);
        if (!visit(top, 1))
            return false;
        while (!m_stack.empty()) {
            // Copied before the pop because visit() may push to the same stack, which would
            // invalidate a reference.
            const Container container = m_stack.back();
            m_stack.pop_back();
            for (quint64 i = 0; i < container.refs; ++i) {
                const quint64 ref = bigEndian(m_data + container.refsAt + i * quint64(m_refSize), m_refSize);
                if (!visit(ref, container.depth + 1))
                    return false;
            }
        }
        return true;
    }

private:
    struct Container {
        quint64 refsAt = 0;
        // A dictionary counts its keys and values separately here, so 3 pairs make 6 references.
        quint64 refs = 0;
        int depth = 0;
    };

    // Checks one referenced object; a container is queued for its children.
    bool visit(quint64 index, int depth)
    {
        if (index >= m_count)
            return false;
        const quint64 at = bigEndian(m_data + m_tableAt + index * quint64(m_offsetSize), m_offsetSize);
        // Objects must lie between the 8-byte header and the offset table, which also keeps the
        // room subtraction below from wrapping.
        if (at < 8 || at >= m_tableAt)
            return false;
        const int type = m_data[at] >> 4;
        const int low = m_data[at] & 0x0f;
        const bool container = type == 0xa || type == 0xc || type == 0xd;
        // A container reached twice is refused, which rules out cycles and means no index is
        // expanded more than once.
        if (m_seen[index])
            return !container; // a shared scalar was checked already
        m_seen[index] = true;
        quint64 body = at + 1;
        const quint64 room = m_tableAt - body;
        switch (type) {
        case 0x0:
            return low == 0x0 || low == 0x8 || low == 0x9 || low == 0xf;
        case 0x1:
            return low <= 4 && (quint64(1) << low) <= room;
        case 0x2:
            return (low == 2 || low == 3) && (quint64(1) << low) <= room;
        case 0x3:
            return low == 3 && 8 <= room;
        case 0x8:
            // The low bits hold the byte count less one, so 0x80 is followed by one byte.
            return quint64(low) + 1 <= room;
        case 0x4:
        case 0x5:
        case 0x6: {
            const auto count = length(low, body);
            if (!count)
                return false;
            // Type 0x6 counts UTF-16 units of two bytes each.
            const quint64 unit = type == 0x6 ? 2 : 1;
            return *count <= (m_tableAt - body) / unit;
        }
        case 0xa:
        case 0xc:
        case 0xd: {
            // Only containers are held to the limit; a scalar inside the deepest allowed one still
            // passes.
            if (depth > kPlistDepthLimit)
                return false;
            const auto count = length(low, body);
            if (!count)
                return false;
            const quint64 perEntry = type == 0xd ? 2 : 1;
            // With 2-byte references and 13 bytes left, a dictionary may have 13 / 2 / 2 = 3
            // pairs. Passing this also means the multiplication below cannot overflow.
            if (*count > (m_tableAt - body) / quint64(m_refSize) / perEntry)
                return false;
            m_stack.push_back({body, *count * perEntry, depth});
            return true;
        }
        default:
            return false;
        }
    }

    // The element count after a marker: its low bits, or an integer object
    // that follows when they are all set.
    std::optional<quint64> length(int low, quint64& body) const
    {
        if (low != 0xf)
            return quint64(low);
        if (body >= m_tableAt || (m_data[body] >> 4) != 0x1)
            return std::nullopt;
        const int sizeBits = m_data[body] & 0x0f;
        if (sizeBits > 3)
            return std::nullopt;
        const quint64 size = quint64(1) << sizeBits;
        if (size > m_tableAt - body - 1)
            return std::nullopt;
        // For the bytes 0xaf 0x10 0x14 the count is 20, and body moves on two bytes to the first
        // reference.
        const quint64 count = bigEndian(m_data + body + 1, int(size));
        body += 1 + size;
        return count;
    }

    const uchar* m_data;
    quint64 m_size;
    int m_offsetSize = 0;
    int m_refSize = 0;
    quint64 m_count = 0;
    quint64 m_tableAt = 0;
    std::vector<bool> m_seen;
    std::vector<Container> m_stack;
};

bool startsWithAt(QByteArrayView bytes, qsizetype at, QByteArrayView word)
{
    return at + word.size() <= bytes.size() && bytes.sliced(at, word.size()) == word;
}

// Where the text opened at `at` ends: after `terminator`, or the end.
qsizetype skipPast(QByteArrayView bytes, qsizetype at, QByteArrayView terminator)
{
    // An unterminated construct runs to the end of the input, which ends the caller's scan.
    const qsizetype found = bytes.indexOf(terminator, at);
    return found < 0 ? bytes.size() : found + terminator.size();
}

// Keeps a longer name such as "<arrays>" from counting as "<array>".
bool isNameEnd(QByteArrayView bytes, qsizetype at)
{
    if (at >= bytes.size())
        return true;
    const char c = bytes[at];
    return c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

bool binaryPlistIsSafe(QByteArrayView bytes)
{
    return BinaryWalk(bytes).run();
}

bool xmlPlistIsSafe(QByteArrayView bytes)
{
    // Counts container tags outside comments, CDATA and declarations; a
    // count that errs can only err towards refusing.
    int depth = 0;
    qsizetype at = bytes.indexOf('<');
    while (at >= 0 && at < bytes.size()) {
        if (startsWithAt(bytes, at, "<!--")) {
            at = skipPast(bytes, at + 4, "-->");
        } else if (startsWithAt(bytes, at, "<![CDATA[")) {
            at = skipPast(bytes, at + 9, "]]>");
        } else if (startsWithAt(bytes, at, "<?")) {
            at = skipPast(bytes, at + 2, "?>");
        } else if (startsWithAt(bytes, at, "</array") || startsWithAt(bytes, at, "</dict")) {
            --depth;
            at = skipPast(bytes, at + 2, ">");
        } else {
            const bool opens = (startsWithAt(bytes, at, "<array") && isNameEnd(bytes, at + 6))
                               || (startsWithAt(bytes, at, "<dict") && isNameEnd(bytes, at + 5));
            const qsizetype end = skipPast(bytes, at + 1, ">");
            // A self-closing "<array/>" holds nothing and has no closing tag to lower the depth
            // again, so it is not counted.
            if (opens && !(end >= 2 && bytes[end - 2] == '/' && bytes[end - 1] == '>')) {
                if (++depth > kPlistDepthLimit)
                    return false;
            }
            at = end;
        }
        if (at < bytes.size())
            at = bytes.indexOf('<', at);
    }
    return true;
}

} // namespace quillmar
