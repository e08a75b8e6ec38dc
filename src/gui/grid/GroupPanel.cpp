/*
 * Shows the grid's grouping levels as a row of boxes and turns column-header drops and box buttons
 * into requests. setLevels rebuilds the boxes from the list it is given. The panel never changes
 * its levels by itself: a drop only emits groupRequested and a box button only emits
 * ungroupRequested, and the boxes change when setLevels is called again. A drop is accepted only
 * when its mime data names this panel's grid id.
 */
#include "grid/GroupPanel.h"

#include "grid/GridView.h"

#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QToolButton>

namespace vantrel::grid {

GroupPanel::GroupPanel(quintptr gridId, QWidget* parent) : QFrame(parent), gridId_(gridId) {
    setObjectName(QStringLiteral("groupPanel"));
    setAcceptDrops(true);
    setFrameShape(QFrame::StyledPanel);
    setBackgroundRole(QPalette::Dark);
    layout_ = new QHBoxLayout(this);
    layout_->setContentsMargins(4, 3, 4, 3);
    layout_->setSpacing(6);
    hint_ = new QLabel(tr("Drag a column header here to group by that column"), this);
    hint_->setForegroundRole(QPalette::PlaceholderText);
    layout_->addWidget(hint_);
    layout_->addStretch(1);
}

void GroupPanel::setLevels(const QList<Level>& levels) {
    // Deleted later: this may run inside the click of one of these boxes' buttons.
    for (QWidget* box : std::as_const(boxes_)) {
        layout_->removeWidget(box);
        box->hide();
        box->deleteLater();
    }
    boxes_.clear();
    hint_->setVisible(levels.isEmpty());
    int position = 0;
    for (const Level& level : levels) {
        auto* box = new QFrame(this);
        box->setObjectName(QStringLiteral("group_") + level.field);
        box->setFrameShape(QFrame::StyledPanel);
        box->setAutoFillBackground(true);
        box->setBackgroundRole(QPalette::Button);
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(6, 1, 1, 1);
        row->setSpacing(2);
        row->addWidget(new QLabel(level.caption, box));
        auto* remove = new QToolButton(box);
        remove->setObjectName(QStringLiteral("ungroup_") + level.field);
        remove->setText(QStringLiteral("x"));
        remove->setToolTip(tr("Remove from grouping"));
        remove->setAutoRaise(true);
        const int column = level.column;
        // The column is captured by value, so each button emits the column of the level it was
        // built for, even after later calls rebuild the boxes.
        connect(remove, &QToolButton::clicked, this, [this, column] { emit ungroupRequested(column); });
        row->addWidget(remove);
        // The hint sits at layout index 0 and the stretch follows it. Pre-increment puts the first
        // box at index 1 and each next one after it, so two levels land at 1 and 2 and the stretch
        // stays last.
        layout_->insertWidget(++position, box);
        boxes_.append(box);
    }
}

int GroupPanel::droppedColumn(const QMimeData* mime) const {
    if (!mime || !mime->hasFormat(GridView::columnMimeType())) return -1;
    const QList<QByteArray> parts = mime->data(GridView::columnMimeType()).split(':');
    // A column dragged from another grid is refused. For grid id 42, "42:3" gives column 3 while
    // "7:3" gives -1.
    if (parts.size() != 2 || parts[0].toULongLong() != gridId_) return -1;
    bool ok = false;
    const int column = parts[1].toInt(&ok);
    return ok ? column : -1;
}

void GroupPanel::dragEnterEvent(QDragEnterEvent* event) {
    if (droppedColumn(event->mimeData()) >= 0) event->acceptProposedAction();
}

void GroupPanel::dragMoveEvent(QDragMoveEvent* event) {
    if (droppedColumn(event->mimeData()) >= 0) event->acceptProposedAction();
}

void GroupPanel::dropEvent(QDropEvent* event) {
    const int column = droppedColumn(event->mimeData());
    if (column < 0) return;
    event->acceptProposedAction();
    emit groupRequested(column);
}

} // namespace vantrel::grid
