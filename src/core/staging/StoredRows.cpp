/*
 * Reads a staging table's stored rows by position. Each StoredRow pairs the table with one row's
 * packed RowValues. Its typed readers all go through value(), which unpacks the cell by the
 * table's cell type, and then convert the result by the field's declared type. storedRowsByKey
 * groups row positions by the key text of one field.
 */
#include "staging/StagingRows.h"

#include "staging/FieldValues.h"

namespace vantrel {

using namespace staging;

// ---- reading by position, from any thread while no one changes the table ----------------------------

int StagingTable::storedRowCount() const {
    return d_->rows.size();
}

StagingTable::StoredRow StagingTable::storedRow(int row) const {
    // A position past the end gives null from at(), so the StoredRow holds no values instead of
    // failing here.
    const Row* r = d_->rows.at(row);
    return StoredRow(*this, r ? &r->values : nullptr);
}

std::vector<StagingTable::StoredRow> StagingTable::storedRows() const {
    std::vector<StoredRow> rows;
    rows.reserve(std::size_t(d_->rows.size()));
    // forEach visits the rows in order in linear time, so index i of the vector is the row that
    // storedRow(i) gives.
    d_->rows.forEach([&](const Row* r) { rows.push_back(StoredRow(*this, &r->values)); });
    return rows;
}

QVariant StagingTable::StoredRow::value(int field) const {
    return packed(field) ? values_->value(table_.cellTypes_[size_t(field)], field) : QVariant();
}

int StagingTable::StoredRow::convertedInteger(int field) const {
    return integerOf(value(field), table_.fieldDef(field).type);
}

double StagingTable::StoredRow::convertedReal(int field) const {
    return floatOf(value(field), table_.fieldDef(field).type);
}

bool StagingTable::StoredRow::boolean(int field) const {
    return booleanOf(value(field), table_.fieldDef(field).type);
}

QString StagingTable::StoredRow::string(int field) const {
    // When the table can give the text straight from its packed form, it is returned without
    // building a QVariant; otherwise the value is converted by the field's type.
    if (auto text = table_.packedString(packed(field), field)) return *std::move(text);
    return stringOf(value(field), table_.fieldDef(field).type);
}

std::string_view StagingTable::StoredRow::madeUtf8(int field, std::string& buffer) const {
    buffer = string(field).toStdString();
    return buffer;
}

RowsByKey StagingTable::storedRowsByKey(int field) const {
    RowsByKey rows;
    int i = 0;
    // i counts rows in forEach's order, so each list holds ascending positions, and rows whose key
    // texts are equal share one list.
    d_->rows.forEach([&](const Row* r) { rows[keyText(cellOf(fields_, r, field))].push_back(i++); });
    return rows;
}

} // namespace vantrel
