#pragma once
// The items of a loaded exchange document, handed to the check's pass as the import would find them.

#include <pugixml.hpp>

#include <string_view>

namespace vantrel::check::detail {

class Checker;

// Hands the header and every item under `root`, in document order, to `checker`; `targetNamespace` is the
// document's. The expenses are read a block ahead on a second thread. Reads the tree only.
void readDocument(pugi::xml_node root, std::string_view targetNamespace, Checker& checker);

} // namespace vantrel::check::detail
