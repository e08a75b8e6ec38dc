#pragma once
// Progress of long work: the work calls back with how far it is, on the thread it runs on, so a window can
// show it in its progress dialog. A callback that returns false stops the work, which then throws
// Cancelled and changes nothing.

#include "Error.h"

#include <functional>

namespace vantrel {

// done of total steps (total 0: not known yet); false asks to stop.
using Progress = std::function<bool(int done, int total)>;

// Counts the steps of one piece of work and reports them.
class ProgressCounter {
public:
    explicit ProgressCounter(const Progress& report) : report_(report) {}
    void addToTotal(int steps) { total_ += steps; }
    void step() {
        ++done_;
        if (report_ && !report_(done_, total_)) throw Cancelled();
    }

private:
    const Progress& report_;
    int total_ = 0;
    int done_ = 0;
};

} // namespace vantrel
