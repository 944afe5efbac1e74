/*
 * Reads XML text into a tree of owned nodes and searches it by element name. parse() hangs the
 * document under an artificial "#root" node and keeps the open elements on a stack, whose top
 * receives new children and text. The searches walk the finished tree depth first and return
 * pointers into it, so the tree must outlive their results.
 */
#include "imports/xml_tree.h"

#include <QXmlStreamReader>

namespace quillmar {

std::optional<XMLNode> XMLNode::parse(const QString& text)
{
    XMLNode root(QStringLiteral("#root"));
    // Raw pointers stay good while m_children grows, since each node has its own heap allocation.
    std::vector<XMLNode*> stack{&root};
    int elements = 0;
    QXmlStreamReader reader(text);
    // Names as written, prefixes included. The reader never fetches an
    // external DTD or entity, and keeps its own limit on entity expansion.
    reader.setNamespaceProcessing(false);
    // A syntax error also makes atEnd() true, which ends the loop with the tree built so far.
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            // The stack counts the root too: with 256 elements open its size is 257, so a 257th
            // level is refused.
            if (int(stack.size()) > MaxDepth || ++elements > MaxElements)
                return root.m_children.empty() ? std::nullopt : std::optional<XMLNode>(std::move(root));
            auto node = std::unique_ptr<XMLNode>(new XMLNode(reader.qualifiedName().toString()));
            for (const QXmlStreamAttribute& attribute : reader.attributes())
                node->m_attrs.insert(attribute.qualifiedName().toString(), attribute.value().toString());
            XMLNode* made = node.get();
            stack.back()->m_children.push_back(std::move(node));
            stack.push_back(made);
            break;
        }
        case QXmlStreamReader::EndElement:
            if (stack.size() >= 2)
                stack.pop_back();
            break;
        case QXmlStreamReader::Characters:
            // Text from CDATA sections is left out.
            if (!reader.isCDATA())
                stack.back()->m_text += reader.text();
            break;
        default:
            break;
        }
    }
    if (root.m_children.empty())
        return std::nullopt;
    return root;
}

std::optional<QString> XMLNode::attr(const QString& name) const
{
    // Unlike the element searches, this needs the full name as written, prefix included.
    const auto found = m_attrs.constFind(name);
    if (found == m_attrs.cend())
        return std::nullopt;
    return found.value();
}

void XMLNode::collect(const QString& named, QList<const XMLNode*>& found) const
{
    for (const auto& child : m_children) {
        const QString& name = child->m_name;
        // For "title", "dc:title" matches because the character before the suffix, at 8 - 5 - 1 =
        // 2, is a colon; "subtitle" has a "b" there. first() repeats this test, so change both
        // together.
        if (name == named
            || (name.size() > named.size() && name.endsWith(named) && name[name.size() - named.size() - 1] == u':'))
            found.append(child.get());
        child->collect(named, found);
    }
}

QList<const XMLNode*> XMLNode::all(const QString& named) const
{
    QList<const XMLNode*> found;
    collect(named, found);
    return found;
}

const XMLNode* XMLNode::first(const QString& named) const
{
    // A plain walk that stops at the first match.
    for (const auto& child : m_children) {
        const QString& name = child->m_name;
        if (name == named
            || (name.size() > named.size() && name.endsWith(named) && name[name.size() - named.size() - 1] == u':'))
            return child.get();
        if (const XMLNode* below = child->first(named))
            return below;
    }
    return nullptr;
}

// Text order across children is not kept: <p>a<b>b</b>c</p> gives "acb".
QString XMLNode::allText() const
{
    QString text = m_text;
    for (const auto& child : m_children)
        text += child->allText();
    return text;
}

} // namespace quillmar
