#pragma once
// Small tables for the grid tests: filled in a given order, and read back as the grid shows values.

#include "grid/GridValues.h"
#include "staging/StagingTable.h"

#include <QList>
#include <QStringList>
#include <QVariant>

namespace vantrel::test {

// Fills a table with rows given in the order they are to be stored.
inline void fill(StagingTable& table, const QStringList& fields, const QList<QVariantList>& rows) {
    table.open();
    table.empty();
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        table.first();
        table.insert();
        for (qsizetype f = 0; f < fields.size(); ++f)
            table.setValue(fields[f], (*row)[f]);
        table.post();
    }
    table.first();
}

// A field's values in the dataset's own order, as a grid's cells show them.
inline QStringList stored(const Dataset& d, const QString& field) {
    QStringList values;
    const int f = d.fieldIndex(field);
    for (int r = 0; r < d.rowCount(); ++r)
        values.append(grid::displayText(d.valueAt(r, f)));
    return values;
}

} // namespace vantrel::test
