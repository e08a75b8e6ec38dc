#pragma once
// A grid's remembered column layout (order, widths, hidden columns), kept in QSettings under
// "DataGrid/<objectName>", a detail grid's under its master's key and its own objectName; a grid without
// an objectName remembers nothing. The layout is restored when the grid is first shown, then saved as it
// changes: at once for a moved or hidden column, and once a resize has stopped.

#include <QObject>

class QHeaderView;
class QTimer;
class QWidget;

namespace vantrel::grid {

class GridColumnsModel;

class GridLayoutMemory : public QObject {
    Q_OBJECT
public:
    // `grid` gives the objectName.
    GridLayoutMemory(QWidget* grid, const GridColumnsModel* columns, QHeaderView* header);

    // The detail's layout is kept under this grid's key, and restored with it.
    void addDetail(GridLayoutMemory* detail);

    QString settingsKey() const; // empty: nothing is remembered
    void save() const;           // nothing before the layout was restored
    void saveIfPending() const;  // a resize not yet saved
    void restore();
    // A master (or single) grid restores its layout when first shown; a detail with its master.
    void restoreOnFirstShow();

private:
    QWidget* grid_;
    const GridColumnsModel* columns_;
    QHeaderView* header_;
    const GridLayoutMemory* master_ = nullptr;
    GridLayoutMemory* detail_ = nullptr;
    bool restored_ = false;
    QTimer* pendingSave_; // a drag of a column's edge resizes it many times: saved once it has stopped
};

} // namespace vantrel::grid
