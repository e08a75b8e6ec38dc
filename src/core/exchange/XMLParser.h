#pragma once
// Strict loading of an exchange document: the bytes of a file become a pugixml tree, or an Error whose
// message names the reason, the line and the start of that line. Used by XMLDocument only.
//
// pugixml parses fast but lets some malformed documents through; this layer refuses those too: invalid
// UTF-8, characters outside XML's character range (raw or as references), undefined entities, more than one
// root element, a DOCTYPE, and nesting deeper than kMaxElementDepth.

#include <QByteArray>

#include <functional>
#include <future>
#include <memory>

#include <pugixml.hpp>

namespace vantrel::exchange::detail {

// A parsed document: the tree, whose names and texts point into the text it was parsed from.
struct Parsed {
    QByteArray text; // UTF-8
    std::unique_ptr<pugi::xml_document> tree;
    // The last checks of its well-formedness when they still run, reading the tree only: get() throws
    // their Error. Not valid when they are done.
    std::future<void> checking;
};

// Parses `bytes` (UTF-8 unless a byte-order mark or the XML declaration names another encoding) in place,
// without a copy. White-space-only text is dropped; comments, processing instructions and the declaration
// are kept. Throws Error("<reason>\nLine: <n>\n<first 40 characters of the line>") when the document is
// malformed; since parsing in place changes the text, `original` gives the bytes again for that message.
// With `checkOn`, the last checks, when they only read the tree, go on on other threads after the return
// (Parsed::checking), using `original`, which must then stay valid until they end.
Parsed parseXml(QByteArray bytes, const std::function<QByteArray()>& original, bool checkOn = false);

} // namespace vantrel::exchange::detail
