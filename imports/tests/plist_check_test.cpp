/*
 * Tests the checks that run on a property list before it is parsed, in binary and XML form, and
 * that the reading list importer returns nothing for a list they refuse. BinaryPlist assembles a
 * file from raw objects: add() numbers them in order, the numbers serve as references, and bytes()
 * lays out header, objects, offset table and trailer. It checks nothing itself, so broken files
 * are as easy to make as good ones. Depth is tested on both sides of the limit of 64.
 */
#include "imports/plist_check.h"
#include "imports/reading_list.h"

#include <QByteArray>
#include <QList>
#include <QtEndian>

#include <gtest/gtest.h>

namespace quillmar {
namespace {

// Builds binary property lists object by object: four-byte references and
// eight-byte offsets, so a test can reference anything and break anything.
class BinaryPlist {
public:
    // Takes an object's encoded bytes, marker included, and returns its index, which is the number
    // other objects refer to it by.
    int add(QByteArray object)
    {
        m_objects.append(std::move(object));
        return int(m_objects.size() - 1);
    }
    int string(const char* text) { return add(marker(0x5, qstrlen(text)) + QByteArray(text)); }
    int array(const QList<int>& refs) { return add(marker(0xa, refs.size()) + refList(refs)); }
    int dict(const QList<std::pair<int, int>>& entries)
    {
        // The format wants all key references first and then all value references: the pairs {0,
        // 1} and {2, 3} are written as 0 2 1 3.
        QList<int> keys;
        QList<int> values;
        for (const auto& [key, value] : entries)
            keys << key, values << value;
        return add(marker(0xd, entries.size()) + refList(keys) + refList(values));
    }
    int date(double secondsSince2001)
    {
        QByteArray bytes(8, '\0');
        qToBigEndian(secondsSince2001, bytes.data());
        return add(QByteArray(1, char(0x33)) + bytes);
    }

    // Reserves a slot to fill later, for references to objects not yet made.
    int reserve() { return add({}); }
    // The slot must come from reserve() or add(). It has to be filled before bytes() runs, or it
    // takes up no room and its offset equals that of the next object.
    void fill(int slot, QByteArray object) { m_objects[slot] = std::move(object); }

    // Can be called once the objects are complete; `top` is the index of the root object and is
    // written unchecked.
    QByteArray bytes(int top) const
    {
        QByteArray out = "bplist00";
        QList<quint64> offsets;
        for (const QByteArray& object : m_objects) {
            // Offsets count from the start of the file, so the first object is at 8, just after
            // the header.
            offsets << quint64(out.size());
            out += object;
        }
        const quint64 tableAt = quint64(out.size());
        for (quint64 offset : offsets)
            out += bigEndian(offset, 8);
        // The trailer is 32 bytes: these six, two sizes of one byte, and three numbers of eight.
        // Readers find it by counting back from the end, so nothing may follow it.
        out += QByteArray(6, '\0');
        out += char(8); // offset size
        out += char(4); // reference size
        out += bigEndian(quint64(m_objects.size()), 8);
        out += bigEndian(quint64(top), 8);
        out += bigEndian(tableAt, 8);
        return out;
    }

