#include "staging/StagingRows.h"

#include "staging/FieldValues.h"

namespace vantrel {

using namespace staging;

// ---- reading by position, from any thread while no one changes the table ----------------------------

int StagingTable::storedRowCount() const {
    return d_->rows.size();
}

StagingTable::StoredRow StagingTable::storedRow(int row) const {
    return StoredRow(*this, d_->rows.at(row));
}

std::vector<StagingTable::StoredRow> StagingTable::storedRows() const {
    std::vector<StoredRow> rows;
    rows.reserve(std::size_t(d_->rows.size()));
    d_->rows.forEach([&](const Row* r) { rows.push_back(StoredRow(*this, r)); });
    return rows;
}

const RowValues* StagingTable::StoredRow::packed(int field) const {
    return row_ && field >= 0 && field < table_.fieldCount() ? &row_->values : nullptr;
}

bool StagingTable::StoredRow::isNull(int field) const {
    const RowValues* r = packed(field);
    return !r || r->isNull(field);
}

QVariant StagingTable::StoredRow::value(int field) const {
    return packed(field) ? cellOf(table_.fields_, row_, field) : QVariant();
}

int StagingTable::StoredRow::integer(int field) const {
    if (const auto n = table_.packedInteger(packed(field), field)) return *n;
    return integerOf(value(field), table_.fieldDef(field).type);
}

double StagingTable::StoredRow::real(int field) const {
    if (const auto d = table_.packedFloat(packed(field), field)) return *d;
    return floatOf(value(field), table_.fieldDef(field).type);
}

bool StagingTable::StoredRow::boolean(int field) const {
    return booleanOf(value(field), table_.fieldDef(field).type);
}

QString StagingTable::StoredRow::string(int field) const {
    if (auto text = table_.packedString(packed(field), field)) return *std::move(text);
    return stringOf(value(field), table_.fieldDef(field).type);
}

std::string_view StagingTable::StoredRow::utf8(int field, std::string& buffer) const {
    const RowValues* r = packed(field);
    if (r && isText(table_.fieldDef(field).type))
        return r->isNull(field) ? std::string_view() : r->utf8(field);
    buffer = string(field).toStdString();
    return buffer;
}

RowsByKey StagingTable::storedRowsByKey(int field) const {
    RowsByKey rows;
    int i = 0;
    d_->rows.forEach([&](const Row* r) { rows[keyText(cellOf(fields_, r, field))].push_back(i++); });
    return rows;
}

} // namespace vantrel
