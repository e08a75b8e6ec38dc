#pragma once
// The one data grid of the program's windows: a declared view over a dataset with a record navigator,
// in-place editing, lookup columns, an optional linked detail grid, footer and group sums, grouping,
// sorting by one or several columns, a filter row, a find panel, multi-row and cell-rectangle selection
// with copy and paste, a column chooser, export of what it shows (CSV, Excel, print, PDF) and remembered
// column layout.
//
// Sorting, filtering and grouping change only what the grid shows; the dataset's rows and their order
// stay as they are. The focused row and the dataset's current row follow each other. Every change goes
// through the dataset's own operations (insert, edit, post, cancel, remove, refresh): a row inserted
// here goes in front of the focused row. Failures of those operations are reported through
// errorOccurred, or, when nothing is connected to it, in an error message box.
//
// The grid borrows the datasets of its declaration; they must outlive it. Layout memory (column widths
// and order) is kept in QSettings under the grid's objectName, which the window sets.
//
// A detail grid shows the rows of the master's focused row, and none while the master's filter hides it
// or shows no row at all.
//
// The grid puts its widgets and models together and forwards to its parts, one concern each: GridRows
// (the rows as shown), GridCurrentRow, GridEditing (the navigator and the rows' menu), GridMasterDetail,
// GridSorting, GridGrouping, GridShownColumns, GridLayoutMemory, GridFooterSummaries, GridCopying,
// GridFind, GridPasting, GridExporting and the header's menu (GridHeaderMenu).
//
// Object names of the parts: "view", "navigator" (buttons "navFirst" ... "navRefresh"), "groupPanel",
// "filterRow" (editors "filter_<field>"), "findPanel", "footer", "exportButton" (its menu "exportMenu"
// with "actionExportCsv", "actionExportXlsx", "actionPrint", "actionSavePdf"), and "detail" for the
// detail grid. The cells of a staging table edited since its rows were prepared or imported are tinted
// (GridDelegate::editedMark), and such a row can be put back from the rows' context menu.

#include "grid/GridDeclaration.h"
#include "grid/GridSummary.h"

#include <QModelIndex>
#include <QWidget>

#include <functional>
#include <memory>

class QMenu;
class QToolButton;

namespace vantrel::grid {

class ColumnChooser;
class FilterRow;
class FindPanel;
class GridColumnsModel;
class GridCopying;
class GridCurrentRow;
class GridDelegate;
class GridEditing;
class GridExporting;
class GridFilterModel;
class GridFind;
class GridFooter;
class GridFooterSummaries;
class GridGroupModel;
class GridGrouping;
class GridLayoutMemory;
class GridMasterDetail;
class GridPasting;
class GridRows;
class GridShownColumns;
class GridSorting;
class GridSums;
class GridView;
class GroupPanel;
class RecordNavigator;

class DataGrid : public QWidget {
    Q_OBJECT
public:
    // Throws Error when the declaration names a field its dataset lacks.
    explicit DataGrid(const GridDeclaration& declaration, QWidget* parent = nullptr);
    ~DataGrid() override;

    Dataset* dataset() const { return dataset_; }
    bool isReadOnly() const;
    GridView* view() const { return view_; }
    RecordNavigator* navigator() const { return navigator_; }
    GroupPanel* groupPanel() const { return groupPanel_; }
    FilterRow* filterRow() const { return filterRow_; }
    GridFooter* footer() const { return footer_; }
    DataGrid* detailGrid() const { return detail_; }
    GridColumnsModel* columnsModel() const { return columns_; }
    GridFilterModel* filterModel() const { return filter_; }
    GridGroupModel* groupModel() const { return group_; }

    int columnOf(const QString& field) const; // -1 when the field has no column
    // The view's index of a dataset row (invalid when filtered out), and back (-1 for group rows).
    QModelIndex viewIndex(int datasetRow, int column = 0) const;
    int datasetRow(const QModelIndex& viewIndex) const;
    // Dataset rows having at least one selected cell, in ascending order.
    QList<int> selectedRows() const;

    // What the navigator's buttons and the keys do. Moves follow the rows as the grid shows them.
    void moveFirst();
    void movePrior();
    void moveNext();
    void moveLast();
    void insertRecord();  // Insert: a new row in front of the focused row
    void deleteRecords(); // Delete: the selected rows, or the focused one, after confirmation
    void editRecord();    // F2
    void postRecord();
    void cancelRecord(); // Escape
    void refreshRecords();

