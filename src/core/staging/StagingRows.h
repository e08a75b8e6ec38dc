#pragma once
// What a staging table keeps behind its header, shared by the files that implement StagingTable (one
// concern each): the stored rows in table order, the cursor, the key indexes, the filter's rows and the
// memory of the rows as prepared. Not for use outside src/core/staging.

#include "KeyLink.h"
#include "staging/KeyIndexes.h"
#include "staging/PreparedRows.h"
#include "staging/StagingTable.h"
#include "store/RowTree.h"

#include <algorithm>
#include <vector>

namespace vantrel {

// The stored value of a row's field, as a QVariant of the field's type.
inline QVariant cellOf(const std::vector<FieldDef>& fields, const Row* r, int field) {
    return r->values.value(cellTypeOf(fields[static_cast<size_t>(field)].type), field);
}

// The rows a view sees: every stored row, or those the filter keeps, by model row.
struct VisibleRows {
    const RowTree& rows;
    const std::vector<Row*>& filteredRows;
    bool filtering;
    int count() const { return filtering ? static_cast<int>(filteredRows.size()) : rows.size(); }
    Row* at(int i) const {
        if (i < 0 || i >= count()) return nullptr;
        return filtering ? filteredRows[static_cast<size_t>(i)] : rows.at(i);
    }
    int positionOf(const Row* r) const {
        if (!filtering) return rows.positionOf(r);
        const int physical = rows.positionOf(r);
        auto it = std::lower_bound(filteredRows.begin(), filteredRows.end(), physical,
                                   [&](const Row* a, int p) { return rows.positionOf(a) < p; });
        return (it != filteredRows.end() && *it == r) ? static_cast<int>(it - filteredRows.begin()) : -1;
    }
};

struct StagingTable::Impl {
    RowTree rows;
    Row* current = nullptr;
    Row* anchor = nullptr; // insert: the row that was current when the insert began
    staging::KeyIndexes indexes;
    int filterField = -1; // -1: the filter keeps every row
    QString filterKey;
    KeyLink filter; // the stored rows by the filter field's key; invalidated on every change of the rows
    std::vector<Row*> visible;      // table order; used while a filter is active
    bool filterOn = false;          // filtering is switched on and there is a filter
    staging::PreparedRows prepared; // the rows as prepared or imported, and the edits since

    VisibleRows view() const { return VisibleRows{rows, visible, filterOn}; }
    // Rebuilds the filtered row list, in table order, from the filter's link.
    void rebuildVisible() {
        visible.clear();
        if (filterField < 0) return;
        for (const int position : filter.rowsOf(filterKey))
            visible.push_back(rows.at(position));
    }
};

} // namespace vantrel
