/*
 * Fills the window's status bar with five labels. A GridStatus object keeps the rows and selection
 * labels in step with the last DataGrid that took the focus. It does this by reconnecting to that
 * grid's filter model and selection model whenever the focus moves to a different grid. The other
 * three labels change only when the window calls showEditedCount, showLastFile or showConnections.
 */
#include "app/MainStatusBar.h"

#include "app/MainF.h"
#include "data/DataF.h"
#include "grid/DataGrid.h"
#include "grid/GridFilterModel.h"
#include "grid/GridView.h"

#include <QApplication>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPointer>
#include <QStatusBar>

namespace vantrel::app {

namespace {

// Shows the rows and the selection of the grid that last had the focus.
class GridStatus : public QObject {
public:
    GridStatus(QLabel& rows, QLabel& selection, QObject* parent)
        : QObject(parent), rows_(rows), selection_(selection) {}

    // When the grid is the same one, only a redraw happens. When it is a new grid, the old grid's
    // connections are cut first, so a grid left behind no longer writes to the labels.
    void follow(grid::DataGrid* g) {
        if (g != grid_) {
            for (const QMetaObject::Connection& c : std::as_const(connections_))
                disconnect(c);
            grid_ = g;
            const auto update = [this] { show(); };
            // The rows counted are those of the filter model, which are the rows left after
            // filtering.
            QAbstractItemModel* shown = g->filterModel();
            connections_ = {
                connect(shown, &QAbstractItemModel::rowsInserted, this, update),
                connect(shown, &QAbstractItemModel::rowsRemoved, this, update),
                connect(shown, &QAbstractItemModel::modelReset, this, update),
                connect(shown, &QAbstractItemModel::layoutChanged, this, update),
                connect(g->view()->selectionModel(), &QItemSelectionModel::selectionChanged, this, update)};
        }
        // The labels are redrawn on every call, so returning the focus to the same grid also
        // refreshes them.
        show();
    }

private:
    void show() {
        // The QPointer becomes null once the followed grid is destroyed. After that, the labels
        // keep their last text.
        if (!grid_) return;
        // For example, with 300 records and a filter that leaves 12, the label reads "12 of 300
        // rows".
        const int all = grid_->dataset()->recordCount(), shown = grid_->filterModel()->rowCount();
        rows_.setText(QStringLiteral("%1 of %2 rows").arg(shown).arg(all));
        const qsizetype selected = grid_->selectedRows().size();
        // The label has text only when two or more rows are selected. With zero or one selected
        // row it is cleared.
        selection_.setText(selected > 1 ? QStringLiteral("%1 selected").arg(selected) : QString());
    }

    QLabel& rows_;
    QLabel& selection_;
    QPointer<grid::DataGrid> grid_;
    QList<QMetaObject::Connection> connections_;
};

} // namespace

void buildStatusBar(TMainForm& w) {
    // Each label is parented to the window, which owns it.
    const auto label = [&w](const char* name) {
        auto* l = new QLabel(&w);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    w.StatusRows = label("StatusRows");
    w.StatusSelection = label("StatusSelection");
    w.StatusEdited = label("StatusEdited");
    w.StatusFile = label("StatusFile");
    w.StatusConnection = label("StatusConnection");
    // Rows and selection go into the normal section on the left. The other three are permanent
    // widgets, which temporary messages do not cover.
    w.statusBar()->addWidget(w.StatusRows);
    w.statusBar()->addWidget(w.StatusSelection);
    w.statusBar()->addPermanentWidget(w.StatusEdited);
    w.statusBar()->addPermanentWidget(w.StatusFile);
    w.statusBar()->addPermanentWidget(w.StatusConnection);
    // The window cuts this connection first when it goes (its grids go after it).
    auto* status = new GridStatus(*w.StatusRows, *w.StatusSelection, &w);
    QObject::connect(qApp, &QApplication::focusChanged, &w, [status](QWidget*, QWidget* now) {
        // The loop walks up the parents of the widget that now has the focus and follows the first
        // DataGrid it finds. When the focus moves outside any grid, or to no widget at all, the
        // last grid stays shown.
        for (QWidget* x = now; x; x = x->parentWidget())
            if (auto* g = qobject_cast<grid::DataGrid*>(x)) return status->follow(g);
    });
}

void showEditedCount(QLabel& label, StagingData& data) {
    int rows = 0;
    // The count is the sum of editedRowCount() over all data tables.
    for (const StagingTable* table : data.dataTables())
        rows += table->editedRowCount();
    // With 0 edited rows the label is empty, with 1 it reads "1 edited row", and with 4 it reads
    // "4 edited rows".
    label.setText(rows == 0   ? QString()
                  : rows == 1 ? QStringLiteral("1 edited row")
                              : QStringLiteral("%1 edited rows").arg(rows));
    label.setToolTip(QStringLiteral("Rows changed since the tables were prepared or imported; the "
                                    "grids tint their cells, and a row's context menu puts it back."));
}

void showLastFile(QLabel& label, const QString& what, const QString& fileName) {
    // The label shows only the file's name, while the tooltip carries its absolute path.
    label.setText(what + QFileInfo(fileName).fileName());
    label.setToolTip(QFileInfo(fileName).absoluteFilePath());
}

void showConnections(QLabel& label, bool emsConnected, bool registerConnected) {
    const auto state = [](bool connected) { return connected ? u"connected"_qs : u"not connected"_qs; };
    label.setText(QStringLiteral("eMS: %1; register: %2").arg(state(emsConnected), state(registerConnected)));
}

} // namespace vantrel::app