    // Header clicks cycle ascending, descending, unsorted. Shift+click keeps the other sort columns and
    // cycles this one as a further key (ascending, descending, left out).
    void cycleSort(int column);
    void cycleSortKey(int column);
    void sortByColumn(int column, Qt::SortOrder order); // column -1: the dataset's own order
    void groupByColumn(int column);
    void ungroupColumn(int column);
    QList<int> groupColumns() const;
    void setFilterText(int column, const QString& text); // as if typed into the filter row
    void expandAllGroups();
    void collapseAllGroups();

    // Columns shown or hidden (remembered with the layout); the last shown column stays.
    void setColumnHidden(int column, bool hidden);
    bool isColumnHidden(int column) const;
    QList<int> shownColumns() const; // in their shown order
    ColumnChooser* showColumnChooser();
    void bestFit(int column); // the width that shows every shown value and the caption; -1: every column

    // The find panel (Ctrl+F) and the cells whose shown text contains its text.
    FindPanel* findPanel() const;
    void openFind();
    bool isFindMatch(const QModelIndex& viewIndex) const;
    int findMatchCount() const;
    void findNext(int step); // +1 the next match after the focused cell, -1 the one before; wraps

    // Ctrl+V: the clipboard's rows, after a preview, inserted in front of the focused row; all or none.
    void paste();
    bool pasteText(const QString& text);

    // What the grid shows, into a file or onto paper. The writers throw Error naming the file.
    void exportCsv(const QString& path) const;
    void exportXlsx(const QString& path) const;
    void savePdf(const QString& path) const;
    void print();
    QToolButton* exportButton() const;
    // The file name chosen for an export, offered `suggested` (see suggestedFileName); empty when
    // cancelled. Replaceable (tests).
    std::function<QString(const QString& caption, const QString& filter, const QString& suggested)>
        chooseExportFile;
    // Says where an export was saved, with a way to open its folder. Replaceable (tests).
    std::function<void(const QString& path)> announceSaved;

    // What the footer shows under a column. The declared sums start as Sum.
    using Summary = GridSummary;
    void setColumnSummary(int column, Summary summary);
    Summary columnSummary(int column) const;
    // The footer's menu for a column (what it shows there); the caller owns it.
    QMenu* createFooterMenu(int column, QWidget* parent);
    // The selection as tab-separated text with a line of column captions, as spreadsheets paste it.
    QString selectionText() const;
    void copySelection() const;
    // The footer's text for the sum of `field` (what it shows now: all rows, or the selected ones).
    QString footerText(const QString& field) const;
    // What the footer's figures cover: "Total", or "Selected (n rows)" while several rows are selected.
    QString footerLabel() const;

    // The header's context menu for a column (sorting, grouping, columns, find, footer, export); the
    // caller owns it.
    QMenu* createHeaderMenu(int column, QWidget* parent);

    // The context menu of the rows: "Put back as prepared" (object name "actionPutBack") for dataset row
    // `row`, enabled when its table is a staging table and the row was edited since it was prepared or
    // imported. The caller owns it.
    QMenu* createRowMenu(int row, QWidget* parent);
    // Puts dataset row `row` back as it was prepared or imported, through the table's edit machine; a row
    // added since has nothing to go back to, which is reported as an error.
    void putBackAsPrepared(int row);

    // Whether Delete asks before deleting (it does unless turned off).
    void setConfirmDelete(bool on);

    void saveLayout() const;
    void restoreLayout();

Q_SIGNALS:
    void errorOccurred(const QString& message);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void reportError(const QString& message);
    void updateNavigator();

    Dataset* dataset_;
    bool readOnly_;
    GridSums* sums_ = nullptr;
    GridColumnsModel* columns_ = nullptr;
    GridFilterModel* filter_ = nullptr;
    GridGroupModel* group_ = nullptr;
    GridView* view_ = nullptr;
    GridDelegate* delegate_ = nullptr;
    RecordNavigator* navigator_ = nullptr;
    GroupPanel* groupPanel_ = nullptr;
    FilterRow* filterRow_ = nullptr;
    GridFooter* footer_ = nullptr;
    DataGrid* detail_ = nullptr;

    // The parts, each one concern of the grid.
    std::unique_ptr<GridRows> rows_;
    GridCurrentRow* currentRow_ = nullptr;
    GridMasterDetail* link_ = nullptr;
    GridEditing* editing_ = nullptr;
    GridSorting* sorting_ = nullptr;
    GridGrouping* grouping_ = nullptr;
    GridLayoutMemory* layout_ = nullptr;
    GridShownColumns* shownColumns_ = nullptr;
    GridFooterSummaries* footerSummaries_ = nullptr;
    GridCopying* copying_ = nullptr;
    GridFind* find_ = nullptr;
    GridPasting* pasting_ = nullptr;
    GridExporting* exporting_ = nullptr;
};

} // namespace vantrel::grid
