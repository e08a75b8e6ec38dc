/*
 * Paints a strip under a QTreeView with a bold label, figures aligned under the header's sections,
 * and sums tied to no column. Every position is read from the view's header and viewport at paint
 * time, so the constructor only asks for a repaint when sections resize, move or change geometry,
 * or when the view scrolls sideways. The height comes from lines(): one line when the items are
 * all column figures or all free sums, two lines when there are both, and none when there are no
 * items.
 */
#include "grid/GridFooter.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QTreeView>

namespace vantrel::grid {

GridFooter::GridFooter(QTreeView* view, QWidget* parent) : QWidget(parent), view_(view) {
    setObjectName(QStringLiteral("footer"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    auto repaint = [this] { update(); };
    connect(view_->header(), &QHeaderView::sectionResized, this, repaint);
    connect(view_->header(), &QHeaderView::sectionMoved, this, repaint);
    connect(view_->header(), &QHeaderView::geometriesChanged, this, repaint);
    connect(view_->horizontalScrollBar(), &QScrollBar::valueChanged, this, repaint);
}

void GridFooter::setItems(const QList<Item>& items) {
    const int before = lines();
    items_ = items;
    // The geometry is updated only when the number of lines changes, because that alone changes
    // sizeHint.
    if (lines() != before) updateGeometry();
    update();
}

void GridFooter::setLabel(const QString& label) {
    label_ = label;
    update();
}

// Header section positions are relative to the viewport. This offset places them in footer
// coordinates: with the viewport 20 pixels in, a section at viewport position 100 is drawn at
// x=120.
int GridFooter::viewportLeft() const {
    return mapFromGlobal(view_->viewport()->mapToGlobal(QPoint(0, 0))).x();
}

int GridFooter::columnAt(const QPoint& pos) const {
    // logicalIndexAt gives -1 off every section, and the menu handler ignores that value.
    return view_->header()->logicalIndexAt(pos.x() - viewportLeft());
}

void GridFooter::contextMenuEvent(QContextMenuEvent* event) {
    emit menuRequested(columnAt(event->pos()), event->globalPos());
}

int GridFooter::lines() const {
    bool column = false, free = false;
    for (const Item& i : items_)
        (i.column >= 0 ? column : free) = true;
    return int(column) + int(free);
}

QSize GridFooter::sizeHint() const {
    // Uses the same line height as paintEvent (font height + 6), so two lines give twice that
    // height.
    return {view_->sizeHint().width(), lines() * (fontMetrics().height() + 6)};
}

void GridFooter::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int lineHeight = fontMetrics().height() + 6;
    p.setPen(palette().color(QPalette::Mid));
    p.drawLine(0, 0, width(), 0);
    p.setPen(palette().color(QPalette::ButtonText));
    QHeaderView* header = view_->header();
    const int left = viewportLeft();
    // Clipping to the viewport's span stops the figures of sections scrolled past an edge from
    // being drawn outside it.
    p.setClipRect(left, 0, view_->viewport()->width(), height());
    bool anyColumn = false;
    for (const Item& i : items_)
        anyColumn = anyColumn || i.column >= 0;
    // The label sits at the left of the first line, in bold, so that no figure is read as a total
    // when it covers a selection.
    QFont bold = font();
    bold.setBold(true);
    p.save();
    p.setFont(bold);
    p.drawText(QRect(left + 4, 0, width() - left - 8, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, label_);
    p.restore();
    // The 16 pixels leave a gap after the bold label. This width is used only when the free sums
    // share the first line.
    const int labelWidth = QFontMetrics(bold).horizontalAdvance(label_) + 16;
    for (const Item& i : items_) {
        // Figures of hidden sections and free sums are left out here.
        if (i.column < 0 || header->isSectionHidden(i.column)) continue;
        const QRect r(left + header->sectionViewportPosition(i.column), 0, header->sectionSize(i.column),
                      lineHeight);
        p.drawText(r.adjusted(3, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter, i.text);
    }
    if (const QString free = freeLine(); !free.isEmpty()) {
        // When there are column figures, the free sums take the second line from the left. When
        // there are none, they follow the label on the first line.
        const int indent = anyColumn ? 0 : labelWidth;
        const QRect r(left + indent, anyColumn ? lineHeight : 0, width() - left - indent, lineHeight);
        p.drawText(r.adjusted(4, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter, free);
    }
}

QString GridFooter::freeLine() const {
    QStringList free;
    for (const Item& i : items_)
        if (i.column < 0)
            free.append(tr("Sum of %1: %2").arg(i.label.isEmpty() ? i.caption : i.label, i.text));
    return free.join(QStringLiteral("    "));
}

} // namespace vantrel::grid
