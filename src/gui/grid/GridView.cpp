/*
 * A tree view set up as a flat, cell-selecting grid. Outside editing, keys are turned into request
 * signals, and Tab moves skip hidden columns in visual order. Group rows from the group model are
 * painted as full-width bars with their own arrow, and data rows get grid lines. A filter on the
 * header's viewport lets a column be pulled out of the header as mime data naming this grid and
 * the column. The delegate is kept so that its open editor can be found, committed or reverted.
 */
#include "grid/GridView.h"

#include "grid/GridDelegate.h"
#include "grid/GridGroupModel.h"

#include <QApplication>
#include <QDrag>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QStyleOptionFocusRect>

namespace vantrel::grid {

GridView::GridView(quintptr gridId, QWidget* parent) : QTreeView(parent), gridId_(gridId) {
    // Uniform heights let the view skip measuring each row, which matters for large datasets.
    setUniformRowHeights(true);
    setRootIsDecorated(false);
    setAlternatingRowColors(true);
    setSelectionMode(ExtendedSelection);
    setSelectionBehavior(SelectItems);
    setAllColumnsShowFocus(false);
    setExpandsOnDoubleClick(true);
    // AnyKeyPressed starts editing on typing, but only for keys that keyPressEvent passes on to
    // QTreeView.
    setEditTriggers(DoubleClicked | EditKeyPressed | AnyKeyPressed);
    header()->setSectionsMovable(true);
    header()->setSectionsClickable(true);
    header()->setSortIndicatorShown(false);
    header()->setStretchLastSection(false);
    header()->setFirstSectionMovable(true);
    header()->setContextMenuPolicy(Qt::CustomContextMenu);
    // The filter sits on the viewport, where the header gets its mouse events, for the drag-out in
    // eventFilter.
    header()->viewport()->installEventFilter(this);
    // Data rows are not indented, so that their cells line up under the header whatever the grouping;
    // group rows draw their own arrow, indented by their level.
    setIndentation(0);
}

void GridView::setGridDelegate(GridDelegate* delegate) {
    delegate_ = delegate;
    setItemDelegate(delegate);
}

QWidget* GridView::openEditor() const {
    // Null when nothing is being edited or no delegate was set.
    return isEditing() && delegate_ ? delegate_->openEditor() : nullptr;
}

void GridView::commitEditor() {
    QWidget* editor = openEditor();
    if (!editor) return;
    // The editor's data is written to the model before the editor closes; NoHint leaves the
    // current cell where it is.
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void GridView::revertEditor() {
    if (QWidget* editor = openEditor()) closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
}

void GridView::keyPressEvent(QKeyEvent* event) {
    if (!isEditing()) {
        // Outside editing, these shortcuts become signals and never reach QTreeView.
        if (event->matches(QKeySequence::Copy)) return emit copyRequested();
        if (event->matches(QKeySequence::Paste)) return emit pasteRequested();
        if (event->matches(QKeySequence::Find)) return emit findRequested();
        if (event->key() == Qt::Key_F && event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier))
            return emit filterRequested();
        const bool plain = event->modifiers() == Qt::NoModifier;
        if (plain && event->key() == Qt::Key_Insert) return emit insertRequested();
        if (plain && event->key() == Qt::Key_Delete) return emit deleteRequested();
        if (plain && event->key() == Qt::Key_Escape) return emit cancelRequested();
        // Enter does not return here: after postRequested the key still goes on to QTreeView.
        if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) emit postRequested();
        if (event->key() == Qt::Key_Space && event->modifiers() == Qt::ShiftModifier)
            return emit selectRowsRequested();
    }
    QTreeView::keyPressEvent(event);
}

QModelIndex GridView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    const QModelIndex at = currentIndex();
    // Only MoveNext and MovePrevious (Tab and Backtab) are taken over; every other move is left to
    // QTreeView.
    if ((action != MoveNext && action != MovePrevious) || !at.isValid())
        return QTreeView::moveCursor(action, modifiers);
    const int step = action == MoveNext ? 1 : -1;
    const QHeaderView* h = header();
    // Steps through visual positions, so moved columns are followed in their shown order. For
    // example, Tab from visual 2 with visual 3 hidden lands on visual 4.
    for (int visual = h->visualIndex(at.column()) + step; visual >= 0 && visual < h->count(); visual += step)
        if (const int column = h->logicalIndex(visual); !h->isSectionHidden(column))
            return at.sibling(at.row(), column);
    return at; // the row's last cell: Enter stores the row
}

