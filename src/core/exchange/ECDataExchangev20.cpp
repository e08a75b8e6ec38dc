/*
 * Gives the typed view of a document's root element. It adds a root to a tree that has none,
 * refuses a root with another name or namespace, and lists every node kind reachable from the
 * root's table of children.
 */
#include "exchange/ECDataExchangev20.h"

#include "Error.h"

#include <algorithm>

namespace vantrel::exchange {

TXMLECDataExchangeXmlFormat GetECDataExchangeXmlFormat(XMLDocument& doc) {
    pugi::xml_document& tree = doc.tree();
    if (!doc.DocumentElement()) {
        // The root is placed in the document without formatting; it declares the namespace it is created
        // in, which nothing declares yet.
        pugi::xml_node root = tree.append_child(kRootTag);
        if (doc.options().testFlag(XMLDocument::doNamespaceDecl) && !doc.targetNamespaceUtf8().empty())
            root.append_attribute("xmlns").set_value(doc.targetNamespaceUtf8().c_str());
    }
    // Read again so that a root just appended and a root already present pass the same check.
    const pugi::xml_node root = doc.DocumentElement();
    const std::string_view found = detail::namespaceOf(root).value_or(std::string_view());
    if (!detail::nameMatches(root.name(), kRootTag) || found != doc.targetNamespaceUtf8())
        throw Error(
            QStringLiteral("Interface not supported: the root element \"%1\" is %2; expected \"%3\" in "
                           "namespace \"%4\"")
                .arg(QString::fromUtf8(root.name()), detail::namespaceText(found),
                     QString::fromUtf8(kRootTag), doc.TargetNamespace()));
    // Level 0 marks the root; each collection gives its items its own level plus one.
    return TXMLECDataExchangeXmlFormat(&doc, root, 0);
}

std::vector<const NodeKind*> AllNodeKinds() {
    std::vector<const NodeKind*> kinds{&TXMLECDataExchangeXmlFormat::Declaration()};
    const auto visit = [&kinds](const NodeKind& kind) {
        if (std::find(kinds.begin(), kinds.end(), &kind) == kinds.end()) kinds.push_back(&kind);
    };
    // The list grows while it is walked, so it is indexed rather than iterated. Kinds are taken
    // breadth-first and each is added once, so the walk ends.
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        for (const ChildDecl& child : kinds[i]->children)
            if (child.nodeKind) visit(child.nodeKind());
        if (kinds[i]->itemKind) visit(kinds[i]->itemKind());
    }
    return kinds;
}

} // namespace vantrel::exchange
