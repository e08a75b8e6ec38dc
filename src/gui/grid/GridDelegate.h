#pragma once
// Cell editors of the data grid: a line edit for plain columns (the dataset converts the text to the
// field's type, so no spin box rounds an amount), and a drop-down listing the list table's listed fields
// for lookup columns, which writes the chosen row's key. Remembers the open editor, so that the
// navigator's post and cancel can finish or drop it. Paints the cells the find panel matches on a
// marked background, and shows the whole text of a cut-off cell as its tooltip.

#include <QColor>
#include <QPalette>
#include <QPointer>
#include <QStyledItemDelegate>

#include <functional>

namespace vantrel::grid {

class GridColumnsModel;

class GridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    GridDelegate(const GridColumnsModel* columns, QObject* parent = nullptr);

    QWidget* openEditor() const { return editor_; }
    void setHighlight(std::function<bool(const QModelIndex&)> isMatch) { isMatch_ = std::move(isMatch); }
    // The background of a cell the find panel marks, in `palette`.
    static QColor findMark(const QPalette& palette);
    // The tooltip a cell shows: its whole text when the cell cuts it off, else nothing.
    QString toolTipFor(const QStyleOptionViewItem& option, const QModelIndex& index) const;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    // A little taller than the text, so the row's grid line never covers an underscore or a descender.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    const GridColumnsModel* columns_;
    mutable QPointer<QWidget> editor_;
    std::function<bool(const QModelIndex&)> isMatch_;
};

} // namespace vantrel::grid
