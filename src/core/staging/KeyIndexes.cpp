/*
 * Keeps key-to-rows maps for a staging table, one for each field and case mode that of() has been
 * asked for, built the first time they are needed. After that, add and remove keep every built map
 * in step as rows are stored, changed or destroyed. Keys are computed with keyOf from the rows'
 * current cells.
 */
#include "staging/KeyIndexes.h"

#include "staging/FieldValues.h"
#include "staging/StagingRows.h"

#include <algorithm>

namespace vantrel::staging {

QString keyOf(const FieldDef& f, const QVariant& v, bool caseInsensitive) {
    // Only text fields are upper-cased, so "ab" and "AB" share a key when the search ignores case.
    // The keys of numbers are unchanged.
    return caseInsensitive && isText(f.type) ? keyText(v).toUpper() : keyText(v);
}

namespace {
QString rowKey(const std::vector<FieldDef>& fields, const Row* r, int field, bool caseInsensitive) {
    return keyOf(fields[static_cast<size_t>(field)], cellOf(fields, r, field), caseInsensitive);
}
} // namespace

const KeyIndexes::RowsOfKey& KeyIndexes::of(const std::vector<FieldDef>& fields, const RowTree& rows,
                                            int field, bool caseInsensitive) {
    // A table usually has only a few built indexes, so a linear search over them is enough.
    for (auto& ix : indexes_)
        if (ix.field == field && ix.caseInsensitive == caseInsensitive) return ix.rows;
    Index ix{field, caseInsensitive, {}};
    // Rows are added in tree order, so each key's list keeps the table's order.
    for (int i = 0; i < rows.size(); ++i) {
        Row* r = rows.at(i);
        ix.rows[rowKey(fields, r, field, caseInsensitive)].push_back(r);
    }
    indexes_.push_back(std::move(ix));
    return indexes_.back().rows;
}

void KeyIndexes::add(const std::vector<FieldDef>& fields, Row* r) {
    for (auto& ix : indexes_)
        ix.rows[rowKey(fields, r, ix.field, ix.caseInsensitive)].push_back(r);
}

void KeyIndexes::remove(const std::vector<FieldDef>& fields, Row* r) {
    for (auto& ix : indexes_) {
        // The key is recomputed from the row's current values, so remove must run before those
        // values change. Otherwise the row is searched for under its new key, is not found, and
        // stays listed under its old one.
        auto it = ix.rows.find(rowKey(fields, r, ix.field, ix.caseInsensitive));
        if (it == ix.rows.end()) continue;
        auto& list = it->second;
        list.erase(std::remove(list.begin(), list.end(), r), list.end());
        // An emptied list is removed, so the map never holds keys that have no rows.
        if (list.empty()) ix.rows.erase(it);
    }
}

void KeyIndexes::clearRows() {
    for (auto& ix : indexes_)
        ix.rows.clear();
}

} // namespace vantrel::staging
