#include "grid/DataGrid.h"

#include "Dataset.h"
#include "Error.h"
#include "grid/FilterRow.h"
#include "grid/GridColumnsModel.h"
#include "grid/GridDelegate.h"
#include "grid/GridFilterModel.h"
#include "grid/GridFooter.h"
#include "grid/GridGroupModel.h"
#include "grid/GridSums.h"
#include "grid/GridValues.h"
#include "grid/GridView.h"
#include "grid/GroupPanel.h"
#include "grid/RecordNavigator.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMetaMethod>
#include <QSettings>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

namespace vantrel::grid {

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
        connect(m, &QAbstractItemModel::modelReset, this, &DataGrid::endChange);
        connect(m, &QAbstractItemModel::layoutChanged, this, &DataGrid::endChange);
    };
    bracketBegin(dataset_);
    connect(dataset_, &Dataset::dataChanged, this, &DataGrid::beginChange);

    sums_ = new GridSums(dataset_, declaration.sums, this); // before the models: see GridSums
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
    connect(view_, &GridView::copyRequested, this, &DataGrid::copySelection);
    connect(view_, &GridView::selectRowsRequested, this, &DataGrid::selectWholeRows);
    connect(view_, &QTreeView::expanded, this,
            [this](const QModelIndex& i) { expanded_.insert(group_->groupPath(i)); });
    connect(view_, &QTreeView::collapsed, this,
            [this](const QModelIndex& i) { expanded_.remove(group_->groupPath(i)); });
    connect(group_, &QAbstractItemModel::modelReset, this, &DataGrid::restoreExpansion);

    QHeaderView* header = view_->header();
    connect(header, &QHeaderView::sectionClicked, this, &DataGrid::cycleSort);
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
    connect(filterRow_, &FilterRow::filterChanged, this,
            [this](int column, const QString& text) { filter_->setColumnFilter(column, text); });

    footer_ = new GridFooter(view_, this);
    footer_->setVisible(sums_->count() > 0);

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
    paneLayout->addWidget(filterRow_);
    paneLayout->addWidget(view_, 1);
    paneLayout->addWidget(footer_);
    paneLayout->addWidget(navigator_);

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
    if (busy_ == 0) {
        syncViewToDataset();
        updateNavigator();
    }
}

// Focuses the dataset's current row in the view (expanding its groups), unless it is focused already.
void DataGrid::syncViewToDataset() {
    if (busy_ > 0 || syncing_) return;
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
    view_->scrollTo(target);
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
    if (readOnly_) return;
    view_->commitEditor();
    const int focused = datasetRow(view_->currentIndex());
    guarded([&] {
        if (focused >= 0 && focused != dataset_->currentRow()) dataset_->setCurrentRow(focused);
        dataset_->insert();
        // A detail row belongs to the focused master row, unless the table's own rule linked it already.
        if (master_ && master_->currentRow() >= 0) {
            const QVariant link = master_->valueAt(master_->currentRow(), masterField_);
            if (keyText(dataset_->value(detailField_)) != keyText(link))
                dataset_->setValue(detailField_, link);
        }
    });
    syncViewToDataset();
    view_->setFocus();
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
    navigator_->setButtonEnabled(RecordNavigator::Insert, open && !readOnly_);
    navigator_->setButtonEnabled(RecordNavigator::Delete, hasRow && !readOnly_);
    navigator_->setButtonEnabled(RecordNavigator::Edit, hasRow && !readOnly_ && !editing);
    navigator_->setButtonEnabled(RecordNavigator::Post, editing);
    navigator_->setButtonEnabled(RecordNavigator::Cancel, editing);
    navigator_->setButtonEnabled(RecordNavigator::Refresh, open);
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

void DataGrid::updateLink() {
    const int row = master_->currentRow();
    filter_->setLink(dataset_, detailField_, row < 0 ? QVariant() : master_->valueAt(row, masterField_));
    updateNavigator();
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
    if (sums_->count() == 0) return;
    const QList<int> selected = selectedRows();
    const bool bySelection = selected.size() > 1;
    QList<GridFooter::Item> items;
    for (int s = 0; s < sums_->count(); ++s) {
        qint64 total = sums_->total(s);
        if (bySelection) {
            total = 0;
            for (int row : selected)
                if (auto a = sums_->amount(row, s)) total += *a;
        }
        const GridSum& decl = sums_->declaration(s);
        items.append({decl.underColumn ? columnOf(decl.field) : -1, decl.field, sums_->format(s, total)});
    }
    footer_->setItems(items);
}

QString DataGrid::footerText(const QString& field) const {
    for (const GridFooter::Item& i : footer_->items())
        if (i.caption.compare(field, Qt::CaseInsensitive) == 0) return i.text;
    return {};
}

// ---- sorting, grouping, filtering -------------------------------------------------------------------

void DataGrid::cycleSort(int column) {
    if (filter_->sortColumn() != column)
        sortByColumn(column, Qt::AscendingOrder);
    else if (filter_->sortOrder() == Qt::AscendingOrder)
        sortByColumn(column, Qt::DescendingOrder);
    else
        sortByColumn(-1, Qt::AscendingOrder);
}

void DataGrid::sortByColumn(int column, Qt::SortOrder order) {
    filter_->sort(column, order);
    view_->header()->setSortIndicatorShown(column >= 0);
    view_->header()->setSortIndicator(column, order);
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
        rows[path][i.column()] = i.data(Qt::DisplayRole).toString();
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
    auto add = [&](const QString& name, const QString& text, auto slot) {
        QAction* a = menu->addAction(text);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    add(QStringLiteral("actionSortAscending"), tr("Sort ascending"),
        [this, column] { sortByColumn(column, Qt::AscendingOrder); });
    add(QStringLiteral("actionSortDescending"), tr("Sort descending"),
        [this, column] { sortByColumn(column, Qt::DescendingOrder); });
    add(QStringLiteral("actionClearSorting"), tr("Clear sorting"), [this] {
        sortByColumn(-1, Qt::AscendingOrder);
    })->setEnabled(filter_->sortColumn() >= 0);
    menu->addSeparator();
    if (levels_.contains(column))
        add(QStringLiteral("actionUngroup"), tr("Remove from grouping"),
            [this, column] { ungroupColumn(column); });
    else
        add(QStringLiteral("actionGroupBy"), tr("Group by this column"),
            [this, column] { groupByColumn(column); });
    add(QStringLiteral("actionClearGrouping"), tr("Clear grouping"), [this] {
        levels_.clear();
        applyGrouping();
    })->setEnabled(!levels_.isEmpty());
    return menu;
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
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        fields.append(columns_->fieldName(logical));
        widths.append(header->sectionSize(logical));
    }
    QSettings settings;
    settings.beginGroup(key);
    settings.setValue(QStringLiteral("fields"), fields);
    settings.setValue(QStringLiteral("widths"), widths);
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
    layoutRestored_ = true;
    if (detail_) detail_->restoreLayout();
}

void DataGrid::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!layoutRestored_ && !masterGrid_) restoreLayout();
}

} // namespace vantrel::grid
