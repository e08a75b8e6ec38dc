#pragma once
// Strict loading of an exchange document: the bytes of a file become a pugixml tree, or an Error whose
// message names the reason, the line and the start of that line. Used by XMLDocument only.
//
// pugixml parses fast but lets some malformed documents through; this layer refuses those too: invalid
// UTF-8, characters outside XML's character range (raw or as references), undefined entities, more than one
// root element, a DOCTYPE, and nesting deeper than kMaxElementDepth.

#include <QByteArray>

#include <functional>
#include <memory>

#include <pugixml.hpp>

namespace vantrel::exchange::detail {

// A parsed document: the tree, whose names and texts point into the text it was parsed from.
struct Parsed {
    QByteArray text; // UTF-8
    std::unique_ptr<pugi::xml_document> tree;
};

// Parses `bytes` (UTF-8 unless a byte-order mark or the XML declaration names another encoding) in place,
// without a copy. White-space-only text is dropped; comments, processing instructions and the declaration
// are kept. Throws Error("<reason>\nLine: <n>\n<first 40 characters of the line>") when the document is
// malformed; since parsing in place changes the text, `original` gives the bytes again for that message.
Parsed parseXml(QByteArray bytes, const std::function<QByteArray()>& original);

} // namespace vantrel::exchange::detail
