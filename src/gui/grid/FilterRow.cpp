/*
 * Builds one line edit per field, in field order, and lays each over the header section of the
 * same logical column in the tree view. Each editor reports its text through filterChanged with
 * its column, and Enter hands the focus back to the view. place() runs again whenever a section is
 * resized or moved, the header's geometry changes, the view scrolls sideways, or the row itself is
 * resized or shown. Editors whose section is hidden or lies wholly outside the viewport are
 * hidden, and the others are clipped to the viewport's width.
 */
#include "grid/FilterRow.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QTreeView>

namespace vantrel::grid {

FilterRow::FilterRow(QTreeView* view, const QStringList& fields, QWidget* parent)
    : QWidget(parent), view_(view) {
    setObjectName(QStringLiteral("filterRow"));
    for (int column = 0; column < fields.size(); ++column) {
        auto* edit = new QLineEdit(this);
        // The editor's index in editors_ is its logical column, the same as the field's index in
        // `fields`.
        edit->setObjectName(QStringLiteral("filter_") + fields[column]);
        edit->setPlaceholderText(tr("Filter (Ctrl+Shift+F)"));
        edit->setClearButtonEnabled(true);
        // Out of the Tab chain, which goes from the rows to the next control; reached by a click or the
        // shortcut, and Enter goes back to the rows.
        edit->setFocusPolicy(Qt::ClickFocus);
        connect(edit, &QLineEdit::returnPressed, view_, [this] { view_->setFocus(); });
        edit->setToolTip(tr("Text: cells containing it. =, <>, <, <=, >, >= followed by a value: cells equal "
                            "to it, different, less or greater (as numbers where both are numbers)."));
        // Each editor captures its own column by value. Every edit is forwarded unchanged,
        // including the empty text left by the clear button.
        connect(edit, &QLineEdit::textChanged, this,
                [this, column](const QString& t) { emit filterChanged(column, t); });
        editors_.push_back(edit);
    }
    QHeaderView* header = view_->header();
    // All four sources can move a section relative to the viewport, so each of them triggers a
    // full re-placement.
    connect(header, &QHeaderView::sectionResized, this, &FilterRow::place);
    connect(header, &QHeaderView::sectionMoved, this, &FilterRow::place);
    connect(header, &QHeaderView::geometriesChanged, this, &FilterRow::place);
    connect(view_->horizontalScrollBar(), &QScrollBar::valueChanged, this, &FilterRow::place);
}

void FilterRow::focusColumn(int column) {
    // A negative column or one past the last editor does nothing.
    if (column >= 0 && column < static_cast<int>(editors_.size()))
        editor(column)->setFocus(Qt::ShortcutFocusReason);
}

QSize FilterRow::sizeHint() const {
    // The height is taken from the first editor, so a row with no fields asks for no height at
    // all.
    const int h = editors_.empty() ? 0 : editors_.front()->sizeHint().height();
    return {view_->sizeHint().width(), h};
}

void FilterRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void FilterRow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    place();
}

// Each editor sits exactly over its column: the header's section position, mapped from the view's
// viewport into this widget.
void FilterRow::place() {
    QHeaderView* header = view_->header();
    // This is the viewport's origin in this widget's coordinates. It shifts the viewport-relative
    // section positions by the view's frame and by any offset between the two widgets.
    const int left = mapFromGlobal(view_->viewport()->mapToGlobal(QPoint(0, 0))).x();
    const int viewportWidth = view_->viewport()->width();
    for (size_t column = 0; column < editors_.size(); ++column) {
        QLineEdit* edit = editors_[column];
        const int logical = static_cast<int>(column);
        // The position already includes the horizontal scroll, so a section scrolled to the left
        // has a negative x.
        const int x = header->sectionViewportPosition(logical);
        const int w = header->sectionSize(logical);
        // For example, with a viewport 500 wide, a section at x = -30 with width 100 is shown,
        // clipped to 0..70, and placed at left + 0 with width 70.
        const bool shown = !header->isSectionHidden(logical) && x + w > 0 && x < viewportWidth;
        edit->setVisible(shown);
        if (!shown) continue;
        const int x0 = std::max(x, 0), x1 = std::min(x + w, viewportWidth);
        edit->setGeometry(left + x0, 0, x1 - x0, height());
    }
}

} // namespace vantrel::grid
