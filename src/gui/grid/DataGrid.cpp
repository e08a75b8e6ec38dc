/*
 * Assembles a grid from its declaration. The dataset feeds GridColumnsModel, then GridFilterModel,
 * then GridGroupModel, which the GridView shows; helper objects each own one feature (sorting,
 * grouping, filter row, find, footer sums, editing, pasting, export, layout memory), and the
 * public methods forward to them. GridCurrentRow watches the dataset and the group model at the
 * start and end of changes to keep the view and dataset rows in step. With a detail declared, a
 * nested DataGrid sits below in a splitter, linked by the master and detail fields, with its
 * layout saved alongside this grid's and its errors reported through this one.
 */
#include "grid/DataGrid.h"

#include "Dataset.h"
#include "Error.h"
#include "grid/FilterRow.h"
#include "grid/FindPanel.h"
#include "grid/GridColumnsModel.h"
#include "grid/GridCopying.h"
#include "grid/GridCurrentRow.h"
#include "grid/GridDelegate.h"
#include "grid/GridEditing.h"
#include "grid/GridExporting.h"
#include "grid/GridFilterModel.h"
#include "grid/GridFind.h"
#include "grid/GridFooter.h"
#include "grid/GridFooterSummaries.h"
#include "grid/GridGroupModel.h"
#include "grid/GridGrouping.h"
#include "grid/GridHeaderMenu.h"
#include "grid/GridLayoutMemory.h"
#include "grid/GridMasterDetail.h"
#include "grid/GridPasting.h"
#include "grid/GridRows.h"
#include "grid/GridShownColumns.h"
#include "grid/GridSorting.h"
#include "grid/GridSums.h"
#include "grid/GridView.h"
#include "grid/GroupPanel.h"
#include "grid/RecordNavigator.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMetaMethod>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vantrel::grid {

namespace {
// The declared sums, those of money with two decimals as their cells show, whatever the declared format.
std::vector<GridSum> sumsInCents(const GridDeclaration& declaration) {
    // Only sums whose field, compared case-insensitively, is a column with amount set and no
    // lookup are changed. Their format keeps the part before its first dot and gains ".00", so
    // "#,##0.000" and "#,##0" both become "#,##0.00".
    std::vector<GridSum> sums = declaration.sums;
    for (GridSum& s : sums)
        if (std::any_of(declaration.columns.begin(), declaration.columns.end(), [&](const GridColumn& c) {
                return c.amount && !c.lookup && c.field.compare(s.field, Qt::CaseInsensitive) == 0;
            }))
            s.format = s.format.section(QLatin1Char('.'), 0, 0) + QStringLiteral(".00");
    return sums;
}

// Shows a menu made for a right click, deleted once closed.
void popUp(QMenu* menu, const QPoint& globalPos) {
    // WA_DeleteOnClose frees the menu when it closes; popup() returns at once, so no caller holds
    // on to it.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPos);
}
} // namespace

