/*
 * Builds tab-separated text from a grid view's selection and widens a selection to whole rows,
 * both driven by the view's requests. selectionText gathers the selected leaf cells keyed by their
 * row path in the group tree, orders the columns as the header shows them, and writes a caption
 * line followed by one line per row. copySelection puts that text on the clipboard.
 */
#include "grid/GridCopying.h"

#include "grid/GridColumnsModel.h"
#include "grid/GridGroupModel.h"
#include "grid/GridView.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QSet>

#include <algorithm>
#include <map>
#include <vector>

namespace vantrel::grid {

namespace {
// Quotes a cell only when it holds a tab, line break or quote, doubling inner quotes: a"b becomes
// "a""b".
QString spreadsheetCell(const QString& text) {
    if (!text.contains(QLatin1Char('\t')) && !text.contains(QLatin1Char('\n')) &&
        !text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('"')))
        return text;
    QString quoted = text;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}
} // namespace

GridCopying::GridCopying(const GridColumnsModel* columns, const GridGroupModel* group, GridView* view,
                         QObject* parent)
    : QObject(parent), columns_(columns), group_(group), view_(view) {
    connect(view_, &GridView::copyRequested, this, &GridCopying::copySelection);
    connect(view_, &GridView::selectRowsRequested, this, &GridCopying::selectWholeRows);
}

void GridCopying::selectWholeRows() {
    QItemSelection rows;
    // Each range is stretched from column 0 to the last column under the same parent, so rows
    // widen within their own level.
    for (const QItemSelectionRange& range : view_->selectionModel()->selection())
        rows.select(group_->index(range.top(), 0, range.parent()),
                    group_->index(range.bottom(), group_->columnCount() - 1, range.parent()));
    // Select adds to the current selection, which the widened ranges already contain.
    view_->selectionModel()->select(rows, QItemSelectionModel::Select);
}

QString GridCopying::selectionText() const {
    // Rows in the order shown (by their path in the tree), columns in the order shown.
    std::map<std::vector<int>, std::map<int, QString>> rows;
    QSet<int> columns;
    for (const QModelIndex& i : view_->selectionModel()->selectedIndexes()) {
        if (group_->isGroup(i) || view_->header()->isSectionHidden(i.column())) continue;
        // Row numbers from the top level down, e.g. [2,0] for the first row under the third group;
        // the map orders these paths in tree order.
        std::vector<int> path;
        for (QModelIndex p = i; p.isValid(); p = p.parent())
            path.insert(path.begin(), p.row());
        // The plain text keeps amounts free of locale grouping.
        rows[path][i.column()] = i.data(GridColumnsModel::PlainTextRole).toString();
        columns.insert(i.column());
    }
    if (rows.empty()) return {};
    // A QSet has no order; sorting by visual index follows moved header sections.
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
            // A row lacking one of the selected columns gets an empty cell, so the columns stay
            // aligned.
            line.append(it == cells.end() ? QString() : spreadsheetCell(it->second));
        }
        lines.append(line.join(QLatin1Char('\t')));
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void GridCopying::copySelection() const {
    const QString text = selectionText();
    // An empty selection leaves the clipboard as it was.
    if (!text.isEmpty()) QApplication::clipboard()->setText(text);
}

} // namespace vantrel::grid
