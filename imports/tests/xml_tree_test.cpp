/*
 * Checks how markup becomes a tree of XMLNode and what lookups on that tree return. Most tests
 * parse a string and then ask the returned #root node, which stands above the document's outermost
 * element, for descendants, attributes or text. Broken or oversized input is expected to leave a
 * partial tree, while input with no element gives none.
 */
#include "imports/xml_tree.h"

#include <gtest/gtest.h>

namespace quillmar {
namespace {

// The list's order is kept, so comparing names also checks document order and count.
QStringList names(const QList<const XMLNode*>& nodes)
{
    QStringList list;
    for (const XMLNode* node : nodes)
        list.append(node->name());
    return list;
}

TEST(XMLTree, GivesNothingWithoutAnElement)
{
    for (const char* text : {"", "just text", "<?xml version=\"1.0\"?>", "<!-- only a comment -->"})
        EXPECT_FALSE(XMLNode::parse(QString::fromUtf8(text))) << text;
}

TEST(XMLTree, KeepsNamesAsWrittenAndFindsThemWhateverThePrefix)
{
    // The dc and epub prefixes are never declared, so an undeclared prefix must not count as a
    // syntax error.
    const auto root = XMLNode::parse(QStringLiteral(
        "<package xmlns:opf=\"x\"><metadata><dc:title>T</dc:title><opf:creator>A</opf:creator><creator>B</creator>"
        "</metadata><manifest><item id=\"a\"/><opf:item id=\"b\"><item id=\"c\"/></opf:item></manifest>"
        "<spine><itemref idref=\"a\" linear=\"no\"/></spine><nav epub:type=\"toc\" xml:lang=\"en\"/></package>"));
    ASSERT_TRUE(root);
    EXPECT_EQ(root->name(), QStringLiteral("#root"));
    // The search goes on inside a match: c sits within the opf:item b and is still listed, after
    // it.
    EXPECT_EQ(names(root->all("item")), QStringList({"item", "opf:item", "item"}));
    EXPECT_EQ(names(root->all("creator")), QStringList({"opf:creator", "creator"}));
    EXPECT_EQ(names(root->all("title")), QStringList({"dc:title"}));
    // Only a whole local name matches; tem is merely the end of item.
    EXPECT_TRUE(root->all("tem").isEmpty());
    EXPECT_EQ(root->first("item")->attr("id"), QStringLiteral("a"));
    const XMLNode* nav = root->first("nav");
    EXPECT_EQ(nav->attr("epub:type"), QStringLiteral("toc"));
    // Attributes, unlike elements, are found only by the name with its prefix.
    EXPECT_FALSE(nav->attr("type"));
    EXPECT_EQ(nav->attr("xml:lang"), QStringLiteral("en"));
    EXPECT_FALSE(root->all("package").isEmpty());
    EXPECT_TRUE(root->first("package")->all("package").isEmpty());
}

TEST(XMLTree, OwnTextComesBeforeTheChildrensAndWhiteSpaceStays)
{
    const auto root = XMLNode::parse(QStringLiteral(
        "<r><p>Part <b>One</b> of Two<![CDATA[hidden]]><!-- note --><?pi data?> &amp; more</p><q>  </q></r>"));
    ASSERT_TRUE(root);
    const XMLNode* p = root->first("p");
    // The two spaces are those on either side of the b element; the CDATA section, comment and
    // processing instruction add nothing.
    EXPECT_EQ(p->text(), QStringLiteral("Part  of Two & more"));
    EXPECT_EQ(p->allText(), QStringLiteral("Part  of Two & moreOne"));
    ASSERT_TRUE(root->first("q"));
    EXPECT_EQ(root->first("q")->text(), QStringLiteral("  "));
}

TEST(XMLTree, KeepsTheTreeUpToASyntaxError)
{
    const auto root = XMLNode::parse(QStringLiteral("<a><b>one</b><c>two</c><d <<< broken"));
    ASSERT_TRUE(root);
    EXPECT_EQ(names(root->first("a")->all("b") + root->first("a")->all("c")), QStringList({"b", "c"}));
    EXPECT_EQ(root->first("c")->text(), QStringLiteral("two"));
}

TEST(XMLTree, HostileDocumentsStopAtTheirLimits)
{
    // Billion laughs: the expansion limit stops it with what was read so far.
    QString laughs = QStringLiteral("<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">");
    laughs += QStringLiteral("<!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">");
    // Each level names the one below ten times, so lol9 stands for 10^9 copies of lol, or
    // 3,000,000,000 characters.
    for (int i = 2; i <= 9; ++i)
        laughs += QStringLiteral("<!ENTITY lol%1 \"%2\">").arg(i).arg(QStringLiteral("&lol%1;").arg(i - 1).repeated(10));
    laughs += QStringLiteral("]><lolz><first/>&lol9;</lolz>");
    const auto bomb = XMLNode::parse(laughs);
    ASSERT_TRUE(bomb);
    EXPECT_LT(bomb->allText().size(), 10'000'000);
    EXPECT_TRUE(bomb->first("first"));

    // An external entity is never loaded.
    const auto external = XMLNode::parse(QStringLiteral(
        "<!DOCTYPE a [<!ENTITY x SYSTEM \"file:///etc/hostname\">]><a><b/>&x;</a>"));
    ASSERT_TRUE(external);
    EXPECT_EQ(external->allText(), QString());

    const QString deep = QStringLiteral("<d>").repeated(100000) + QStringLiteral("</d>").repeated(100000);
    const auto nested = XMLNode::parse(deep);
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->all("d").size(), XMLNode::MaxDepth);

    const QString wide = QStringLiteral("<r>") + QStringLiteral("<e/>").repeated(600000) + QStringLiteral("</r>");
    const auto many = XMLNode::parse(wide);
    ASSERT_TRUE(many);
    // One enclosing element takes a place in the count too, hence the minus one. The 600,000
    // written must stay above MaxElements, or the limit is not reached.
    EXPECT_EQ(many->all("e").size(), XMLNode::MaxElements - 1);
}

} // namespace
} // namespace quillmar