DataGrid::DataGrid(const GridDeclaration& declaration, QWidget* parent)
    : QWidget(parent), dataset_(declaration.dataset),
      readOnly_(declaration.readOnly || (declaration.dataset && declaration.dataset->isReadOnly())) {
    if (!dataset_) throw Error(QStringLiteral("A grid has no dataset"));
    // Every part reports errors through reportError, so one errorOccurred connection, or else the
    // message box, serves them all.
    const ErrorReporter report = [this](const QString& message) { reportError(message); };

    // The grid learns that the dataset (or the rows the view shows) is changing before the models and the
    // view react, and that the change is over after they have: see GridCurrentRow.
    currentRow_ = new GridCurrentRow(dataset_, report, this);
    currentRow_->watchChangeStart(dataset_);
    sums_ = new GridSums(dataset_, sumsInCents(declaration), this); // before the models: see GridSums
    columns_ = new GridColumnsModel(dataset_, declaration.columns, readOnly_, this);
    columns_->setErrorHandler(report);
    filter_ = new GridFilterModel(this);
    filter_->setSourceModel(columns_);
    // The sums are given the filter model, that is, the rows left after filtering and before
    // grouping.
    sums_->track(filter_);
    group_ = new GridGroupModel(filter_, sums_, this);
    currentRow_->watchChangeStart(group_);

    // The grid's address as a number serves as an id shared by the view and the group panel.
    const quintptr gridId = reinterpret_cast<quintptr>(this);
    view_ = new GridView(gridId, this);
    view_->setObjectName(QStringLiteral("view"));
    view_->setModel(group_);
    delegate_ = new GridDelegate(columns_, view_);
    delegate_->setHighlight([this](const QModelIndex& i) { return isFindMatch(i); });
    view_->setGridDelegate(delegate_);
    // A read-only grid opens no editors from the view.
    if (readOnly_) view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int c = 0; c < columns_->columnCount(); ++c) {
        const int declared = columns_->declaredWidth(c);
        const QString caption = columns_->headerData(c, Qt::Horizontal).toString();
        // A declared width wins. Otherwise the width is the caption's width plus 24, at least 80:
        // a 100-pixel caption gives 124, a 40-pixel one gives 80.
        view_->header()->resizeSection(
            c, declared > 0 ? declared : std::max(80, view_->fontMetrics().horizontalAdvance(caption) + 24));
    }
    rows_ = std::make_unique<GridRows>(columns_, filter_, group_, view_);
    // The end-of-change watchers need rows_, so they come after it; the start watchers were set on
    // the dataset and group model as those were made.
    currentRow_->watchChangeEnd(group_, rows_.get(), view_);
    currentRow_->watchChangeEnd(dataset_, rows_.get(), view_);

    groupPanel_ = new GroupPanel(gridId, this);
    grouping_ = new GridGrouping(columns_, group_, view_, groupPanel_, currentRow_, this);
    // Regrouping and changes of the master-detail link both refresh the navigator.
    connect(grouping_, &GridGrouping::regrouped, this, &DataGrid::updateNavigator);
    sorting_ = new GridSorting(filter_, view_, currentRow_, this);
    link_ = new GridMasterDetail(dataset_, filter_, rows_.get(), this);
    connect(link_, &GridMasterDetail::linkChanged, this, &DataGrid::updateNavigator);

    QStringList fields;
    for (int c = 0; c < columns_->columnCount(); ++c)
        fields.append(columns_->fieldName(c));
    filterRow_ = new FilterRow(view_, fields, this);
    // A typed filter narrows the filter model first, then link_->followFilter lets the
    // master-detail link react to the new set of rows.
    connect(filterRow_, &FilterRow::filterChanged, this, [this](int column, const QString& text) {
        filter_->setColumnFilter(column, text);
        link_->followFilter();
    });
    connect(view_, &GridView::filterRequested, this, [this] {
        // The filter row focuses the editor of the current cell's column, or the first column when
        // no cell is current.
        const QModelIndex at = view_->currentIndex();
        filterRow_->focusColumn(at.isValid() ? at.column() : 0);
    });

    find_ = new GridFind(group_, rows_.get(), view_, this);
    footer_ = new GridFooter(view_, this);
    footerSummaries_ = new GridFooterSummaries(sums_, columns_, filter_, footer_, rows_.get(), this);
    // Each selection change refreshes the footer figures.
    connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, footerSummaries_,
            &GridFooterSummaries::update);
    layout_ = new GridLayoutMemory(this, columns_, view_->header());
    shownColumns_ = new GridShownColumns(this, view_, rows_.get(), layout_, {filterRow_, footer_});
    copying_ = new GridCopying(columns_, group_, view_, this);
    exporting_ = new GridExporting(this, view_, report);
    navigator_ = new RecordNavigator(this);
    editing_ = new GridEditing(
        {dataset_, readOnly_, rows_.get(), view_, currentRow_, link_, navigator_, this, report}, this);
    pasting_ = new GridPasting(
        {dataset_, readOnly_, columns_, rows_.get(), view_, currentRow_, link_, this, report}, this);

    connect(currentRow_, &GridCurrentRow::changeEnded, this, [this] {
        updateNavigator();
        // The declared sums follow by themselves; the figures the user chose are worked out again.
        if (footerSummaries_->hasChosenSummaries()) footerSummaries_->update();
    });
    connect(currentRow_, &GridCurrentRow::focusSettled, this, &DataGrid::updateNavigator);
    // When the dataset moves to another row, the view's current row follows before the navigator
    // updates.
    connect(dataset_, &Dataset::currentRowChanged, this, [this] {
        currentRow_->syncViewToDataset();
        updateNavigator();
    });
    connect(dataset_, &Dataset::stateChanged, this, &DataGrid::updateNavigator);

    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // No menu appears where the click maps to no dataset row, that is, where datasetRow is
        // negative.
        const int row = datasetRow(view_->indexAt(pos));
        if (row >= 0) popUp(createRowMenu(row, this), view_->viewport()->mapToGlobal(pos));
    });
    QHeaderView* header = view_->header();
    connect(header, &QHeaderView::customContextMenuRequested, this, [this, header](const QPoint& pos) {
        const int column = header->logicalIndexAt(pos);
        // No menu appears outside any section, where logicalIndexAt gives -1.
        if (column >= 0) popUp(createHeaderMenu(column, this), header->mapToGlobal(pos));
    });

    // The view takes all spare height of the pane; the parts above and below it keep their own
    // heights.
    auto* pane = new QWidget(this);
    auto* paneLayout = new QVBoxLayout(pane);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    paneLayout->setSpacing(0);
    paneLayout->addWidget(groupPanel_);
    paneLayout->addWidget(find_->panel());
    paneLayout->addWidget(filterRow_);
    paneLayout->addWidget(view_, 1);
    paneLayout->addWidget(footer_);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(0, 0, 0, 0);
    bar->addWidget(navigator_, 1);
    bar->addWidget(exporting_->button());
    paneLayout->addLayout(bar);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (declaration.detail) {
        const GridDetail& d = *declaration.detail;
        detail_ = new DataGrid(d.grid, this);
        detail_->setObjectName(QStringLiteral("detail"));
        // The detail's layout memory is attached to this grid's, so the two are saved and restored
        // together.
        layout_->addDetail(detail_->layout_);
        link_->linkDetail(detail_->link_, dataset_->requireField(d.masterField),
                          d.grid.dataset->requireField(d.detailField));
        // The detail's errors go through this grid's reportError, so one errorOccurred connection
        // on the master covers both.
        connect(detail_, &DataGrid::errorOccurred, this, &DataGrid::reportError);
        auto* splitter = new QSplitter(Qt::Vertical, this);
        splitter->addWidget(pane);
        splitter->addWidget(detail_);
        splitter->setStretchFactor(0, 3);
        // The master pane takes 3 parts of the spare height to the detail's 2.
        splitter->setStretchFactor(1, 2);
        layout->addWidget(splitter);
    } else {
        layout->addWidget(pane);
    }
    // Focus given to the grid goes on to the view.
    setFocusProxy(view_);

    // The first footer figures, the view's current row taken from the dataset's, and the navigator
    // are set once every part exists; later changes arrive through the connections above.
    footerSummaries_->update();
    currentRow_->syncViewToDataset();
    updateNavigator();
}

