#pragma once
// The one master/detail mechanism of the data layer: the rows of a sequence whose linked field holds a key
// (compared by keyText, Keys.h), in sequence order. An eMS dataset following its master's current row and
// keeping its filter's rows, a staging table keeping its filter's rows and a detail grid keeping the rows
// of its master's row all ask a KeyLink.
//
// The rows are found through an index of the field, read in one pass when first asked and dropped by
// invalidate() whenever the sequence or the field's values change; asking for another key costs a hash
// look-up. Rows without a value belong to no key.

#include "Keys.h"

#include <functional>
#include <optional>
#include <vector>

namespace vantrel {

class KeyLink {
public:
    using Visit = std::function<void(int row, const QVariant& value)>;
    // Calls visit(row, value of the linked field) for every row of the sequence, in order from row 0.
    using Reader = std::function<void(const Visit& visit)>;

    KeyLink() = default; // reads no rows
    explicit KeyLink(Reader reader) : reader_(std::move(reader)) {}

    // The rows whose value has key text `key`, in row order; none for a null key.
    const std::vector<int>& rowsOf(const QString& key) const;
    // Whether `row` is one of rowsOf(key).
    bool holds(int row, const QString& key) const;
    // The sequence or the linked values changed: the next question reads them again.
    void invalidate() { index_.reset(); }

private:
    Reader reader_;
    mutable std::optional<RowsByKey> index_;
};

} // namespace vantrel
