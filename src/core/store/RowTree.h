#pragma once
// The order of an editable table's rows: a sequence of rows with insertion, removal and access by position,
// and the position of a given row, each in O(log n) expected time (an implicit treap with parent links).
// Row handles (Row*) stay valid until the row is removed, whatever is inserted around them.

#include "store/RowValues.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace vantrel {

struct Row {
    RowValues values;

private:
    friend class RowTree;
    Row* left = nullptr;
    Row* right = nullptr;
    Row* parent = nullptr;
    std::uint32_t priority = 0;
    int size = 1;
};

class RowTree {
public:
    RowTree() = default;
    RowTree(const RowTree&) = delete;
    RowTree& operator=(const RowTree&) = delete;
    ~RowTree() { clear(); }

    friend void swap(RowTree& a, RowTree& b) noexcept {
        std::swap(a.root_, b.root_);
        std::swap(a.seed_, b.seed_);
    }

    int size() const { return root_ ? root_->size : 0; }
    Row* at(int position) const;
    int positionOf(const Row* row) const;
    // Calls visit(row) for every row in order, in linear time (at() for each would cost O(n log n)).
    template <class Visit> void forEach(Visit visit) const {
        std::vector<const Row*> stack; // iterative, so a degenerate shape cannot overflow the stack
        for (const Row* r = root_; r || !stack.empty();) {
            for (; r; r = r->left)
                stack.push_back(r);
            r = stack.back();
            stack.pop_back();
            visit(r);
            r = r->right;
        }
    }
    // Takes ownership of row and places it at position (0..size()).
    void insert(int position, Row* row);
    // Removes and deletes the row.
    void erase(Row* row);
    void clear();

private:
    static int sizeOf(const Row* r) { return r ? r->size : 0; }
    static void update(Row* r);
    static void split(Row* t, int count, Row*& left, Row*& right);
    static Row* merge(Row* left, Row* right);
    static void destroy(Row* r);
    std::uint32_t nextPriority();

    Row* root_ = nullptr;
    std::uint32_t seed_ = 0x9e3779b9u;
};

} // namespace vantrel
