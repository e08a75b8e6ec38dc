#include "grid/DataGrid.h"

#include "Dataset.h"
#include "Error.h"
#include "UserForms.h"
#include "grid/ColumnChooser.h"
#include "grid/FilterRow.h"
#include "grid/FindPanel.h"
#include "grid/GridColumnsModel.h"
#include "grid/GridDelegate.h"
#include "grid/GridExport.h"
#include "grid/GridFilterModel.h"
#include "grid/GridFooter.h"
#include "grid/GridGroupModel.h"
#include "grid/GridPaste.h"
#include "grid/GridPrint.h"
#include "grid/GridSnapshot.h"
#include "grid/GridSummary.h"
#include "grid/GridSums.h"
#include "grid/GridValues.h"
#include "grid/GridView.h"
#include "grid/GroupPanel.h"
#include "grid/LookupIndex.h"
#include "grid/RecordNavigator.h"
#include "staging/StagingTable.h"

#include <QApplication>
#include <QClipboard>
#include <QDate>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMetaMethod>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <utility>

namespace vantrel::grid {

namespace {
// The declared sums, those of money with two decimals as their cells show, whatever the declared format.
std::vector<GridSum> sumsInCents(const GridDeclaration& declaration) {
    std::vector<GridSum> sums = declaration.sums;
    for (GridSum& s : sums)
        if (std::any_of(declaration.columns.begin(), declaration.columns.end(), [&](const GridColumn& c) {
                return c.amount && !c.lookup && c.field.compare(s.field, Qt::CaseInsensitive) == 0;
            }))
            s.format = s.format.section(QLatin1Char('.'), 0, 0) + QStringLiteral(".00");
    return sums;
}
} // namespace

DataGrid::DataGrid(const GridDeclaration& declaration, QWidget* parent)
    : QWidget(parent), dataset_(declaration.dataset),
      readOnly_(declaration.readOnly || (declaration.dataset && declaration.dataset->isReadOnly())) {
    if (!dataset_) throw Error(QStringLiteral("A grid has no dataset"));

    // The order of these connections matters: the grid learns that the dataset (or the rows the view
    // shows) is changing before the models and the view react, and that the change is over after they
    // have. In between, the view's moves of its current row are not the user's.
    auto bracketBegin = [this](QAbstractItemModel* m) {
        connect(m, &QAbstractItemModel::rowsAboutToBeInserted, this, &DataGrid::beginChange);
        connect(m, &QAbstractItemModel::rowsAboutToBeRemoved, this, &DataGrid::beginChange);
        connect(m, &QAbstractItemModel::rowsAboutToBeMoved, this, &DataGrid::beginChange);
        connect(m, &QAbstractItemModel::modelAboutToBeReset, this, &DataGrid::beginChange);
        connect(m, &QAbstractItemModel::layoutAboutToBeChanged, this, &DataGrid::beginChange);
    };
    auto bracketEnd = [this](QAbstractItemModel* m) {
        connect(m, &QAbstractItemModel::rowsInserted, this, &DataGrid::endChange);
        connect(m, &QAbstractItemModel::rowsRemoved, this, &DataGrid::endChange);
        connect(m, &QAbstractItemModel::rowsMoved, this, &DataGrid::endChange);
        connect(m, &QAbstractItemModel::modelReset, this, [this, m] {
            resetting_ = m == dataset_; // its rows were replaced, not regrouped
            endChange();
        });
        connect(m, &QAbstractItemModel::layoutChanged, this, &DataGrid::endChange);
    };
    bracketBegin(dataset_);
    connect(dataset_, &Dataset::dataChanged, this, &DataGrid::beginChange);

    sums_ = new GridSums(dataset_, sumsInCents(declaration), this); // before the models: see GridSums
    columns_ = new GridColumnsModel(dataset_, declaration.columns, readOnly_, this);
    columns_->setErrorHandler([this](const QString& message) { reportError(message); });
    filter_ = new GridFilterModel(this);
    filter_->setSourceModel(columns_);
    sums_->track(filter_);
    group_ = new GridGroupModel(filter_, sums_, this);
    bracketBegin(group_);

    const quintptr gridId = reinterpret_cast<quintptr>(this);
    view_ = new GridView(gridId, this);
    view_->setObjectName(QStringLiteral("view"));
    view_->setModel(group_);
    delegate_ = new GridDelegate(columns_, view_);
    delegate_->setHighlight([this](const QModelIndex& i) { return isFindMatch(i); });
    view_->setGridDelegate(delegate_);
    if (readOnly_) view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int c = 0; c < columns_->columnCount(); ++c) {
        const int declared = columns_->declaredWidth(c);
        const QString caption = columns_->headerData(c, Qt::Horizontal).toString();
        view_->header()->resizeSection(
            c, declared > 0 ? declared : std::max(80, view_->fontMetrics().horizontalAdvance(caption) + 24));
    }

    bracketEnd(group_);
    bracketEnd(dataset_);
    connect(dataset_, &Dataset::dataChanged, this, &DataGrid::endChange);
    connect(dataset_, &Dataset::currentRowChanged, this, [this] {
        syncViewToDataset();
        updateNavigator();
    });
    connect(dataset_, &Dataset::stateChanged, this, &DataGrid::updateNavigator);

