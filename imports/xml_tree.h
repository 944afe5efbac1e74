#pragma once

// A minimal element tree of the small XML documents of a book (container,
// package, navigation, NCX), read with namespace processing off: names keep
// their prefixes as written, and lookups ignore the prefix.

#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace quillmar {

class XMLNode {
public:
    // The tree of the elements read; the elements before a syntax error stay.
    // Nothing for a text without any element. Nesting deeper than
    // MaxDepth or more than MaxElements ends the reading like an error, and
    // no DTD or external entity is ever loaded.
    static std::optional<XMLNode> parse(const QString& text);

    static constexpr int MaxDepth = 256;
    static constexpr int MaxElements = 500000;

    XMLNode(XMLNode&&) = default;
    XMLNode& operator=(XMLNode&&) = default;

    const QString& name() const { return m_name; }
    const QHash<QString, QString>& attrs() const { return m_attrs; }
    std::optional<QString> attr(const QString& name) const;
    // Character data met directly inside this element, in arrival order.
    const QString& text() const { return m_text; }
    const std::vector<std::unique_ptr<XMLNode>>& children() const { return m_children; }

    // Descendants named `named` or "<prefix>:<named>", depth first, in
    // document order; never the node itself.
    QList<const XMLNode*> all(const QString& named) const;
    // The first of `all`, or null.
    const XMLNode* first(const QString& named) const;
    // Own text first, then each child's, joined with nothing between.
    QString allText() const;

private:
    explicit XMLNode(QString name) : m_name(std::move(name)) {}
    void collect(const QString& named, QList<const XMLNode*>& found) const;

    QString m_name;
    QHash<QString, QString> m_attrs;
    std::vector<std::unique_ptr<XMLNode>> m_children;
    QString m_text;
};

} // namespace quillmar
