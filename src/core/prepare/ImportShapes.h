#pragma once
// What the import reads of a document: the elements below the root and below each section's items, made
// from the catalogue of the format. The import's own, which the check reads by too.

#include "prepare/Catalogue.h"

#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantrel::importing {

using catalogue::SectionDecl;

// The elements read below each kind of element, by local name, in the order the export writes them
// (looked in first), made from the catalogue of the format: each is read once, and either holds a value,
// elements of its own (`below`), or a collection of items of one name (`item`).
// Anything else in a document (another name, a second element of a name read once, a collection's item of
// another name) has no place in the tables: the import reports it, so that it is never lost without a word.
struct Elements;
struct ElementRead { // names end with a NUL
    std::string_view name;
    const Elements* below = nullptr;     // its own elements
    std::string_view item = {};          // a collection of these items ...
    const Elements* itemBelow = nullptr; // ... each with these elements
};
struct Elements {
    std::vector<ElementRead> read;
    const Elements* belowOf(std::string_view name) const {
        for (const ElementRead& r : read)
            if (r.name == name) return r.below;
        return nullptr;
    }
};

// The elements of the root and of each section's items, built from the catalogue once.
class Shapes {
public:
    static const Shapes& get();
    const Elements& root() const { return *root_; }
    const Elements& of(const SectionDecl& s) const {
        for (const auto& [section, elements] : items_)
            if (section == &s) return *elements;
        Q_UNREACHABLE();
    }

private:
    Shapes();
    const Elements& build(const SectionDecl& s);

    std::deque<std::string> names_; // the names that are the first part of a path, each ending with a NUL
    std::deque<Elements> elements_;
    std::vector<std::pair<const SectionDecl*, const Elements*>> items_;
    const Elements* root_ = nullptr;
};

} // namespace vantrel::importing