    connect(view_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { onViewCurrentChanged(current); });
    connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &DataGrid::updateFooter);
    connect(sums_, &GridSums::totalsChanged, this, &DataGrid::updateFooter);
    connect(view_, &GridView::insertRequested, this, &DataGrid::insertRecord);
    connect(view_, &GridView::deleteRequested, this, &DataGrid::deleteRecords);
    connect(view_, &GridView::cancelRequested, this, &DataGrid::cancelRecord);
    connect(view_, &GridView::postRequested, this, &DataGrid::postRecord);
    connect(view_, &GridView::filterRequested, this, [this] {
        const QModelIndex at = view_->currentIndex();
        if (filterRow_) filterRow_->focusColumn(at.isValid() ? at.column() : 0);
    });
    connect(view_, &GridView::copyRequested, this, &DataGrid::copySelection);
    connect(view_, &GridView::pasteRequested, this, &DataGrid::paste);
    connect(view_, &GridView::findRequested, this, &DataGrid::openFind);
    connect(view_, &GridView::selectRowsRequested, this, &DataGrid::selectWholeRows);
    connect(view_, &QTreeView::expanded, this,
            [this](const QModelIndex& i) { expanded_.insert(group_->groupPath(i)); });
    connect(view_, &QTreeView::collapsed, this,
            [this](const QModelIndex& i) { expanded_.remove(group_->groupPath(i)); });
    connect(group_, &QAbstractItemModel::modelReset, this, &DataGrid::restoreExpansion);

    QHeaderView* header = view_->header();
    connect(header, &QHeaderView::sectionClicked, this, [this](int column) {
        if (QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier))
            cycleSortKey(column);
        else
            cycleSort(column);
    });
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        const int row = datasetRow(view_->indexAt(pos));
        if (row < 0) return;
        QMenu* menu = createRowMenu(row, this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(view_->viewport()->mapToGlobal(pos));
    });
    connect(header, &QHeaderView::customContextMenuRequested, this, [this, header](const QPoint& pos) {
        const int column = header->logicalIndexAt(pos);
        if (column < 0) return;
        QMenu* menu = createHeaderMenu(column, this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(header->mapToGlobal(pos));
    });
    // A drag of a column's edge resizes it many times: the layout is saved once the resizing has stopped.
    layoutSave_ = new QTimer(this);
    layoutSave_->setSingleShot(true);
    layoutSave_->setInterval(300);
    connect(layoutSave_, &QTimer::timeout, this, [this] { saveLayout(); });
    connect(header, &QHeaderView::sectionResized, this, [this] {
        if (layoutRestored_) layoutSave_->start();
    });
    connect(header, &QHeaderView::sectionMoved, this, [this] { saveLayout(); });

    groupPanel_ = new GroupPanel(gridId, this);
    connect(groupPanel_, &GroupPanel::groupRequested, this, &DataGrid::groupByColumn);
    connect(groupPanel_, &GroupPanel::ungroupRequested, this, &DataGrid::ungroupColumn);

    QStringList fields;
    for (int c = 0; c < columns_->columnCount(); ++c)
        fields.append(columns_->fieldName(c));
    filterRow_ = new FilterRow(view_, fields, this);
    connect(filterRow_, &FilterRow::filterChanged, this, [this](int column, const QString& text) {
        filter_->setColumnFilter(column, text);
        followFilter();
    });

    findPanel_ = new FindPanel(this);
    findPanel_->hide();
    connect(findPanel_, &FindPanel::textChanged, this, &DataGrid::updateFindHighlight);
    connect(findPanel_, &FindPanel::nextRequested, this, [this] { findNext(+1); });
    connect(findPanel_, &FindPanel::previousRequested, this, [this] { findNext(-1); });
    connect(findPanel_, &FindPanel::closed, this, [this] {
        updateFindHighlight();
        view_->setFocus();
    });

    footer_ = new GridFooter(view_, this);
    connect(footer_, &GridFooter::menuRequested, this, [this](int column, const QPoint& globalPos) {
        if (column < 0) return;
        QMenu* menu = createFooterMenu(column, this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(globalPos);
    });

    exportButton_ = new QToolButton(this);
    exportButton_->setObjectName(QStringLiteral("exportButton"));
    exportButton_->setText(tr("Export"));
    exportButton_->setPopupMode(QToolButton::InstantPopup);
    exportButton_->setAutoRaise(true);
    auto* exportMenu = new QMenu(exportButton_);
    exportMenu->setObjectName(QStringLiteral("exportMenu"));
    auto addExport = [this, exportMenu](const char* name, const QString& text, auto slot) {
        QAction* a = exportMenu->addAction(text);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, slot);
    };
    addExport("actionExportCsv", tr("Export to CSV file..."), [this] {
        exportAs(tr("Export to CSV file"), tr("CSV files (*.csv)"), QStringLiteral("csv"),
                 &DataGrid::exportCsv);
    });
    addExport("actionExportXlsx", tr("Export to Excel workbook..."), [this] {
        exportAs(tr("Export to Excel workbook"), tr("Excel workbooks (*.xlsx)"), QStringLiteral("xlsx"),
                 &DataGrid::exportXlsx);
    });
    exportMenu->addSeparator();
    addExport("actionPrint", tr("Print..."), [this] { print(); });
    addExport("actionSavePdf", tr("Save as PDF..."), [this] {
        exportAs(tr("Save as PDF"), tr("PDF files (*.pdf)"), QStringLiteral("pdf"), &DataGrid::savePdf);
    });
    exportButton_->setMenu(exportMenu);
    chooseExportFile = [this](const QString& caption, const QString& filter, const QString& suggested) {
        return QFileDialog::getSaveFileName(this, caption, suggested, filter);
    };
    announceSaved = [this](const QString& path) {
        auto* box =
            new QMessageBox(QMessageBox::Information, QCoreApplication::applicationName(),
                            tr("Saved to %1").arg(QDir::toNativeSeparators(path)), QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        const QPushButton* openFolder = box->addButton(tr("Open folder"), QMessageBox::ActionRole);
        connect(openFolder, &QPushButton::clicked, box,
                [path] { QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath())); });
        box->open(); // the grid stays usable meanwhile
    };

    navigator_ = new RecordNavigator(this);
    connect(navigator_, &RecordNavigator::pressed, this, [this](RecordNavigator::Button b) {
        switch (b) {
        case RecordNavigator::First:
            return moveFirst();
        case RecordNavigator::Prior:
            return movePrior();
        case RecordNavigator::Next:
            return moveNext();
        case RecordNavigator::Last:
            return moveLast();
        case RecordNavigator::Insert:
            return insertRecord();
        case RecordNavigator::Delete:
            return deleteRecords();
        case RecordNavigator::Edit:
            return editRecord();
        case RecordNavigator::Post:
            return postRecord();
        case RecordNavigator::Cancel:
            return cancelRecord();
        case RecordNavigator::Refresh:
            return refreshRecords();
        case RecordNavigator::ButtonCount:
            break;
        }
    });

    auto* pane = new QWidget(this);
    auto* paneLayout = new QVBoxLayout(pane);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    paneLayout->setSpacing(0);
    paneLayout->addWidget(groupPanel_);
    paneLayout->addWidget(findPanel_);
    paneLayout->addWidget(filterRow_);
    paneLayout->addWidget(view_, 1);
    paneLayout->addWidget(footer_);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(0, 0, 0, 0);
    bar->addWidget(navigator_, 1);
    bar->addWidget(exportButton_);
    paneLayout->addLayout(bar);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (declaration.detail) {
        const GridDetail& d = *declaration.detail;
        detail_ = new DataGrid(d.grid, this);
        detail_->setObjectName(QStringLiteral("detail"));
        detail_->masterGrid_ = this;
        detail_->linkToMaster(dataset_, dataset_->requireField(d.masterField),
                              d.grid.dataset->requireField(d.detailField));
        connect(detail_, &DataGrid::errorOccurred, this, &DataGrid::reportError);
        auto* splitter = new QSplitter(Qt::Vertical, this);
        splitter->addWidget(pane);
        splitter->addWidget(detail_);
        splitter->setStretchFactor(0, 3);
        splitter->setStretchFactor(1, 2);
        layout->addWidget(splitter);
    } else {
        layout->addWidget(pane);
    }
    setFocusProxy(view_);

    updateFooter();
    syncViewToDataset();
    updateNavigator();
}

