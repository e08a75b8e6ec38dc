/*
 * locate finds the first visible row that matches a set of values, one for each field in a list
 * separated by ";". CaseInsensitive compares texts without regard to case. PartialKey matches text
 * fields by prefix. Each value is first normalised to its field's type and turned into a key.
 * Candidate rows come from the key index of the first field, or from a scan of the visible rows
 * when that field's prefix is empty. The matching row with the lowest visible position becomes the
 * current row.
 */
#include "staging/StagingRows.h"

#include "Error.h"
#include "staging/FieldValues.h"

namespace vantrel {

using namespace staging;

// ---- finding a row by the values of its fields ------------------------------------------------------

bool StagingTable::locate(const QString& fieldList, const QVariantList& values, LocateOptions options) {
    requireOpen();
    // Pending edits are posted first, so that the indexes and the visible rows include them.
    postPending();
    std::vector<int> fields;
    for (const QString& name : fieldList.split(u';'))
        fields.push_back(requireField(name));
    // For example, "projectid;id" needs exactly two values.
    if (fields.size() != static_cast<size_t>(values.size()))
        throw Error(name_ + QStringLiteral(": Locate needs one value per field"));
    const bool ci = options.testFlag(CaseInsensitive);
    const bool partial = options.testFlag(PartialKey);

    // The searched keys; a value that does not convert to its field's type matches nothing.
    std::vector<QString> keys;
    for (size_t k = 0; k < fields.size(); ++k) {
        QVariant v;
        try {
            v = normalised(fields[k], values[static_cast<qsizetype>(k)]);
        } catch (const Error&) {
            // A value that cannot be made its field's type matches no row. locate returns false
            // without moving the current row.
            return false;
        }
        const FieldDef& def = fields_[static_cast<size_t>(fields[k])];
        QString key = keyOf(def, v, ci);
        // An empty text value searches with an empty key. Under PartialKey, that key is a prefix
        // of every text.
        if (isText(def.type) && !v.isValid()) key.clear();
        keys.push_back(key);
    }
    auto matches = [&](const Row* r) {
        for (size_t k = 0; k < fields.size(); ++k) {
            const FieldDef& def = fields_[static_cast<size_t>(fields[k])];
            const QString stored = keyOf(def, cellOf(fields_, r, fields[k]), ci);
            // PartialKey affects text fields only; every other field must be equal.
            const bool ok = (partial && isText(def.type)) ? stored.startsWith(keys[k]) : stored == keys[k];
            if (!ok) return false;
        }
        return true;
    };

    const VisibleRows v = d_->view();
    int best = -1;
    const FieldDef& first = fields_[static_cast<size_t>(fields[0])];
    // An empty prefix would match every key in the index, so the visible rows are scanned in order
    // instead, stopping at the first match.
    if (partial && isText(first.type) && keys[0].isEmpty()) {
        // Every row passes the first field: the rows in table order, stopping at the first match.
        for (int i = 0; i < v.count() && best < 0; ++i)
            if (matches(v.at(i))) best = i;
    } else {
        // The index holds every stored row, including rows the filter hides.
        const KeyIndexes::RowsOfKey& index = d_->indexes.of(fields_, d_->rows, fields[0], ci);
        auto consider = [&](const std::vector<Row*>& rows) {
            for (Row* r : rows) {
                if (!matches(r)) continue;
                // A row hidden by the filter has no position (-1) and is skipped. The lowest
                // position wins, whatever order the index lists the rows in.
                const int pos = v.positionOf(r);
                if (pos >= 0 && (best < 0 || pos < best)) best = pos;
            }
        };
        if (partial && isText(first.type)) {
            // The keys are sorted, so all keys with the prefix form one run starting at
            // lower_bound. For example, the prefix "AB" visits "AB", "ABC" and "ABZ", and stops at
            // "AC".
            for (auto it = index.lower_bound(keys[0]); it != index.end() && it->first.startsWith(keys[0]);
                 ++it)
                consider(it->second);
        } else if (auto it = index.find(keys[0]); it != index.end()) {
            consider(it->second);
        }
    }
    if (best < 0) return false;
    moveTo(best);
    // A successful search clears both ends. A failed one leaves the current row and the eof and
    // bof flags as they were.
    eof_ = bof_ = false;
    return true;
}

} // namespace vantrel