    // The type goes in the high four bits and the count in the low four: an array of 2 is 0xa2.
    // The low value 0xf announces a separate count, so 15 and up take the long form, where 0x13
    // marks an eight-byte integer.
    static QByteArray marker(int type, qsizetype count)
    {
        if (count < 15)
            return QByteArray(1, char((type << 4) | int(count)));
        return QByteArray(1, char((type << 4) | 0xf)) + char(0x13) + bigEndian(quint64(count), 8);
    }
    // The four bytes here must agree with the reference size written in the trailer.
    static QByteArray refList(const QList<int>& refs)
    {
        QByteArray out;
        for (int ref : refs)
            out += bigEndian(quint64(ref), 4);
        return out;
    }
    // Fills from the last byte backwards: 0x1234 in four bytes gives 00 00 12 34. High bytes that
    // do not fit are dropped.
    static QByteArray bigEndian(quint64 value, int size)
    {
        QByteArray out(size, '\0');
        for (int i = size - 1; i >= 0; --i, value >>= 8)
            out[i] = char(value & 0xff);
        return out;
    }

private:
    // The position in this list is the reference number, so objects are appended or replaced in
    // place, never moved.
    QList<QByteArray> m_objects;
};

// A root whose Reading List holds one link; keys are shared, as writers do.
QByteArray readingListPlist(BinaryPlist& plist, int* rootOut = nullptr)
{
    // Built from the leaves up, since a container needs the numbers of the objects it holds.
    const int title = plist.string("Title");
    const int children = plist.string("Children");
    const int url = plist.string("URLString");
    const int entry = plist.dict({{url, plist.string("https://a.example.com/")}});
    const int list = plist.dict({{title, plist.string("com.apple.ReadingList")}, {children, plist.array({entry})}});
    const int root = plist.dict({{title, plist.string("")}, {children, plist.array({list})}});
    if (rootOut)
        *rootOut = root;
    return plist.bytes(root);
}

TEST(PlistCheck, SharedKeysAreAcceptedAndRead)
{
    BinaryPlist plist;
    const QByteArray bytes = readingListPlist(plist);
    // The strings for "Title" and "Children" are each referenced by two dictionaries; sharing is
    // refused for containers, not for strings.
    EXPECT_TRUE(binaryPlistIsSafe(bytes));
    const QList<ImportItem> items = readingListFromBytes(bytes);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first().url, QUrl(QStringLiteral("https://a.example.com/")));
}

TEST(PlistCheck, CraftedBinaryListsAreRefusedBeforeParsing)
{
    struct Case {
        const char* why;
        QByteArray bytes;
    };
    QList<Case> cases;
    {
        // A cycle: the root's child array holds the root again.
        BinaryPlist plist;
        // The root's number is needed by the array before the root can be written, hence the
        // reserved slot.
        const int root = plist.reserve();
        const int children = plist.array({root});
        plist.fill(root, BinaryPlist::marker(0xd, 1) + BinaryPlist::refList({plist.string("Children")})
                             + BinaryPlist::refList({children}));
        cases.append({"cycle", plist.bytes(root)});
    }
    {
        // One array under two keys: shared containers multiply when parsed.
        BinaryPlist plist;
        // There is no cycle here: the second reference to the array is enough for a refusal.
        const int shared = plist.array({plist.string("x")});
        const int root = plist.dict({{plist.string("a"), shared}, {plist.string("b"), shared}});
        cases.append({"shared container", plist.bytes(root)});
    }
    {
        // A billion-node tree in a few hundred bytes, were it allowed.
        BinaryPlist plist;
        // Each round doubles the leaves: 30 rounds make 2^30, or 1,073,741,824, from 33 stored
        // objects.
        int level = plist.string("leaf");
        for (int i = 0; i < 30; ++i)
            level = plist.array({level, level});
        cases.append({"doubling arrays", plist.bytes(plist.dict({{plist.string("Children"), level}}))});
    }
    {
        BinaryPlist plist;
        int level = plist.array({});
        for (int i = 0; i < 100000; ++i)
            level = plist.array({level});
        cases.append({"100,000 levels", plist.bytes(level)});
    }
    {
        BinaryPlist plist;
        // The innermost array is a level too, so 64 wraps make 65.
        int level = plist.array({});
        for (int i = 0; i < 64; ++i)
            level = plist.array({level});
        cases.append({"65 levels", plist.bytes(level)});
    }
    {
        BinaryPlist plist;
        // The array is the sole object, so index 0 is the one valid reference.
        const int root = plist.array({7});
        cases.append({"reference out of range", plist.bytes(root)});
    }
    {
        BinaryPlist plist;
        QByteArray bytes = readingListPlist(plist);
        // The first offset of the table points past the objects.
        const qsizetype tableAt = qsizetype(qFromBigEndian<quint64>(bytes.constData() + bytes.size() - 8));
        // Eight bytes replace eight, so the rest of the file keeps its place and this offset is
        // the single fault.
        bytes.replace(tableAt, 8, BinaryPlist::bigEndian(quint64(bytes.size()) * 2, 8));
        cases.append({"offset out of range", bytes});
    }
    {
        BinaryPlist plist;
        const QByteArray bytes = readingListPlist(plist);
        // Ten bytes off the end leave 22 of the 32, so the trailer's fields are no longer where a
        // reader looks for them.
        cases.append({"truncated trailer", bytes.left(bytes.size() - 10)});
    }
    {
        BinaryPlist plist;
        // The marker claims 1000 bytes while the whole file has 63.
        const int root = plist.add(BinaryPlist::marker(0x5, 1000) + "short");
        cases.append({"string past the objects", plist.bytes(root)});
    }
    {
        BinaryPlist plist;
        // Four bytes for each reference would make a total that wraps in 64 bits to 2^64 - 4, so a
        // bounds check has to hold without that product.
        const int root = plist.add(QByteArray(1, char(0xaf)) + char(0x13) + BinaryPlist::bigEndian(~quint64(0), 8));
        cases.append({"huge count", plist.bytes(root)});
    }
    for (const Case& c : cases) {
        EXPECT_FALSE(binaryPlistIsSafe(c.bytes)) << c.why;
        EXPECT_TRUE(readingListFromBytes(c.bytes).isEmpty()) << c.why;
    }

    BinaryPlist plist;
    // The innermost array and 63 wraps make exactly 64 levels.
    int level = plist.array({});
    for (int i = 0; i < 63; ++i)
        level = plist.array({level});
    EXPECT_TRUE(binaryPlistIsSafe(plist.bytes(level))) << "64 levels are allowed";
}

TEST(PlistCheck, DeepXMLIsRefused)
{
    // The "<array>" inside the XML comment must not count as a level.
    const QByteArray head = "<?xml version=\"1.0\"?><!-- <array> --><plist version=\"1.0\">";
    auto nested = [&](int levels) {
        return head + QByteArray("<array>").repeated(levels) + QByteArray("<array/>")
               + QByteArray("</array>").repeated(levels) + "</plist>";
    };
    // Here 64 arrays are opened around an empty one and pass; one more is refused.
    EXPECT_TRUE(xmlPlistIsSafe(nested(64)));
    EXPECT_FALSE(xmlPlistIsSafe(nested(65)));
    const QByteArray deep = nested(100000);
    EXPECT_FALSE(xmlPlistIsSafe(deep));
    EXPECT_TRUE(readingListFromBytes(deep).isEmpty());
    // Dictionaries count as levels too, and the refusal does not depend on closing tags.
    EXPECT_FALSE(xmlPlistIsSafe(head + QByteArray("<dict>").repeated(100000)));
    // Tags inside CDATA are text and open no level.
    EXPECT_TRUE(xmlPlistIsSafe(head + "<dict><key>a</key><string><![CDATA[<array><array>]]></string></dict></plist>"));
}

} // namespace
} // namespace quillmar