DataGrid::~DataGrid() {
    if (layoutSave_->isActive()) saveLayout();
    // An editor left open is dropped, not written: closing the window would otherwise commit it into a
    // dataset whose grid is half gone.
    view_->revertEditor();
    delegate_->setHighlight({}); // the view repaints while it goes, after this grid's parts
    disconnect(dataset_, nullptr, this, nullptr);
    if (master_) disconnect(master_, nullptr, this, nullptr);
}

bool DataGrid::isReadOnly() const {
    return readOnly_;
}

int DataGrid::columnOf(const QString& field) const {
    return columns_->columnOfField(field);
}

QModelIndex DataGrid::viewIndex(int datasetRow, int column) const {
    if (datasetRow < 0 || datasetRow >= columns_->rowCount()) return {};
    return group_->mapFromSource(filter_->mapFromSource(columns_->index(datasetRow, column)));
}

int DataGrid::datasetRow(const QModelIndex& index) const {
    const QModelIndex f = group_->mapToSource(index);
    return f.isValid() ? filter_->mapToSource(f).row() : -1;
}

// ---- errors -----------------------------------------------------------------------------------------

void DataGrid::reportError(const QString& message) {
    if (isSignalConnected(QMetaMethod::fromSignal(&DataGrid::errorOccurred)))
        emit errorOccurred(message);
    else
        QMessageBox::critical(this, QApplication::applicationDisplayName(), message);
}

bool DataGrid::guarded(const std::function<void()>& action) {
    try {
        action();
        return true;
    } catch (const Error& e) {
        reportError(e.message());
    } catch (const std::exception& e) {
        reportError(QString::fromLocal8Bit(e.what()));
    }
    return false;
}

// ---- focus and current row --------------------------------------------------------------------------

void DataGrid::beginChange() {
    ++busy_;
}

void DataGrid::endChange() {
    if (busy_ > 0) --busy_;
    if (busy_ > 0) return;
    // After its rows were replaced a shown view of many rows focuses the current row, which lays out every
    // row, in the next turn of the event loop: that pause then does not add to the rest of the reset's
    // work. A view of fewer rows does it at once, as every other change.
    constexpr int kManyRows = 20000;
    if (std::exchange(resetting_, false) && view_->isVisible() && dataset_->rowCount() >= kManyRows)
        inNextTurn(syncQueued_, [this] { syncViewToDataset(); }); // takes up a move of the row meanwhile
    else
        syncViewToDataset();
    updateNavigator();
    if (!summaries_.isEmpty()) updateFooter(); // the declared sums follow by themselves
}

// Runs `work` in the next turn of the event loop, once however often asked meanwhile; `queued` is true until
// it runs.
void DataGrid::inNextTurn(bool& queued, const std::function<void()>& work) {
    if (std::exchange(queued, true)) return;
    QTimer::singleShot(0, this, [&queued, work] {
        queued = false;
        work();
    });
}

// Focuses the dataset's current row in the view (expanding its groups), unless it is focused already.
void DataGrid::syncViewToDataset() {
    if (busy_ > 0 || syncing_ || syncQueued_) return;
    const int row = dataset_->currentRow();
    if (row < 0) return;
    const QModelIndex current = view_->currentIndex();
    if (datasetRow(current) == row) return;
    int column = current.isValid() ? current.column() : view_->header()->logicalIndex(0);
    if (column < 0) column = 0;
    const QModelIndex target = viewIndex(row, column);
    if (!target.isValid()) return;
    syncing_ = true;
    for (QModelIndex p = target.parent(); p.isValid(); p = p.parent())
        view_->expand(p);
    view_->selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect);
    scrollWhenShown_ = !view_->isVisible();
    if (!scrollWhenShown_) view_->scrollTo(target);
    syncing_ = false;
}

void DataGrid::onViewCurrentChanged(const QModelIndex& current) {
    if (busy_ > 0 || syncing_) return;
    const int row = datasetRow(current);
    if (row >= 0 && row != dataset_->currentRow()) {
        syncing_ = true;
        guarded([&] { dataset_->setCurrentRow(row); });
        syncing_ = false;
        syncViewToDataset(); // a failed post keeps the dataset on its row: so does the view
    }
    updateNavigator();
}

void DataGrid::focusIndex(const QModelIndex& index) {
    if (!index.isValid()) return;
    for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
        view_->expand(p);
    const int column = view_->currentIndex().isValid() ? view_->currentIndex().column() : index.column();
    const QModelIndex target = index.sibling(index.row(), column);
    view_->selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect);
    view_->scrollTo(target);
}

// ---- walking the rows as shown ----------------------------------------------------------------------

QModelIndex DataGrid::firstDataIndex(const QModelIndex& parent) const {
    if (group_->rowCount(parent) == 0) return {};
    QModelIndex i = group_->index(0, 0, parent);
    while (group_->isGroup(i))
        i = group_->index(0, 0, i);
    return i;
}

QModelIndex DataGrid::lastDataIndex(const QModelIndex& parent) const {
    const int n = group_->rowCount(parent);
    if (n == 0) return {};
    QModelIndex i = group_->index(n - 1, 0, parent);
    while (group_->isGroup(i))
        i = group_->index(group_->rowCount(i) - 1, 0, i);
    return i;
}

QModelIndex DataGrid::nextDataIndex(const QModelIndex& from, int step) const {
    if (!from.isValid()) return step > 0 ? firstDataIndex() : lastDataIndex();
    QModelIndex i = from.siblingAtColumn(0);
    if (group_->isGroup(i)) {
        if (step > 0) return firstDataIndex(i);
    }
    for (;;) {
        const int next = i.row() + step;
        if (next >= 0 && next < group_->rowCount(i.parent())) {
            const QModelIndex s = group_->index(next, 0, i.parent());
            return group_->isGroup(s) ? (step > 0 ? firstDataIndex(s) : lastDataIndex(s)) : s;
        }
        i = i.parent();
        if (!i.isValid()) return {};
    }
}

void DataGrid::moveFirst() {
    focusIndex(firstDataIndex());
}
void DataGrid::moveLast() {
    focusIndex(lastDataIndex());
}
void DataGrid::movePrior() {
    focusIndex(nextDataIndex(view_->currentIndex(), -1));
}
void DataGrid::moveNext() {
    focusIndex(nextDataIndex(view_->currentIndex(), +1));
}

// ---- editing ----------------------------------------------------------------------------------------

void DataGrid::insertRecord() {
    if (readOnly_ || (masterGrid_ && !masterGrid_->masterRowShown())) return;
    view_->commitEditor();
    const int focused = datasetRow(view_->currentIndex());
    guarded([&] {
        if (focused >= 0 && focused != dataset_->currentRow()) dataset_->setCurrentRow(focused);
        dataset_->insert();
        linkNewDetailRow();
    });
    syncViewToDataset();
    view_->setFocus();
}

