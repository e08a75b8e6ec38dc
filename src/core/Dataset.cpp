/*
 * Gives every dataset its shared field look-ups, table headers and row removal, built only on the
 * virtual field, cursor and remove members each dataset implements.
 */
#include "Dataset.h"

#include "Error.h"

namespace vantrel {

int Dataset::fieldIndex(const QString& name) const {
    const QString wanted = name.trimmed();
    // The trimmed name is compared case-insensitively with each field in order, and the first
    // match wins.
    for (int i = 0; i < fieldCount(); ++i)
        if (fieldName(i).compare(wanted, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

int Dataset::requireField(const QString& name) const {
    const int i = fieldIndex(name);
    if (i < 0) throw Error(QStringLiteral("%1: Field '%2' not found").arg(this->name(), name));
    return i;
}

QVariant Dataset::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role == Qt::DisplayRole && orientation == Qt::Horizontal && section >= 0 && section < fieldCount())
        return fieldName(section);
    // Row headers count from 1.
    if (role == Qt::DisplayRole && orientation == Qt::Vertical) return section + 1;
    return {};
}

bool Dataset::removeRows(int row, int count, const QModelIndex& parent) {
    if (parent.isValid() || row < 0 || count <= 0 || row + count > rowCount()) return false;
    // Removes the last row first, so each removal leaves the rows still to go at their numbers;
    // setCurrentRow posts any pending insert or edit before remove.
    for (int r = row + count - 1; r >= row; --r) {
        setCurrentRow(r);
        remove();
    }
    return true;
}

} // namespace vantrel
