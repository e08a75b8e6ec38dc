/*
 * Works out one footer figure for a column over the given dataset rows in a single pass. The pass
 * gathers the exact scaled total, the count, and the rows holding the least and the greatest sort
 * values.
 */
#include "grid/GridSummary.h"

#include "grid/GridColumnsModel.h"
#include "grid/GridValues.h"

#include <cmath>

namespace vantrel::grid {

QString summaryOf(const GridColumnsModel& columns, int column, GridSummary summary, const QList<int>& rows) {
    const bool amount = columns.isAmount(column);
    // Totals are scaled integers: 12.5 with "0.00" adds 1250, and the average divides by 10 to the
    // power of the decimals to get the value back.
    const DecimalFormat exact(amount ? QStringLiteral("0.00") : QStringLiteral("0.#########"));
    qint64 total = 0;
    int count = 0;
    QVariant least, most;
    int leastRow = -1, mostRow = -1;
    for (int row : rows) {
        const QModelIndex i = columns.index(row, column);
        const QVariant key = i.data(GridColumnsModel::SortValueRole);
        if (i.data(GridColumnsModel::PlainTextRole).toString().isEmpty()) continue;
        ++count;
        // A value that does not scale still counts, but adds nothing to the total.
        if (auto a = exact.scaled(i.data(Qt::EditRole))) total += *a;
        // Comparisons are strict, so on ties the first row in `rows` order is kept for both
        // Minimum and Maximum.
        if (leastRow < 0 || compareValues(key, least) < 0) {
            least = key;
            leastRow = row;
        }
        if (mostRow < 0 || compareValues(most, key) < 0) {
            most = key;
            mostRow = row;
        }
    }
    switch (summary) {
    case GridSummary::Sum:
        return exact.format(total);
    case GridSummary::Count:
        return QString::number(count);
    case GridSummary::Average:
        return count == 0 ? QString()
                          : DecimalFormat(QStringLiteral("0.00"))
                                .format(double(total) / count / std::pow(10.0, exact.decimals()));
    case GridSummary::Minimum:
        return leastRow < 0 ? QString() : columns.index(leastRow, column).data(Qt::DisplayRole).toString();
    case GridSummary::Maximum:
        return mostRow < 0 ? QString() : columns.index(mostRow, column).data(Qt::DisplayRole).toString();
    case GridSummary::None:
        break;
    }
    return {};
}

} // namespace vantrel::grid