// A detail row belongs to the focused master row, unless the table's own rule linked it already.
void DataGrid::linkNewDetailRow() {
    if (!master_ || master_->currentRow() < 0) return;
    const QVariant link = master_->valueAt(master_->currentRow(), masterField_);
    if (keyText(dataset_->value(detailField_)) != keyText(link)) dataset_->setValue(detailField_, link);
}

void DataGrid::deleteRecords() {
    if (readOnly_ || !dataset_->isOpen()) return;
    QList<int> rows = selectedRows();
    if (rows.size() <= 1) {
        const int focused = datasetRow(view_->currentIndex());
        rows = focused >= 0 ? QList<int>{focused} : QList<int>{};
    }
    if (rows.isEmpty()) return;
    if (confirmDelete_) {
        const QString question =
            rows.size() == 1 ? tr("Delete record?") : tr("Delete %1 records?").arg(rows.size());
        if (QMessageBox::question(this, tr("Confirm"), question) != QMessageBox::Yes) return;
    }
    view_->revertEditor();
    guarded([&] {
        if (dataset_->state() == Dataset::State::Insert && rows == QList<int>{dataset_->currentRow()})
            return dataset_->cancel();
        if (dataset_->state() != Dataset::State::Browse) dataset_->cancel();
        // One removal per run of adjacent rows, from the bottom up so the rows above keep their numbers.
        std::sort(rows.begin(), rows.end(), std::greater<>());
        for (qsizetype i = 0; i < rows.size();) {
            qsizetype j = i + 1;
            while (j < rows.size() && rows[j] == rows[j - 1] - 1)
                ++j;
            dataset_->removeRows(rows[j - 1], static_cast<int>(j - i));
            i = j;
        }
    });
    syncViewToDataset();
}

void DataGrid::editRecord() {
    if (readOnly_) return;
    const QModelIndex current = view_->currentIndex();
    const int focused = datasetRow(current);
    const bool ok = guarded([&] {
        if (focused >= 0 && focused != dataset_->currentRow()) dataset_->setCurrentRow(focused);
        dataset_->edit();
    });
    if (ok && current.isValid() && !view_->isEditing()) view_->edit(current);
}

void DataGrid::postRecord() {
    view_->commitEditor();
    guarded([&] {
        const Dataset::State s = dataset_->state();
        if (s == Dataset::State::Insert || s == Dataset::State::Edit) dataset_->post();
    });
    syncViewToDataset();
}

void DataGrid::cancelRecord() {
    view_->revertEditor();
    guarded([&] { dataset_->cancel(); });
    syncViewToDataset();
}

void DataGrid::refreshRecords() {
    guarded([&] { dataset_->refresh(); });
}

void DataGrid::updateNavigator() {
    const bool open = dataset_->isOpen();
    const Dataset::State s = dataset_->state();
    const bool editing = s == Dataset::State::Insert || s == Dataset::State::Edit;
    const bool hasRow = open && dataset_->currentRow() >= 0;
    const QModelIndex current = view_->currentIndex();
    const bool onData = datasetRow(current) >= 0;
    navigator_->setButtonEnabled(RecordNavigator::First,
                                 open && firstDataIndex().isValid() &&
                                     (!onData || firstDataIndex() != current.siblingAtColumn(0)));
    navigator_->setButtonEnabled(RecordNavigator::Prior, open && nextDataIndex(current, -1).isValid());
    navigator_->setButtonEnabled(RecordNavigator::Next, open && nextDataIndex(current, +1).isValid());
    navigator_->setButtonEnabled(RecordNavigator::Last,
                                 open && lastDataIndex().isValid() &&
                                     (!onData || lastDataIndex() != current.siblingAtColumn(0)));
    // A detail row needs a master row to belong to.
    const bool linkable = !masterGrid_ || masterGrid_->masterRowShown();
    navigator_->setButtonEnabled(RecordNavigator::Insert, open && !readOnly_ && linkable);
    navigator_->setButtonEnabled(RecordNavigator::Delete, hasRow && !readOnly_);
    navigator_->setButtonEnabled(RecordNavigator::Edit, hasRow && !readOnly_ && !editing);
    navigator_->setButtonEnabled(RecordNavigator::Post, editing);
    navigator_->setButtonEnabled(RecordNavigator::Cancel, editing);
    navigator_->setButtonEnabled(RecordNavigator::Refresh, open);
    exportButton_->setEnabled(open);
    exportButton_->setToolTip(open ? tr("Export, print or save as PDF what the grid shows")
                                   : tr("Nothing to export yet: the table is not open."));
}

// ---- master and detail ------------------------------------------------------------------------------

void DataGrid::linkToMaster(Dataset* master, int masterField, int detailField) {
    master_ = master;
    masterField_ = masterField;
    detailField_ = detailField;
    connect(master_, &Dataset::currentRowChanged, this, &DataGrid::updateLink);
    connect(master_, &Dataset::stateChanged, this, &DataGrid::updateLink);
    connect(master_, &Dataset::modelReset, this, &DataGrid::updateLink);
    connect(master_, &Dataset::rowsRemoved, this, &DataGrid::updateLink);
    connect(master_, &Dataset::dataChanged, this, [this](const QModelIndex& tl, const QModelIndex& br) {
        const int row = master_->currentRow();
        if (masterField_ >= tl.column() && masterField_ <= br.column() && row >= tl.row() && row <= br.row())
            updateLink();
    });
    updateLink();
}

// The detail shows the rows of the master's focused row: none when the master's filter hides that row.
void DataGrid::updateLink() {
    const int row = master_->currentRow();
    const bool shown = row >= 0 && (!masterGrid_ || masterGrid_->masterRowShown());
    filter_->setLink(dataset_, detailField_, shown ? master_->valueAt(row, masterField_) : QVariant());
    updateNavigator();
}

bool DataGrid::masterRowShown() const {
    return viewIndex(dataset_->currentRow()).isValid();
}

// After the user's filter changed: a focused row the filter hides gives the focus to the first row shown,
// and the detail follows (showing no rows when none is left).
void DataGrid::followFilter() {
    const int row = dataset_->currentRow();
    if (row >= 0 && !viewIndex(row).isValid()) {
        const QModelIndex first = firstDataIndex();
        if (first.isValid()) focusIndex(first);
    }
    if (detail_) detail_->updateLink();
}

// ---- sums -------------------------------------------------------------------------------------------

