#include "grid/GridDelegate.h"

#include "grid/GridColumnsModel.h"
#include "grid/GridValues.h"
#include "grid/LookupIndex.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QTreeView>

namespace vantrel::grid {

GridDelegate::GridDelegate(const GridColumnsModel* columns, QObject* parent)
    : QStyledItemDelegate(parent), columns_(columns) {}

QWidget* GridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                    const QModelIndex& index) const {
    const LookupIndex* lookup = columns_->lookup(index.column());
    if (!lookup) {
        auto* edit = new QLineEdit(parent);
        edit->setFrame(false);
        editor_ = edit;
        return edit;
    }
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QStringLiteral("lookupEditor"));
    // The list's listed fields, in their order: the first is what the closed box and the cell show.
    std::vector<GridColumn> listed;
    for (const QString& f : lookup->listFields())
        listed.emplace_back(f);
    auto* listModel = new GridColumnsModel(lookup->list(), listed, true, combo);
    auto* popup = new QTreeView(combo);
    popup->setRootIsDecorated(false);
    popup->setUniformRowHeights(true);
    popup->setAllColumnsShowFocus(true);
    popup->header()->setStretchLastSection(true);
    combo->setModel(listModel);
    combo->setView(popup);
    combo->setModelColumn(0);
    popup->header()->resizeSections(QHeaderView::ResizeToContents);
    popup->setMinimumWidth(popup->header()->length() + 24);
    // Choosing an entry writes it at once, as a drop-down of a grid does.
    connect(combo, &QComboBox::activated, this,
            [this, combo] { emit const_cast<GridDelegate*>(this)->commitData(combo); });
    editor_ = combo;
    return combo;
}

void GridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    const QVariant value = index.data(Qt::EditRole);
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        combo->setCurrentIndex(columns_->lookup(index.column())->rowOf(value));
    } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        edit->setText(grid::displayText(value));
        edit->selectAll();
    }
}

void GridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        const int row = combo->currentIndex();
        if (row >= 0) model->setData(index, columns_->lookup(index.column())->keyAt(row), Qt::EditRole);
    } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        model->setData(index, edit->text(), Qt::EditRole);
    }
}

QSize GridDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(size.height() + 4);
    return size;
}

} // namespace vantrel::grid
