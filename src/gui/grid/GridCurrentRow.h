#pragma once
// The grid's focused row and the dataset's current row follow each other. While the dataset (or the rows
// the view shows) changes, the view's moves of its current row are not the user's: each change is
// bracketed by watching its start before the models and the view react, and its end after they have
// (connect in that order), and once it is over the view goes back to the dataset's current row.

#include "grid/GridGuard.h"

#include <QModelIndex>
#include <QObject>

class QAbstractItemModel;

namespace vantrel {
class Dataset;
}

namespace vantrel::grid {

class GridRows;
class GridView;

class GridCurrentRow : public QObject {
    Q_OBJECT
public:
    GridCurrentRow(Dataset* dataset, ErrorReporter report, QObject* parent);

    // Connect before the models and the view react to `model`.
    void watchChangeStart(QAbstractItemModel* model);
    // Connect after they have; `rows` and `view` are the grid's, which watching the end needs.
    void watchChangeEnd(QAbstractItemModel* model, const GridRows* rows, GridView* view);

    // Focuses the dataset's current row in the view (opening its groups), unless it is focused already.
    void syncViewToDataset();
    // The view of a grid just shown scrolls to its current row, if that was put off while it was hidden.
    void scrollIfPutOff();

Q_SIGNALS:
    void changeEnded();  // a change of the rows is over and the view is back on the current row
    void focusSettled(); // the view's current cell moved (after the dataset followed it, if it could)

private:
    void beginChange();
    void endChange();
    void onViewCurrentChanged(const QModelIndex& current);

    Dataset* dataset_;
    ErrorReporter report_;
    const GridRows* rows_ = nullptr;
    GridView* view_ = nullptr;
    int busy_ = 0;         // inside a change of the dataset: the view's moves are not the user's
    bool syncing_ = false; // moving the view to the dataset's row
    // The view of a hidden grid scrolls to its current row only once shown: scrolling lays out every row
    // at once, which for a grid of a million rows on another page is a pause the user did not ask for.
    bool scrollWhenShown_ = false;
    bool resetting_ = false;  // the change ending is a reset
    bool syncQueued_ = false; // the view focuses the dataset's row in the next turn of the loop
};

} // namespace vantrel::grid