QList<int> DataGrid::selectedRows() const {
    QList<int> rows;
    for (const QItemSelectionRange& range : view_->selectionModel()->selection())
        for (int r = range.top(); r <= range.bottom(); ++r) {
            const int row = datasetRow(group_->index(r, 0, range.parent()));
            if (row >= 0) rows.append(row);
        }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void DataGrid::updateFooter() {
    // A hidden grid's footer is brought up to date when it is shown: its figures may cost a walk of every
    // row.
    footerWhenShown_ = !isVisible();
    if (footerWhenShown_) return;
    // Sums to be worked out over every row (the rows were replaced) wait for the next turn of the event
    // loop: the view lays out the same rows in this one, and the two pauses do not add up. Meanwhile the
    // footer shows no figures rather than those of the rows that went.
    if (sums_->isStale()) {
        inNextTurn(footerQueued_, [this] {
            sums_->makeCurrent();
            updateFooter();
        });
        QList<GridFooter::Item> waiting = footer_->items();
        for (GridFooter::Item& i : waiting)
            i.text = i.plain = QString();
        footer_->setItems(waiting);
        return;
    }
    const QList<int> selected = selectedRows();
    const bool bySelection = selected.size() > 1;
    QList<GridFooter::Item> items;
    for (int s = 0; s < sums_->count(); ++s) {
        const GridSum& decl = sums_->declaration(s);
        const int column = decl.underColumn ? columnOf(decl.field) : -1;
        if (column >= 0 && summaries_.contains(column)) continue; // the user chose another figure there
        qint64 total = sums_->total(s);
        if (bySelection) {
            total = 0;
            for (int row : selected)
                if (auto a = sums_->amount(row, s)) total += *a;
        }
        const QString plainText = sums_->format(s, total);
        const int named = columnOf(decl.field); // the column whose caption names a sum tied to none
        items.append({column, decl.field, localeNumber(plainText, QLocale()), plainText,
                      named >= 0 ? columns_->headerData(named, Qt::Horizontal).toString() : QString()});
    }
    if (!summaries_.isEmpty()) {
        // The chosen figures cover the same rows as the sums: the selected ones, or all shown.
        QList<int> rows = selected;
        if (!bySelection) {
            rows.clear();
            for (int r = 0; r < filter_->rowCount(); ++r)
                rows.append(filter_->mapToSource(filter_->index(r, 0)).row());
        }
        for (auto it = summaries_.cbegin(); it != summaries_.cend(); ++it) {
            if (it.value() == Summary::None) continue;
            const QString plainText = summaryOf(*columns_, it.key(), it.value(), rows);
            const bool number = it.value() != Summary::Minimum && it.value() != Summary::Maximum;
            const QString shownText = number ? localeNumber(plainText, QLocale()) : plainText;
            static const QHash<Summary, QString> prefixes{{Summary::Count, tr("Count: ")},
                                                          {Summary::Average, tr("Avg: ")},
                                                          {Summary::Minimum, tr("Min: ")},
                                                          {Summary::Maximum, tr("Max: ")}};
            items.append({it.key(), columns_->fieldName(it.key()), prefixes.value(it.value()) + shownText,
                          plainText, QString()});
        }
    }
    footer_->setItems(items);
    footer_->setLabel(bySelection ? tr("Selected (%1 rows)").arg(selected.size()) : tr("Total"));
    footer_->setVisible(!items.isEmpty());
}

void DataGrid::setColumnSummary(int column, Summary summary) {
    if (column < 0 || column >= columns_->columnCount()) return;
    bool declared = false;
    for (int s = 0; s < sums_->count(); ++s)
        declared = declared ||
                   (sums_->declaration(s).underColumn && columnOf(sums_->declaration(s).field) == column);
    if ((declared && summary == Summary::Sum) || (!declared && summary == Summary::None))
        summaries_.remove(column);
    else
        summaries_[column] = summary;
    updateFooter();
}

DataGrid::Summary DataGrid::columnSummary(int column) const {
    if (summaries_.contains(column)) return summaries_.value(column);
    for (int s = 0; s < sums_->count(); ++s)
        if (sums_->declaration(s).underColumn && columnOf(sums_->declaration(s).field) == column)
            return Summary::Sum;
    return Summary::None;
}

QMenu* DataGrid::createFooterMenu(int column, QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("footerMenu"));
    static const std::pair<Summary, const char*> choices[] = {
        {Summary::Sum, QT_TR_NOOP("Sum")},         {Summary::Count, QT_TR_NOOP("Count")},
        {Summary::Average, QT_TR_NOOP("Average")}, {Summary::Minimum, QT_TR_NOOP("Minimum")},
        {Summary::Maximum, QT_TR_NOOP("Maximum")}, {Summary::None, QT_TR_NOOP("None")}};
    const Summary now = columnSummary(column);
    for (const auto& [summary, text] : choices) {
        QAction* a = menu->addAction(tr(text));
        a->setObjectName(QStringLiteral("summary") + QLatin1String(text));
        a->setCheckable(true);
        a->setChecked(summary == now);
        connect(a, &QAction::triggered, this,
                [this, column, summary = summary] { setColumnSummary(column, summary); });
    }
    return menu;
}

QString DataGrid::footerLabel() const {
    return footer_->label();
}

QString DataGrid::footerText(const QString& field) const {
    for (const GridFooter::Item& i : footer_->items())
        if (i.caption.compare(field, Qt::CaseInsensitive) == 0) return i.text;
    return {};
}

// ---- sorting, grouping, filtering -------------------------------------------------------------------

void DataGrid::cycleSort(int column) {
    const QList<GridFilterModel::SortKey> keys = filter_->sortKeys();
    if (keys.size() != 1 || keys.front().column != column)
        sortByColumn(column, Qt::AscendingOrder);
    else if (keys.front().order == Qt::AscendingOrder)
        sortByColumn(column, Qt::DescendingOrder);
    else
        sortByColumn(-1, Qt::AscendingOrder);
}

void DataGrid::cycleSortKey(int column) {
    QList<GridFilterModel::SortKey> keys = filter_->sortKeys();
    auto it = std::find_if(keys.begin(), keys.end(), [column](const auto& k) { return k.column == column; });
    if (it == keys.end())
        keys.append({column, Qt::AscendingOrder});
    else if (it->order == Qt::AscendingOrder)
        it->order = Qt::DescendingOrder;
    else
        keys.erase(it);
    filter_->setSortKeys(keys);
    showSortKeys();
}

void DataGrid::sortByColumn(int column, Qt::SortOrder order) {
    filter_->sort(column, order);
    showSortKeys();
}

// The header's arrow shows the first key; with several keys each caption carries its arrow and place.
void DataGrid::showSortKeys() {
    const QList<GridFilterModel::SortKey>& keys = filter_->sortKeys();
    // One arrow per header: Qt's for a single key; with several, the captions' arrows and places alone.
    view_->header()->setSortIndicatorShown(keys.size() == 1);
    if (!keys.isEmpty()) view_->header()->setSortIndicator(keys.front().column, keys.front().order);
    syncViewToDataset();
}

QList<int> DataGrid::groupColumns() const {
    return levels_;
}

