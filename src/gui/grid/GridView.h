#pragma once
// The rows of a data grid: a tree view (group rows expand and collapse) with uniform row heights and no
// widget per row. It turns the desktop keys into the grid's commands (Insert, Delete, Enter, Escape,
// Ctrl+C, Ctrl+V, Ctrl+F, Ctrl+Shift+F, Shift+Space), moves from cell to cell along the row with Tab while
// editing, and starts dragging a column header when it is pulled up out of the header, towards the group
// panel.

#include <QTreeView>

namespace vantrel::grid {

class GridDelegate;

class GridView : public QTreeView {
    Q_OBJECT
public:
    // Mime type of a dragged column: "<grid id>:<column>".
    static QString columnMimeType() { return QStringLiteral("application/x-vantrel-grid-column"); }

    GridView(quintptr gridId, QWidget* parent = nullptr);

    void setGridDelegate(GridDelegate* delegate);
    bool isEditing() const { return state() == EditingState; }
    QWidget* openEditor() const; // the cell editor while editing, else null
    // Writes the open editor's value into the model (a failure is reported by the model) and closes it.
    void commitEditor();
    void revertEditor();

Q_SIGNALS:
    void insertRequested();
    void deleteRequested();
    void cancelRequested();
    void postRequested(); // Enter outside a cell editor: store the row being edited
    void copyRequested();
    void pasteRequested();
    void findRequested();
    void filterRequested(); // Ctrl+Shift+F: the focused column's filter
    void selectRowsRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // Tab and Shift+Tab while editing: the next or previous shown cell of the row (a tree view's own moves
    // are to the rows below and above).
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void mousePressEvent(QMouseEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    quintptr gridId_;
    GridDelegate* delegate_ = nullptr;
    void drawGridLines(QPainter* painter, const QRect& row) const;
    QRect arrowRect(const QModelIndex& group, const QRect& row) const;

    int pressedSection_ = -1;
};

} // namespace vantrel::grid
