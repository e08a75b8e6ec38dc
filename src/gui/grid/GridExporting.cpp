/*
 * Builds the export button's menu from one table of choices: each file choice carries its dialog
 * caption, filter, suffix and writer member and goes through exportAs, while the choice without a
 * writer goes to print. The constructor sets on the grid the two hooks exportAs calls, the save
 * dialog and the saved notice. Every export stores the open editor first and takes a fresh
 * snapshot of the grid; an Error from a writer goes to the reporter, and the notice appears only
 * after a successful write.
 */
#include "grid/GridExporting.h"

#include "grid/DataGrid.h"
#include "grid/GridExport.h"
#include "grid/GridPrint.h"
#include "grid/GridSnapshot.h"
#include "grid/GridView.h"

#include <QCoreApplication>
#include <QDate>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>

#include <utility>

namespace vantrel::grid {

GridExporting::GridExporting(DataGrid* grid, GridView* view, ErrorReporter report)
    : QObject(grid), grid_(grid), view_(view), report_(std::move(report)), button_(new QToolButton(grid)) {
    button_->setObjectName(QStringLiteral("exportButton"));
    button_->setText(tr("Export"));
    button_->setPopupMode(QToolButton::InstantPopup);
    button_->setAutoRaise(true);
    auto* menu = new QMenu(button_);
    menu->setObjectName(QStringLiteral("exportMenu"));
    struct Choice {
        const char* name;
        const char* text;
        const char* caption;
        const char* filter;
        const char* suffix;
        void (GridExporting::*write)(const QString&) const;
    };
    // Static, so the lambdas below may keep references to its entries after the constructor
    // returns; the QT_TR_NOOP texts are translated with tr when used.
    static const Choice choices[] = {
        {"actionExportCsv", QT_TR_NOOP("Export to CSV file..."), QT_TR_NOOP("Export to CSV file"),
         QT_TR_NOOP("CSV files (*.csv)"), "csv", &GridExporting::exportCsv},
        {"actionExportXlsx", QT_TR_NOOP("Export to Excel workbook..."),
         QT_TR_NOOP("Export to Excel workbook"), QT_TR_NOOP("Excel workbooks (*.xlsx)"), "xlsx",
         &GridExporting::exportXlsx},
        {"actionPrint", QT_TR_NOOP("Print..."), nullptr, nullptr, nullptr, nullptr},
        {"actionSavePdf", QT_TR_NOOP("Save as PDF..."), QT_TR_NOOP("Save as PDF"),
         QT_TR_NOOP("PDF files (*.pdf)"), "pdf", &GridExporting::savePdf},
    };
    for (const Choice& c : choices) {
        // The separator goes before each choice without a writer, which is only Print, so Print
        // and Save as PDF sit below it.
        if (!c.write) menu->addSeparator(); // paper apart from the files
        QAction* a = menu->addAction(tr(c.text));
        a->setObjectName(QLatin1String(c.name));
        if (c.write)
            connect(a, &QAction::triggered, this,
                    [this, &c] { exportAs(tr(c.caption), tr(c.filter), QLatin1String(c.suffix), c.write); });
        else
            connect(a, &QAction::triggered, this, [this] { print(); });
    }
    button_->setMenu(menu);

    grid_->chooseExportFile = [grid](const QString& caption, const QString& filter,
                                     const QString& suggested) {
        return QFileDialog::getSaveFileName(grid, caption, suggested, filter);
    };
    // The notice is non-modal, deletes itself when closed, and its "Open folder" button opens the
    // folder holding the saved file.
    grid_->announceSaved = [grid](const QString& path) {
        auto* box =
            new QMessageBox(QMessageBox::Information, QCoreApplication::applicationName(),
                            tr("Saved to %1").arg(QDir::toNativeSeparators(path)), QMessageBox::Ok, grid);
        box->setAttribute(Qt::WA_DeleteOnClose);
        const QPushButton* openFolder = box->addButton(tr("Open folder"), QMessageBox::ActionRole);
        connect(openFolder, &QPushButton::clicked, box,
                [path] { QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath())); });
        box->open(); // the grid stays usable meanwhile
    };
}

void GridExporting::updateButton(bool open) {
    button_->setEnabled(open);
    button_->setToolTip(open ? tr("Export, print or save as PDF what the grid shows")
                             : tr("Nothing to export yet: the table is not open."));
}

void GridExporting::exportCsv(const QString& path) const {
    writeCsv(snapshotOf(*grid_), path);
}

void GridExporting::exportXlsx(const QString& path) const {
    writeXlsx(snapshotOf(*grid_), path);
}

void GridExporting::savePdf(const QString& path) const {
    grid::savePdf(snapshotOf(*grid_), path);
}

void GridExporting::exportAs(const QString& caption, const QString& filter, const QString& suffix,
                             void (GridExporting::*write)(const QString&) const) {
    view_->commitEditor();
    // The suggested name is built from the grid's title and today, for example "Expenses
    // 2026-12-13.csv".
    const QString suggested = suggestedFileName(gridTitle(*grid_), QDate::currentDate(), suffix);
    const QString path =
        grid_->chooseExportFile ? grid_->chooseExportFile(caption, filter, suggested) : QString();
    // Empty when the dialog was cancelled or when the grid has no chooser.
    if (path.isEmpty()) return;
    // The notice is shown only when guarded reports that the writer finished without an Error.
    if (guarded(report_, [&] { (this->*write)(path); }) && grid_->announceSaved) grid_->announceSaved(path);
}

void GridExporting::print() {
    view_->commitEditor();
    QPrinter printer(QPrinter::HighResolution);
    // Landscape by default; the print dialog lets the user change the printer's settings.
    printer.setPageOrientation(QPageLayout::Landscape);
    QPrintDialog dialog(&printer, grid_);
    if (dialog.exec() != QDialog::Accepted) return;
    // The snapshot is taken after the dialog closes, so it shows the grid as it is when printing
    // starts.
    guarded(report_, [&] { printSnapshot(snapshotOf(*grid_), printer); });
}

} // namespace vantrel::grid
