#include "staging/StagingRows.h"

#include "Error.h"
#include "staging/FieldValues.h"

#include <QMetaMethod>

namespace vantrel {

using staging::isText;

// ---- appending rows built aside ---------------------------------------------------------------------

StagingTable::Appender::Appender(StagingTable& table)
    : table_(table),
      direct_(table.isOpen() && !table.isEditing() && !table.d_->filterOn && !table.afterInsert_ &&
              !table.dataChangedWatched_ &&
              !table.isSignalConnected(QMetaMethod::fromSignal(&QAbstractItemModel::rowsInserted)) &&
              !table.isSignalConnected(QMetaMethod::fromSignal(&StagingTable::currentRowChanged)) &&
              !table.isSignalConnected(QMetaMethod::fromSignal(&StagingTable::stateChanged))) {}

void StagingTable::Appender::begin() {
    if (!direct_) return table_.insert();
    cells_.assign(table_.fields_.size(), RowCell());
}

void StagingTable::Appender::set(int field, const QVariant& v) {
    if (!direct_) return table_.setValue(field, v);
    if (field < 0 || field >= table_.fieldCount()) table_.fail(QStringLiteral("Field index out of range"));
    const auto f = static_cast<size_t>(field);
    const FieldType type = table_.fields_[f].type;
    QString unused;     // a normalised text is a string, viewed where it is kept; other values are copied
    if (isText(type)) { // kept until the row is packed
        strings_.resize(table_.fields_.size());
        strings_[f] = table_.normalised(field, v);
        cells_[f] = RowValues::cellOf(cellTypeOf(type), strings_[f], unused);
    } else {
        cells_[f] = RowValues::cellOf(cellTypeOf(type), table_.normalised(field, v), unused);
    }
    Q_ASSERT(unused.isNull());
}

void StagingTable::Appender::setText(int field, std::string_view utf8) {
    const FieldDef* f =
        direct_ && field >= 0 && field < table_.fieldCount() ? &table_.fieldDef(field) : nullptr;
    // A text that surely fits its field is packed from its own bytes; any other goes the general way. The
    // bytes must stay valid until end().
    if (f && isText(f->type) && !utf8.empty() &&
        (f->width <= 0 || utf8.size() <= static_cast<size_t>(f->width))) {
        cells_[static_cast<size_t>(field)] = utf8;
        return;
    }
    set(field, QString::fromUtf8(utf8));
}

void StagingTable::Appender::end() {
    if (!direct_) return table_.post();
    // In front of the current row, as insert() and post() put it without a filter.
    table_.storeAt(table_.d_->current ? table_.d_->rows.positionOf(table_.d_->current) : 0,
                   RowValues(cells_));
    table_.eof_ = table_.bof_ = false;
}
} // namespace vantrel
