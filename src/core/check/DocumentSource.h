#pragma once
// The items of a loaded exchange document, handed to the check's pass as the import would find them.

#include "check/Check.h"

#include <pugixml.hpp>

#include <vector>

namespace vantrel::check::detail {

class Checker;

// Hands the header and every item under `root` (the document element, in the target namespace), section by
// section, to `checker`, each judged as it is made; the expenses are made a block ahead on other threads.
// Returns the findings of what the import would not read, in the order an import notes them: below the
// root, then section by section in document order. Reads the tree only.
std::vector<Finding> readDocument(pugi::xml_node root, Checker& checker);

} // namespace vantrel::check::detail