// A group row is painted across the whole width: its arrow, then its text (value, count and sums).
// Data rows get light grid lines.
void GridView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                       const QModelIndex& index) const {
    if (!index.data(GridGroupModel::IsGroupRole).toBool()) {
        QTreeView::drawRow(painter, option, index);
        drawGridLines(painter, option.rect);
        return;
    }
    painter->save();
    // The bar starts at x 0 and spans the viewport's width, whatever the row rect covers.
    const QRect row(0, option.rect.y(), viewport()->width(), option.rect.height());
    const bool selected = selectionModel() && selectionModel()->isSelected(index);
    painter->fillRect(row, palette().brush(selected ? QPalette::Highlight : QPalette::Button));
    painter->setPen(palette().color(QPalette::Mid));
    painter->drawLine(row.bottomLeft(), row.bottomRight());
    const QRect branches = arrowRect(index, row);
    QStyleOption arrow;
    arrow.initFrom(this);
    arrow.rect = branches;
    arrow.state = QStyle::State_Children | QStyle::State_Item;
    if (isExpanded(index)) arrow.state |= QStyle::State_Open;
    style()->drawPrimitive(QStyle::PE_IndicatorBranch, &arrow, painter, this);
    QFont bold = font();
    bold.setBold(true);
    painter->setFont(bold);
    painter->setPen(palette().color(selected ? QPalette::HighlightedText : QPalette::ButtonText));
    const QRect text(branches.right() + 4, row.y(), row.right() - branches.right() - 4, row.height());
    painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                      fontMetrics().elidedText(index.data().toString(), Qt::ElideRight, text.width()));
    // The focus frame is drawn by hand because QTreeView does not paint this row; it shows when
    // the current index is in this row.
    if (currentIndex().row() == index.row() && currentIndex().parent() == index.parent() && hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = row.adjusted(1, 0, -1, -1);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, this);
    }
    painter->restore();
}

QRect GridView::arrowRect(const QModelIndex& group, const QRect& row) const {
    int depth = 0;
    // Depth counts the group's ancestors. A top-level group's arrow sits at the first visual
    // column, and each level moves it 18 pixels right: depth 2 starts at x0 + 36.
    for (QModelIndex p = group.parent(); p.isValid(); p = p.parent())
        ++depth;
    const int step = 18;
    // x0 is the first visual column's viewport position, so the arrow scrolls with the columns.
    const int x0 = header()->sectionViewportPosition(header()->logicalIndex(0));
    return {x0 + depth * step, row.y(), step, row.height()};
}

void GridView::mousePressEvent(QMouseEvent* event) {
    const QModelIndex i = indexAt(event->position().toPoint());
    // Only a left press on the arrow toggles the group; any other press goes to QTreeView as
    // usual.
    if (i.isValid() && i.data(GridGroupModel::IsGroupRole).toBool() && event->button() == Qt::LeftButton &&
        arrowRect(i, visualRect(i)).contains(event->position().toPoint())) {
        setExpanded(i, !isExpanded(i));
        return;
    }
    QTreeView::mousePressEvent(event);
}

void GridView::drawGridLines(QPainter* painter, const QRect& row) const {
    painter->save();
    painter->setPen(palette().color(QPalette::Midlight));
    const QHeaderView* h = header();
    for (int visual = 0; visual < h->count(); ++visual) {
        const int logical = h->logicalIndex(visual);
        if (h->isSectionHidden(logical)) continue;
        // The line sits on each shown section's last pixel, so it follows moved columns and
        // horizontal scrolling.
        const int x = h->sectionViewportPosition(logical) + h->sectionSize(logical) - 1;
        painter->drawLine(x, row.top(), x, row.bottom());
    }
    painter->drawLine(0, row.bottom(), viewport()->width(), row.bottom());
    painter->restore();
}

// Pulling a header section up out of the header drags the column (to the group panel); the header's own
// section move is ended first so that it does not stay half done.
bool GridView::eventFilter(QObject* watched, QEvent* event) {
    if (watched != header()->viewport()) return QTreeView::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonPress) {
        auto* e = static_cast<QMouseEvent*>(event);
        // Only a left press records a section; any other press clears it, so the move that follows
        // never starts a drag.
        pressedSection_ =
            e->button() == Qt::LeftButton ? header()->logicalIndexAt(e->position().toPoint()) : -1;
    } else if (event->type() == QEvent::MouseButtonRelease) {
        pressedSection_ = -1;
    } else if (event->type() == QEvent::MouseMove && pressedSection_ >= 0) {
        auto* e = static_cast<QMouseEvent*>(event);
        // The drag starts once the pointer is more than the drag start distance above the header's
        // top: with a distance of 10, at y < -10.
        if (e->position().y() < -QApplication::startDragDistance()) {
            const int column = pressedSection_;
            pressedSection_ = -1;
            // Released away from every section, so that the header does not take it for a click (a sort).
            const QPointF away(-100000, e->position().y());
            QMouseEvent release(QEvent::MouseButtonRelease, away, header()->viewport()->mapToGlobal(away),
                                Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(header()->viewport(), &release);

            auto* mime = new QMimeData;
            // The data is "id:column", with this grid's id and the logical column, so a drop
            // target can tell which grid the column came from.
            mime->setData(columnMimeType(), QByteArray::number(gridId_) + ':' + QByteArray::number(column));
            const QString caption = model()->headerData(column, Qt::Horizontal).toString();
            QPixmap pixmap(header()->sectionSize(column), header()->height());
            pixmap.fill(palette().color(QPalette::Button));
            QPainter painter(&pixmap);
            painter.drawRect(pixmap.rect().adjusted(0, 0, -1, -1));
            painter.drawText(pixmap.rect(), Qt::AlignCenter, caption);
            painter.end();
            auto* drag = new QDrag(this);
            drag->setMimeData(mime);
            drag->setPixmap(pixmap);
            // exec blocks until the drop ends; returning true keeps this move from reaching the
            // header.
            drag->exec(Qt::MoveAction);
            return true;
        }
    }
    return QTreeView::eventFilter(watched, event);
}

} // namespace vantrel::grid
