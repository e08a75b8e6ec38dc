#pragma once
// What a grid's footer shows: the declared sums and the figures the user chose under a column (count,
// average, least, greatest, or none), over all the rows shown or, while several rows are selected, over
// those; the label saying which; and the footer's menu of a column. A hidden grid's footer catches up
// when shown, and sums to be worked out over every row wait for the next turn of the event loop.

#include "grid/GridSummary.h"

#include <QMap>
#include <QObject>

class QMenu;
class QWidget;

namespace vantrel::grid {

class GridColumnsModel;
class GridFilterModel;
class GridFooter;
class GridRows;
class GridSums;

class GridFooterSummaries : public QObject {
    Q_OBJECT
public:
    // `grid` is the widget whose visibility decides whether the figures are worth working out now.
    GridFooterSummaries(GridSums* sums, const GridColumnsModel* columns, const GridFilterModel* filter,
                        GridFooter* footer, const GridRows* rows, QWidget* grid);

    void setColumnSummary(int column, GridSummary summary);
    GridSummary columnSummary(int column) const;
    bool hasChosenSummaries() const { return !chosen_.isEmpty(); }
    QMenu* createFooterMenu(int column, QWidget* parent);
    QString footerText(const QString& field) const;
    QString footerLabel() const;

    void update();
    void updateIfPutOff(); // when the grid is shown

private:
    bool isDeclaredUnder(int column) const;

    GridSums* sums_;
    const GridColumnsModel* columns_;
    const GridFilterModel* filter_;
    GridFooter* footer_;
    const GridRows* rows_;
    QWidget* grid_;
    QMap<int, GridSummary> chosen_; // by column, where the user chose other than the declared
    bool updateWhenShown_ = false;
    bool queued_ = false; // the footer waits for sums worked out in the next turn of the loop
};

} // namespace vantrel::grid
