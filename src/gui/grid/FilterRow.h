#pragma once
// The filter row between a grid's header and its rows: one line edit per column, kept over its header
// section as columns are resized, moved, hidden or scrolled. What is typed goes to the grid's filter model
// (see GridFilterModel for the forms a condition may take). The editors are out of the Tab chain:
// Ctrl+Shift+F in the rows reaches the focused column's, Enter goes back to the rows.

#include <QWidget>

#include <vector>

class QHeaderView;
class QLineEdit;
class QTreeView;

namespace vantrel::grid {

class FilterRow : public QWidget {
    Q_OBJECT
public:
    // `fields` name the columns (editor object names are "filter_<field>").
    FilterRow(QTreeView* view, const QStringList& fields, QWidget* parent = nullptr);

    QLineEdit* editor(int column) const { return editors_[static_cast<size_t>(column)]; }
    // Ctrl+Shift+F in the rows: the filter of `column` takes the focus.
    void focusColumn(int column);
    QSize sizeHint() const override;

Q_SIGNALS:
    void filterChanged(int column, const QString& text);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void place();

    QTreeView* view_;
    std::vector<QLineEdit*> editors_;
};

} // namespace vantrel::grid
