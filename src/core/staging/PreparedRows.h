#pragma once
// The memory of a staging table's rows as prepared or imported (taken by takeRowsFrom) against which its
// edits are told: each edited row's values as prepared, and the rows added since. Nothing is noted until
// rows have been taken, so a table built aside pays nothing. Internal to the staging tables.

#include "store/RowTree.h"

#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vantrel::staging {

class PreparedRows {
public:
    bool tracking() const { return tracking_; }
    // The rows now held are the rows as prepared: no edits, and edits noted from now on.
    void startTracking() {
        forgetAll();
        tracking_ = true;
    }
    void forgetAll() {
        prepared_.clear();
        added_.clear();
    }

    void noteAdded(const Row* r) {
        if (tracking_) added_.insert(r);
    }
    // `r` is about to hold `now` (of these cell types): its values as prepared are kept while they differ.
    void noteEdit(Row& r, const RowValues& now, const std::vector<CellType>& types);
    // Of a row that goes.
    void forget(const Row* r) {
        prepared_.erase(r);
        added_.erase(r);
    }

    bool isAdded(const Row* r) const { return added_.contains(r); }
    // The values `r` had as prepared; null when it holds them now.
    const RowValues* preparedValuesOf(const Row* r) const {
        const auto it = prepared_.find(r);
        return it != prepared_.end() ? &it->second : nullptr;
    }
    int editedCount() const { return static_cast<int>(prepared_.size() + added_.size()); }

private:
    bool tracking_ = false;
    std::unordered_map<const Row*, RowValues> prepared_;
    std::unordered_set<const Row*> added_;
};

} // namespace vantrel::staging
