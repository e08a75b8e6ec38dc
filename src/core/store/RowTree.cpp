/*
 * Keeps a table's rows in order as an implicit treap. A row's position is never stored: it is
 * derived from the sizes of left subtrees. Every insertion or removal is a split by count followed
 * by merges. After each change to a node, update() recomputes its size and relinks its children's
 * parent pointers, which positionOf relies on when it climbs. Priorities come from an xorshift
 * generator held per tree.
 */
#include "store/RowTree.h"

#include <cassert>

namespace vantrel {

void RowTree::update(Row* r) {
    // This must run after any change to a node's children: size feeds at() and split, and the
    // parent links feed positionOf.
    r->size = 1 + sizeOf(r->left) + sizeOf(r->right);
    if (r->left) r->left->parent = r;
    if (r->right) r->right->parent = r;
}

// Splits t into its first `count` rows and the rest.
void RowTree::split(Row* t, int count, Row*& left, Row*& right) {
    if (!t) {
        left = right = nullptr;
        return;
    }
    if (sizeOf(t->left) < count) {
        // Example: with a left subtree of 3 rows and count 5, t and its left subtree go left, and
        // 5 - 3 - 1 = 1 more row is taken from t's right subtree.
        split(t->right, count - sizeOf(t->left) - 1, t->right, right);
        left = t;
    } else {
        split(t->left, count, left, t->left);
        right = t;
    }
    update(t);
    // t is now the root of one half; whoever attaches it later sets its parent through its own
    // update().
    t->parent = nullptr;
}

Row* RowTree::merge(Row* left, Row* right) {
    if (!left) return right;
    if (!right) return left;
    // The higher priority stays on top, keeping the heap order that makes the expected depth
    // logarithmic.
    if (left->priority > right->priority) {
        left->right = merge(left->right, right);
        update(left);
        left->parent = nullptr;
        return left;
    }
    right->left = merge(left, right->left);
    update(right);
    right->parent = nullptr;
    return right;
}

std::uint32_t RowTree::nextPriority() {
    seed_ ^= seed_ << 13;
    seed_ ^= seed_ >> 17;
    seed_ ^= seed_ << 5;
    return seed_;
}

Row* RowTree::at(int position) const {
    Row* r = root_;
    while (r) {
        const int leftSize = sizeOf(r->left);
        if (position < leftSize) {
            r = r->left;
        } else if (position == leftSize) {
            return r;
        } else {
            position -= leftSize + 1;
            r = r->right;
        }
    }
    return nullptr;
}

int RowTree::positionOf(const Row* row) const {
    int position = sizeOf(row->left);
    // Climbing from the row, each step up from a right child adds the parent's left subtree plus
    // the parent itself.
    for (const Row* r = row; r->parent; r = r->parent)
        if (r->parent->right == r) position += sizeOf(r->parent->left) + 1;
    return position;
}

void RowTree::insert(int position, Row* row) {
    assert(position >= 0 && position <= size());
    row->left = row->right = row->parent = nullptr;
    row->size = 1;
    row->priority = nextPriority();
    Row* left = nullptr;
    Row* right = nullptr;
    split(root_, position, left, right);
    root_ = merge(merge(left, row), right);
    root_->parent = nullptr;
}

void RowTree::erase(Row* row) {
    Row* left = nullptr;
    Row* rest = nullptr;
    Row* right = nullptr;
    split(root_, positionOf(row), left, rest);
    // Splitting at the row's position and then taking one row isolates exactly that row.
    split(rest, 1, rest, right);
    assert(rest == row);
    delete rest;
    root_ = merge(left, right);
    if (root_) root_->parent = nullptr;
}

void RowTree::destroy(Row* r) {
    // Iterative, so a degenerate shape cannot overflow the stack.
    std::vector<Row*> stack;
    if (r) stack.push_back(r);
    while (!stack.empty()) {
        Row* n = stack.back();
        stack.pop_back();
        if (n->left) stack.push_back(n->left);
        if (n->right) stack.push_back(n->right);
        delete n;
    }
}

void RowTree::clear() {
    destroy(root_);
    root_ = nullptr;
}

} // namespace vantrel
