#include "prepare/ImportElements.h"

#include <cstring>

namespace vantrel::importing {

using exchange::detail::localName;

Children::Children(pugi::xml_node element, const Elements& read, const Notes* notes)
    : element_(element), read_(read) {
    const size_t names = read.read.size();
    Q_ASSERT(names <= first_.size());
    if (notes) notes->attributes(element);
    // The search goes on from the name after the last one found: a file written in the usual order
    // finds each name at the first try.
    size_t next = 0;
    bool unprefixed = false; // the name found had no prefix
    const auto find = [&](const char* qualified) {
        unprefixed = next < names && std::strcmp(qualified, read.read[next].name.data()) == 0;
        if (unprefixed) return next++;
        const std::string_view name = localName(qualified);
        for (size_t k = 0, i = next; k < names; ++k, ++i) {
            if (i == names) i = 0;
            if (read.read[i].name == name) {
                next = i + 1;
                return i;
            }
        }
        return names;
    };
    const bool parentUnprefixed = !std::strchr(element.name(), ':');
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) continue;
        const char* qualified = child.name();
        const size_t i = find(qualified);
        if (i < names && !(seen_ >> i & 1)) {
            seen_ |= 1u << i;
            // Without a prefix or a declaration of its own, a child of an unprefixed element is in its
            // namespace for certain.
            const bool attributes = bool(child.first_attribute());
            first_[i] = {child, unprefixed && parentUnprefixed && !attributes};
            // A value's element without attributes holds nothing to note.
            const ElementRead& r = read.read[i];
            if (notes && (attributes || r.below || !r.item.empty())) noteBelow(child, r, *notes, attributes);
        } else if (notes) { // another name, or a second element of a name read once
            const std::string_view name = i < names ? read.read[i].name : localName(qualified);
            notes->note(Path{.parent = &notes->path, .name = name}.text(), i < names);
        }
    }
}

void Children::noteBelow(pugi::xml_node child, const ElementRead& r, const Notes& notes, bool attributes) {
    const Path path{.parent = &notes.path, .name = r.name};
    const Notes below{path, notes.out};
    if (r.below)
        Children(child, *r.below, &below);
    else if (attributes)
        below.attributes(child);
    if (r.item.empty()) return;
    int index = 0;
    for (pugi::xml_node item = child.first_child(); item; item = item.next_sibling()) {
        if (item.type() != pugi::node_element) continue;
        const char* qualified = item.name();
        if (!exchange::detail::nameMatches(qualified, r.item.data())) {
            notes.note(Path{.parent = &path, .name = localName(qualified)}.text());
            continue;
        }
        ++index;
        if (!r.itemBelow) continue;
        const Path itemPath{.parent = &path, .name = r.item, .index = index};
        const Notes itemNotes{itemPath, notes.out};
        Children(item, *r.itemBelow, &itemNotes);
    }
}

} // namespace vantrel::importing
