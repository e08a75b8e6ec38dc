// The row order against the plainest model of it: a vector of the same rows. Thousands of random
// insertions, removals and moves (a removal and an insertion elsewhere, as a sort or a paste does), and
// after each step the position of rows and the row at positions agree; the walk in order gives the vector.

#include "store/RowTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

using namespace vantrel;

namespace {

// Each row carries its own identity in its values' address: the model compares rows by pointer.
void expectSameOrder(const RowTree& tree, const std::vector<Row*>& model) {
    ASSERT_EQ(tree.size(), static_cast<int>(model.size()));
    std::vector<const Row*> walked;
    tree.forEach([&](const Row* r) { walked.push_back(r); });
    ASSERT_TRUE(std::equal(walked.begin(), walked.end(), model.begin(), model.end()));
}

TEST(RowTree, AgreesWithAVectorUnderRandomEdits) {
    for (const unsigned seed : {1u, 7u, 42u, 2024u, 99991u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        RowTree tree;
        std::vector<Row*> model;
        const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
        for (int step = 0; step < 4000; ++step) {
            const int action = pick(10);
            if (model.empty() || action < 5) { // insert at a random place, the ends included
                Row* row = new Row;
                const int at = pick(static_cast<int>(model.size()) + 1);
                tree.insert(at, row);
                model.insert(model.begin() + at, row);
            } else if (action < 7) { // remove
                const int at = pick(static_cast<int>(model.size()));
                Row* row = model[static_cast<size_t>(at)];
                model.erase(model.begin() + at);
                tree.erase(row);
            } else if (action < 9) { // position of a row and row at a position
                const int at = pick(static_cast<int>(model.size()));
                ASSERT_EQ(tree.at(at), model[static_cast<size_t>(at)]);
                ASSERT_EQ(tree.positionOf(model[static_cast<size_t>(at)]), at);
            } else { // move: a new row in place of one removed elsewhere keeps every other handle valid
                const int from = pick(static_cast<int>(model.size()));
                tree.erase(model[static_cast<size_t>(from)]);
                model.erase(model.begin() + from);
                Row* row = new Row;
                const int to = pick(static_cast<int>(model.size()) + 1);
                tree.insert(to, row);
                model.insert(model.begin() + to, row);
            }
            if (step % 500 == 0) expectSameOrder(tree, model);
        }
        expectSameOrder(tree, model);
        for (size_t i = 0; i < model.size(); ++i)
            ASSERT_EQ(tree.positionOf(model[i]), static_cast<int>(i));
        EXPECT_EQ(tree.at(static_cast<int>(model.size())), nullptr);
        tree.clear();
        EXPECT_EQ(tree.size(), 0);
    }
}

} // namespace