void DataGrid::groupByColumn(int column) {
    if (column < 0 || column >= columns_->columnCount() || levels_.contains(column)) return;
    levels_.append(column);
    applyGrouping();
}

void DataGrid::ungroupColumn(int column) {
    if (!levels_.removeOne(column)) return;
    applyGrouping();
}

void DataGrid::applyGrouping() {
    view_->commitEditor();
    expanded_.clear();
    group_->setGroupColumns(levels_);
    view_->setRootIsDecorated(!levels_.isEmpty());
    QList<GroupPanel::Level> shown;
    for (int c : std::as_const(levels_))
        shown.append({c, columns_->fieldName(c), columns_->headerData(c, Qt::Horizontal).toString()});
    groupPanel_->setLevels(shown);
    syncViewToDataset();
    updateNavigator();
}

// After the group tree was rebuilt: the groups the user had open are open again, and the focus is back.
void DataGrid::restoreExpansion() {
    if (levels_.isEmpty()) return;
    const QSet<QStringList> paths = expanded_;
    for (const QStringList& path : paths) {
        const QModelIndex i = group_->groupIndex(path);
        if (i.isValid()) view_->expand(i);
    }
}

void DataGrid::setFilterText(int column, const QString& text) {
    filterRow_->editor(column)->setText(text);
}

// ---- selection and copy -----------------------------------------------------------------------------

void DataGrid::selectWholeRows() {
    QItemSelection rows;
    for (const QItemSelectionRange& range : view_->selectionModel()->selection())
        rows.select(group_->index(range.top(), 0, range.parent()),
                    group_->index(range.bottom(), group_->columnCount() - 1, range.parent()));
    view_->selectionModel()->select(rows, QItemSelectionModel::Select);
}

static QString spreadsheetCell(const QString& text) {
    if (!text.contains(QLatin1Char('\t')) && !text.contains(QLatin1Char('\n')) &&
        !text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('"')))
        return text;
    QString quoted = text;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString DataGrid::selectionText() const {
    // Rows in the order shown (by their path in the tree), columns in the order shown.
    std::map<std::vector<int>, std::map<int, QString>> rows;
    QSet<int> columns;
    for (const QModelIndex& i : view_->selectionModel()->selectedIndexes()) {
        if (group_->isGroup(i) || view_->header()->isSectionHidden(i.column())) continue;
        std::vector<int> path;
        for (QModelIndex p = i; p.isValid(); p = p.parent())
            path.insert(path.begin(), p.row());
        rows[path][i.column()] = i.data(GridColumnsModel::PlainTextRole).toString();
        columns.insert(i.column());
    }
    if (rows.empty()) return {};
    QList<int> ordered(columns.begin(), columns.end());
    std::sort(ordered.begin(), ordered.end(), [this](int a, int b) {
        return view_->header()->visualIndex(a) < view_->header()->visualIndex(b);
    });
    QStringList lines;
    QStringList captions;
    for (int c : ordered)
        captions.append(spreadsheetCell(columns_->headerData(c, Qt::Horizontal).toString()));
    lines.append(captions.join(QLatin1Char('\t')));
    for (const auto& [path, cells] : rows) {
        QStringList line;
        for (int c : ordered) {
            auto it = cells.find(c);
            line.append(it == cells.end() ? QString() : spreadsheetCell(it->second));
        }
        lines.append(line.join(QLatin1Char('\t')));
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void DataGrid::copySelection() const {
    const QString text = selectionText();
    if (!text.isEmpty()) QApplication::clipboard()->setText(text);
}

// ---- header menu ------------------------------------------------------------------------------------

QMenu* DataGrid::createHeaderMenu(int column, QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setToolTipsVisible(true);
    auto add = [&](const QString& name, const QString& text, auto slot) {
        QAction* a = menu->addAction(text);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    // An item that cannot run now is disabled, its tooltip saying why.
    auto onlyIf = [](QAction* a, bool can, const QString& why) {
        a->setEnabled(can);
        if (!can) a->setToolTip(why);
    };
    const QString notGrouped =
        tr("The rows are not grouped: drag a column header onto the panel above them.");
    add(QStringLiteral("actionSortAscending"), tr("Sort ascending"),
        [this, column] { sortByColumn(column, Qt::AscendingOrder); });
    add(QStringLiteral("actionSortDescending"), tr("Sort descending"),
        [this, column] { sortByColumn(column, Qt::DescendingOrder); });
    onlyIf(add(QStringLiteral("actionClearSorting"), tr("Clear sorting"),
               [this] { sortByColumn(-1, Qt::AscendingOrder); }),
           !filter_->sortKeys().isEmpty(), tr("The rows are not sorted."));
    menu->addSeparator();
    if (levels_.contains(column))
        add(QStringLiteral("actionUngroup"), tr("Remove from grouping"),
            [this, column] { ungroupColumn(column); });
    else
        add(QStringLiteral("actionGroupBy"), tr("Group by this column"),
            [this, column] { groupByColumn(column); });
    onlyIf(add(QStringLiteral("actionClearGrouping"), tr("Clear grouping"),
               [this] {
                   levels_.clear();
                   applyGrouping();
               }),
           !levels_.isEmpty(), notGrouped);
    onlyIf(add(QStringLiteral("actionExpandAll"), tr("Expand all groups"), [this] { expandAllGroups(); }),
           !levels_.isEmpty(), notGrouped);
    onlyIf(
        add(QStringLiteral("actionCollapseAll"), tr("Collapse all groups"), [this] { collapseAllGroups(); }),
        !levels_.isEmpty(), notGrouped);
    menu->addSeparator();
    add(QStringLiteral("actionBestFit"), tr("Best fit"), [this, column] { bestFit(column); });
    add(QStringLiteral("actionBestFitAll"), tr("Best fit (all columns)"), [this] { bestFit(-1); });
    onlyIf(add(QStringLiteral("actionHideColumn"), tr("Hide this column"),
               [this, column] { setColumnHidden(column, true); }),
           shownColumns().size() > 1, tr("The last shown column stays."));
    add(QStringLiteral("actionColumnChooser"), tr("Column chooser..."), [this] { showColumnChooser(); });
    menu->addSeparator();
    QAction* find = add(QStringLiteral("actionFind"), tr("Find..."), [this] { openFind(); });
    find->setShortcut(QKeySequence::Find);
    QMenu* footerMenu = createFooterMenu(column, menu);
    footerMenu->setTitle(tr("Footer summary"));
    menu->addMenu(footerMenu);
    QMenu* exportMenu = menu->addMenu(tr("Export"));
    exportMenu->addActions(exportButton_->menu()->actions());
    QAction* pasteAction = add(QStringLiteral("actionPaste"), tr("Paste rows"), [this] { paste(); });
    pasteAction->setShortcut(QKeySequence::Paste);
    onlyIf(pasteAction, !readOnly_ && dataset_->isOpen(),
           readOnly_ ? tr("This grid is read-only.") : tr("The table is not open yet."));
    return menu;
}

QMenu* DataGrid::createRowMenu(int row, QWidget* parent) {
    auto* menu = new QMenu(parent);
    QAction* putBack =
        menu->addAction(tr("Put back as prepared"), this, [this, row] { putBackAsPrepared(row); });
    putBack->setObjectName(QStringLiteral("actionPutBack"));
    const auto* staging = qobject_cast<const StagingTable*>(dataset_);
    const bool edited = staging && !readOnly_ && staging->isRowEdited(row);
    putBack->setEnabled(edited);
    if (!edited)
        putBack->setToolTip(staging ? tr("The row is as it was prepared or imported.")
                                    : tr("Only the Arachne tables remember their rows as prepared."));
    menu->setToolTipsVisible(true);
    return menu;
}

void DataGrid::putBackAsPrepared(int row) {
    auto* staging = qobject_cast<StagingTable*>(dataset_);
    if (!staging || readOnly_) return;
    guarded([&] {
        if (!staging->restorePrepared(row))
            throw Error(tr("This row was added after the tables were prepared or imported: it has no values "
                           "to be put back to.\nDelete the row instead if it should go."));
    });
}

// ---- groups, columns, find --------------------------------------------------------------------------

void DataGrid::expandAllGroups() {
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int r = 0; r < group_->rowCount(parent); ++r) {
            const QModelIndex i = group_->index(r, 0, parent);
            if (!group_->isGroup(i)) return; // the rows of a group are all data rows or all groups
            view_->expand(i);
            walk(i);
        }
    };
    walk({});
}

void DataGrid::collapseAllGroups() {
    view_->collapseAll();
    expanded_.clear();
}

QList<int> DataGrid::shownColumns() const {
    QList<int> columns;
    const QHeaderView* header = view_->header();
    for (int visual = 0; visual < header->count(); ++visual)
        if (!header->isSectionHidden(header->logicalIndex(visual)))
            columns.append(header->logicalIndex(visual));
    return columns;
}

void DataGrid::setColumnHidden(int column, bool hidden) {
    if (column < 0 || column >= columns_->columnCount() || isColumnHidden(column) == hidden) return;
    if (hidden && shownColumns().size() <= 1) return;
    view_->header()->setSectionHidden(column, hidden);
    filterRow_->update();
    footer_->update();
    saveLayout();
}

bool DataGrid::isColumnHidden(int column) const {
    return view_->header()->isSectionHidden(column);
}

ColumnChooser* DataGrid::showColumnChooser() {
    auto* chooser = findChild<ColumnChooser*>(QString(), Qt::FindDirectChildrenOnly);
    if (!chooser) {
        chooser = new ColumnChooser(this);
        chooser->setAttribute(Qt::WA_DeleteOnClose);
    }
    chooser->show();
    chooser->raise();
    return chooser;
}

void DataGrid::bestFit(int column) {
    const QList<int> columns = column < 0 ? shownColumns() : QList<int>{column};
    for (int c : columns)
        view_->resizeColumnToContents(c);
}

void DataGrid::openFind() {
    findPanel_->open();
    updateFindHighlight();
}

bool DataGrid::isFindMatch(const QModelIndex& index) const {
    const QString text = findPanel_ ? findPanel_->text() : QString();
    return !text.isEmpty() && index.isValid() && !group_->isGroup(index) &&
           index.data(Qt::DisplayRole).toString().contains(text, Qt::CaseInsensitive);
}

// The matching cells in the order shown: rows top to bottom (inside collapsed groups too), columns left
// to right.
QList<QModelIndex> DataGrid::findMatches() const {
    QList<QModelIndex> matches;
    if (findPanel_->text().isEmpty()) return matches;
    const QList<int> columns = shownColumns();
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int r = 0; r < group_->rowCount(parent); ++r) {
            const QModelIndex i = group_->index(r, 0, parent);
            if (group_->isGroup(i)) {
                walk(i);
                continue;
            }
            for (int c : columns)
                if (isFindMatch(i.siblingAtColumn(c))) matches.append(i.siblingAtColumn(c));
        }
    };
    walk({});
    return matches;
}

