#pragma once
// The figures a grid's footer can show under a column: the sum (exact, as the declared sums), the count
// of values, their average (two decimals), the least and the greatest (in the grid's order, as shown).
// Empty values are left out of all of them.

#include <QList>
#include <QString>

namespace vantrel::grid {

class GridColumnsModel;

enum class GridSummary { None, Sum, Count, Average, Minimum, Maximum };

// The figure of `column` over these dataset rows, in plain form ("1234.50"); empty when there is none.
QString summaryOf(const GridColumnsModel& columns, int column, GridSummary summary, const QList<int>& rows);

} // namespace vantrel::grid
