#pragma once
// Pasting rows into a grid (Ctrl+V): the clipboard's rows (see GridPaste) are read as their columns read
// them, shown in a preview, and, once accepted, inserted in front of the focused row in their order; a
// row that cannot be stored undoes those stored before it, so the table has all of them or none.

#include "grid/GridGuard.h"

#include <QObject>

class QWidget;

namespace vantrel {
class Dataset;
}

namespace vantrel::grid {

class GridColumnsModel;
class GridCurrentRow;
class GridMasterDetail;
class GridRows;
class GridView;
struct PastePlan;

class GridPasting : public QObject {
    Q_OBJECT
public:
    struct Parts {
        Dataset* dataset;
        bool readOnly;
        const GridColumnsModel* columns;
        const GridRows* rows;
        GridView* view;
        GridCurrentRow* currentRow;
        GridMasterDetail* link;
        QWidget* grid; // parent of the preview
        ErrorReporter report;
    };
    explicit GridPasting(Parts parts, QObject* parent = nullptr);

    void paste(); // the clipboard's text
    // False when nothing was pasted (read-only, not open, nothing to paste, cancelled, or refused).
    bool pasteText(const QString& text);

private:
    void readPasted(PastePlan& plan) const;
    bool insertPasted(const PastePlan& plan);

    Parts p_;
};

} // namespace vantrel::grid
