/*
 * Finds the cells whose displayed text contains the find panel's text, ignoring letter case, and
 * moves the focus from one to the next. The constructor wires the panel and the view: a text
 * change or closing the panel recounts the matches and repaints the viewport, next and previous
 * call next with +1 or -1, and the view's find request opens the panel. matches walks the group
 * model depth first, goes into group rows without testing them, and takes each shown column of a
 * data row in turn. next rebuilds that list on each call and wraps at either end.
 */
#include "grid/GridFind.h"

#include "grid/FindPanel.h"
#include "grid/GridGroupModel.h"
#include "grid/GridRows.h"
#include "grid/GridView.h"

#include <functional>

namespace vantrel::grid {

GridFind::GridFind(const GridGroupModel* group, const GridRows* rows, GridView* view, QWidget* grid)
    : QObject(grid), group_(group), rows_(rows), view_(view), panel_(new FindPanel(grid)) {
    panel_->hide();
    connect(panel_, &FindPanel::textChanged, this, &GridFind::updateHighlight);
    connect(panel_, &FindPanel::nextRequested, this, [this] { next(+1); });
    connect(panel_, &FindPanel::previousRequested, this, [this] { next(-1); });
    connect(panel_, &FindPanel::closed, this, [this] {
        updateHighlight();
        view_->setFocus();
    });
    connect(view_, &GridView::findRequested, this, &GridFind::open);
}

void GridFind::open() {
    panel_->open();
    updateHighlight();
}

// Empty text matches nothing, and group rows never match, so group captions are neither
// highlighted nor counted.
bool GridFind::isMatch(const QModelIndex& index) const {
    const QString text = panel_->text();
    return !text.isEmpty() && index.isValid() && !group_->isGroup(index) &&
           index.data(Qt::DisplayRole).toString().contains(text, Qt::CaseInsensitive);
}

QList<QModelIndex> GridFind::matches() const {
    QList<QModelIndex> found;
    if (panel_->text().isEmpty()) return found;
    const QList<int> columns = rows_->shownColumns();
    // Held in a std::function so that the lambda can call itself for the rows inside a group.
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int r = 0; r < group_->rowCount(parent); ++r) {
            const QModelIndex i = group_->index(r, 0, parent);
            if (group_->isGroup(i)) {
                walk(i);
                continue;
            }
            for (int c : columns)
                if (isMatch(i.siblingAtColumn(c))) found.append(i.siblingAtColumn(c));
        }
    };
    walk({});
    return found;
}

void GridFind::updateHighlight() {
    panel_->setMatchCount(matchCount());
    view_->viewport()->update();
}

void GridFind::next(int step) {
    const QList<QModelIndex> found = matches();
    if (found.isEmpty()) return;
    const QModelIndex current = view_->currentIndex();
    qsizetype at = found.indexOf(current);
    // The focused cell is not a match. Example with three matches: if the focused row's first
    // match is at k=1, +1 sets at=0 and lands on index 1, while -1 sets at=1 and lands on index 0.
    // If the focused row has no match, +1 starts from -1 and lands on index 0, and -1 starts from
    // 0 and lands on index 2, the last.
    if (at < 0) {
        at = step > 0 ? -1 : 0;
        const int focusedRow = rows_->datasetRow(current);
        for (qsizetype k = 0; k < found.size() && focusedRow >= 0; ++k)
            if (rows_->datasetRow(found[k]) == focusedRow) {
                at = step > 0 ? k - 1 : k;
                break;
            }
    }
    const qsizetype n = found.size();
    // C++ % keeps the sign of the left operand, so adding n and taking % again maps -1 to n-1.
    rows_->focusCell(found[((at + step) % n + n) % n]);
}

} // namespace vantrel::grid
