#pragma once
// An item of the exchange document as the check's rules see it, whichever source it was read from (a loaded
// document or the staging tables), and how findings quote and place it.

#include "ValueForms.h"
#include "prepare/Catalogue.h"

#include <QString>

#include <algorithm>
#include <deque>
#include <future>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantrel::check::detail {

using catalogue::FieldDecl;
using catalogue::kEntitySection;
using catalogue::kExpenseSection;
using catalogue::kHeaderSection;
using catalogue::kPartnerSection;
using catalogue::kPersonSection;
using catalogue::kProjectSection;
using catalogue::kRoleSection;
using catalogue::Meaning;
using catalogue::SectionDecl;
using forms::Form;

// A value as the rules read it: its text in UTF-8, viewed where it lies (in the parsed document, or in
// the record's own texts), never turned into a QString unless a finding quotes it.
struct Value {
    std::string_view text;
    bool plain = true;    // false: the element holds more than one text node or child elements
    bool foreign = false; // the first element of its name on the way is in another namespace
};

QString textOf(std::string_view utf8);

// The path of the item `index` (from 0) of a section below `parent` ("" at the root), as the import
// names it: "Projects/Project[3]".
QString itemPath(const QString& parent, const SectionDecl& s, int index);
// A value quoted in a finding: cut to about 60 characters, with its full length given.
QString quoted(const QString& text);
QString quoted(std::string_view text);
// A value shown as it is in a message, unless it is too long to be shown whole.
QString shown(std::string_view text);

// An item of a section: where it stands (its index among the items of its parent's collection; the
// parent's path for a partner or a role), its values in the order of the section's fields, and on the
// staging tables the row it comes from and the row of its second table (ABlock), -1 when none.
struct Record {
    const SectionDecl* section = nullptr;
    const QString* parent = nullptr;
    int index = -1; // -1: the header, whose elements are named alone
    std::vector<Value> values;
    std::vector<std::string> held; // texts made for the values, reserved whole so that views stay valid
    int row = -1;
    int otherRow = -1;

    // The record's place alone, for a finding made after its values are gone.
    Record place() const { return {section, parent, index, {}, {}, row, otherRow}; }

    std::string_view text(const char* element) const { return values[fieldIndex(element)].text; }

    // The place of the value at `element` (a literal of the rules) among the section's fields.
    size_t fieldIndex(const char* element) const;
    // Built only for a finding: most items have none.
    QString path() const;
};

// A value for each section met: there are a handful, so a short list looked through rather than a hash;
// references stay valid as sections are added.
template <typename T> class BySection {
public:
    T* find(const SectionDecl* s) {
        for (auto& [section, value] : items_)
            if (section == s) return &value;
        return nullptr;
    }
    T& operator[](const SectionDecl* s) {
        if (T* value = find(s)) return *value;
        return items_.emplace_back(s, T{}).second;
    }

private:
    std::deque<std::pair<const SectionDecl*, T>> items_;
};

// Hands `count` records to `take` in order, each made by `make(i)` on a second thread a block ahead, so
// that the rules work on one block while the next is made. `make` must be safe to call from that thread.
template <typename Make, typename Take> void readAhead(size_t count, const Make& make, const Take& take) {
    constexpr size_t kBlock = 4096;
    const auto makeBlock = [&](size_t from) {
        std::vector<Record> block;
        block.reserve(std::min(kBlock, count - from));
        for (size_t i = from; i < std::min(from + kBlock, count); ++i)
            block.push_back(make(i));
        return block;
    };
    // A failure or a cancel while the rules work waits for the block being made (the future's end).
    std::future<std::vector<Record>> next = std::async(std::launch::async, makeBlock, size_t(0));
    for (size_t from = 0; from < count; from += kBlock) {
        const std::vector<Record> block = next.get();
        if (from + kBlock < count) next = std::async(std::launch::async, makeBlock, from + kBlock);
        for (const Record& r : block)
            take(r);
    }
}

} // namespace vantrel::check::detail
