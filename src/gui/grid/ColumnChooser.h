#pragma once
// The column chooser of a grid: a small window listing every column in its shown order with a tick for
// the shown ones. Unticking hides a column at once, ticking shows it again; the last shown column cannot
// be hidden. The grid remembers what is hidden with its column layout.
//
// Object names: "columnChooser", its list "columnList".

#include <QDialog>

class QListWidget;

namespace vantrel::grid {

class DataGrid;

class ColumnChooser : public QDialog {
    Q_OBJECT
public:
    explicit ColumnChooser(DataGrid* grid);

    QListWidget* list() const { return list_; }

private:
    void refresh();

    DataGrid* grid_;
    QListWidget* list_;
};

} // namespace vantrel::grid
