/*
 * Builds the footer's items from the declared sums and the per-column summaries the user chose,
 * then gives them to GridFooter together with the label. update rebuilds everything from scratch.
 * It runs on totalsChanged and after each choice from the menu, and updateIfPutOff runs it again
 * for a grid that was hidden at the last call. chosen_ holds only departures from a column's
 * default, which is Sum where a sum is declared under the column and None elsewhere. The figures
 * cover the selected rows when more than one row is selected, and otherwise every row the filter
 * model keeps.
 */
#include "grid/GridFooterSummaries.h"

#include "grid/GridColumnsModel.h"
#include "grid/GridFilterModel.h"
#include "grid/GridFooter.h"
#include "grid/GridGuard.h"
#include "grid/GridRows.h"
#include "grid/GridSums.h"
#include "grid/GridValues.h"

#include <QHash>
#include <QMenu>
#include <QWidget>

#include <utility>

namespace vantrel::grid {

GridFooterSummaries::GridFooterSummaries(GridSums* sums, const GridColumnsModel* columns,
                                         const GridFilterModel* filter, GridFooter* footer,
                                         const GridRows* rows, QWidget* grid)
    : QObject(grid), sums_(sums), columns_(columns), filter_(filter), footer_(footer), rows_(rows),
      grid_(grid) {
    connect(sums_, &GridSums::totalsChanged, this, &GridFooterSummaries::update);
    connect(footer_, &GridFooter::menuRequested, this, [this](int column, const QPoint& globalPos) {
        // A click outside every column gives -1 and opens no menu. WA_DeleteOnClose frees the
        // popup once it closes.
        if (column < 0) return;
        QMenu* menu = createFooterMenu(column, grid_);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(globalPos);
    });
}

void GridFooterSummaries::update() {
    // A hidden grid's footer is brought up to date when it is shown: its figures may cost a walk of every
    // row.
    updateWhenShown_ = !grid_->isVisible();
    if (updateWhenShown_) return;
    // Sums to be worked out over every row (the rows were replaced) wait for the next turn of the event
    // loop: the view lays out the same rows in this one, and the two pauses do not add up. Meanwhile the
    // footer shows no figures rather than those of the rows that went.
    if (sums_->isStale()) {
        inNextTurn(this, queued_, [this] {
            // The queued step works the sums out and then runs update again to show them.
            sums_->makeCurrent();
            update();
        });
        // The items keep their columns but lose their texts. The footer therefore keeps its number
        // of lines and its height while it waits.
        QList<GridFooter::Item> waiting = footer_->items();
        for (GridFooter::Item& i : waiting)
            i.text = i.plain = QString();
        footer_->setItems(waiting);
        return;
    }
    const QList<int> selected = rows_->selectedRows();
    // A single selected row counts as no selection, so the footer keeps showing the totals of
    // every shown row.
    const bool bySelection = selected.size() > 1;
    QList<GridFooter::Item> items;
    for (int s = 0; s < sums_->count(); ++s) {
        const GridSum& decl = sums_->declaration(s);
        const int named = columns_->columnOfField(decl.field); // names a sum tied to no column
        // A sum not declared under a column becomes a free item (-1). Its named column still
        // supplies the header caption that labels it.
        const int column = decl.underColumn ? named : -1;
        // A chosen entry of any kind replaces the declared sum, so a choice of None leaves that
        // column empty.
        if (column >= 0 && chosen_.contains(column)) continue; // the user chose another figure there
        qint64 total = sums_->total(s);
        if (bySelection) {
            total = 0;
            for (int row : selected)
                if (auto a = sums_->amount(row, s)) total += *a;
        }
        const QString plainText = sums_->format(s, total);
        // The shown text is in the locale's form, and the plain text is kept for files.
        items.append({column, decl.field, localeNumber(plainText, QLocale()), plainText,
                      named >= 0 ? columns_->headerData(named, Qt::Horizontal).toString() : QString()});
    }
    if (!chosen_.isEmpty()) {
        // The chosen figures cover the same rows as the sums: the selected ones, or all shown.
        QList<int> rows = selected;
        if (!bySelection) {
            rows.clear();
            // Mapping each proxy row to its source row gives the kept rows in the order shown.
            for (int r = 0; r < filter_->rowCount(); ++r)
                rows.append(filter_->mapToSource(filter_->index(r, 0)).row());
        }
        static const QHash<GridSummary, QString> prefixes{{GridSummary::Count, tr("Count: ")},
                                                          {GridSummary::Average, tr("Avg: ")},
                                                          {GridSummary::Minimum, tr("Min: ")},
                                                          {GridSummary::Maximum, tr("Max: ")}};
        for (auto it = chosen_.cbegin(); it != chosen_.cend(); ++it) {
            if (it.value() == GridSummary::None) continue;
            const QString plainText = summaryOf(*columns_, it.key(), it.value(), rows);
            // Minimum and Maximum keep the text summaryOf gives. Count and Average get the
            // locale's number formatting.
            const bool number = it.value() != GridSummary::Minimum && it.value() != GridSummary::Maximum;
            const QString shownText = number ? localeNumber(plainText, QLocale()) : plainText;
            items.append({it.key(), columns_->fieldName(it.key()), prefixes.value(it.value()) + shownText,
                          plainText, QString()});
        }
    }
    footer_->setItems(items);
    footer_->setLabel(bySelection ? tr("Selected (%1 rows)").arg(selected.size()) : tr("Total"));
    footer_->setVisible(!items.isEmpty());
}

void GridFooterSummaries::updateIfPutOff() {
    if (updateWhenShown_) update();
}

bool GridFooterSummaries::isDeclaredUnder(int column) const {
    for (int s = 0; s < sums_->count(); ++s)
        if (sums_->declaration(s).underColumn &&
            columns_->columnOfField(sums_->declaration(s).field) == column)
            return true;
    return false;
}

void GridFooterSummaries::setColumnSummary(int column, GridSummary summary) {
    // Columns outside the model are ignored.
    if (column < 0 || column >= columns_->columnCount()) return;
    const bool declared = isDeclaredUnder(column);
    // Choosing the default removes the entry: Sum under a declared sum, or None where none is
    // declared. This keeps hasChosenSummaries and the footer's figures true to actual departures.
    if ((declared && summary == GridSummary::Sum) || (!declared && summary == GridSummary::None))
        chosen_.remove(column);
    else
        chosen_[column] = summary;
    update();
}

GridSummary GridFooterSummaries::columnSummary(int column) const {
    if (chosen_.contains(column)) return chosen_.value(column);
    return isDeclaredUnder(column) ? GridSummary::Sum : GridSummary::None;
}

QMenu* GridFooterSummaries::createFooterMenu(int column, QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("footerMenu"));
    static const std::pair<GridSummary, const char*> choices[] = {
        {GridSummary::Sum, QT_TR_NOOP("Sum")},         {GridSummary::Count, QT_TR_NOOP("Count")},
        {GridSummary::Average, QT_TR_NOOP("Average")}, {GridSummary::Minimum, QT_TR_NOOP("Minimum")},
        {GridSummary::Maximum, QT_TR_NOOP("Maximum")}, {GridSummary::None, QT_TR_NOOP("None")}};
    const GridSummary now = columnSummary(column);
    for (const auto& [summary, text] : choices) {
        QAction* a = menu->addAction(tr(text));
        // The name comes from the untranslated text, such as "summaryAverage", so it stays the
        // same in every language.
        a->setObjectName(QStringLiteral("summary") + QLatin1String(text));
        a->setCheckable(true);
        a->setChecked(summary == now);
        connect(a, &QAction::triggered, this,
                [this, column, summary = summary] { setColumnSummary(column, summary); });
    }
    return menu;
}

QString GridFooterSummaries::footerLabel() const {
    return footer_->label();
}

QString GridFooterSummaries::footerText(const QString& field) const {
    for (const GridFooter::Item& i : footer_->items())
        if (i.caption.compare(field, Qt::CaseInsensitive) == 0) return i.text;
    return {};
}

} // namespace vantrel::grid
