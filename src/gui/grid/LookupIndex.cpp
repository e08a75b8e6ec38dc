#include "grid/LookupIndex.h"

#include "Dataset.h"
#include "Error.h"
#include "grid/GridValues.h"

namespace vantrel::grid {

LookupIndex::LookupIndex(const GridLookup& lookup, QObject* parent)
    : QObject(parent), list_(lookup.list), listFields_(lookup.listFields) {
    if (!list_) throw Error(QStringLiteral("A lookup column has no list"));
    keyField_ = list_->requireField(lookup.keyField);
    if (listFields_.isEmpty()) listFields_ = {lookup.keyField};
    for (const QString& f : std::as_const(listFields_))
        shownFields_.append(list_->requireField(f));
    connect(list_, &Dataset::modelReset, this, &LookupIndex::invalidate);
    connect(list_, &Dataset::layoutChanged, this, &LookupIndex::invalidate);
    connect(list_, &Dataset::rowsInserted, this, &LookupIndex::invalidate);
    connect(list_, &Dataset::rowsRemoved, this, &LookupIndex::invalidate);
    connect(list_, &Dataset::rowsMoved, this, &LookupIndex::invalidate);
    connect(list_, &Dataset::dataChanged, this, &LookupIndex::invalidate);
}

void LookupIndex::invalidate() {
    built_ = false;
    rows_.clear();
    emit changed();
}

int LookupIndex::rowOf(const QVariant& key) const {
    const QString k = keyText(key);
    if (k.isNull()) return -1;
    if (!built_) {
        const int n = list_->recordCount();
        rows_.reserve(n);
        for (int row = n - 1; row >= 0; --row)
            rows_.insert(keyText(list_->valueAt(row, keyField_)), row);
        built_ = true;
    }
    return rows_.value(k, -1);
}

QVariant LookupIndex::keyAt(int listRow) const {
    return list_->valueAt(listRow, keyField_);
}

QVariant LookupIndex::keyOfText(const QString& text) const {
    if (const int row = rowOf(text); row >= 0) return keyAt(row);
    for (int row = 0; row < list_->rowCount(); ++row)
        if (shownText(keyAt(row)).compare(text, Qt::CaseInsensitive) == 0) return keyAt(row);
    return {};
}

QString LookupIndex::shownText(const QVariant& key) const {
    if (shownFields_.front() == keyField_) return displayText(key);
    const int row = rowOf(key);
    return row < 0 ? QString() : displayText(list_->valueAt(row, shownFields_.front()));
}

} // namespace vantrel::grid
