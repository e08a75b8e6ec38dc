/*
 * Keeps a hash from each key's text to the first list row holding it, plus the key of every row,
 * and keeps both in step with the list's model signals. rebuild recomputes both from scratch. The
 * reset, insert and removal handlers always call it, and a data change calls it only when a key
 * moved. Edits, inserts and removals then emit keysChanged with the affected key texts, while a
 * reset, layout change or row move emits changed. Lookups by key go through the hash, and
 * keyOfText falls back to a scan comparing shown texts.
 */
#include "grid/LookupIndex.h"

#include "Dataset.h"
#include "Error.h"
#include "grid/GridValues.h"

namespace vantrel::grid {

LookupIndex::LookupIndex(const GridLookup& lookup, QObject* parent)
    : QObject(parent), list_(lookup.list), listFields_(lookup.listFields) {
    if (!list_) throw Error(QStringLiteral("A lookup column has no list"));
    keyField_ = list_->requireField(lookup.keyField);
    // With no listed fields the key itself is shown, so shownFields_ always has at least one
    // entry, which shownText reads with front().
    if (listFields_.isEmpty()) listFields_ = {lookup.keyField};
    for (const QString& f : std::as_const(listFields_))
        shownFields_.append(list_->requireField(f));
    connect(list_, &Dataset::modelReset, this, &LookupIndex::onReset);
    connect(list_, &Dataset::layoutChanged, this, &LookupIndex::onReset);
    connect(list_, &Dataset::rowsMoved, this, &LookupIndex::onReset);
    connect(list_, &Dataset::dataChanged, this, &LookupIndex::onDataChanged);
    connect(list_, &Dataset::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) { onRowsAboutToBeRemoved(first, last); });
    connect(list_, &Dataset::rowsRemoved, this, &LookupIndex::onRowsRemoved);
    connect(list_, &Dataset::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { onRowsInserted(first, last); });
    rebuild();
}

void LookupIndex::rebuild() {
    const int n = list_->recordCount();
    rows_.clear();
    rows_.reserve(n);
    keyOfRow_.assign(static_cast<size_t>(n), QString());
    // Walking from the bottom up lets a higher row overwrite a lower one with the same key. With
    // "A" in rows 2 and 0, row 2 is inserted first and row 0 then replaces it, so rows_ keeps the
    // first row from the top.
    for (int row = n - 1; row >= 0; --row) {
        QString key = keyText(list_->valueAt(row, keyField_));
        rows_.insert(key, row);
        keyOfRow_[static_cast<size_t>(row)] = std::move(key);
    }
}

void LookupIndex::onReset() {
    rebuild();
    emit changed();
}

void LookupIndex::onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight) {
    QSet<QString> keys;
    bool keyMoved = false;
    const int last = std::min(bottomRight.row(), static_cast<int>(keyOfRow_.size()) - 1);
    for (int row = topLeft.row(); row <= last; ++row) {
        const QString& before = keyOfRow_[static_cast<size_t>(row)];
        const QString now = keyText(list_->valueAt(row, keyField_));
        // Both the old and the new key are named, since rows showing either one may now show
        // different text.
        keys << before << now;
        keyMoved = keyMoved || now != before;
    }
    if (keyMoved) rebuild(); // which row comes first for a key may differ: rare, and the list is short
    keys.remove(QString());
    if (!keys.isEmpty()) emit keysChanged(keys);
}

void LookupIndex::onRowsAboutToBeRemoved(int first, int last) {
    removedKeys_.clear();
    // The keys of the removed rows can only be read here, before the rows are gone; onRowsRemoved
    // emits them after rebuilding.
    for (int row = first; row <= last && row < static_cast<int>(keyOfRow_.size()); ++row)
        removedKeys_ << keyOfRow_[static_cast<size_t>(row)];
}

void LookupIndex::onRowsRemoved() {
    rebuild();
    QSet<QString> keys = std::move(removedKeys_);
    removedKeys_.clear();
    keys.remove(QString());
    if (!keys.isEmpty()) emit keysChanged(keys);
}

void LookupIndex::onRowsInserted(int first, int last) {
    rebuild();
    QSet<QString> keys;
    for (int row = first; row <= last && row < static_cast<int>(keyOfRow_.size()); ++row)
        keys << keyOfRow_[static_cast<size_t>(row)];
    keys.remove(QString());
    if (!keys.isEmpty()) emit keysChanged(keys);
}

int LookupIndex::rowOf(const QVariant& key) const {
    const QString k = keyText(key);
    if (k.isNull()) return -1;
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
