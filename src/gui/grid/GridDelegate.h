#pragma once
// Cell editors of the data grid: a line edit for plain columns (the columns model reads the text as the
// user's locale or the files write it, so no spin box rounds an amount), a date edit with a calendar for
// date columns, and a drop-down listing the list table's listed fields
// for lookup columns, which writes the chosen row's key. Remembers the open editor, so that the
// navigator's post and cancel can finish or drop it. Paints the cells the find panel matches on a
// marked background and the cells edited since the rows were prepared or imported on a tinted one (both
// from the palette), and shows the whole text of a cut-off cell as its tooltip.

#include <QColor>
#include <QDateEdit>
#include <QPalette>
#include <QPointer>
#include <QStyledItemDelegate>

#include <functional>

namespace vantrel::grid {

class GridColumnsModel;

// A date cell's editor: a date edit with a calendar pop-up whose text may also be typed freely (yyyy-mm-dd,
// or the locale's short form), so that a day that does not exist is refused with a message when stored
// instead of being quietly made another day, as a date edit does. Object name "dateEditor".
class DateEditor : public QDateEdit {
public:
    explicit DateEditor(QWidget* parent = nullptr);
    // The text as typed.
    QString text() const;
    void setText(const QString& text);

protected:
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
};

class GridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    GridDelegate(const GridColumnsModel* columns, QObject* parent = nullptr);

    QWidget* openEditor() const { return editor_; }
    void setHighlight(std::function<bool(const QModelIndex&)> isMatch) { isMatch_ = std::move(isMatch); }
    // The background of a cell the find panel marks, in `palette`.
    static QColor findMark(const QPalette& palette);
    // The background of a cell edited since its rows were prepared or imported, in `palette`.
    static QColor editedMark(const QPalette& palette);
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
