#pragma once
// The frame the register's three editing windows share: caption and object name, client size, font
// Tahoma 8 point, a top panel of a fixed height across the window, below it the data grid over the
// window's table (the table itself is the data source the grid and the panel bind to), and the menu
// "&Window" with "&Close", which hides the window and leaves its table open. The grid's record navigator
// moves to the panel, where each window places it. Grid errors go to the error guard's dialog.
//
// A register window is a top-level window even with a parent; it borrows its table, which must outlive it.

#include "grid/GridDeclaration.h"

#include <QMainWindow>

#include <vector>

class QAction;
class QLabel;
class QMenu;

namespace vantrel::grid {
class DataGrid;
class RecordNavigator;
} // namespace vantrel::grid

class QVBoxLayout;

namespace vantrel::reg {

class FieldBinding;
class RegisterTable;

class TRegisterForm : public QMainWindow {
    Q_OBJECT
public:
    RegisterTable& table() const { return table_; }

    void Close1Click(); // hides the window

    QWidget* Panel;                   // the top panel
    grid::DataGrid* Grid;             // the grid below it
    grid::RecordNavigator* Navigator; // the grid's navigator, placed on the panel
    QMenu* Window1;
    QAction* Close1;

protected:
    struct Shape {
        const char* name; // object name and caption
        QSize client;
        int panelHeight;
        std::vector<grid::GridColumn> columns;
    };
    TRegisterForm(RegisterTable& table, const Shape& shape, QWidget* parent);

    // Parts for the panel, which each window lays out: a named caption; the bold read-only display of the
    // key, named "<dataset>id"; an editor bound to a field, named "<dataset><field>" ("Risksriskname").
    QLabel* newCaption(const char* name, const char* text);
    QLabel* newIdDisplay();
    template <class Editor> Editor* newEditor(const char* field);
    // The panel's layout, begun with the key's row: its caption, its display and the record navigator.
    QVBoxLayout* newPanelLayout(QLabel* idCaption, QLabel* idDisplay);

    FieldBinding* Binding;

    // The window comes back where, and as large as, the user left it (see app/WindowMemory.h).
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool restored_ = false;
    RegisterTable& table_;
};

// A grid column of a register window: the field and its width in pixels.
grid::GridColumn registerColumn(const char* field, int width);

} // namespace vantrel::reg
