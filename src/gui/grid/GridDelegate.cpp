#include "grid/GridDelegate.h"

#include "grid/GridColumnsModel.h"
#include "grid/GridGroupModel.h"
#include "grid/GridValues.h"
#include "grid/LookupIndex.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolTip>
#include <QTreeView>

namespace vantrel::grid {

DateEditor::DateEditor(QWidget* parent) : QDateEdit(parent) {
    setObjectName(QStringLiteral("dateEditor"));
    setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    setCalendarPopup(true);
    setFrame(false);
    // The date edit reads its text as it changes and puts a text that names no day back to its last date;
    // here the text is read once, when stored, and a day that does not exist is refused saying so.
    disconnect(lineEdit(), nullptr, this, nullptr);
}

QString DateEditor::text() const {
    return lineEdit()->text();
}

void DateEditor::setText(const QString& text) {
    const QDate day = QDate::fromString(text, Qt::ISODate);
    if (day.isValid()) setDate(day); // where the calendar opens
    lineEdit()->setText(text);       // also empty, or a text that names no day, as it is
}

// A date edit puts its date's text back when shown and when it gets the focus: the text stays as it was.
void DateEditor::showEvent(QShowEvent* event) {
    const QString kept = text();
    QDateEdit::showEvent(event);
    lineEdit()->setText(kept);
}

void DateEditor::focusInEvent(QFocusEvent* event) {
    const QString kept = text();
    QDateEdit::focusInEvent(event);
    lineEdit()->setText(kept);
}

// Only a real day in the shown form is complete; any other text may still become one and is judged when
// stored, never corrected.
QValidator::State DateEditor::validate(QString& input, int&) const {
    const QDate day = QDate::fromString(input, Qt::ISODate);
    return day.isValid() && day.toString(Qt::ISODate) == input ? QValidator::Acceptable
                                                               : QValidator::Intermediate;
}

void DateEditor::fixup(QString&) const {}

// Keys edit the text as in a line edit, not section by section; the arrows step the date. Enter is the
// grid's, which stores the text as typed.
void DateEditor::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return QDateEdit::keyPressEvent(event);
    default:
        return QAbstractSpinBox::keyPressEvent(event);
    }
}

GridDelegate::GridDelegate(const GridColumnsModel* columns, QObject* parent)
    : QStyledItemDelegate(parent), columns_(columns) {}

QWidget* GridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                    const QModelIndex& index) const {
    const LookupIndex* lookup = columns_->lookup(index.column());
    if (!lookup && columns_->input(index.column()) == ColumnInput::Date) {
        auto* edit = new DateEditor(parent);
        editor_ = edit;
        return edit;
    }
    if (!lookup) {
        auto* edit = new QLineEdit(parent);
        edit->setFrame(false);
        editor_ = edit;
        return edit;
    }
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QStringLiteral("lookupEditor"));
    // The list's listed fields, in their order: the first is what the closed box and the cell show.
    std::vector<GridColumn> listed;
    for (const QString& f : lookup->listFields())
        listed.emplace_back(f);
    auto* listModel = new GridColumnsModel(lookup->list(), listed, true, combo);
    auto* popup = new QTreeView(combo);
    popup->setRootIsDecorated(false);
    popup->setUniformRowHeights(true);
    popup->setAllColumnsShowFocus(true);
    popup->header()->setStretchLastSection(true);
    combo->setModel(listModel);
    combo->setView(popup);
    combo->setModelColumn(0);
    popup->header()->resizeSections(QHeaderView::ResizeToContents);
    popup->setMinimumWidth(popup->header()->length() + 24);
    // Choosing an entry writes it at once, as a drop-down of a grid does.
    connect(combo, &QComboBox::activated, this,
            [this, combo] { emit const_cast<GridDelegate*>(this)->commitData(combo); });
    editor_ = combo;
    return combo;
}

void GridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    const QVariant value = index.data(Qt::EditRole);
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        combo->setCurrentIndex(columns_->lookup(index.column())->rowOf(value));
    } else if (auto* date = dynamic_cast<DateEditor*>(editor)) {
        date->setText(grid::displayText(value));
    } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        edit->setText(columns_->editText(index.column(), value));
        edit->selectAll();
    }
}

void GridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        const int row = combo->currentIndex();
        if (row >= 0) model->setData(index, columns_->lookup(index.column())->keyAt(row), Qt::EditRole);
    } else if (auto* date = dynamic_cast<DateEditor*>(editor)) {
        model->setData(index, date->text(), Qt::EditRole);
    } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        model->setData(index, edit->text(), Qt::EditRole);
    }
}

QColor GridDelegate::findMark(const QPalette& palette) {
    // A pale amber under dark text, a deep one under light text: readable in light and dark palettes.
    return palette.color(QPalette::Base).lightness() < 128 ? QColor(120, 96, 20) : QColor(255, 226, 110);
}

QColor GridDelegate::editedMark(const QPalette& palette) {
    // A quarter of the highlight over the base: the cell keeps the base's lightness, so the text keeps
    // its contrast in light and dark palettes alike, and the tint follows the user's accent colour.
    const QColor base = palette.color(QPalette::Base), mark = palette.color(QPalette::Highlight);
    const auto mix = [](int under, int over) { return (3 * under + over) / 4; };
    return QColor(mix(base.red(), mark.red()), mix(base.green(), mark.green()),
                  mix(base.blue(), mark.blue()));
}

void GridDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    if (isMatch_ && isMatch_(index))
        option->backgroundBrush = findMark(option->palette);
    else if (index.data(GridColumnsModel::EditedRole).toBool())
        option->backgroundBrush = editedMark(option->palette);
}

QString GridDelegate::toolTipFor(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    if (index.data(GridGroupModel::IsGroupRole).toBool()) return {};
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    if (opt.text.isEmpty()) return {};
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const bool cut = opt.text.contains(QLatin1Char('\n')) ||
                     opt.fontMetrics.horizontalAdvance(opt.text) > textRect.width() - 2 * margin;
    return cut ? opt.text : QString();
}

bool GridDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                             const QModelIndex& index) {
    if (event->type() != QEvent::ToolTip) return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString text = toolTipFor(option, index);
    if (text.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
        return false;
    }
    QToolTip::showText(event->globalPos(), text, view->viewport(), option.rect);
    return true;
}

QSize GridDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // A group row's text spans the whole row: it must not widen the first column at a best fit.
    if (index.data(GridGroupModel::IsGroupRole).toBool()) size.setWidth(0);
    size.setHeight(size.height() + 4);
    return size;
}

} // namespace vantrel::grid