int DataGrid::findMatchCount() const {
    return static_cast<int>(findMatches().size());
}

void DataGrid::updateFindHighlight() {
    findPanel_->setMatchCount(findMatchCount());
    view_->viewport()->update();
}

void DataGrid::findNext(int step) {
    const QList<QModelIndex> matches = findMatches();
    if (matches.isEmpty()) return;
    const QModelIndex current = view_->currentIndex();
    qsizetype at = matches.indexOf(current);
    if (at < 0) {
        // Not on a match: start from the focused row's first match, or from the top.
        at = step > 0 ? -1 : 0;
        const int focusedRow = datasetRow(current);
        for (qsizetype k = 0; k < matches.size() && focusedRow >= 0; ++k)
            if (datasetRow(matches[k]) == focusedRow) {
                at = step > 0 ? k - 1 : k;
                break;
            }
    }
    const qsizetype n = matches.size();
    focusCell(matches[((at + step) % n + n) % n]);
}

void DataGrid::focusCell(const QModelIndex& index) {
    if (!index.isValid()) return;
    for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
        view_->expand(p);
    view_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    view_->scrollTo(index);
}

// ---- paste ------------------------------------------------------------------------------------------

void DataGrid::paste() {
    pasteText(QApplication::clipboard()->text());
}

bool DataGrid::pasteText(const QString& text) {
    if (readOnly_) return false;
    if (!dataset_->isOpen()) {
        reportError(
            tr("Nothing can be pasted here yet.\nThe table is not open: prepare or import the data first."));
        return false;
    }
    QStringList captions;
    QList<bool> pastable;
    for (int c = 0; c < columns_->columnCount(); ++c) {
        captions.append(columns_->headerData(c, Qt::Horizontal).toString());
        pastable.append(columns_->rowCount() == 0 ||
                        columns_->flags(columns_->index(0, c)).testFlag(Qt::ItemIsEditable));
    }
    const QModelIndex current = view_->currentIndex();
    PastePlan plan = planPaste(parseSpreadsheetText(text), shownColumns(),
                               current.isValid() ? current.column() : -1, captions, pastable);
    if (plan.rows.isEmpty() ||
        std::all_of(plan.targets.begin(), plan.targets.end(), [](int t) { return t < 0; })) {
        reportError(tr("Nothing to paste.\nCopy rows of cells in a spreadsheet or a grid first."));
        return false;
    }
    readPasted(plan);
    PasteDialog preview(plan, captions, this);
    if (preview.exec() != QDialog::Accepted) return false;
    return insertPasted(plan);
}

