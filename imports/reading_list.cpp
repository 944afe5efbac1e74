/*
 * Turns the bytes of a bookmarks property list into import items. The bytes pass a structural
 * check before libplist parses them into a tree, and a recursive walk then descends through
 * "Children" arrays until it meets the titled node and reads its entries. The small lookup helpers
 * answer null or nothing for a missing or mistyped node, so a malformed entry loses a field or is
 * skipped without ending the walk.
 */
#include "imports/reading_list.h"

#include "imports/link_lists.h"
#include "imports/plist_check.h"

#include <cstdlib>
#include <memory>

namespace quillmar {
namespace {

// A null dictionary gives null, so lookups can be nested without a test at each level. The node
// returned still belongs to the tree and must not be freed.
plist_t childOfKind(plist_t dictionary, const char* key, plist_type kind)
{
    if (!dictionary || plist_get_node_type(dictionary) != PLIST_DICT)
        return nullptr;
    plist_t child = plist_dict_get_item(dictionary, key);
    return child && plist_get_node_type(child) == kind ? child : nullptr;
}

std::optional<QString> stringOf(plist_t node)
{
    if (!node || plist_get_node_type(node) != PLIST_STRING)
        return std::nullopt;
    uint64_t length = 0;
    const char* text = plist_get_string_ptr(node, &length);
    return QString::fromUtf8(text, qsizetype(length));
}

// Walks an array with libplist's iterator: plist_array_get_item starts from
// the head of the list each time, which makes a long walk quadratic.
template <typename Visit>
void eachElement(plist_t array, Visit visit)
{
    if (!array)
        return;
    plist_array_iter iterator = nullptr;
    plist_array_new_iter(array, &iterator);
    // The caller owns the iterator libplist allocates; this frees it even if a visit throws.
    std::unique_ptr<void, decltype(&std::free)> owner(iterator, &std::free);
    plist_t item = nullptr;
    for (plist_array_next_item(array, iterator, &item); item; plist_array_next_item(array, iterator, &item))
        visit(item);
}


} // namespace

void readingListItems(plist_t node, QList<ImportItem>& items, int depth)
{
    if (!node || plist_get_node_type(node) != PLIST_DICT || depth > kPlistDepthLimit)
        return;
    plist_t children = childOfKind(node, "Children", PLIST_ARRAY);
    // An absent title compares unequal. A match ends the descent here, so folders inside the list
    // are not searched.
    if (stringOf(plist_dict_get_item(node, "Title")) == u"com.apple.ReadingList") {
        eachElement(children, [&](plist_t child) {
            if (plist_get_node_type(child) != PLIST_DICT)
                return;
            const std::optional<QString> address = stringOf(plist_dict_get_item(child, "URLString"));
            const std::optional<QUrl> link = address ? listWebLink(*address) : std::nullopt;
            if (!link)
                return;
            ImportItem item;
            item.url = *link;
            item.title = stringOf(childOfKind(childOfKind(child, "URIDictionary", PLIST_DICT), "title", PLIST_STRING));
            plist_t readingList = childOfKind(child, "ReadingList", PLIST_DICT);
            if (plist_t added = childOfKind(readingList, "DateAdded", PLIST_DATE)) {
                int32_t seconds = 0;
                int32_t microseconds = 0;
                plist_get_date_val(added, &seconds, &microseconds);
                // The sum is made in double, so it cannot overflow 32 bits: 10 seconds and 500000
                // microseconds give the offset plus 10.5.
                item.date = dateFromUnixSeconds(double(seconds) + double(kReferenceDateOffset) + microseconds / 1e6);
            }
            // Presence alone counts; the value and its type are not looked at.
            item.archived = readingList && plist_dict_get_item(readingList, "DateLastViewed");
            items.append(std::move(item));
        });
        return;
    }
    // Counting from 1, a dictionary at depth 64 is still read and one at 65 is passed over.
    eachElement(children, [&](plist_t child) { readingListItems(child, items, depth + 1); });
}

QList<ImportItem> readingListFromBytes(const QByteArray& bytes)
{
    plist_t root = nullptr;
    if (bytes.startsWith("bplist00")) {
        if (!binaryPlistIsSafe(bytes))
            return {};
        plist_from_bin(bytes.constData(), uint32_t(bytes.size()), &root);
    } else {
        if (!xmlPlistIsSafe(bytes))
            return {};
        plist_from_xml(bytes.constData(), uint32_t(bytes.size()), &root);
    }
    // Frees the whole tree on return; the items hold no nodes, so they outlive it.
    std::unique_ptr<void, decltype(&plist_free)> owner(root, &plist_free);
    QList<ImportItem> items;
    if (root && plist_get_node_type(root) == PLIST_DICT)
        readingListItems(root, items);
    return items;
}

} // namespace quillmar
