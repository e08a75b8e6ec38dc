/*
 * Builds a GridSnapshot of a DataGrid: the title, today's date, the shown columns in the header's
 * visual order, then the lines from a depth-first walk of the group model, then the footer. Each
 * data line maps its group-model index through the group model and the filter model back to a
 * columns-model row, and reads that row's cells. Helpers choose a typed value for each cell and
 * find the caption of the place a grid sits in.
 */
#include "grid/GridSnapshot.h"

#include "grid/DataGrid.h"
#include "grid/GridColumnsModel.h"
#include "grid/GridFilterModel.h"
#include "grid/GridFooter.h"
#include "grid/GridGroupModel.h"
#include "grid/GridView.h"

#include <QDate>
#include <QDateTime>
#include <QGroupBox>
#include <QHeaderView>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTabWidget>

#include <functional>

namespace vantrel::grid {

namespace {

// Empty plain text gives an invalid value. Lookup columns keep their text. Amount columns are
// parsed from the plain text as a double, and keep the text when it is no number ("1234.50" gives
// 1234.5). Other columns follow their edit-role type: integers widen to qlonglong, floats to
// double, and dates and bools stay as they are.
QVariant typedValue(const GridColumnsModel& m, const QModelIndex& i) {
    const QString plain = i.data(GridColumnsModel::PlainTextRole).toString();
    if (plain.isEmpty()) return {};
    if (m.lookup(i.column())) return plain;
    if (m.isAmount(i.column())) {
        bool ok = false;
        const double d = plain.toDouble(&ok);
        return ok ? QVariant(d) : QVariant(plain);
    }
    const QVariant raw = i.data(Qt::EditRole);
    switch (raw.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return raw.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float:
        return raw.toDouble();
    case QMetaType::QDate:
    case QMetaType::QDateTime:
    case QMetaType::Bool:
        return raw;
    default:
        return plain; // texts stay texts, even when they look like numbers (codes, VAT numbers)
    }
}

// A caption as people read it: without the '&' that marks its access key.
QString withoutAccessKey(QString caption) {
    // The pattern keeps the character after each '&', so "&Orders" reads "Orders" and "&&"
    // collapses to a single '&'.
    static const QRegularExpression marker(QStringLiteral("&(.)"));
    return caption.replace(marker, QStringLiteral("\\1"));
}

// The caption of the place `w` sits in: the nearest tab page's tab text or group box's title.
QString placeCaption(const QWidget& w) {
    // Walks up the parents, with `child` one step below `parent`. A QTabWidget holds its pages in
    // an inner QStackedWidget, so the tab index is looked up on the stacked widget's parent. Group
    // boxes with an empty title are passed over.
    for (const QWidget *child = &w, *parent = w.parentWidget(); parent;
         child = parent, parent = parent->parentWidget()) {
        if (const auto* box = qobject_cast<const QGroupBox*>(parent); box && !box->title().isEmpty())
            return withoutAccessKey(box->title());
        if (qobject_cast<const QStackedWidget*>(parent))
            if (const auto* tabs = qobject_cast<const QTabWidget*>(parent->parentWidget()))
                if (const int i = tabs->indexOf(const_cast<QWidget*>(child)); i >= 0)
                    return withoutAccessKey(tabs->tabText(i));
    }
    return {};
}

} // namespace

QString gridTitle(const DataGrid& grid) {
    if (!grid.windowTitle().isEmpty()) return grid.windowTitle();
    if (const QString place = placeCaption(grid); !place.isEmpty()) return place;
    return grid.objectName();
}

GridSnapshot snapshotOf(const DataGrid& grid) {
    GridSnapshot s;
    s.title = gridTitle(grid);
    s.day = QDate::currentDate();
    const GridColumnsModel& m = *grid.columnsModel();
    const QHeaderView* header = grid.view()->header();
    QList<int> shownColumns;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int c = header->logicalIndex(visual);
        if (header->isSectionHidden(c)) continue;
        shownColumns.append(c);
        // Alignment is read from the first row's cell, so with no rows only amount columns count
        // as right-aligned.
        const QVariant align = m.index(0, c).data(Qt::TextAlignmentRole);
        s.columns.append({m.headerData(c, Qt::Horizontal).toString(), m.isAmount(c),
                          m.isAmount(c) || (align.isValid() && (align.toInt() & Qt::AlignRight)),
                          header->sectionSize(c)});
    }

    const GridGroupModel& g = *grid.groupModel();
    // std::function lets the lambda call itself for nested groups. Each group line comes just
    // before its children at level + 1, whether the group is expanded or not.
    std::function<void(const QModelIndex&, int)> walk = [&](const QModelIndex& parent, int level) {
        for (int r = 0; r < g.rowCount(parent); ++r) {
            const QModelIndex i = g.index(r, 0, parent);
            if (g.isGroup(i)) {
                s.lines.append({GridSnapshot::Line::Group, level, i.data().toString(), {}});
                walk(i, level + 1);
                continue;
            }
            const int row = grid.filterModel()->mapToSource(g.mapToSource(i)).row();
            GridSnapshot::Line line{GridSnapshot::Line::Data, level, {}, {}};
            for (int c : std::as_const(shownColumns)) {
                const QModelIndex cell = m.index(row, c);
                line.cells.append({typedValue(m, cell), cell.data(GridColumnsModel::PlainTextRole).toString(),
                                   cell.data(Qt::DisplayRole).toString()});
            }
            s.lines.append(line);
        }
    };
    walk({}, 0);

    const QList<GridFooter::Item>& items = grid.footer()->items();
    if (!items.isEmpty()) {
        GridSnapshot::Line footer{GridSnapshot::Line::Footer, 0, grid.footer()->label(), {}};
        QStringList free;
        for (int c : std::as_const(shownColumns)) {
            GridSnapshot::Cell cell;
            // When several items name the same column, the last one wins.
            for (const GridFooter::Item& item : items)
                if (item.column == c) {
                    bool ok = false;
                    const double d = item.plain.toDouble(&ok);
                    cell = {ok ? QVariant(d) : QVariant(item.plain), item.plain, item.text};
                }
            footer.cells.append(cell);
        }
        for (const GridFooter::Item& item : items)
            if (item.column < 0) free.append(item.caption + QStringLiteral(": ") + item.plain);
        if (!free.isEmpty()) footer.text += QStringLiteral(" - ") + free.join(QStringLiteral(", "));
        // The label goes into the first column when no figure is there, else on a line of its own.
        if (!footer.cells.isEmpty() && footer.cells.front().plain.isEmpty()) {
            footer.cells.front() = {footer.text, footer.text, footer.text};
            footer.text.clear();
        } else if (!footer.cells.isEmpty()) {
            s.lines.append({GridSnapshot::Line::Footer, 0, footer.text, {}});
            footer.text.clear();
        }
        // When no column is shown, neither branch above runs and the label stays in this line's
        // text.
        s.lines.append(footer);
    }
    return s;
}

} // namespace vantrel::grid
