#pragma once
// A grid's export button and what it does with what the grid shows (see GridSnapshot): a CSV file, an
// Excel workbook, a PDF file (each after a save dialog offering "<title> <day>.<suffix>", then saying where
// it was saved), or paper through the print dialog. The export button is enabled while the table is open.
//
// Object names: "exportButton", its menu "exportMenu" with "actionExportCsv", "actionExportXlsx",
// "actionPrint", "actionSavePdf".

#include "grid/GridGuard.h"

#include <QObject>

class QToolButton;

namespace vantrel::grid {

class DataGrid;
class GridView;

class GridExporting : public QObject {
    Q_OBJECT
public:
    // Sets the grid's chooseExportFile and announceSaved to the dialogs the user sees.
    GridExporting(DataGrid* grid, GridView* view, ErrorReporter report);

    QToolButton* button() const { return button_; }
    void updateButton(bool open);

    // The writers throw Error naming the file.
    void exportCsv(const QString& path) const;
    void exportXlsx(const QString& path) const;
    void savePdf(const QString& path) const;
    void print();

private:
    void exportAs(const QString& caption, const QString& filter, const QString& suffix,
                  void (GridExporting::*write)(const QString&) const);

    DataGrid* grid_;
    GridView* view_;
    ErrorReporter report_;
    QToolButton* button_;
};

} // namespace vantrel::grid