DataGrid::~DataGrid() {
    // The detail goes first, while its layout can still be saved under this grid's key.
    delete detail_;
    layout_->saveIfPending();
    // An editor left open is dropped, not written: closing the window would otherwise commit it into a
    // dataset whose grid is half gone.
    view_->revertEditor();
    delegate_->setHighlight({}); // the view repaints while it goes, after this grid's parts
    // The datasets outlive the grid; their signals must not reach its parts while they go.
    disconnect(dataset_, nullptr, this, nullptr);
    disconnect(dataset_, nullptr, currentRow_, nullptr);
    // The master-detail link is cut last, after the dataset's signals to this grid and to
    // currentRow_ are gone.
    link_->unlink();
}

void DataGrid::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Work that needs the grid on screen is done on each show: the saved layout, restored only on
    // the first show, and any footer figures and scrolling that were put off.
    layout_->restoreOnFirstShow();
    footerSummaries_->updateIfPutOff();
    currentRow_->scrollIfPutOff();
}

void DataGrid::reportError(const QString& message) {
    // When something listens on errorOccurred the message goes there; otherwise the grid shows it
    // itself.
    if (isSignalConnected(QMetaMethod::fromSignal(&DataGrid::errorOccurred)))
        emit errorOccurred(message);
    else
        QMessageBox::critical(this, QApplication::applicationDisplayName(), message);
}

void DataGrid::updateNavigator() {
    editing_->updateNavigator();
    // The export button follows whether the dataset is open.
    exporting_->updateButton(dataset_->isOpen());
}

// ---- forwards to the parts --------------------------------------------------------------------------

bool DataGrid::isReadOnly() const {
    return readOnly_;
}
int DataGrid::columnOf(const QString& field) const {
    return columns_->columnOfField(field);
}
QModelIndex DataGrid::viewIndex(int datasetRow, int column) const {
    return rows_->viewIndex(datasetRow, column);
}
int DataGrid::datasetRow(const QModelIndex& index) const {
    return rows_->datasetRow(index);
}
QList<int> DataGrid::selectedRows() const {
    return rows_->selectedRows();
}