// Each pasted cell as its column reads it. A number column is read as one: written as files write numbers
// when one of its cells is in the plain form only ("1234.5" in German), so that "1.234" beside it is the
// plain 1.234 and not the locale's 1234.
void DataGrid::readPasted(PastePlan& plan) const {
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
            if (column < 0 || columns_->lookup(column) || text.isEmpty()) continue;
            try {
                cell.value = columns_->readInput(column, text, plainOnly[c]);
                cell.shown = columns_->shownText(column, cell.value);
            } catch (const Error& e) {
                cell.error = e.message();
                if (plan.refusal.isEmpty())
                    plan.refusal =
                        tr("Row %1, %2: %3")
                            .arg(r + 1)
                            .arg(columns_->headerData(column, Qt::Horizontal).toString(), e.message());
            }
        }
    }
}

// Inserts the rows in front of the focused row, in their order. A row that cannot be stored undoes the
// rows already stored, so that the table is as it was.
bool DataGrid::insertPasted(const PastePlan& plan) {
    view_->commitEditor();
    const int focused = datasetRow(view_->currentIndex());
    int first = -1;
    int stored = 0;
    qsizetype failedRow = -1;
    try {
        const Dataset::State s = dataset_->state();
        if (s == Dataset::State::Insert || s == Dataset::State::Edit) dataset_->post();
        if (focused >= 0) dataset_->setCurrentRow(focused);
        // Each row goes in front of the one stored before it, so the last is inserted first.
        for (qsizetype r = plan.rows.size() - 1; r >= 0; --r) {
            failedRow = r;
            dataset_->insert();
            if (first < 0) first = dataset_->currentRow();
            linkNewDetailRow();
            for (qsizetype c = 0; c < plan.targets.size(); ++c) {
                const int column = plan.targets[c];
                if (column < 0) continue;
                const QString cell = plan.rows[r].value(c);
                const PastedCell read = plan.cells.value(r).value(c);
                if (!read.error.isEmpty()) throw Error(read.error);
                QVariant value = cell.isEmpty() ? QVariant() : read.value;
                if (const LookupIndex* lookup = columns_->lookup(column); lookup && !cell.isEmpty()) {
                    value = lookup->keyOfText(cell);
                    if (!value.isValid())
                        throw Error(tr("\"%1\" is not in the list of %2.")
                                        .arg(cell, columns_->headerData(column, Qt::Horizontal).toString()));
                }
                dataset_->setValue(columns_->field(column), value);
            }
            dataset_->post();
            ++stored;
        }
    } catch (const std::exception& e) {
        const Error* error = dynamic_cast<const Error*>(&e);
        const QString why = error ? error->message() : QString::fromLocal8Bit(e.what());
        guarded([&] {
            if (dataset_->state() != Dataset::State::Browse) dataset_->cancel();
            for (int k = 0; k < stored; ++k) {
                dataset_->setCurrentRow(first);
                dataset_->remove();
            }
            if (focused >= 0 && focused < dataset_->rowCount()) dataset_->setCurrentRow(focused);
        });
        syncViewToDataset();
        reportError(tr("No row was pasted: pasted row %1 cannot be stored.\n%2").arg(failedRow + 1).arg(why));
        return false;
    }
    syncViewToDataset();
    return true;
}

// ---- export -----------------------------------------------------------------------------------------

void DataGrid::exportCsv(const QString& path) const {
    writeCsv(snapshotOf(*this), path);
}

void DataGrid::exportXlsx(const QString& path) const {
    writeXlsx(snapshotOf(*this), path);
}

void DataGrid::savePdf(const QString& path) const {
    grid::savePdf(snapshotOf(*this), path);
}

void DataGrid::exportAs(const QString& caption, const QString& filter, const QString& suffix,
                        void (DataGrid::*write)(const QString&) const) {
    view_->commitEditor();
    const QString suggested = suggestedFileName(gridTitle(*this), QDate::currentDate(), suffix);
    const QString path = chooseExportFile ? chooseExportFile(caption, filter, suggested) : QString();
    if (path.isEmpty()) return;
    if (guarded([&] { (this->*write)(path); }) && announceSaved) announceSaved(path);
}

void DataGrid::print() {
    view_->commitEditor();
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted) return;
    guarded([&] { printSnapshot(snapshotOf(*this), printer); });
}

// ---- layout memory ----------------------------------------------------------------------------------

QString DataGrid::settingsKey() const {
    if (objectName().isEmpty()) return {};
    if (masterGrid_) {
        const QString master = masterGrid_->settingsKey();
        return master.isEmpty() ? QString() : master + QLatin1Char('/') + objectName();
    }
    return QStringLiteral("DataGrid/") + objectName();
}

void DataGrid::saveLayout() const {
    layoutSave_->stop();
    const QString key = settingsKey();
    if (!layoutRestored_ || key.isEmpty()) return;
    const QHeaderView* header = view_->header();
    QStringList fields;
    QVariantList widths;
    QStringList hidden;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        fields.append(columns_->fieldName(logical));
        widths.append(header->sectionSize(logical)); // 0 while hidden: shown again at its default width
        if (header->isSectionHidden(logical)) hidden.append(columns_->fieldName(logical));
    }
    QSettings settings;
    settings.beginGroup(key);
    settings.setValue(QStringLiteral("fields"), fields);
    settings.setValue(QStringLiteral("widths"), widths);
    settings.setValue(QStringLiteral("hidden"), hidden);
}

void DataGrid::restoreLayout() {
    const QString key = settingsKey();
    if (key.isEmpty()) return;
    layoutRestored_ = false; // moving the sections below must not save a half-restored layout
    QSettings settings;
    settings.beginGroup(key);
    const QStringList fields = settings.value(QStringLiteral("fields")).toStringList();
    const QVariantList widths = settings.value(QStringLiteral("widths")).toList();
    QHeaderView* header = view_->header();
    int visual = 0;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const int logical = columnOf(fields[i]);
        if (logical < 0) continue; // a column the grid no longer has
        header->moveSection(header->visualIndex(logical), visual++);
        if (i < widths.size() && widths[i].toInt() > 0) header->resizeSection(logical, widths[i].toInt());
    }
    const QStringList hidden = settings.value(QStringLiteral("hidden")).toStringList();
    for (int c = 0; c < columns_->columnCount(); ++c)
        header->setSectionHidden(c, hidden.contains(columns_->fieldName(c)) &&
                                        hidden.size() < columns_->columnCount());
    layoutRestored_ = true;
    if (detail_) detail_->restoreLayout();
}

void DataGrid::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!layoutRestored_ && !masterGrid_) restoreLayout();
    if (footerWhenShown_) updateFooter();
    if (scrollWhenShown_) {
        scrollWhenShown_ = false;
        if (view_->currentIndex().isValid()) view_->scrollTo(view_->currentIndex());
    }
}

} // namespace vantrel::grid
