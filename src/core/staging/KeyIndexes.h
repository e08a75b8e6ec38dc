#pragma once
// The rows of each key value, for the fields that a staging table's locate has asked about. Kept up to date
// on every change once built, so that a locate costs the rows it finds, not the whole table. Internal to
// the staging tables.

#include "staging/StagingTable.h"

#include <map>
#include <vector>

namespace vantrel {

class RowTree;

namespace staging {

// A stored or searched value's key (see keyText); case-insensitive keys of text fields are upper-case.
QString keyOf(const FieldDef& f, const QVariant& v, bool caseInsensitive);

class KeyIndexes {
public:
    using RowsOfKey = std::map<QString, std::vector<Row*>>; // each list in the order the rows came

    // The index of `field`, built from `rows` when first asked for.
    const RowsOfKey& of(const std::vector<FieldDef>& fields, const RowTree& rows, int field,
                        bool caseInsensitive);
    // A stored row comes, or goes (before its values change, or it is destroyed).
    void add(const std::vector<FieldDef>& fields, Row* r);
    void remove(const std::vector<FieldDef>& fields, Row* r);
    // Every row went: the indexes stay, empty.
    void clearRows();
    // Other rows came: the indexes go, to be built again when asked for.
    void drop() { indexes_.clear(); }

private:
    struct Index {
        int field;
        bool caseInsensitive;
        RowsOfKey rows;
    };
    std::vector<Index> indexes_;
};

} // namespace staging
} // namespace vantrel