void DataGrid::moveFirst() {
    editing_->moveFirst();
}
void DataGrid::movePrior() {
    editing_->movePrior();
}
void DataGrid::moveNext() {
    editing_->moveNext();
}
void DataGrid::moveLast() {
    editing_->moveLast();
}
void DataGrid::insertRecord() {
    editing_->insertRecord();
}
void DataGrid::deleteRecords() {
    editing_->deleteRecords();
}
void DataGrid::editRecord() {
    editing_->editRecord();
}
void DataGrid::postRecord() {
    editing_->postRecord();
}
void DataGrid::cancelRecord() {
    editing_->cancelRecord();
}
void DataGrid::refreshRecords() {
    editing_->refreshRecords();
}
void DataGrid::setConfirmDelete(bool on) {
    editing_->setConfirmDelete(on);
}
QMenu* DataGrid::createRowMenu(int row, QWidget* parent) {
    return editing_->createRowMenu(row, parent);
}
void DataGrid::putBackAsPrepared(int row) {
    editing_->putBackAsPrepared(row);
}

void DataGrid::cycleSort(int column) {
    sorting_->cycleSort(column);
}
void DataGrid::cycleSortKey(int column) {
    sorting_->cycleSortKey(column);
}
void DataGrid::sortByColumn(int column, Qt::SortOrder order) {
    sorting_->sortByColumn(column, order);
}
void DataGrid::groupByColumn(int column) {
    grouping_->groupByColumn(column);
}
void DataGrid::ungroupColumn(int column) {
    grouping_->ungroupColumn(column);
}
QList<int> DataGrid::groupColumns() const {
    return grouping_->groupColumns();
}
void DataGrid::expandAllGroups() {
    grouping_->expandAllGroups();
}
void DataGrid::collapseAllGroups() {
    grouping_->collapseAllGroups();
}
void DataGrid::setFilterText(int column, const QString& text) {
    // The text goes into the filter row's editor rather than straight to filter_, so the filter
    // row shows what is filtered.
    filterRow_->editor(column)->setText(text);
}

void DataGrid::setColumnHidden(int column, bool hidden) {
    shownColumns_->setColumnHidden(column, hidden);
}
bool DataGrid::isColumnHidden(int column) const {
    return shownColumns_->isColumnHidden(column);
}
QList<int> DataGrid::shownColumns() const {
    return rows_->shownColumns();
}
ColumnChooser* DataGrid::showColumnChooser() {
    return shownColumns_->showColumnChooser();
}
void DataGrid::bestFit(int column) {
    shownColumns_->bestFit(column);
}

FindPanel* DataGrid::findPanel() const {
    return find_->panel();
}
void DataGrid::openFind() {
    find_->open();
}
bool DataGrid::isFindMatch(const QModelIndex& index) const {
    return find_ && find_->isMatch(index); // the view paints before the find panel is made
}
int DataGrid::findMatchCount() const {
    return find_->matchCount();
}
void DataGrid::findNext(int step) {
    find_->next(step);
}

void DataGrid::paste() {
    pasting_->paste();
}
bool DataGrid::pasteText(const QString& text) {
    return pasting_->pasteText(text);
}

void DataGrid::exportCsv(const QString& path) const {
    exporting_->exportCsv(path);
}
void DataGrid::exportXlsx(const QString& path) const {
    exporting_->exportXlsx(path);
}
void DataGrid::savePdf(const QString& path) const {
    exporting_->savePdf(path);
}
void DataGrid::print() {
    exporting_->print();
}
QToolButton* DataGrid::exportButton() const {
    return exporting_->button();
}

void DataGrid::setColumnSummary(int column, Summary summary) {
    footerSummaries_->setColumnSummary(column, summary);
}
DataGrid::Summary DataGrid::columnSummary(int column) const {
    return footerSummaries_->columnSummary(column);
}
QMenu* DataGrid::createFooterMenu(int column, QWidget* parent) {
    return footerSummaries_->createFooterMenu(column, parent);
}
QString DataGrid::footerText(const QString& field) const {
    return footerSummaries_->footerText(field);
}
QString DataGrid::footerLabel() const {
    return footerSummaries_->footerLabel();
}

QString DataGrid::selectionText() const {
    return copying_->selectionText();
}
void DataGrid::copySelection() const {
    copying_->copySelection();
}

QMenu* DataGrid::createHeaderMenu(int column, QWidget* parent) {
    // The header menu is built by a free function that is given the grid and its grouping part.
    return grid::createHeaderMenu(*this, *grouping_, column, parent);
}

void DataGrid::saveLayout() const {
    layout_->save();
}
void DataGrid::restoreLayout() {
    layout_->restore();
}

} // namespace vantrel::grid
