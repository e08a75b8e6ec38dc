/*
 * Keeps, for each declared sum, a cached scaled amount for every dataset row and a running total
 * over the rows the filter shows. Dataset inserts, removals and edits patch the cache and the
 * totals. Resets, layout changes and moves mark everything stale, and makeCurrent refills the
 * cache from the dataset when it is next read. The filter's row signals add or subtract rows as
 * they appear or vanish, and a filter reset or refilter rebuilds the totals from the cache.
 */
#include "grid/GridSums.h"

#include "Dataset.h"

#include "grid/GridFilterModel.h"

#include <QSignalBlocker>

namespace vantrel::grid {

GridSums::GridSums(Dataset* dataset, const std::vector<GridSum>& sums, QObject* parent)
    : QObject(parent), dataset_(dataset) {
    for (const GridSum& s : sums)
        sums_.push_back({s, dataset_->requireField(s.field), DecimalFormat(s.format), {}, 0});
    // With no sums, no signal is connected at all.
    if (sums_.empty()) return;

    connect(dataset_, &Dataset::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
        // While stale, the cache is not patched, because makeCurrent resizes and refills it in
        // full.
        if (stale_) return;
        for (Sum& s : sums_) {
            std::vector<qint64> added;
            for (int row = first; row <= last; ++row)
                added.push_back(read(s, row));
            // The new amounts go in at the dataset rows, so cache indexes stay in step with the
            // dataset. Totals change in addShown when the filter shows these rows.
            s.amounts.insert(s.amounts.begin() + first, added.begin(), added.end());
        }
    });
    connect(dataset_, &Dataset::rowsRemoved, this, [this](const QModelIndex&, int first, int last) {
        if (stale_) return;
        for (Sum& s : sums_)
            s.amounts.erase(s.amounts.begin() + first, s.amounts.begin() + last + 1);
    });
    connect(dataset_, &Dataset::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                if (stale_) return;
                bool changed = false;
                for (Sum& s : sums_) {
                    if (s.field < topLeft.column() || s.field > bottomRight.column()) continue;
                    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
                        qint64& cached = s.amounts[static_cast<size_t>(row)];
                        const qint64 now = read(s, row);
                        if (now == cached) continue;
                        // Without a filter every row counts; with one, a row moves the total only
                        // when it maps to a shown row. For example, cached 1000 and now Empty
                        // lowers the total by 1000.
                        const bool shown =
                            !filter_ ||
                            filter_->mapFromSource(filter_->sourceModel()->index(row, 0)).isValid();
                        if (shown) s.total += (now == Empty ? 0 : now) - (cached == Empty ? 0 : cached);
                        cached = now;
                        changed = changed || shown;
                    }
                }
                if (changed) emit totalsChanged();
            });
    connect(dataset_, &Dataset::modelReset, this, &GridSums::markStale);
    connect(dataset_, &Dataset::layoutChanged, this, &GridSums::markStale);
    connect(dataset_, &Dataset::rowsMoved, this, &GridSums::markStale);
}

void GridSums::track(GridFilterModel* filter) {
    filter_ = filter;
    if (sums_.empty()) return;
    connect(filter_, &QSortFilterProxyModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { addShown(first, last, +1); });
    // Rows are subtracted before removal, while they can still be mapped to dataset rows.
    connect(filter_, &QSortFilterProxyModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) { addShown(first, last, -1); });
    // A layout change from sorting only reorders the shown rows; a refilter is told apart by its signal.
    connect(filter_, &QSortFilterProxyModel::modelReset, this, &GridSums::rebuildTotals);
    connect(filter_, &GridFilterModel::refiltered, this, &GridSums::rebuildTotals);
    rebuildTotals();
}

qint64 GridSums::total(int sum) {
    makeCurrent();
    return sums_[static_cast<size_t>(sum)].total;
}

qint64 GridSums::read(const Sum& s, int row) const {
    return s.format.scaled(dataset_->valueAt(row, s.field)).value_or(Empty);
}

std::optional<qint64> GridSums::amount(int datasetRow, int sum) {
    makeCurrent();
    const qint64 a = sums_[static_cast<size_t>(sum)].amounts[static_cast<size_t>(datasetRow)];
    return a == Empty ? std::nullopt : std::optional<qint64>(a);
}

int GridSums::datasetRow(int filterRow) const {
    return filter_->mapToSource(filter_->index(filterRow, 0)).row();
}

void GridSums::markStale() {
    stale_ = true;
    if (!filter_) emit totalsChanged(); // else the filter's own signal follows, once it knows its rows
}

void GridSums::rebuildTotals() {
    if (stale_) return emit totalsChanged(); // worked out in full when next read
    for (Sum& s : sums_)
        s.total = 0;
    // The filter only drops rows and a total does not depend on their order: when it keeps every row, the
    // total is over the dataset's rows and no row needs mapping (a million mappings cost a visible pause).
    const int shown = filter_ ? filter_->rowCount() : dataset_->rowCount();
    // With 1000 shown rows out of 1000, rows 0 to 999 are read directly; with 999 out of 1000,
    // each filter row is mapped.
    const bool all = !filter_ || shown == filter_->sourceModel()->rowCount();
    for (int r = 0; r < shown; ++r) {
        const size_t row = static_cast<size_t>(all ? r : datasetRow(r));
        for (Sum& s : sums_)
            if (s.amounts[row] != Empty) s.total += s.amounts[row];
    }
    emit totalsChanged();
}

void GridSums::makeCurrent() {
    if (!stale_) return;
    const int n = dataset_->rowCount();
    for (Sum& s : sums_) {
        // The resize covers rows added while stale; forEachValue then overwrites the amounts of
        // the rows it visits.
        s.amounts.resize(static_cast<size_t>(n));
        dataset_->forEachValue(s.field, [&](int row, const QVariant& value) {
            s.amounts[static_cast<size_t>(row)] = s.format.scaled(value).value_or(Empty);
        });
    }
    stale_ = false;
    const QSignalBlocker quiet(this); // the reader is asking for the totals now
    rebuildTotals();
}

void GridSums::addShown(int first, int last, int sign) {
    if (stale_) return;
    for (int r = first; r <= last; ++r) {
        const size_t row = static_cast<size_t>(datasetRow(r));
        for (Sum& s : sums_)
            if (s.amounts[row] != Empty) s.total += sign * s.amounts[row];
    }
    emit totalsChanged();
}

} // namespace vantrel::grid
