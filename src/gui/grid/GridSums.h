#pragma once
// The sums of a grid: each declared field's values, rounded to its format's decimals and held as scaled
// integers per dataset row, and their total over the rows the grid's filter keeps. Totals follow every
// change at the cost of the changed rows only: a cached amount per row gives the old value of an edited
// row, and the filter model's row signals add and take away the rows it shows and hides. After a reset or
// a re-ordering of the dataset they are worked out again in full, but only when next read (totalsChanged
// says so at once): a grid on a page not shown reads nothing, and a million rows replaced there cost the
// window no pause until the page is opened.
//
// Order matters: construct this before the columns model over the same dataset (so the per-row cache is
// current before any proxy reacts), then call track() with the filter model.

#include "grid/GridDeclaration.h"
#include "grid/GridValues.h"

#include <QObject>

#include <optional>
#include <vector>

namespace vantrel::grid {

class GridFilterModel;

class GridSums : public QObject {
    Q_OBJECT
public:
    // Throws Error for a field the dataset lacks.
    GridSums(Dataset* dataset, const std::vector<GridSum>& sums, QObject* parent = nullptr);

    // The filter model whose rows the totals cover; its source rows are the dataset's rows.
    void track(GridFilterModel* filter);

    int count() const { return static_cast<int>(sums_.size()); }
    const GridSum& declaration(int sum) const { return sums_[static_cast<size_t>(sum)].decl; }
    int field(int sum) const { return sums_[static_cast<size_t>(sum)].field; }
    // The rounded amount of a dataset row, or nothing for an empty or non-numeric value.
    std::optional<qint64> amount(int datasetRow, int sum);
    qint64 total(int sum);
    // Whether the next read works out every amount again (after a reset or a re-ordering).
    bool isStale() const { return stale_; }
    void makeCurrent(); // works out stale amounts and their totals
    QString format(int sum, qint64 scaled) const {
        return sums_[static_cast<size_t>(sum)].format.format(scaled);
    }

Q_SIGNALS:
    void totalsChanged();

private:
    static constexpr qint64 Empty = std::numeric_limits<qint64>::min();
    struct Sum {
        GridSum decl;
        int field;
        DecimalFormat format;
        std::vector<qint64> amounts; // per dataset row; Empty for no value
        qint64 total = 0;
    };
    qint64 read(const Sum& s, int row) const;
    void markStale(); // every amount is worked out again when next read
    void rebuildTotals();
    void addShown(int first, int last, int sign);
    int datasetRow(int filterRow) const;

    Dataset* dataset_;
    std::vector<Sum> sums_;
    GridFilterModel* filter_ = nullptr;
    bool stale_ = true;
};

} // namespace vantrel::grid
