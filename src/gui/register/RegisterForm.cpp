/*
 * Builds the shared frame of a register window: a fixed-height panel above a data grid over the
 * borrowed table, a Window menu with Close, and the helpers each subclass uses to put a key
 * display and bound editors on the panel. The constructor has to run first, because the helpers
 * create their widgets on Panel and bind them through Binding, and both are made there. The grid's
 * navigator is taken out of the grid and reparented to the panel, and newPanelLayout then puts it
 * at the right of the key row. Showing restores the remembered geometry once per window, and every
 * hide saves it.
 */
#include "register/RegisterForm.h"

#include "app/ErrorGuard.h"
#include "app/WindowMemory.h"
#include "grid/DataGrid.h"
#include "grid/RecordNavigator.h"
#include "register/FieldBinding.h"
#include "register/RegisterTable.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace vantrel::reg {

// Creating the QVBoxLayout with Panel as its parent installs it as the panel's layout. A subclass
// therefore calls this once, after making its parts, and then appends its own rows. In the top row
// the stretch pushes the navigator to the right edge, past the key caption and display.
QVBoxLayout* TRegisterForm::newPanelLayout(QLabel* idCaption, QLabel* idDisplay) {
    auto* panel = new QVBoxLayout(Panel);
    panel->setContentsMargins(8, 4, 8, 4);
    panel->setSpacing(0);
    auto* top = new QHBoxLayout;
    top->addWidget(idCaption);
    top->addSpacing(8);
    top->addWidget(idDisplay);
    top->addStretch(1);
    top->addWidget(Navigator);
    panel->addLayout(top);
    panel->addSpacing(4);
    return panel;
}

// Only field and width are set, and every other GridColumn member keeps its default;
// registerColumn("riskname", 228) gives a riskname column 228 pixels wide.
grid::GridColumn registerColumn(const char* field, int width) {
    grid::GridColumn column;
    column.field = QLatin1String(field);
    column.width = width;
    return column;
}

TRegisterForm::TRegisterForm(RegisterTable& table, const Shape& shape, QWidget* parent)
    : QMainWindow(parent, Qt::Window), table_(table) {
    const QString name = QLatin1String(shape.name);
    setObjectName(name);
    setWindowTitle(name);
    setFont(QFont(QStringLiteral("Tahoma"), 8));

    auto* client = new QWidget(this);
    auto* layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Panel = new QWidget(client);
    Panel->setObjectName(QStringLiteral("Panel1"));
    // The panel's height is fixed, and the grid is added with stretch 1, so the grid takes all
    // extra height when the window grows.
    Panel->setFixedHeight(shape.panelHeight);
    layout->addWidget(Panel);

    grid::GridDeclaration declaration;
    // The grid and FieldBinding are both given table_, so the grid rows and the panel's bound
    // widgets work on one dataset object.
    declaration.dataset = &table_;
    declaration.columns = shape.columns;
    Grid = new grid::DataGrid(declaration, client);
    Grid->setObjectName(name + QStringLiteral("Grid")); // also the key of its remembered column layout
    // Grid errors are shown by app::reportError with this window as the dialog's parent.
    connect(Grid, &grid::DataGrid::errorOccurred, this,
            [this](const QString& message) { app::reportError(this, message); });
    layout->addWidget(Grid, 1);
    setCentralWidget(client);

    // One navigator per window, on the panel; it still acts through the grid.
    Navigator = Grid->navigator();
    // The navigator may sit in a layout of its holder inside the grid. It is taken out of that
    // layout before it is reparented to the panel, where newPanelLayout later places it.
    if (QWidget* holder = Navigator->parentWidget(); holder && holder->layout())
        holder->layout()->removeWidget(Navigator);
    Navigator->setParent(Panel);

    // Binding has to exist before newIdDisplay and newEditor, which bind through it, so subclasses
    // call those only from their own constructor body.
    Binding = new FieldBinding(table_, this);

    Window1 = menuBar()->addMenu(QStringLiteral("&Window"));
    Window1->setObjectName(QStringLiteral("Window1"));
    Close1 = Window1->addAction(QStringLiteral("&Close"));
    Close1->setObjectName(QStringLiteral("Close1"));
    connect(Close1, &QAction::triggered, this, &TRegisterForm::Close1Click);

    // The menu bar's hinted height is added to the Shape's client height, so the area below the
    // menu keeps that height; 462 plus a 20-pixel menu bar gives a 482-pixel window.
    resize(shape.client.width(), shape.client.height() + menuBar()->sizeHint().height());
}

void TRegisterForm::Close1Click() {
    close();
}

QLabel* TRegisterForm::newCaption(const char* name, const char* text) {
    auto* caption = new QLabel(QLatin1String(text), Panel);
    caption->setObjectName(QLatin1String(name));
    return caption;
}

// The display is named after the table plus "id" and bound to the key field, looked up by the key
// field's index. It can be selected with the mouse but cannot be edited.
QLabel* TRegisterForm::newIdDisplay() {
    auto* display = new QLabel(Panel);
    display->setObjectName(table_.name() + QStringLiteral("id"));
    QFont bold = display->font();
    bold.setBold(true);
    display->setFont(bold);
    display->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Binding->bind(display, table_.fieldName(RegisterTable::keyField));
    return display;
}

// The template is defined only in this file, so only the two explicit instantiations below exist
// for other files to link against.
template <class Editor> Editor* TRegisterForm::newEditor(const char* field) {
    auto* editor = new Editor(Panel);
    editor->setObjectName(table_.name() + QLatin1String(field));
    Binding->bind(editor, QLatin1String(field));
    return editor;
}

template QLineEdit* TRegisterForm::newEditor<QLineEdit>(const char*);
template QPlainTextEdit* TRegisterForm::newEditor<QPlainTextEdit>(const char*);

// restored_ limits the restore to the first show. A window hidden and shown again keeps the
// geometry it had, which hideEvent has already saved.
void TRegisterForm::showEvent(QShowEvent* event) {
    if (!restored_) {
        restored_ = true;
        app::restoreWindow(this);
    }
    QMainWindow::showEvent(event);
}

// The geometry is saved on every hide, and that includes the close that Close1Click triggers.
void TRegisterForm::hideEvent(QHideEvent* event) {
    app::saveWindow(this);
    QMainWindow::hideEvent(event);
}

} // namespace vantrel::reg
