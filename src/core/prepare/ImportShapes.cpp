/*
 * Builds once, from the catalogue, the tables of what the import reads: the root lists the header
 * fields and one collection per document section, and each section's items list their fields, a
 * sub-table for "outer/inner" paths and their nested collections. get() keeps the only instance in
 * a function-local static, built on first call. Elements and prefix names live in deques, whose
 * emplace_back never moves existing entries, so `below`, `itemBelow`, root_ and the name views
 * stay valid while building goes on.
 */
#include "prepare/ImportShapes.h"

namespace vantrel::importing {

using catalogue::FieldDecl;

const Shapes& Shapes::get() {
    static const Shapes shapes;
    return shapes;
}

Shapes::Shapes() {
    Elements& root = elements_.emplace_back();
    for (const FieldDecl& f : catalogue::kHeaderSection.fields)
        root.read.push_back({f.element});
    for (const SectionDecl* s : catalogue::kDocumentSections)
        root.read.push_back({s->collection, nullptr, s->item});
    root_ = &root;
    for (const SectionDecl* s : catalogue::kDocumentSections)
        build(*s);
}

const Elements& Shapes::build(const SectionDecl& s) {
    Elements& e = elements_.emplace_back();
    // Appends each nested section that stands before `element`, building that section's table
    // first through recursion; the call after the loop passes nullptr, giving standsBefore no
    // field name.
    const auto collectionsBefore = [&](const char* element) {
        for (const catalogue::NestedDecl& n : s.nested)
            if (n.standsBefore(element))
                e.read.push_back({n.section->collection, nullptr, n.section->item, &build(*n.section)});
    };
    Elements* below = nullptr; // the elements of the last element of elements
    for (const FieldDecl& f : s.fields) {
        collectionsBefore(f.element);
        const std::string_view path = f.element;
        const size_t slash = path.find('/');
        if (slash == std::string_view::npos) {
            e.read.push_back({path});
            continue;
        }
        // A sub-table opens only when the prefix differs from the entry just read, so adjacent
        // fields "Address/City" and "Address/Street" share one.
        if (e.read.empty() || e.read.back().name != path.substr(0, slash)) {
            below = &elements_.emplace_back();
            e.read.push_back({names_.emplace_back(path.substr(0, slash)), below});
        }
        below->read.push_back({path.substr(slash + 1)}); // the end of a literal
    }
    collectionsBefore(nullptr);
    items_.emplace_back(&s, &e);
    return e;
}

} // namespace vantrel::importing
