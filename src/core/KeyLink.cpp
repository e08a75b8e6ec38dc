/*
 * Builds the key index through the reader on the first rowsOf after construction or invalidate,
 * and answers every later question from it. The returned vectors live until invalidate().
 */
#include "KeyLink.h"

#include <algorithm>

namespace vantrel {

const std::vector<int>& KeyLink::rowsOf(const QString& key) const {
    static const std::vector<int> none;
    if (key.isNull()) return none;
    if (!index_) {
        index_.emplace();
        // Without a reader the index stays empty, and every key has no rows.
        if (reader_)
            reader_([this](int row, const QVariant& value) {
                QString k = keyText(value);
                // Rows are pushed in visiting order, ascending, which binary_search in holds
                // needs. Null key texts are never indexed.
                if (!k.isNull()) (*index_)[std::move(k)].push_back(row);
            });
    }
    const auto it = index_->constFind(key);
    return it == index_->cend() ? none : *it;
}

bool KeyLink::holds(int row, const QString& key) const {
    const std::vector<int>& rows = rowsOf(key);
    return std::binary_search(rows.begin(), rows.end(), row);
}

} // namespace vantrel
