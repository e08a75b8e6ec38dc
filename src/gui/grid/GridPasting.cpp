/*
 * Drives a paste from the clipboard to the dataset. pasteText checks that the grid can take rows,
 * then builds a plan from the captions, editability and shown columns. readPasted converts each
 * cell, the PasteDialog asks the user, and insertPasted writes the rows. The same plan passes
 * through all three steps: readPasted fills its cells and refusal, and insertPasted relies on
 * those and on the targets. An error while storing is caught, the rows already stored are removed,
 * and the user is told through report.
 */
#include "grid/GridPasting.h"

#include "Dataset.h"
#include "Error.h"
#include "UserForms.h"
#include "grid/GridColumnsModel.h"
#include "grid/GridCurrentRow.h"
#include "grid/GridMasterDetail.h"
#include "grid/GridPaste.h"
#include "grid/GridRows.h"
#include "grid/GridView.h"
#include "grid/LookupIndex.h"

#include <QApplication>
#include <QClipboard>

#include <algorithm>
#include <utility>

namespace vantrel::grid {

GridPasting::GridPasting(Parts parts, QObject* parent) : QObject(parent), p_(std::move(parts)) {
    connect(p_.view, &GridView::pasteRequested, this, &GridPasting::paste);
}

void GridPasting::paste() {
    pasteText(QApplication::clipboard()->text());
}

bool GridPasting::pasteText(const QString& text) {
    // As with Insert: a detail row needs a master row shown to belong to.
    if (p_.readOnly || !p_.link->canAddRow()) return false;
    if (!p_.dataset->isOpen()) {
        p_.report(
            tr("Nothing can be pasted here yet.\nThe table is not open: prepare or import the data first."));
        return false;
    }
    const GridColumnsModel& columns = *p_.columns;
    QStringList captions;
    QList<bool> pastable;
    for (int c = 0; c < columns.columnCount(); ++c) {
        captions.append(columns.headerData(c, Qt::Horizontal).toString());
        // With no rows there is no row 0 to ask for flags, so every column counts as pastable.
        // Otherwise row 0's editable flag stands for the whole column.
        pastable.append(columns.rowCount() == 0 ||
                        columns.flags(columns.index(0, c)).testFlag(Qt::ItemIsEditable));
    }
    const QModelIndex current = p_.view->currentIndex();
    PastePlan plan = planPaste(parseSpreadsheetText(text), p_.rows->shownColumns(),
                               current.isValid() ? current.column() : -1, captions, pastable);
    // This covers an empty clipboard, a caption line with no data under it, and pasted columns
    // that all landed on columns taking no values.
    if (plan.rows.isEmpty() ||
        std::all_of(plan.targets.begin(), plan.targets.end(), [](int t) { return t < 0; })) {
        p_.report(tr("Nothing to paste.\nCopy rows of cells in a spreadsheet or a grid first."));
        return false;
    }
    readPasted(plan);
    PasteDialog preview(plan, captions, p_.grid);
    if (preview.exec() != QDialog::Accepted) return false;
    return insertPasted(plan);
}

// Each pasted cell as its column reads it. A number column is read as one: written as files write numbers
// when one of its cells is in the plain form only ("1234.5" in German), so that "1.234" beside it is the
// plain 1.234 and not the locale's 1234.
void GridPasting::readPasted(PastePlan& plan) const {
    const GridColumnsModel& columns = *p_.columns;
    QList<bool> plainOnly;
    for (qsizetype c = 0; c < plan.targets.size(); ++c)
        plainOnly.append(std::any_of(plan.rows.begin(), plan.rows.end(), [&](const QStringList& row) {
            return forms::isPlainOnlyNumber(row.value(c), QLocale());
        }));
    plan.cells.clear();
    plan.refusal.clear();
    for (qsizetype r = 0; r < plan.rows.size(); ++r) {
        QList<PastedCell>& cells = plan.cells.emplace_back();
        for (qsizetype c = 0; c < plan.targets.size(); ++c) {
            PastedCell& cell = cells.emplace_back();
            const int column = plan.targets[c];
            const QString text = plan.rows[r].value(c);
            // Unmapped columns, lookup columns and empty cells stay as empty PastedCells. Lookups
            // are resolved from their text in insertPasted, and empty cells are stored as null
            // there.
            if (column < 0 || columns.lookup(column) || text.isEmpty()) continue;
            try {
                cell.value = columns.readInput(column, text, plainOnly[c]);
                cell.shown = columns.shownText(column, cell.value);
            } catch (const Error& e) {
                cell.error = e.message();
                // Every failing cell keeps its own error for the preview, but only the first one
                // becomes the refusal. Rows in the refusal are counted from 1.
                if (plan.refusal.isEmpty())
                    plan.refusal =
                        tr("Row %1, %2: %3")
                            .arg(r + 1)
                            .arg(columns.headerData(column, Qt::Horizontal).toString(), e.message());
            }
        }
    }
}

// Inserts the rows in front of the focused row, in their order. A row that cannot be stored undoes the
// rows already stored, so that the table is as it was.
bool GridPasting::insertPasted(const PastePlan& plan) {
    Dataset* dataset = p_.dataset;
    const GridColumnsModel& columns = *p_.columns;
    // An open editor is committed and a pending insert or edit is posted first. This stores the
    // user's unfinished row before the pasted rows go in front of the focused one.
    p_.view->commitEditor();
    const int focused = p_.rows->focusedRow();
    int first = -1;
    int stored = 0;
    qsizetype failedRow = -1;
    try {
        const Dataset::State s = dataset->state();
        if (s == Dataset::State::Insert || s == Dataset::State::Edit) dataset->post();
        if (focused >= 0) dataset->setCurrentRow(focused);
        // Each row goes in front of the one stored before it, so the last is inserted first.
        for (qsizetype r = plan.rows.size() - 1; r >= 0; --r) {
            // failedRow names the pasted row being stored, so the message can report it counted
            // from 1.
            failedRow = r;
            dataset->insert();
            // first is the row position where the inserts go, and every stored row lands from
            // there onward.
            if (first < 0) first = dataset->currentRow();
            // The detail link is set before the cells. A pasted column on the link field therefore
            // overwrites it.
            p_.link->linkNewRow();
            for (qsizetype c = 0; c < plan.targets.size(); ++c) {
                const int column = plan.targets[c];
                if (column < 0) continue;
                const QString cell = plan.rows[r].value(c);
                const PastedCell read = plan.cells.value(r).value(c);
                // A cell that readPasted refused stops the whole paste here.
                if (!read.error.isEmpty()) throw Error(read.error);
                // An empty pasted cell stores a null value, even over a value linkNewRow has just
                // set.
                QVariant value = cell.isEmpty() ? QVariant() : read.value;
                // A lookup cell is stored as the key of its shown text. Text that is not in the
                // list fails the row.
                if (const LookupIndex* lookup = columns.lookup(column); lookup && !cell.isEmpty()) {
                    value = lookup->keyOfText(cell);
                    if (!value.isValid())
                        throw Error(tr("\"%1\" is not in the list of %2.")
                                        .arg(cell, columns.headerData(column, Qt::Horizontal).toString()));
                }
                dataset->setValue(columns.field(column), value);
            }
            dataset->post();
            ++stored;
        }
    } catch (const std::exception& e) {
        // An Error carries a message meant for the user; any other exception gives its what()
        // text.
        const Error* error = dynamic_cast<const Error*>(&e);
        const QString why = error ? error->message() : QString::fromLocal8Bit(e.what());
        guarded(p_.report, [&] {
            // The unposted row is cancelled first, so the removals only touch stored rows. Each
            // row went in front of the one stored before it, so removing the row at first, stored
            // times over, removes exactly those rows.
            if (dataset->state() != Dataset::State::Browse) dataset->cancel();
            for (int k = 0; k < stored; ++k) {
                dataset->setCurrentRow(first);
                dataset->remove();
            }
            // The focus goes back to the old row only if that position still exists.
            if (focused >= 0 && focused < dataset->rowCount()) dataset->setCurrentRow(focused);
        });
        // The view is brought back in line with the dataset's current row on both the failure and
        // the success path.
        p_.currentRow->syncViewToDataset();
        p_.report(tr("No row was pasted: pasted row %1 cannot be stored.\n%2").arg(failedRow + 1).arg(why));
        return false;
    }
    p_.currentRow->syncViewToDataset();
    return true;
}

} // namespace vantrel::grid
