/*
 * Applies a one-field equality filter, FIELD='value'. setFilter parses the expression, makes the
 * value a key in the field's type, and installs a visitor over every stored row. When filtering is
 * on, it rebuilds the visible rows. setFiltered switches filtering on and off but keeps the
 * expression. Both reset the model, make the first visible row current and set the eof and bof
 * flags to match.
 */
#include "staging/StagingRows.h"

#include "Error.h"
#include "FilterExpression.h"
#include "staging/FieldValues.h"

namespace vantrel {

using staging::isText;

// ---- the filter FIELD='value' -----------------------------------------------------------------------

QString StagingTable::filterKey(int field, const QString& value) const {
    const FieldDef& def = fieldDef(field);
    try {
        const QVariant v = normalised(field, value);
        // A non-text field given a blank value normalises to no value. It then gets the same key
        // as a value of the wrong type.
        return (isText(def.type) || v.isValid()) ? keyText(v) : QStringLiteral("\x01");
    } catch (const Error&) {
        return QStringLiteral("\x01"); // a value of the wrong type keeps no row
    }
}

// Whether a row with these values passes the active filter.
bool StagingTable::showsPosted(const std::vector<QVariant>& values) const {
    // With the filter off, every row passes. Otherwise the key of the posted value must equal the
    // filter's key.
    return !d_->filterOn || keyText(values[static_cast<size_t>(d_->filterField)]) == d_->filterKey;
}

void StagingTable::setFilter(const QString& expression) {
    int field = -1;
    QString key;
    // An expression that does not parse as a filter, such as an empty one, leaves the field at -1
    // and removes the filter.
    if (const auto filter = parseFilterExpression(name_, expression)) {
        // An unknown field throws here, before any state changes.
        field = requireField(filter->field);
        key = filterKey(field, filter->value);
    }
    if (isOpen()) postPending();
    beginResetModel();
    filterText_ = expression;
    d_->filterField = field;
    d_->filterKey = key;
    d_->filter = field < 0 ? KeyLink() : KeyLink([this, field](const KeyLink::Visit& visit) {
        const bool text = isText(fieldDef(field).type);
        int position = 0;
        d_->rows.forEach([&](const Row* r) {
            const QVariant v = cellOf(fields_, r, field);
            // A text without a value reads as empty text: FIELD='' keeps it too.
            visit(position++, text && !v.isValid() ? QVariant(QStringLiteral("")) : v);
        });
    });
    // The expression is kept even while filtering is off, so a later setFiltered(true) applies it.
    d_->filterOn = filtered_ && field >= 0;
    if (filtered_) d_->rebuildVisible();
    // The current row becomes the first visible row, or null when no row passes. In that case eof
    // stays true below.
    if (isOpen()) d_->current = d_->view().at(0);
    endResetModel();
    eof_ = bof_ = true;
    if (isOpen() && d_->current) eof_ = false;
    if (isOpen()) Q_EMIT currentRowChanged(currentRow());
}

void StagingTable::setFiltered(bool on) {
    if (on == filtered_) return;
    if (isOpen()) postPending();
    beginResetModel();
    filtered_ = on;
    // Filtering only takes effect when an expression has set a field.
    d_->filterOn = on && d_->filterField >= 0;
    d_->rebuildVisible();
    // The current row moves to the first visible row, as it does in setFilter.
    if (isOpen()) d_->current = d_->view().at(0);
    endResetModel();
    eof_ = bof_ = true;
    if (isOpen() && d_->current) eof_ = false;
    if (isOpen()) Q_EMIT currentRowChanged(currentRow());
}

} // namespace vantrel
