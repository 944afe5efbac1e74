// The XML documents inside a book (container, package, navigation, NCX),
// read into the element tree the book reader walks.
#include "imports/xml_tree.h"

#include <QString>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<quillmar::XMLNode> root = quillmar::XMLNode::parse(text);
    if (!root)
        return 0;
    // The lookups the book reader makes, prefixes and all.
    for (const quillmar::XMLNode* item : root->all(QStringLiteral("item")))
        (void)item->attr(QStringLiteral("href"));
    if (const quillmar::XMLNode* title = root->first(QStringLiteral("title")))
        (void)title->allText();
    (void)root->allText();
    return 0;
}
