#pragma once
// Which of a grid's columns are shown and how wide: hiding and showing them (the last shown column stays),
// the column chooser, and the best fit of a column's width. What is hidden is remembered with the layout.

#include <QList>
#include <QObject>

class QWidget;

namespace vantrel::grid {

class ColumnChooser;
class DataGrid;
class GridLayoutMemory;
class GridRows;
class GridView;

class GridShownColumns : public QObject {
    Q_OBJECT
public:
    // `grid` is the chooser's owner; `alongColumns` the parts drawn along them (filter row, footer).
    GridShownColumns(DataGrid* grid, GridView* view, const GridRows* rows, GridLayoutMemory* layout,
                     QList<QWidget*> alongColumns);

    void setColumnHidden(int column, bool hidden);
    bool isColumnHidden(int column) const;
    ColumnChooser* showColumnChooser();
    void bestFit(int column); // -1: every shown column

private:
    DataGrid* grid_;
    GridView* view_;
    const GridRows* rows_;
    GridLayoutMemory* layout_;
    QList<QWidget*> alongColumns_;
};

} // namespace vantrel::grid
