#pragma once
// What the record navigator and the keys do to a grid's dataset: moves along the rows as shown, and
// insert, delete, edit, post, cancel and refresh through the dataset's own operations, with the
// navigator's buttons enabled for what can be done now. A row inserted goes in front of the focused row
// (and, in a detail grid, belongs to the master's focused row); Delete removes the selected rows, or the
// focused one, after confirmation. Also the rows' context menu: a staging row edited since it was
// prepared or imported can be put back.

#include "grid/GridGuard.h"

#include <QObject>

class QMenu;
class QWidget;

namespace vantrel {
class Dataset;
}

namespace vantrel::grid {

class GridCurrentRow;
class GridMasterDetail;
class GridRows;
class GridView;
class RecordNavigator;

class GridEditing : public QObject {
    Q_OBJECT
public:
    struct Parts {
        Dataset* dataset;
        bool readOnly;
        const GridRows* rows;
        GridView* view;
        GridCurrentRow* currentRow;
        GridMasterDetail* link;
        RecordNavigator* navigator;
        QWidget* grid; // parent of the questions asked
        ErrorReporter report;
    };
    explicit GridEditing(Parts parts, QObject* parent = nullptr);

    void moveFirst();
    void movePrior();
    void moveNext();
    void moveLast();
    void insertRecord();
    void deleteRecords();
    void editRecord();
    void postRecord();
    void cancelRecord();
    void refreshRecords();
    void setConfirmDelete(bool on) { confirmDelete_ = on; }

    // Enables the navigator's buttons for the dataset's state and the focused row.
    void updateNavigator();

    QMenu* createRowMenu(int row, QWidget* parent);
    void putBackAsPrepared(int row);

private:
    bool guarded(const std::function<void()>& action) const { return grid::guarded(p_.report, action); }

    Parts p_;
    bool confirmDelete_ = true;
};

} // namespace vantrel::grid
